// Quadtree terrain drawing: the frame set-up, the refinement (fixed coarse levels, the forced
// neighbourhood of the camera, the level-of-detail test), culling and the whole and partial fans of
// every drawn node.
#include "core/globals.h"
#include "gfx/ground_gl.h"
#include "gfx/shader.h"
#include "track/ground_draw.h"
#include "track/ground_draw_internal.h"
#include "track/terrain_draw_internal.h"
#include "track/terrain_internal.h"
#include "track/terrain_lod_internal.h"

#include <cstring>

namespace {

// Binding cache of one draw: the colour texture and texture level bound last.
unsigned s_bound_texture;
// No texture level is -1, so the first bind of a draw goes through even when its colour texture is
// 0.
int s_bound_level = -1;


// Marks the level-l nodes around the camera, each level's range widened by one where the finer
// level's range reaches its edge, so that the forced nodes keep their neighbours within one level.
void force_refinement(Terrain *t)
{
    // Works from the finest level to level 1, because each range is widened according to the next
    // finer one held in prev. The initial -1 is odd and never equals a doubled bound, so the
    // finest range is not widened.
    const int n = t->detail_level;
    int prev[2][2] = {{-1, -1}, {-1, -1}}; // [axis][start, end]
    for (int l = n; l >= 1; l--) {
        int ring = n - l, range[2][2];
        int centre[2] = {t->ring_centre_x, t->ring_centre_z};
        for (int axis = 0; axis < 2; axis++) {
            int base = terrain_ring_base(centre[axis], ring, n);
            int start = base, end = base + 4;
            // Bounds double from one level to the next finer one. If the finer range starts at 12
            // and this one at 6, both share an edge, and the node beyond it would stay unrefined
            // beside nodes two levels finer; starting at 5 prevents that. The clamps come after
            // the widening, since it can step outside the grid.
            if (2 * start == prev[axis][0])
                start--;
            if (start < 0)
                start = 0;
            if (2 * end == prev[axis][1])
                end++;
            if (end > (1 << l))
                end = 1 << l;
            range[axis][0] = start;
            range[axis][1] = end;
        }
        for (int q = range[1][0]; q < range[1][1]; q++)
            for (int p = range[0][0]; p < range[0][1]; p++)
                terrain_set_refined(t, l, p, q);
        memcpy(prev, range, sizeof prev);
    }
}

void emit(Terrain *t, int level, int p, int q, int first, int count, int texture_level)
{
    if (g_run_options.immediate_mode)
        terrain_emit_fan_immediate(t, level, p, q, first, count, texture_level);
    else
        terrain_emit_fan_arrays(t, level, p, q, first, count, texture_level);
}

// Draws part of a node's fan: count rim points from first, around a rim of 8. Each quadrant takes
// two rim steps, so 3 points cover one child, 7 cover three, and 9 close the full circle. The mask
// wraps the sum of rotation and offset, for example 6 + 7 to 5.
void run(Terrain *t, int level, int p, int q, int first, int count, int texture_level)
{
    terrain_bind_block_textures(t, level, p, q, texture_level);
    emit(t, level, p, q, first & 7, count, texture_level);
}

// Bit 0 of k picks the high-x half and bit 1 the high-z half, the numbering that k_order uses too.
void child(Terrain *t, int level, int p, int q, int k)
{
    terrain_draw_node(t, level + 1, 2 * p + (k & 1), 2 * q + (k >> 1));
}

// Row is the quadrant worked out in terrain_draw_node. Entry 0 is the child nearest the camera and
// entry 3 the one diagonally opposite, so drawing from 3 down to 0 goes from far to near.
const int k_order[4][4] = {{0, 1, 2, 3}, {1, 3, 0, 2}, {2, 0, 3, 1}, {3, 2, 1, 0}};
// Rim index where the nearest child's quadrant begins. Adding it turns the runs, which are written
// for quadrant 0, to the actual camera side. From there the rim passes children 0, 2, 3 and 1 of
// the order, two steps each.
const int k_rotation[4] = {0, 6, 2, 4};

// (first index, count) of the one run of the masks that have a single run; -1 for the others.
const int k_single_run[16][2] = {{-1, 0}, {2, 7}, {-1, 0}, {2, 5}, {-1, 0}, {4, 5}, {-1, 0}, {4, 3},
                                 {6, 7},  {-1, 0}, {0, 5}, {2, 3}, {6, 5},  {6, 3}, {0, 3},  {-1, 0}};

// A node below the finest level with some children refined: partial fans over the unrefined children,
// the refined ones drawn nearest first around them.
void draw_partial(Terrain *t, int level, int p, int q, const int order[4], int rot, int m, int tl)
{
    auto refined = [&](int k) { return (m >> k) & 1; };
    auto kid = [&](int k) { child(t, level, p, q, order[k]); };
    // These four masks need two separate runs. For masks 2 and 4 the unrefined children are
    // contiguous, but the run is cut through the middle of the child opposite the refined one, so
    // that its far triangle is drawn before the refined child and its near triangle after.
    switch (m) {
    case 2:
        run(t, level, p, q, rot + 3, 4, tl);
        kid(1);
        run(t, level, p, q, rot + 0, 4, tl);
        return;
    case 4:
        run(t, level, p, q, rot + 4, 4, tl);
        kid(2);
        run(t, level, p, q, rot + 7, 4, tl);
        return;
    case 6:
        run(t, level, p, q, rot + 4, 3, tl);
        kid(1);
        kid(2);
        run(t, level, p, q, rot + 0, 3, tl);
        return;
    case 9:
        kid(3);
        run(t, level, p, q, rot + 6, 3, tl);
        run(t, level, p, q, rot + 2, 3, tl);
        kid(0);
        return;
    default:
        break;
    }
    // Example: in quadrant 3 with only child 3 refined, m is 1 and rot is 4. The entry {2, 7} then
    // starts at rim point 6 and ends at 4, leaving out points 4 to 6, which child 3 fills itself.
    const int *r = k_single_run[m];
    if (m < 8) { // 1, 3, 5, 7
        run(t, level, p, q, rot + r[0], r[1], tl);
        for (int k = 2; k >= 0; k--)
            if (refined(k))
                kid(k);
        return;
    }
    for (int k = 3; k >= 1; k--) // 8, 10 .. 14
        if (refined(k))
            kid(k);
    run(t, level, p, q, rot + r[0], r[1], tl);
    if (refined(0))
        kid(0);
}

} // namespace

