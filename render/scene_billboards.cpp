// The billboard pass: sort keys along the camera's backward axis, a stable four-pass radix sort far to
// near in the preallocated sort list, the look-ahead batching of same-texture billboards, and the
// upright camera-facing quads in batches of one texture.
#include "render/scene.h"

#include "game/shell.h"
#include "gfx/render_stats.h"
#include "gfx/scene_gl.h"
#include "render/render_gl_internal.h"
#include "track/objects.h"
#include "track/track_load.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The key of a depth along the backward axis: 1/1024 ft steps, biased by 2^24 to stay positive over
// +-16384 ft. Worked in double; what cannot be a key (not a number, out of range) is -1.
int64_t depth_key(double depth)
{
    // Depth grows backwards, so a smaller key is farther ahead and an ascending sort runs far to
    // near. A depth of -2.5 gives -2560 + 16777216 = 16774656. The negated range test below also
    // catches NaN, since comparisons with it are false.
    const double k = std::floor(depth * 1024.0 + 16777216.0);
    if (!(k >= 0.0 && k <= 2147483647.0))
        return -1;
    return (int64_t)k;
}

Billboard *billboard(int i)
{
    return (Billboard *)grow_array_at(&g_billboards, i);
}

// One buffer serves as two halves: the list starts at 0, and sort_billboards uses the part from
// g_billboards.count on as scratch.
int32_t *sort_list()
{
    return (int32_t *)grow_array_at(&g_billboard_sort, 0);
}

// One stable pass of the radix sort on byte `shift / 8` of the keys.
void radix_pass(const int32_t *from, int32_t *to, int n, int shift)
{
    // Counts are stored one place up so that the running sums become start positions. For bytes 3,
    // 1, 3 the sums give start 0 for byte 1 and 1 for byte 3. Each placement then advances its
    // start, which keeps equal bytes in their incoming order; the later passes depend on that.
    int counts[257];
    memset(counts, 0, sizeof counts);
    for (int i = 0; i < n; i++)
        counts[(((uint32_t)billboard(from[i])->sort_key >> shift) & 255u) + 1]++;
    for (int b = 0; b < 256; b++)
        counts[b + 1] += counts[b];
    for (int i = 0; i < n; i++)
        to[counts[((uint32_t)billboard(from[i])->sort_key >> shift) & 255u]++] = from[i];
}

// The ends of a billboard's horizontal extent seen from p, relative to p in the x-z plane.
void extent(const Billboard *b, const float p[3], const float r[3], float a1[2], float a2[2])
{
    // r is horizontal, so only x and z matter; a1 is the left end and a2 the right end as the
    // camera sees them.
    const float half = billboard_width(b) * 0.5f;
    a1[0] = b->x - half * r[0] - p[0];
    a1[1] = b->z - half * r[2] - p[2];
    a2[0] = b->x + half * r[0] - p[0];
    a2[1] = b->z + half * r[2] - p[2];
}

// Negative when t lies to the left of u as seen from the camera.
float cross_xz(const float u[2], const float t[2])
{
    return u[0] * t[1] - u[1] * t[0];
}

bool overlap(const Billboard *e, const Billboard *m, const float p[3], const float r[3])
{
    float a1[2], a2[2], b1[2], b2[2];
    extent(e, p, r, a1, a2);
    extent(m, p, r, b1, b2);
    // Each one's right end must lie right of the other's left end. At the same depth, extents -1
    // to 1 and 2 to 4 fail the second test and do not overlap; extents that merely touch do not
    // count either.
    return cross_xz(b2, a1) < 0 && cross_xz(a2, b1) < 0;
}

} // namespace

int sort_billboards(const float p[3], const float v[3])
{
    const int count = g_billboards.count;
    // The list and its scratch half each need count entries. When they do not fit, nothing is
    // written, not even the closing -1, so the list must not be walked afterwards.
    if (count <= 0 || g_billboard_sort.count < 2 * count)
        return 0;
    // The camera's own depth goes through the same rounding as the billboards'. If it has no valid
    // key it is -1, and no billboard passes the comparison below.
    const int64_t camera = depth_key((double)v[0] * p[0] + (double)v[1] * p[1] + (double)v[2] * p[2]);
    const int particles = count < TRACK_ROOST_BILLBOARDS ? count : TRACK_ROOST_BILLBOARDS;
    int32_t *list = sort_list();
    int k = 0;
    for (int i = 0; i < count; i++) {
        Billboard *b = billboard(i);
        if (!b->texture || !b->tint[3])
            continue;
        // The first entries, up to TRACK_ROOST_BILLBOARDS, are keyed nearer by their own width.
        // They are drawn after others at the same depth, and are dropped once within that width of
        // the camera plane.
        const double e = i < particles ? (double)billboard_width(b) : 0.0;
        const int64_t key = depth_key((double)v[0] * b->x + (double)v[1] * b->y + (double)v[2] * b->z + e);
        if (key < 0)
            continue;
        b->sort_key = (int32_t)key;
        if (key < camera)
            list[k++] = i;
    }
    int32_t *scratch = list + count;
    // Four passes from the lowest byte to the highest sort the full key. The even number matters:
    // the data goes back and forth and ends in list, not in scratch.
    radix_pass(list, scratch, k, 0);
    radix_pass(scratch, list, k, 8);
    radix_pass(list, scratch, k, 16);
    radix_pass(scratch, list, k, 24);
    // Fits even when k equals count, because it then falls on the first scratch entry, which is no
    // longer needed.
    list[k] = -1;
    return k;
}

