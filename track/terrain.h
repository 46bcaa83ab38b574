// The terrain: the one height-field record of the loaded track with its derived maps, ground tiles,
// decals, ground textures and level-of-detail state, and the queries every subsystem makes of the
// ground (height, normal, ground-aligned orientation, tile cell), tile painting with transition tiles
// and the settling of loose ground.
//
// Sizes all follow from the detail level N (TERRAIN_MIN_LEVEL .. TERRAIN_MAX_LEVEL):
//   S = 2*2^N + 1 height samples a side, 2^N tile cells a side (a tile cell is 2 x 2 height cells),
//   B = 2^(N-6) ground blocks a side, V = ((2*2^N)/128 + 2)/3 atlas textures a side,
//   (4*4^N)/3 quadtree nodes.
// World coordinates are feet, y up; the height field spans x and z from 0 to world_size.
//
// Threads: main thread only; the record is never locked. The queries assume a loaded terrain (any
// point, finite or not, gives a finite answer on finite heights).
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/core.h"

enum {
    TERRAIN_MIN_LEVEL = 7,
    TERRAIN_MAX_LEVEL = 12,
    TERRAIN_MAX_TILES = 256,
    TILE_POINTS = 8,          // friction and rolling-resistance points per tile
    TILE_ROOST_TYPES = 4,     // dirt-spray types per tile
    TILE_ERODE_VALUES = 8,
    RING_LEVELS = 6,          // ground ring levels 0..5
    RING_SIDE = 4,            // 4 x 4 slots per ring level
    DECAL_BIN_SIDE = 8,       // 8 x 8 decal bins
    TERRAIN_MAX_DECALS = 4096,   // decals a track may hold
    TERRAIN_BLOCK_DECALS = 256,  // decals one ground block or ring cell composes, the first by index
    TERRAIN_BLOCK_BUFFER_BYTES = 4194304,
    TERRAIN_RING_NOWHERE = -1000000, // ring centre: placed nowhere, rebuild every ring cell
};

// Heights a height-field header may give (feet, either sign): beyond this the slopes between samples
// overflow the normals.
#define TERRAIN_HEIGHT_LIMIT 1.0e6f
// The widest world (feet) the physics can hold: positions are floats, and across 2^17 ft they keep a
// 64th of a foot, what the contacts of a wheel need; wider, a bike jitters through the ground.
#define TERRAIN_MAX_WORLD_SIZE 131072.0f

// Indices into a tile's erosion values.
enum {
    ERODE_DEPTH,
    ERODE_LOWER,
    ERODE_UPPER,
    ERODE_DISPLACEMENT,
    ERODE_RADIUS,
    ERODE_MAX_SLOPE,
    ERODE_OFF_SPEED,
    ERODE_ON_SPEED,
};

// Bit values of a tile word's corner mask (a set bit: the corner is of type B).
enum {
    CORNER_LOW_X_LOW_Z = 8,
    CORNER_HIGH_X_LOW_Z = 4,
    CORNER_LOW_X_HIGH_Z = 2,
    CORNER_HIGH_X_HIGH_Z = 1,
};

// One dirt-spray type of a tile.
struct RoostType {
    int kind;            // 0 not in use, 1 spray, 2 splash
    unsigned texture;    // GL texture
    float count;
    float dig;
    float slip_threshold;
    float slow_angle;    // radians
    float fast_angle;    // radians
    float slow_speed;
    float fast_speed;
    float size;
    float grow;
    float drag;
    float vscale;
    float randomize;
    uint8_t colour[4];   // r, g, b, a
    int8_t fade[4];      // change of r, g, b, a per tick
};

// The properties of one tile, as the tile readers build them up before storing them in the
// terrain's parallel per-tile arrays.
struct TileInfo {
    unsigned texture;           // GL texture (render modes 2 and 3), 0 = none
    unsigned char *image;       // CPU RGBA chain (render mode 1), owned by the texture registry
    int image_width, image_height;
    float friction_value[TILE_POINTS];
    float friction_key[TILE_POINTS];       // ascending, a key of 0 ends the list
    float roll_resist[TILE_POINTS][2];     // (a barely touching tyre, b fully compressed)
    float roll_resist_key[TILE_POINTS];
    RoostType roost_types[TILE_ROOST_TYPES];
    float erode[TILE_ERODE_VALUES];
};