int terrain_first_ring_level()
{
    int l = g_run_options.ground_texture_detail;
    return l < 0 ? 0 : l;
}

// The bit says that a node is drawn on its own instead of being covered by its parent's fan.
// Coordinates outside the grid answer 0, so a neighbour across the border can be asked about
// without a check.
int terrain_node_refined(const Terrain *t, int level, int p, int q)
{
    if (level < 0 || level > t->detail_level || p < 0 || q < 0 || p >= (1 << level) || q >= (1 << level))
        return 0;
    size_t i = terrain_node_index(level, p, q);
    return (t->quadtree_bits[i >> 3] >> (i & 7)) & 1;
}

void terrain_prepare_draw(Terrain *t)
{
    const int n = t->detail_level;
    // The centre must be set before force_refinement, which places its ranges around it; texture
    // choice and child order read it later in the same draw.
    t->ring_centre_x = terrain_camera_cell(t->view_position[0], t->spacing);
    t->ring_centre_z = terrain_camera_cell(t->view_position[2], t->spacing);
    t->triangles_drawn = 0;
    t->view_octant = (t->view_params[0] >= 0.0f ? 1 : 0) | (t->view_params[1] >= 0.0f ? 2 : 0) |
                     (t->view_params[2] >= 0.0f ? 4 : 0);
    memset(t->quadtree_bits, 0, terrain_quadtree_bit_bytes(n));
    // Nodes at least as large as a ground block are always split.
    size_t coarse = n >= 6 ? terrain_lod_level_start(n - 5) : 0;
    // A fan binds one set of textures for its whole area, so it must not span several ground
    // blocks. A node at level n - 6 is 64 tiles wide, exactly one block.
    for (size_t i = 0; i < coarse; i++)
        t->quadtree_bits[i >> 3] = (uint8_t)(t->quadtree_bits[i >> 3] | (1u << (i & 7)));
    force_refinement(t);
    terrain_select_lod(t, 0, 0, 0);
}

