// The viewport and the perspective frustum of the window, and the view's extents on the plane one unit
// in front of the eye, which every 2-D overlay, menu page and editor panel lays itself out in: a layer
// drawn at z = -1 under an identity modelview spans x from -half_width to half_width and y from
// -half_height to half_height. The field of view is horizontal up to a 4:3 window; a wider window keeps
// the height a 4:3 window would have and sees more at the sides.
//
// Main thread only; set_projection needs the GL context (through the presentation's GL seam).
#pragma once

struct ViewExtents {
    float half_width;  // tangent of half the horizontal view angle
    float half_height;
};
// Written only by set_projection.
extern ViewExtents g_view_extents;

// The extents of a window of width x height pixels with a field of view of fov degrees.
ViewExtents projection_extents(float width, float height, float fov);

// Viewport (0, 0, width, height) with the sizes truncated; the projection the frustum of the extents
// between the track lighting's near and far planes; g_view_extents and the view size written; the
// modelview matrix current and set to identity.
void set_projection(float width, float height, float fov);

// The viewport size of the last set_projection, in pixels.
extern int g_view_size[2];