// One ground decal, kept by value in the terrain's decal array.
struct Decal {
    unsigned char *image;      // RGBA chain for software compositing, may be null
    int width, height;         // of the picture
    unsigned texture;          // colour texture, 0 = none
    unsigned normal_texture;   // 0 = none
    unsigned specular_texture; // 0 = none
    float x, z;                // world position of the centre
    float angle;               // radians
    float size;                // length of the rectangle (world units)
    float aspect;              // width / length
    float sin_angle, cos_angle;
    const char *name;          // pooled picture name it was read with (saved back), null = none
};

// A ground texture build of render modes 2 and 3 under way: one square's renders (colour, then with a
// normal map normal and specular) spread over calls of ground_update_textures within their time budget.
struct GroundBuild {
    int kind;                   // GROUND_BUILD_NONE, _BLOCK or _RING
    int block;                  // a block's index
    int level, row, column;     // a ring slot
    int x, z, size;             // the square, in tiles
    unsigned textures[3];       // colour, normal, specular
    int renders, done;          // renders in all (1 or 3) and those done
    int stamp, built;           // the slot's or block's mark and built flag before the build began
};
enum { GROUND_BUILD_NONE = 0, GROUND_BUILD_BLOCK = 1, GROUND_BUILD_RING = 2 };

struct Terrain {
    float *heights;              // S x S, sample (i, k) at i + S*k, at world (i*spacing, k*spacing)
    float *lod_error;            // one per quadtree node, in use
    float *lod_error_next;       // one per quadtree node, being recomputed
    int grids_level;             // the detail level the arrays above were allocated for, -1 for none
    unsigned *atlas_textures;    // V x V low-detail atlas textures (render modes 2 and 3)
    uint8_t *shading;            // S x S x 3, 128 = full brightness
    uint8_t *normal_map;         // S x S x 3 or null
    uint8_t *shadows;            // S x S, 0 none .. 255 full
    uint8_t *tilemap;            // 2^N x 2^N tile numbers, cell (i, k) at i + 2^N*k
    uint8_t *quadtree_bits;      // one bit per quadtree node
    uint8_t *atlas_dirty;        // one bit per atlas texture
    int *block_stamps;           // B x B ground block marks
    GrowArray decals;            // of Decal
    GrowArray decal_bins[DECAL_BIN_SIDE][DECAL_BIN_SIDE]; // [row by z][column by x], of int
    GrowArray decal_merge_a, decal_merge_b;              // of int, query scratch
    int decal_limit_told;        // a block met TERRAIN_BLOCK_DECALS and said so (once a load)
    unsigned ring_textures[RING_LEVELS][RING_SIDE][RING_SIDE];
    unsigned ring_normal_textures[RING_LEVELS][RING_SIDE][RING_SIDE];
    unsigned ring_specular_textures[RING_LEVELS][RING_SIDE][RING_SIDE];
    unsigned *block_textures;          // B x B; one allocation of B^2 or 3*B^2 entries
    unsigned *block_normal_textures;   // null without a normal map
    unsigned *block_specular_textures; // null without a normal map
    int ring_built[RING_LEVELS][RING_SIDE][RING_SIDE];
    int ring_stamps[RING_LEVELS][RING_SIDE][RING_SIDE];
    int block_size;              // texels a side of a block texture; 128 until chosen
    int render_mode;             // 0 not chosen, 1 software, 2 copy, 3 framebuffer object
    unsigned framebuffer;        // render mode 3's framebuffer object, 0 when none
    int has_normal_map;
    float world_size;            // spacing * (S - 1)
    float spacing;               // feet between neighbouring samples
    float double_spacing;        // 2 * spacing, the side of a tile cell
    float view_position[3];
    float view_params[3];
    float lod_tolerance;
    // Every height lies between these two (the loader sets them from "terrain.hf", every writer
    // widens them): the ground's vertical extent for culling and for terrain_above_all_ground.
    float max_height, min_height;
    float friction_value[TERRAIN_MAX_TILES][TILE_POINTS];
    float friction_key[TERRAIN_MAX_TILES][TILE_POINTS];
    float roll_resist[TERRAIN_MAX_TILES][TILE_POINTS][2];
    float roll_resist_key[TERRAIN_MAX_TILES][TILE_POINTS];
    RoostType roost_types[TERRAIN_MAX_TILES][TILE_ROOST_TYPES];
    float erode[TERRAIN_MAX_TILES][TILE_ERODE_VALUES];
    float atlas_scale;
    int detail_level;            // N
    int size;                    // S
    int ring_centre_x, ring_centre_z;
    unsigned tile_textures[TERRAIN_MAX_TILES];
    unsigned char *tile_images[TERRAIN_MAX_TILES];
    int tile_image_width[TERRAIN_MAX_TILES];
    int tile_image_height[TERRAIN_MAX_TILES];
    int tile_words[TERRAIN_MAX_TILES];
    int tile_count;              // 0..256
    int triangles_drawn, composited_count, view_octant;
    int atlas_count;             // V
    int lod_restart;             // change counter of the heights
    float lod_node_max;
    int lod_generation, lod_budget_left, lod_level, lod_column, lod_row, lod_second_half, lod_triangle_row;
    uint8_t block_buffer[TERRAIN_BLOCK_BUFFER_BYTES];
    int atlas_refresh_cursor;
    int generation;              // frame stamp of the drawing and compositing
    int ground_modified;         // set by every change of the heights
    int ground_locked;           // while set, no height changes
    GroundBuild ground_build;    // the GL modes' build under way
    int64_t ground_credit_us;    // render time left to the GL modes' updates (negative: spent ahead)
};

