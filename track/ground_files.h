// The ground files of a track folder and the terrain built from them.
//
// terrain_load reads, in this order: "terrain.hf" (header, then the 16-bit samples inline after ":" or
// in "terrain.png"), the shading ("shadingx2.ppm", else "shading.ppm" halved), the shadow map
// ("shadows.pgm", optional), the tiles ("tileinfo", else "texturelist"), the "tilemap" and the
// "decals" (optional); it builds the level-of-detail errors, the normal map, the low-detail atlas,
// the placeholder ground textures and the decal bins. terrain_save writes the editable ground back;
// terrain_free releases the record.
//
// Everything outside input can get wrong is refused with a message and a failed load (the record
// left freed): a header that does not give a terrain, height samples or pictures that end early or
// have the wrong size, a missing required file. A tilemap shorter than the terrain needs is the one
// exception: the missing cells become tile 0, with a message.
//
// Saving writes every file beside its old copy first and replaces the old files only once all were
// written; a failure leaves the old set (terrain.hf and terrain.png always stay a pair).
//
// GL work (the framebuffer object, checker placeholders, atlas textures, deleting textures) runs only
// with a detected GL context (gfx_startup); without one those textures stay 0 and the load still
// succeeds.
//
// Threads: main thread only.
#pragma once
#include <cstdint>

#include "track/terrain.h"

struct Stream;

// Loads folder ("@" + track folder, or a plain path) into terrain with the requested render mode (1
// software, 2 copy, 3 framebuffer object). 1 on success; 0 with the terrain freed.
int terrain_load(Terrain *terrain, const char *folder, int requested_mode);
// Writes "terrain.hf" (header only), "terrain.png", "shading.ppm", "shadingx2.ppm", "tilemap" and,
// when the terrain has a decal array, "decals" into "@" + g_track_path. 1 when every file was
// replaced; 0 with a message and the old files kept.
int terrain_save(Terrain *terrain);
// The same into any folder ("@" name or plain path; the data builder writes plain paths).
int terrain_save_to(Terrain *terrain, const char *folder);
// Deletes the record's GL objects, frees its arrays and resets it; freeing a freed record does nothing.
void terrain_free(Terrain *terrain);
