// What the readers of a track folder's files share: each file is read only as far as its reader can
// use (a stranger's gzip copy may inflate to gigabytes, a text file may run on in blanks). The names
// the files hold go through vfs_held_name. Main thread only.
#pragma once
#include <cstddef>

struct Stream;

// The most a reader takes of each kind of file (bytes of the data, inflated for a ".gz" copy).
#define TRACK_TEXT_BYTES (4LL << 20)       // billboards, statues, gates, flaggers, cameras, decals, tiles
#define TRACK_LIGHTING_BYTES (256LL << 10) // "lighting": a lens flare takes 256 bytes from a 20-byte line
#define TERRAIN_HEADER_BYTES 1024LL        // the text of "terrain.hf" before its samples
#define PICTURE_HEADER_BYTES 1024LL        // the text header of a PPM or PGM picture
#define TRACK_SHAPE_BYTES (1LL << 20)      // a ".shp" file: up to 4,096 points of seven numbers
// What the pictures of one track may keep together (gfx/texture.h, picture_budget_open).
#define TRACK_PICTURE_BYTES ((size_t)256 << 20)
// What the digest takes of a file beyond what its reader uses.
#define TRACK_DIGEST_TAIL_BYTES (64LL << 10)

// Opens a track file for reading with the bound of its reader (stream_bound); null when it does not
// open.
Stream *track_open_bounded(const char *name, long long bound);
// Closes it; when its reader stopped at the bound while the file went on, says so:
// "'<file>' goes on past the <n> bytes its reader uses: the rest is not read".
void track_close_bounded(Stream *stream);
