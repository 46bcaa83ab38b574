// The GL renders of one ground texture: the block target, the colour pass (tiles, decals, shading
// from the low-detail atlas), the normal pass (atlas normals, decal normals through the
// "terrain_normals" program), the specular pass and the decal batches; and the software build.
#include "core/core.h"
#include "core/globals.h"
#include "gfx/ground_gl.h"
#include "gfx/shader.h"
#include "track/ground_compose_internal.h"
#include "track/ground_draw.h"
#include "track/ground_draw_internal.h"
#include "track/terrain_lod.h"
#include "track/terrain_internal.h"

#include <cstdlib>

namespace {

// The world rectangle of a square of tiles.
struct Square {
    float x0, z0, x1, z1;
};

// A tile is two spacings wide: with spacing 1, x 3 and size 4 the square runs from 6 to 14.
Square square_of(const Terrain *t, int x, int z, int size)
{
    Square s;
    s.x0 = (float)(2 * x) * t->spacing;
    s.z0 = (float)(2 * z) * t->spacing;
    s.x1 = (float)(2 * (x + size)) * t->spacing;
    s.z1 = (float)(2 * (z + size)) * t->spacing;
    return s;
}

// Texture coordinates equal the corner positions, -1 to 1, because ground_set_atlas_matrix gives
// its matrix as a centre and a half extent.
void full_quad()
{
    g_ground_gl.quads_begin();
    g_ground_gl.quad_vertex(-1.0f, -1.0f, -1.0f, -1.0f);
    g_ground_gl.quad_vertex(1.0f, -1.0f, 1.0f, -1.0f);
    g_ground_gl.quad_vertex(1.0f, 1.0f, 1.0f, 1.0f);
    g_ground_gl.quad_vertex(-1.0f, 1.0f, -1.0f, 1.0f);
    g_ground_gl.quads_end();
}

unsigned pass_texture(const Decal *d, int pass)
{
    return pass == GROUND_PASS_NORMAL ? d->normal_texture
                                      : pass == GROUND_PASS_SPECULAR ? d->specular_texture : d->texture;
}

// Sub-quads a side of a decal drawn on the renderer that needs the work-around: the smallest power of
// two from 2 up for which the decal's share of each is at most 256.
int decal_split(float size)
{
    if (g_ground_workaround != 1 || !(size > 256.0f))
        return 1;
    // A size of 1000 gives 500 at n 2 and 250 at n 4, so 4 is returned. The cap on n ends the loop
    // for an infinite size.
    int n = 2;
    while (size / (float)n > 256.0f && n < 65536)
        n *= 2;
    return n;
}

void decal_quads(const Decal *d, const Square &sq, float k)
{
    float cx = (d->x - sq.x0) * 2.0f * k - 1.0f, cy = (d->z - sq.z0) * 2.0f * k - 1.0f;
    // u and v are half edges, at right angles, in target units where the whole square is 2 wide.
    // As k is one over the square's width, a half edge of size * k makes the decal size world
    // units high.
    float ux = d->aspect * d->size * k * d->cos_angle, uy = d->aspect * d->size * k * -d->sin_angle;
    float vx = d->size * k * d->sin_angle, vy = d->size * k * d->cos_angle;
    // Corner (0, 0) of the texture, and the whole edges along u and v.
    float ox = cx - ux - vx, oy = cy - uy - vy;
    int n = decal_split(d->size);
    // n is 1 or a power of two, so step is exact and adjoining sub-quads get identical corners,
    // leaving no seams.
    float step = 1.0f / (float)n;
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            float s0 = (float)i * step, s1 = (float)(i + 1) * step;
            float t0 = (float)j * step, t1 = (float)(j + 1) * step;
            const float st[4][2] = {{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}};
            for (const auto &c : st)
                g_ground_gl.quad_vertex(c[0], c[1], ox + 2.0f * (ux * c[0] + vx * c[1]),
                                        oy + 2.0f * (uy * c[0] + vy * c[1]));
        }
}