// Needs a list closed by -1 from sort_billboards. It trades strict depth order for fewer texture
// changes, and only where the swap cannot be seen.
void batch_billboards(const float p[3], const float r[3], int lookahead)
{
    if (lookahead <= 1)
        return;
    int32_t *list = sort_list();
    for (int l = 0; list[l] != -1; l++) {
        const unsigned texture = billboard(list[l])->texture;
        int m = 1;
        while (m < lookahead && list[l + m] != -1 && billboard(list[l + m])->texture != texture)
            m++;
        // m = 1 means the next entry already shares the texture; the other two cases mean no match
        // within reach. The bound is tested before the list is read.
        if (m < 2 || m >= lookahead || list[l + m] == -1)
            continue;
        const Billboard *e = billboard(list[l + m]);
        bool blocked = false;
        // Moving e forward draws it before farther billboards it should cover, so a single overlap
        // with one of those it would pass cancels the move.
        for (int j = 1; j < m && !blocked; j++)
            blocked = overlap(e, billboard(list[l + j]), p, r);
        if (blocked)
            continue;
        const int32_t moved = list[l + m];
        // Textures A B C A with a lookahead of 4 give m = 3: B and C shift one place back and the
        // list becomes A A B C. The next round starts at the moved entry and can extend the run.
        memmove(list + l + 2, list + l + 1, sizeof(int32_t) * (size_t)(m - 1));
        list[l + 1] = moved;
    }
}

int draw_billboards(const float p[3], const float v[3])
{
    g_render_stats.billboards_drawn = 0;
    const int k = sort_billboards(p, v);
    const float flat2 = v[2] * v[2] + v[0] * v[0];
    // A camera looking straight up or down has no horizontal right axis to divide out. The size
    // test repeats the one in sort_billboards, because batching would otherwise walk a list
    // without its end mark.
    if (flat2 == 0.0f || g_billboards.count <= 0 || g_billboard_sort.count < 2 * g_billboards.count)
        return 0;
    const float flat = std::sqrt(flat2);
    // The backward axis turned a quarter in the x-z plane and brought to unit length: v = (0, 0,
    // 1) gives r = (1, 0, 0). Its y is 0, which keeps the quads upright.
    const float r[3] = {v[2] / flat, 0.0f, -v[0] / flat};
    batch_billboards(p, r, g_billboard_lookahead);

    g_render_gl.enable(GL_SCENE_CULL_FACE, 0);
    g_render_gl.enable(GL_SCENE_BLEND, 1);
    g_render_gl.blend_func(GL_SCENE_BLEND_ALPHA);
    g_render_gl.enable(GL_SCENE_TEXTURE_2D, 1);
    g_render_gl.tex_env(GL_SCENE_ENV_MODULATE);
    // Billboards are still hidden by nearer solid things but leave no depth themselves, so a
    // transparent corner cannot cut a hole in what is drawn behind or after it.
    g_render_gl.depth_mask(0);
    const int32_t *list = sort_list();
    bool open = false;
    unsigned bound = 0;
    int walked = 0;
    for (; walked < k && walked < g_billboards.count && list[walked] != -1; walked++) {
        const Billboard *b = billboard(list[walked]);
        // GL does not allow a texture to be bound between begin and end, so a change closes the
        // running batch first. The open flag makes the first billboard bind whatever its texture
        // is.
        if (!open || b->texture != bound) {
            if (open)
                g_render_gl.end();
            g_render_gl.bind(b->texture);
            g_render_stats.texture_binds++;
            bound = b->texture;
            g_render_gl.begin(GL_SCENE_QUADS);
            open = true;
        }
        g_render_gl.colour(b->tint[0] / 255.0f, b->tint[1] / 255.0f, b->tint[2] / 255.0f, b->tint[3] / 255.0f);
        // b->y is the foot of the quad and the height goes up from it, so the lower corners take
        // texture row 1 and the upper ones row 0.
        const float half = billboard_width(b) * 0.5f, hx = half * r[0], hz = half * r[2], h = b->height;
        g_render_gl.texcoord(0, 1);
        g_render_gl.vertex(b->x - hx, b->y, b->z - hz);
        g_render_gl.texcoord(1, 1);
        g_render_gl.vertex(b->x + hx, b->y, b->z + hz);
        g_render_gl.texcoord(1, 0);
        g_render_gl.vertex(b->x + hx, b->y + h, b->z + hz);
        g_render_gl.texcoord(0, 0);
        g_render_gl.vertex(b->x - hx, b->y + h, b->z - hz);
    }
    if (open)
        g_render_gl.end();
    g_render_stats.billboards_drawn = walked;
    g_render_gl.depth_mask(1);
    g_render_gl.enable(GL_SCENE_CULL_FACE, 1);
    return walked;
}
