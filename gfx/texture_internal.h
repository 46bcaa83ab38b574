// Helpers shared by the texture registry's own files; not part of the interface.
#pragma once

// Removes leading and trailing white space in place (names read from LINK and ANIM1 files).
void texture_trim(char *text);
