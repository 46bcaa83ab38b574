// set_projection and the view extents.
#include "render/projection.h"

#include "render/render_gl_internal.h"
#include "track/lighting.h"

#include <cmath>

// Turns window size and field of view into the viewport, the frustum and the extents that overlays
// share.
ViewExtents g_view_extents = {1.0f, 0.75f};
int g_view_size[2];

ViewExtents projection_extents(float width, float height, float fov)
{
    // The factor is pi / 360, giving half the angle in radians. At 90 degrees t is 1: a 4:3 window
    // gets 1 by 0.75, a 2:1 window 1.5 by 0.75.
    const float t = tanf(fov * 0.008726646259971648f);
    ViewExtents e;
    if ((double)width / (double)height <= 1.3333333333333333) {
        e.half_width = t;
        e.half_height = t * height / width;
    } else {
        e.half_height = 0.75f * t;
        e.half_width = e.half_height * width / height;
    }
    return e;
}

void set_projection(float width, float height, float fov)
{
    g_view_size[0] = (int)width;
    g_view_size[1] = (int)height;
    g_render_gl.viewport(0, 0, g_view_size[0], g_view_size[1]);
    g_view_extents = projection_extents(width, height, fov);
    const double n = g_track_lighting.near_plane, f = g_track_lighting.far_plane;
    const double w = g_view_extents.half_width, h = g_view_extents.half_height;
    // The extents hold at distance 1, so they are scaled by n to reach the near plane.
    g_render_gl.frustum(-w * n, w * n, -h * n, h * n, n, f);
    g_render_gl.load_identity();
}