// One block render of modes 2 and 3: the target, the pass, the copy or the levels.
int gl_block_render(Terrain *t, unsigned texture, int x, int z, int size,
                    void (*pass)(Terrain *, int, int, int))
{
    if (!ground_begin_block_render(t, texture))
        return 0;
    pass(t, x, z, size);
    g_ground_gl.finish_target(t->render_mode == 3, texture, t->block_size, g_run_options.ground_mipmaps);
    return 1;
}

} // namespace

int ground_begin_block_render(Terrain *t, unsigned texture)
{
    unsigned status = 0;
    // Mode 2 passes framebuffer 0, so a mode 3 terrain without a framebuffer has to be refused
    // here before 0 reaches begin_target.
    unsigned fb = t->render_mode == 3 ? t->framebuffer : 0;
    if (t->render_mode == 3 && !fb) {
        print_messagef("Framebuffer error %x", 0u);
        return 0;
    }
    if (!g_ground_gl.begin_target(fb, texture, t->block_size, &status)) {
        print_messagef("Framebuffer error %x", status);
        return 0;
    }
    return 1;
}

void ground_draw_block_colour(Terrain *t, int x, int z, int size)
{
    const int side = terrain_tiles_side(t->detail_level);
    const float cell = 2.0f / (float)size;
    g_ground_gl.blend(GL_GROUND_BLEND_OFF);
    g_ground_gl.texturing(1);
    g_ground_gl.tex_env(GL_GROUND_ENV_DECAL);
    g_ground_gl.colour(1.0f, 1.0f, 1.0f);
    // The tile cells do not overlap and nothing blends, so the order they are drawn in does not
    // change a texel: they go one texture at a time (cells of a tile in rows, then columns; the tiles in
    // the order the square first shows them), each texture bound once and its cells in one batch.
    static int block_cells[64 * 64];
    static int first_at[TERRAIN_MAX_TILES], count[TERRAIN_MAX_TILES], next[TERRAIN_MAX_TILES];
    const int total = size > 0 ? size * size : 0;
    int *cells = total <= 64 * 64 ? block_cells : (int *)alloc_or_exit((size_t)total * sizeof(int));
    int order[TERRAIN_MAX_TILES], tiles = 0;
    for (int k = 0; k < TERRAIN_MAX_TILES; k++)
        count[k] = 0;
    // A counting sort in three loops: this one counts the cells of each tile and notes new tiles
    // in order. Tile numbers index the arrays directly, so they must be below TERRAIN_MAX_TILES.
    for (int c = 0; c < total; c++) {
        int tile = t->tilemap[(size_t)(x + c % size) + (size_t)side * (size_t)(z + c / size)];
        if (count[tile]++ == 0)
            order[tiles++] = tile;
    }
    // Gives each tile its own run in cells: counts of 3 and 5 start at 0 and 3. Only tiles in
    // order get a start; for the others the static arrays keep values from earlier calls.
    for (int k = 0, at = 0; k < tiles; k++) {
        first_at[order[k]] = next[order[k]] = at;
        at += count[order[k]];
    }
    for (int c = 0; c < total; c++) {
        int tile = t->tilemap[(size_t)(x + c % size) + (size_t)side * (size_t)(z + c / size)];
        cells[next[tile]++] = c;
    }
    unsigned bound = 0;
    for (int k = 0; k < tiles; k++) {
        int tile = order[k];
        unsigned tex = t->tile_textures[tile];
        if (k == 0 || tex != bound) {
            g_ground_gl.bind(tex);
            bound = tex;
        }
        g_ground_gl.quads_begin();
        for (int i = first_at[tile]; i < first_at[tile] + count[tile]; i++) {
            int cx = cells[i] % size, cz = cells[i] / size;
            // The right edge of a cell and the left edge of the next come from the same
            // expression, so they meet exactly. With size 4, column 1 runs from -0.5 to 0.
            float x0 = (float)cx * cell - 1.0f, x1 = (float)(cx + 1) * cell - 1.0f;
            float y0 = (float)cz * cell - 1.0f, y1 = (float)(cz + 1) * cell - 1.0f;
            g_ground_gl.quad_vertex(0.0625f, 0.0625f, x0, y0);
            g_ground_gl.quad_vertex(0.9375f, 0.0625f, x1, y0);
            g_ground_gl.quad_vertex(0.9375f, 0.9375f, x1, y1);
            g_ground_gl.quad_vertex(0.0625f, 0.9375f, x0, y1);
        }
        g_ground_gl.quads_end();
    }
    if (cells != block_cells)
        free(cells);
    t->composited_count += size * size;
    // Decals go in before the shading so that the multiply below darkens or brightens them along
    // with the tiles.
    ground_draw_block_decals(t, x, z, size, GROUND_PASS_COLOUR);
    if (t->has_normal_map)
        return;
    // The half-scale shading multiplied in: 2 * shading * colour.
    g_ground_gl.blend(GL_GROUND_BLEND_MULTIPLY);
    g_ground_gl.texturing(1);
    ground_set_atlas_matrix(t, 2 * x, 2 * z, 2 * size);
    g_ground_gl.tex_env(GL_GROUND_ENV_DECAL);
    full_quad();
    // Tiles and decals use their texture coordinates from 0 to 1 as they are, so the atlas matrix
    // must not stay behind.
    g_ground_gl.texture_identity();
}

