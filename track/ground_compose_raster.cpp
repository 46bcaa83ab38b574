// The affine textured-quad rasteriser: rows between the top and bottom corners, each row bounded by
// the left and right edges, one span per row.
#include "track/ground_compose_internal.h"

#include <cmath>
#include <cstddef>

namespace {

typedef void (*BlendSpan)(uint8_t *, int, const uint8_t *, int, int, int, int, int, int);

// x per unit y along the edge p -> q, 0 for a horizontal edge.
float edge_slope(GroundVec2 p, GroundVec2 q)
{
    if (q.y == p.y)
        return 0.0f;
    return (q.x - p.x) * (1.0f / (q.y - p.y));
}

bool finite(GroundVec2 p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The first pixel whose centre lies beyond edge e (floor(e - 0.5) + 1), at least 0; false when it is
// at or past n (or e is not a number).
bool first_after(float e, int n, int *out)
{
    float f = std::floor(e - 0.5f) + 1.0f;
    if (!(f < (float)n))
        return false;
    *out = f > 0.0f ? (int)f : 0;
    return true;
}

// The last pixel whose centre lies on or before edge e (floor(e - 0.5)), at most n - 1; false when it
// is negative (or e is not a number).
bool last_before(float e, int n, int *out)
{
    float f = std::floor(e - 0.5f);
    if (!(f >= 0.0f))
        return false;
    *out = f < (float)(n - 1) ? (int)f : n - 1;
    return true;
}

} // namespace

void ground_raster_quad(uint8_t *pixels, int T, const uint8_t *image, int w, int h, GroundVec2 top,
                        GroundVec2 left, GroundVec2 bottom, GroundVec2 right, GroundVec2 origin, GroundVec2 gx,
                        GroundVec2 gy)
{
    const GroundFrame frame = {origin.x, origin.y, 0.0, 0.0};
    ground_raster_quad_in_frame(pixels, T, image, w, h, top, left, bottom, right, frame, gx, gy);
}

void ground_raster_quad_in_frame(uint8_t *pixels, int T, const uint8_t *image, int w, int h, GroundVec2 top,
                                 GroundVec2 left, GroundVec2 bottom, GroundVec2 right, const GroundFrame &frame,
                                 GroundVec2 gx, GroundVec2 gy)
{
    if (!pixels || T < 1 || !ground_picture_ok(image, w, h))
        return;
    if (!finite(top) || !finite(left) || !finite(bottom) || !finite(right) || !std::isfinite(frame.origin_x) ||
        !std::isfinite(frame.origin_y) || !std::isfinite(frame.x0) || !std::isfinite(frame.y0))
        return;
    int row0, row1;
    if (!first_after(top.y, T, &row0) || !last_before(bottom.y, T, &row1))
        return;
    bool bilinear = gx.x * gx.x + gx.y * gx.y < 1.0f || gy.x * gy.x + gy.y * gy.y < 1.0f;
    BlendSpan span = bilinear ? (g_mmx ? mmx_blend_span_bilinear : ground_blend_span_bilinear)
                              : (g_mmx ? mmx_blend_span_nearest : ground_blend_span_nearest);
    float top_left = edge_slope(top, left), left_bottom = edge_slope(left, bottom);
    float top_right = edge_slope(top, right), right_bottom = edge_slope(right, bottom);
    int su = ground_fixed(gx.x), sv = ground_fixed(gx.y);
    for (int i = row0; i <= row1; i++) {
        float yc = (float)i + 0.5f;
        float lx = (float)i < left.y - 0.5f ? top.x + (yc - top.y) * top_left : left.x + (yc - left.y) * left_bottom;
        float rx = (float)i >= right.y - 0.5f ? right.x + (yc - right.y) * right_bottom
                                              : top.x + (yc - top.y) * top_right;
        int first, last;
        if (!first_after(lx, T, &first) || !last_before(rx, T, &last) || last < first)
            continue;
        // Piece by piece between the lattice columns of the frame: each piece's texture position is
        // taken at the lattice column at or left of it and stepped from there, so every square of the
        // scale reaches a pixel of the frame with the same numbers.
        const double dy = frame.y0 + (double)i + 0.5 - frame.origin_y;
        for (int from = first; from <= last;) {
            const double column = frame.x0 + (double)from;
            const double anchor = std::floor(column / GROUND_LATTICE_COLUMNS) * GROUND_LATTICE_COLUMNS;
            const double room = anchor + GROUND_LATTICE_COLUMNS - column; // pixels to the next lattice column
            const int to = room < (double)(last - from + 1) ? from + (int)room - 1 : last;
            const double dx = anchor + 0.5 - frame.origin_x;
            const uint32_t steps = (uint32_t)(int64_t)(column - anchor);
            const int iu = ground_wrap_add(ground_fixed_d(dx * gx.x + dy * gy.x), (int)(steps * (uint32_t)su));
            const int iv = ground_wrap_add(ground_fixed_d(dx * gx.y + dy * gy.y), (int)(steps * (uint32_t)sv));
            uint8_t *dst = pixels + ((size_t)i * (size_t)T + (size_t)from) * 3;
            span(dst, to - from + 1, image, w, h, iu, iv, su, sv);
            from = to + 1;
        }
    }
}