// The one terrain record for the whole run, and the pointer that start-up sets to it.
extern Terrain g_terrain_record;
extern Terrain *g_terrain;

// --- Sizes (64-bit counts) ---

// 1 when N and the spacing make a terrain: N in TERRAIN_MIN_LEVEL..TERRAIN_MAX_LEVEL, spacing finite
// and above 0, its square a normal float (so that normals and distances on the ground stay finite and
// non-zero), and the world size within TERRAIN_MAX_WORLD_SIZE.
int terrain_dimensions_ok(int level, float spacing);
inline int terrain_samples_side(int level) { return 2 * (1 << level) + 1; }
inline size_t terrain_sample_count(int level)
{
    return (size_t)terrain_samples_side(level) * (size_t)terrain_samples_side(level);
}
inline int terrain_tiles_side(int level) { return 1 << level; }
inline size_t terrain_tilemap_bytes(int level) { return (size_t)1 << (2 * level); }
inline int terrain_blocks_side(int level) { return 1 << (level - 6); }
inline int terrain_atlas_side(int level) { return ((2 * (1 << level)) / 128 + 2) / 3; }
inline size_t terrain_quadtree_nodes(int level) { return ((size_t)4 << (2 * level)) / 3; }
inline size_t terrain_quadtree_bit_bytes(int level) { return (terrain_quadtree_nodes(level) + 7) / 8; }

// Sets N, S, spacing, world_size, double_spacing and atlas_count; with bad dimensions prints
// "Bad terrain dimensions (level %d, spacing %g)" and changes nothing. 1 when set.
int terrain_set_dimensions(Terrain *terrain, int level, float spacing);
// Allocates the per-sample and per-tile arrays for the dimensions set (heights and shading zeroed,
// tilemap zeroed, shadows zeroed, LOD buffers and bits, block stamps at -1, atlas marks); frees any
// held before (the set kept by terrain_free_grids is used again when its level is this one).
// Textures and decals are not touched.
void terrain_allocate_grids(Terrain *terrain);
// Frees the arrays of terrain_allocate_grids and nulls them. The last set freed is kept (one set, for
// its detail level) and handed, cleared, to the next terrain_allocate_grids of the same level, so a
// track change to a track of the same size does not fault in fresh memory.
void terrain_free_grids(Terrain *terrain);
// Frees the kept set, if any (track_shutdown does, and anything that wants the memory back).
void terrain_drop_kept_grids();
// The state before the first load: arrays null, textures 0, block_size 128, ring centre nowhere, the
// flags 0 (textures are forgotten, not deleted).
void terrain_reset(Terrain *terrain);