void ground_draw_block_normals(Terrain *t, int x, int z, int size)
{
    g_ground_gl.blend(GL_GROUND_BLEND_OFF);
    g_ground_gl.texturing(1);
    ground_set_atlas_matrix(t, 2 * x, 2 * z, 2 * size);
    g_ground_gl.tex_env(GL_GROUND_ENV_DECAL);
    full_quad();
    g_ground_gl.texture_identity();
    // The base normals are now in the target. For the decals the atlas goes on unit 1 under the
    // same matrix, and unit 0 is made active again because the decal batches bind their textures
    // to the active unit.
    g_ground_gl.use_shader(SHADER_TERRAIN_NORMALS);
    g_ground_gl.active_unit(1);
    g_ground_gl.texturing(1);
    ground_set_atlas_matrix(t, 2 * x, 2 * z, 2 * size);
    g_ground_gl.active_unit(0);
    ground_draw_block_decals(t, x, z, size, GROUND_PASS_NORMAL);
    // Undoes unit 1 while it is active, then returns to unit 0 and the fixed shader, so the next
    // render does not inherit the atlas setup.
    g_ground_gl.active_unit(1);
    g_ground_gl.texturing(0);
    g_ground_gl.bind(0);
    g_ground_gl.texture_identity();
    g_ground_gl.active_unit(0);
    g_ground_gl.use_shader(SHADER_FIXED);
}

void ground_draw_block_specular(Terrain *t, int x, int z, int size)
{
    g_ground_gl.texturing(0);
    g_ground_gl.blend(GL_GROUND_BLEND_OFF);
    // With texturing off the quad fills the whole target with this colour, which stays wherever no
    // specular decal covers it.
    g_ground_gl.colour(0.0f, 1.0f, 1.0f);
    full_quad();
    ground_draw_block_decals(t, x, z, size, GROUND_PASS_SPECULAR);
}