void terrain_select_lod(Terrain *t, int level, int p, int q)
{
    const int n = t->detail_level;
    // Half the node's side in height cells. With n = 7, level 6 and p = 3, f is 2 and the centre
    // lies at cell 14 of the span 12..16.
    float f = (float)(1 << (n - level));
    float dx = (float)(2 * p + 1) * f * t->spacing - t->view_position[0];
    float dz = (float)(2 * q + 1) * f * t->spacing - t->view_position[2];
    // lod_error is compared with a squared distance, so it holds squared lengths. The negated test
    // also stops on a distance that is not a number. A failing node ends the descent: its children
    // are not tested here, though bits set earlier by force_refinement remain.
    if (!(dx * dx + dz * dz < t->lod_error[terrain_node_index(level, p, q)]))
        return;
    terrain_set_refined(t, level, p, q);
    if (level == n)
        return;
    terrain_select_lod(t, level + 1, 2 * p, 2 * q);
    terrain_select_lod(t, level + 1, 2 * p + 1, 2 * q);
    terrain_select_lod(t, level + 1, 2 * p, 2 * q + 1);
    terrain_select_lod(t, level + 1, 2 * p + 1, 2 * q + 1);
}

int terrain_texture_level(const Terrain *t, int level, int p, int q)
{
    const int n = t->detail_level;
    int tile_x = p << (n - level), tile_z = q << (n - level);
    // A ring slot covers 2^ring tiles a side, so rings finer than the node could not texture it
    // whole. A node three levels above the finest is 8 tiles wide and starts at ring 3, or later
    // if the run option asks for it.
    int first = n - level > terrain_first_ring_level() ? n - level : terrain_first_ring_level();
    for (int ring = first; ring < RING_LEVELS; ring++) {
        int bx = terrain_ring_base(t->ring_centre_x, ring, n), bz = terrain_ring_base(t->ring_centre_z, ring, n);
        int b = (tile_x >> ring) - bx, a = (tile_z >> ring) - bz;
        if (a < 0 || a >= RING_SIDE || b < 0 || b >= RING_SIDE)
            continue;
        // A slot that is not built is passed over for the next coarser ring; when none fits, the
        // result RING_LEVELS selects the block texture.
        if (t->ring_built[ring][a][b] == 1)
            return ring;
    }
    return RING_LEVELS;
}

void terrain_bind_block_textures(Terrain *t, int level, int p, int q, int texture_level)
{
    const int n = t->detail_level;
    int tile_x = p << (n - level), tile_z = q << (n - level);
    unsigned colour, normal = 0, specular = 0;
    if (texture_level < RING_LEVELS) {
        int bx = terrain_ring_base(t->ring_centre_x, texture_level, n);
        int bz = terrain_ring_base(t->ring_centre_z, texture_level, n);
        int a = ((tile_z >> texture_level) - bz) & 3, b = ((tile_x >> texture_level) - bx) & 3;
        colour = t->ring_textures[texture_level][a][b];
        normal = t->ring_normal_textures[texture_level][a][b];
        specular = t->ring_specular_textures[texture_level][a][b];
    } else {
        // Blocks are 64 tiles a side, stored row by row along x. With n = 8 there are 4 a side, so
        // tile (130, 70) falls in block 1 * 4 + 2 = 6.
        size_t block = (size_t)(tile_z >> 6) * (size_t)terrain_blocks_side(n) + (size_t)(tile_x >> 6);
        colour = t->block_textures ? t->block_textures[block] : 0u;
        if (t->block_normal_textures)
            normal = t->block_normal_textures[block];
        if (t->block_specular_textures)
            specular = t->block_specular_textures[block];
    }
    // Normal and specular textures come from the same slot or block as the colour, so colour and
    // level alone serve as the key.
    if (colour == s_bound_texture && texture_level == s_bound_level)
        return;
    s_bound_texture = colour;
    s_bound_level = texture_level;
    g_ground_gl.bind(colour);
    if (t->has_normal_map) {
        g_ground_gl.active_unit(1);
        g_ground_gl.bind(normal);
        g_ground_gl.active_unit(2);
        g_ground_gl.bind(specular);
        // Unit 0 has to be active again, because the colour bind of the next call does not select
        // a unit.
        g_ground_gl.active_unit(0);
    }
}

