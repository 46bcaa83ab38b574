// Replacing the texels of an existing texture's levels from a mip chain in memory (pictures built in
// software each frame, such as the composed ground textures).
//
// Main thread only, with the GL context current; before gl_detect_capabilities has found a context the
// call sends nothing.
#pragma once

// Replaces levels 0 .. levels - 1 of texture tid with the w x h chain at depth 3 or 4 (sides halved per
// level, never below 1) and leaves texture 0 bound. 1 when sent; 0, nothing done, for texture 0, a bad
// size or depth, or no GL context.
int texture_replace_levels(unsigned tid, const unsigned char *pixels, int w, int h, int depth, int levels);
