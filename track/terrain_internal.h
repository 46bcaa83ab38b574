// Inside the terrain: the tile readers and the tile loaders they go through (a test seam: tests and
// tools without a GL context put their own loaders there), the tile words, the ring placement, and
// the decal bins' set-up, footprints, queries and marks. Only the track folder, its tests, the
// benchmarks and the data builder call these.
//
// Threads: main thread only.
#pragma once
#include "track/terrain.h"

struct Stream;

// --- Ground tiles (tiles*.cpp) ---

// How tile and spray textures are loaded: texture_load and image_load by default. Tests and tools
// without a GL context put their own loaders here.
struct TileTextureLoaders {
    unsigned (*load_texture)(const char *name);
    int (*load_image)(const char *name, unsigned char **pixels, int *w, int *h);
};
extern TileTextureLoaders g_tile_loaders;

// The properties of a tile that the files do not set (texture none, spray texture "@roost.png").
void tile_info_defaults(TileInfo *tile);
// Stores tile as tile number t (0..255) with its word.
void terrain_store_tile(Terrain *terrain, int t, const TileInfo *tile, int word);
// Reads an open "tileinfo" stream into the tile arrays and tile_count; never fails (bad lines are
// warnings). A file that adds no tile leaves the default tile as tile 0.
void tileinfo_read(Terrain *terrain, struct Stream *stream);
// Reads an open "texturelist" stream (the older tile list) the same way.
void texturelist_read(Terrain *terrain, struct Stream *stream);
// The tile word of name against the names of all tiles; -1 when the name's first part names no tile.
int tile_parse_name(const char *name, const char *const *names, int count);
// The tile's four corner types (low x low z, high x low z, low x high z, high x high z) from its word.
void tile_word_corners(int word, int types[4]);
// Makes the corners of tile cell (i, k) in corners (CORNER_* bits) take tile's type by choosing the
// first tile with the wanted four corner types; keeps the tile when there is none.
void tile_fit_transition(Terrain *terrain, int i, int k, int tile, int corners);

// --- Ground rings ---

// The ground ring base (first ring cell column or row) of ring level t for a ring centre (height
// cell): clamp(((centre - 2^t) >> (t + 1)) - 1, 0, 2^(N - t) - 4).
int terrain_ring_base(int centre, int t, int level);

// --- Decal bins (decals.cpp) ---

// Makes the decal array (of Decal), the 64 bins and the two merge lists, all empty, capacity 16.
void decal_bins_setup(Terrain *terrain);
// Frees them and zeroes their records.
void decal_bins_free(Terrain *terrain);
// Axis-aligned half-extents of a decal's footprint.
void decal_half_extents(const Decal *decal, float *ex, float *ez);
// The bin column (or row) of a world coordinate, 0..7.
int decal_bin_of(const Terrain *terrain, float v);
// The ascending, duplicate-free decal indices listed in the bins that the rectangle touches: a bin
// itself or one of the merge lists, owned by the terrain, valid until the next query or bin change.
GrowArray *decal_bins_query(Terrain *terrain, float x0, float z0, float x1, float z1);
// How many of the decals a query listed one block composes: all, or the first TERRAIN_BLOCK_DECALS by
// index, so that a block's cost stays bounded however many decals lie over it. The first block that
// meets the limit says so: "A ground block lies under <n> decals: it shows the first 256".
int decal_bins_block_count(Terrain *terrain, const GrowArray *list);
// Stamps the finest ground blocks and ring cells under decal i's bounding box out of date.
void terrain_mark_decal_blocks(Terrain *terrain, int i);