// --- Ground queries ---

// Ground height at world (x, z): the triangle of the cell under the point, diagonals alternating with
// the cell's parity; outside the grid the edge samples continue.
float terrain_height_at(const Terrain *terrain, float x, float z);
// 1 when a point at height y is above terrain_height_at everywhere: above the highest of max_height
// and min_height by more than the rounding of an interpolated height. A cheap test before asking for
// the height; 0 when the bounds are not numbers.
int terrain_above_all_ground(const Terrain *terrain, float y);
// Upward, unnormalised normal of the ground triangle under (x, z); its y is spacing^2.
void terrain_normal_at(const Terrain *terrain, float x, float z, float normal[3]);
// Unit normal at height sample (i, k), from its eight neighbours (reads clamped to the grid).
void terrain_vertex_normal(const Terrain *terrain, int i, int k, float normal[3]);
// terrain_vertex_normal of count samples along row k from column i into normals, the same bits
// (four at a time inside the grid).
void terrain_vertex_normals(const Terrain *terrain, int i, int k, int count, float (*normals)[3]);
// 3 x 3 orientation (row-major) of an object standing on g_terrain at (x, z) facing heading:
// heading >= 3.25 (faces the camera) or not a number: identity; heading <= -2*pi: upright;
// otherwise tilted to the ground (upright where the ground cannot be sampled a foot apart).
void terrain_aligned_matrix(float out[9], float x, float z, float heading);
// The tile cell under (x, z), clamped to the tilemap.
void terrain_tile_cell(const Terrain *terrain, float x, float z, int *i, int *k);
// The tile number under (x, z).
int terrain_tile_at(const Terrain *terrain, float x, float z);

// --- Ground editing ---

// Sets tile cell (i, k) to tile and refits its eight neighbours with transition tiles.
void tile_paint(Terrain *terrain, int i, int k, int tile);
// Adds amount feet of loose ground at sample (i, k) and lets it slide towards direction (x and z
// used) until the slope is at most 0.5. Refused (0 returned, nothing done) for a non-finite amount or
// a start more than S samples outside the grid; 1 when the walk ran. Writes only inside the grid and
// while ground_locked is clear. The walk stops once it is outside the grid and moving away.
int terrain_settle(Terrain *terrain, int i, int k, const float direction[3], float amount, int skip_first);
// One height write of the editing operations: refused while locked, outside the grid or for a height
// that is not finite; sets
// ground_modified and widens max_height / min_height. 1 when written.
int terrain_write_height(Terrain *terrain, int i, int k, float height);

// --- Ground tiles (tiles.cpp) ---

// Friction of tile at a squared speed (the keys are compared squared).
float tile_friction_at(const Terrain *terrain, int tile, float speed_squared);
// Rolling resistance (a, b) of tile at a speed.
void tile_roll_resist_at(const Terrain *terrain, int tile, float speed, float out[2]);

// --- Decal bins (decals.cpp) ---

// Sets sin_angle and cos_angle from angle.
void decal_update_trig(Decal *decal);
// Marks the ground under decal i, then enters i into every bin its footprint covers (ascending).
void decal_bins_insert(Terrain *terrain, int i);
// Marks the ground under decal i, then removes the first i from every bin its current footprint covers.
void decal_bins_remove(Terrain *terrain, int i);
// Adds delta to every bin entry >= from.
void decal_bins_renumber(Terrain *terrain, int from, int delta);
// Empties every bin and inserts every decal in index order.
void decal_bins_rebuild(Terrain *terrain);
