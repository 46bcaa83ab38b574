// What start-up finds on disk besides the tracks (track_discover, track/track_load.h): the demos, and
// the track the program starts on. Main thread only, during start-up.
#pragma once

// Every name of the file index that begins "demos/" and ends ".kvdemo" into g_demo_files (as "@" game
// files) and g_demo_names (the part after the last "/" and before the last "."), in index order; the
// demo page starts at 0. Logged with a verbose level above 0. Returns the count. A list found before
// is given back first.
int find_demos();
// Selects the "Track" cycler's option of the folder (exact comparison with g_track_folders); no match
// leaves the cycler as it is. 1 when it matched.
int select_start_track(const char *folder);
