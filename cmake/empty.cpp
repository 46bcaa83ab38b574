// Placeholder so a folder without sources still gives a library.