void ground_draw_block_decals(Terrain *t, int x, int z, int size, int pass)
{
    if (!t->decals.data)
        return;
    g_ground_gl.blend(GL_GROUND_BLEND_ALPHA);
    g_ground_gl.texturing(1);
    Square sq = square_of(t, x, z, size);
    float k = 1.0f / (sq.x1 - sq.x0);
    GrowArray *list = decal_bins_query(t, sq.x0, sq.z0, sq.x1, sq.z1);
    if (!list || list->count == 0)
        return;
    const int count = decal_bins_block_count(t, list);
    t->composited_count += count;
    g_ground_gl.tex_env(GL_GROUND_ENV_MODULATE);
    g_ground_gl.colour(1.0f, 1.0f, 1.0f);
    unsigned bound = 0;
    bool open = false, any = false;
    const int *indices = (const int *)list->data;
    for (int n = 0; n < count; n++) {
        const Decal *d = (const Decal *)grow_array_at(&t->decals, indices[n]);
        if (!d)
            continue;
        unsigned tex = pass_texture(d, pass);
        if (!tex)
            continue;
        // Blended decals must keep their list order, so only neighbours with one texture share a
        // batch: textures A, A, B, A make three batches. The open batch is ended before the bind,
        // since GL allows no bind between begin and end.
        if (!any || tex != bound) {
            if (open)
                g_ground_gl.quads_end();
            open = false;
            g_ground_gl.bind(tex);
            bound = tex;
            any = true;
        }
        if (!open) {
            g_ground_gl.quads_begin();
            open = true;
        }
        decal_quads(d, sq, k);
    }
    if (open)
        g_ground_gl.quads_end();
}

void ground_set_atlas_matrix(Terrain *t, int x, int z, int size)
{
    const int v = t->atlas_count;
    int ac = x / TERRAIN_ATLAS_CELLS, ar = z / TERRAIN_ATLAS_CELLS;
    if (ac > v - 1)
        ac = v - 1;
    if (ar > v - 1)
        ar = v - 1;
    // The lower clamp comes last so that an atlas count of 0, which the upper one turns into -1,
    // ends at 0.
    if (ac < 0)
        ac = 0;
    if (ar < 0)
        ar = 0;
    float sx = ac == v - 1 ? t->atlas_scale : 1.0f / 512.0f;
    float sz = ar == v - 1 ? t->atlas_scale : 1.0f / 512.0f;
    // The first cell of an atlas texture sits at texel 64, and the half reaches the texel's
    // centre. At x 0 with size 128, in a texture before the last, s0 is 64.5 / 512 and s1 is 192.5
    // / 512, for a centre of about 0.251 and a half extent of 0.125.
    float s0 = ((float)(x - TERRAIN_ATLAS_CELLS * ac + 64) + 0.5f) * sx;
    float s1 = ((float)(x + size - TERRAIN_ATLAS_CELLS * ac + 64) + 0.5f) * sx;
    float t0 = ((float)(z - TERRAIN_ATLAS_CELLS * ar + 64) + 0.5f) * sz;
    float t1 = ((float)(z + size - TERRAIN_ATLAS_CELLS * ar + 64) + 0.5f) * sz;
    g_ground_gl.bind(t->atlas_textures && v > 0 ? t->atlas_textures[ar * v + ac] : 0u);
    g_ground_gl.texture_matrix((s0 + s1) / 2.0f, (t0 + t1) / 2.0f, (s1 - s0) / 2.0f, (t1 - t0) / 2.0f);
}

int ground_build_renders(const Terrain *t)
{
    return t->has_normal_map ? 3 : 1;
}

int ground_build_render(Terrain *t, const unsigned textures[3], int x, int z, int size, int render)
{
    static void (*const k_passes[3])(Terrain *, int, int, int) = {ground_draw_block_colour, ground_draw_block_normals,
                                                                  ground_draw_block_specular};
    // The range test guards the index into k_passes and textures; without a normal map only render
    // 0, colour, is accepted.
    if ((t->render_mode != 2 && t->render_mode != 3) || render < 0 || render >= ground_build_renders(t))
        return 0;
    return gl_block_render(t, textures[render], x, z, size, k_passes[render]);
}

int ground_build_square(Terrain *t, const unsigned textures[3], int x, int z, int size)
{
    if (t->render_mode == 1)
        return ground_compose_block(t, textures[0], x, z, size);
    // The first failing render stops the square, with the earlier textures already drawn.
    for (int render = 0; render < ground_build_renders(t); render++)
        if (!ground_build_render(t, textures, x, z, size, render))
            return 0;
    return t->render_mode == 2 || t->render_mode == 3;
}