void terrain_draw_node(Terrain *t, int level, int p, int q)
{
    const int n = t->detail_level;
    const float side = (float)(2 << (n - level)) * t->spacing; // 2f cells
    // Picks the corner of the node's box that lies farthest along view_params. If even that corner
    // is behind the camera plane, the whole node is, and its children with it. The height bounds
    // are those of the entire terrain, so the test may keep a hidden node but does not drop one in
    // front.
    float cx = (t->view_octant & 1) ? (float)(p + 1) * side : (float)p * side;
    float cy = (t->view_octant & 2) ? t->max_height : t->min_height;
    float cz = (t->view_octant & 4) ? (float)(q + 1) * side : (float)q * side;
    float dot = (cx - t->view_position[0]) * t->view_params[0] + (cy - t->view_position[1]) * t->view_params[1] +
                (cz - t->view_position[2]) * t->view_params[2];
    if (dot < 0.0f)
        return;
    if (level == n) {
        int tl = terrain_texture_level(t, level, p, q);
        run(t, level, p, q, 1, 9, tl);
        return;
    }
    int f = 1 << (n - level);
    int centre_x = (2 * p + 1) * f, centre_z = (2 * q + 1) * f;
    int quadrant = (centre_x <= t->ring_centre_x ? 1 : 0) + (centre_z <= t->ring_centre_z ? 2 : 0);
    const int *order = k_order[quadrant];
    int rot = k_rotation[quadrant];
    int m = 0;
    // Bit k stands for order[k], not for child k, so the masks read the same from every camera
    // side.
    for (int k = 0; k < 4; k++)
        if (terrain_node_refined(t, level + 1, 2 * p + (order[k] & 1), 2 * q + (order[k] >> 1)))
            m |= 1 << k;
    // The four children cover the node completely, so no fan is drawn and no texture is bound at
    // this level.
    if (m == 15) {
        for (int k = 3; k >= 0; k--)
            child(t, level, p, q, order[k]);
        return;
    }
    int tl = terrain_texture_level(t, level, p, q);
    if (m == 0) {
        run(t, level, p, q, 1, 9, tl);
        return;
    }
    draw_partial(t, level, p, q, order, rot, m, tl);
}

void terrain_draw(Terrain *t)
{
    if (!t->heights || !t->lod_error || !t->quadtree_bits)
        return;
    // The cache outlives a draw, while other drawing may bind its own textures in between, so it
    // starts empty each time.
    s_bound_texture = 0;
    s_bound_level = -1;
    const bool arrays = !g_run_options.immediate_mode;
    if (arrays)
        terrain_fans_arrays_begin();
    terrain_prepare_draw(t);
    g_ground_gl.blend(GL_GROUND_BLEND_OFF);
    if (t->has_normal_map) {
        g_ground_gl.use_shader(SHADER_TERRAIN);
        g_ground_gl.active_unit(1);
        g_ground_gl.texturing(1);
        g_ground_gl.active_unit(2);
        g_ground_gl.texturing(1);
        g_ground_gl.active_unit(0);
    }
    g_ground_gl.texturing(1);
    g_ground_gl.tex_env(GL_GROUND_ENV_DECAL);
    terrain_draw_node(t, 0, 0, 0);
    if (t->has_normal_map) {
        // Returns to the fixed shader and clears units 2 and 1 before going back to unit 0, so
        // that later drawing does not inherit the terrain's maps.
        g_ground_gl.use_shader(SHADER_FIXED);
        g_ground_gl.active_unit(2);
        g_ground_gl.bind(0);
        g_ground_gl.texturing(0);
        g_ground_gl.active_unit(1);
        g_ground_gl.bind(0);
        g_ground_gl.texturing(0);
        g_ground_gl.active_unit(0);
    }
    g_ground_gl.bind(0);
    g_ground_gl.texturing(0);
    if (arrays)
        g_ground_gl.arrays_finish();
    // Wraps to 1 instead of overflowing the signed counter, which also keeps it from returning to
    // 0.
    t->generation = t->generation >= 2147483647 ? 1 : t->generation + 1;
}

