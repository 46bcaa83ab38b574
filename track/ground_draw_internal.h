// Inside the ground drawing: the test seam through which every GL call of the ground textures, the
// terrain fans and the atlas upload goes (its defaults are the gfx/ground_gl.h calls, which do nothing
// while no GL context is in use; tests put recorders there and run without a context), and the hooks
// and flags tests and benchmarks read or set; and the pieces of the ground texture update and the
// terrain drawing that only this folder and its tests call.
#pragma once
#include <cstdint>

#include "track/ground_draw.h"

// The GL calls of the ground drawing (gfx/ground_gl.h and shader_use by default).
struct GroundGlOps {
    int (*begin_target)(unsigned framebuffer, unsigned texture, int T, unsigned *status);
    void (*finish_target)(int framebuffer_object, unsigned texture, int T, int mipmaps);
    void (*wait)();
    void (*blend)(int mode);
    void (*texturing)(int on);
    void (*tex_env)(int mode);
    void (*colour)(float r, float g, float b);
    void (*bind)(unsigned texture);
    void (*active_unit)(int unit);
    void (*texture_matrix)(float tx, float ty, float sx, float sy);
    void (*texture_identity)();
    void (*quads_begin)();
    void (*quad_vertex)(float s, float t, float x, float y);
    void (*quads_end)();
    void (*fan_begin)();
    void (*fan_vertex)(float s, float t, float x, float y, float z);
    void (*fan_end)();
    void (*arrays_begin)(const float *positions, const float *texcoords, const uint8_t *colours);
    void (*arrays_finish)();
    void (*draw_fan_arrays)(int count);
    void (*use_shader)(int slot);
    // Level 0 of a low-detail atlas texture from tightly packed RGB rows (the shading upload).
    void (*replace_rgb)(unsigned texture, int width, int height, const uint8_t *rgb);
};
extern GroundGlOps g_ground_gl;
// The calls of gfx/ground_gl.h, for putting back what a test replaced.
GroundGlOps ground_gl_default_ops();
// Calls that do nothing (begin_target succeeds), a base for recorders.
GroundGlOps ground_gl_null_ops();

// The renderer work-around flag: -1 until the first update, then 1 when the renderer string names the
// "ATI Radeon X1270", else 0. Set by tests.
extern int g_ground_workaround;

// Tests and benchmarks: called after each square built by ground_update_textures with its square and
// kind (0 a finest block, 1 + level for a ring cell). Null by default.
extern void (*g_ground_build_observer)(int kind, int x, int z, int size);

// The render time (microseconds) that each ground_update_textures of render modes 2 and 3 may spend
// on the renders of its builds, on average: an update renders while the time left to it is above 0,
// its renders are paid from it, and each update adds the budget to what is left, up to one budget.
// Blocks marked -1 have no picture yet: while one is left every update has at least 1 us, so it
// makes at least one render of them, and their overruns are not carried to later updates.
// 0 or less: no limit (every build chosen is made whole in its update, as render mode 1 does).
enum { GROUND_FRAME_BUDGET_US = 1000 };
extern int g_ground_frame_budget_us;
// The clock the renders are timed with, in microseconds (the steady clock; tests put their own here).
extern int64_t (*g_ground_clock_us)();
// 1 while a build of the GL modes has renders left for the next updates.
int ground_build_under_way(const Terrain *terrain);

// --- The pieces of ground_update_textures and terrain_draw ---

// The camera's height cell along one axis: floor(coordinate / spacing), clamped in float to
// -2^19 .. 2^19 before the conversion to int (a camera far away or not a number gives a clamped cell,
// never undefined arithmetic).
int terrain_camera_cell(float coordinate, float spacing);

enum {
    GROUND_PASS_COLOUR = 0,
    GROUND_PASS_NORMAL = 1,
    GROUND_PASS_SPECULAR = 2,
};

// Prepares GL to draw one block_size square ground texture (modes 2 and 3). 0 when the framebuffer
// object is incomplete: "Framebuffer error %x" printed with the status, framebuffer 0 bound.
int ground_begin_block_render(Terrain *terrain, unsigned texture);
// The three GL passes over the square of size x size tiles whose first tile is (x, z).
void ground_draw_block_colour(Terrain *terrain, int x, int z, int size);
void ground_draw_block_normals(Terrain *terrain, int x, int z, int size);
void ground_draw_block_specular(Terrain *terrain, int x, int z, int size);
// The decals over that square with the pass's texture (GROUND_PASS_*), batched per texture.
void ground_draw_block_decals(Terrain *terrain, int x, int z, int size, int pass);
// Binds the atlas texture that covers the square of size height cells at cell (x, z) and loads the
// active unit's texture matrix so that -1..1 maps onto the texel centres of its first and last sample.
void ground_set_atlas_matrix(Terrain *terrain, int x, int z, int size);
// Builds the colour (and with a normal map the normal and specular) texture of one square in the
// terrain's render mode. 1 when every render reached its texture.
int ground_build_square(Terrain *terrain, const unsigned textures[3], int x, int z, int size);
// The renders of one square's build in render modes 2 and 3: 3 with a normal map, else 1.
int ground_build_renders(const Terrain *terrain);
// One of them (0 colour, 1 normal, 2 specular) into textures[render]; 1 when it reached its texture,
// 0 when the target failed or the render does not exist in this mode.
int ground_build_render(Terrain *terrain, const unsigned textures[3], int x, int z, int size, int render);
// Ring moves: permutes the ring textures of every level for the ring centre moving from (old_x,
// old_z) (TERRAIN_RING_NOWHERE: placed nowhere) to the terrain's ring centre; built flags and stamps
// follow the cells that stay in the ring and are 0 for the cells that entered.
void ground_move_rings(Terrain *terrain, int old_x, int old_z);
// The item of the oldest positive mark: ring slots of levels first..5 (levels, rows, columns), then the
// finest blocks (rows, columns); a later one wins only with a strictly smaller stamp. Returns 0 when
// nothing is marked, 1 for a ring slot (level, row, column in out[0..2]), 2 for a block (index in out[0]).
int ground_oldest_mark(const Terrain *terrain, int first_level, int out[3]);

// The refinement of one frame without drawing: ring centre, view octant, quadtree_bits from the
// fixed coarse levels, the forced neighbourhood and terrain_select_lod.
void terrain_prepare_draw(Terrain *terrain);
void terrain_select_lod(Terrain *terrain, int level, int p, int q);
void terrain_draw_node(Terrain *terrain, int level, int p, int q);
void terrain_bind_block_textures(Terrain *terrain, int level, int p, int q, int texture_level);
// The ground texture level of a node: the first built ring level from max(N - level, L) to 5 whose ring
// holds the node's first tile, else 6 (the finest block).
int terrain_texture_level(const Terrain *terrain, int level, int p, int q);
void terrain_emit_fan_immediate(Terrain *terrain, int level, int p, int q, int first, int count, int texture_level);
void terrain_emit_fan_arrays(Terrain *terrain, int level, int p, int q, int first, int count, int texture_level);
// 1 when node (p, q) of level is refined (its quadtree bit is set); 0 outside the level.
int terrain_node_refined(const Terrain *terrain, int level, int p, int q);
// Debugging walk from (level, p, q): logs "Found a crack!\n" (once per run) at an unrefined node below
// level N that a refined node of the next level touches across an edge. Returns the number of such
// nodes found in this walk.
int terrain_check_cracks(Terrain *terrain, int level, int p, int q);
