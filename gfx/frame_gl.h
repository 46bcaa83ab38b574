// The frame loop's whole-frame GL calls: the state the program starts its frames with, a clear, the
// back buffer read back for screenshots and video, and finishing all drawing before a swap.
//
// Main thread only, with the GL context current; before gl_detect_capabilities found a context every
// call does nothing and the read back returns 0.
#pragma once

// The program's GL state: the colour buffer cleared, the clear colour (0.196078, 0.6, 0.8, 0), back
// faces culled, pixel pack and unpack alignment 1, and flat shading when asked for ("--fugly").
void gl_frame_setup(int flat_shading);
// Clears the colour and depth buffers.
void gl_frame_clear();
// Reads the back buffer's lower-left width x height pixels as 8-bit RGB, rows from the bottom up, into
// out (width x height x 3 bytes). 1 when read.
int gl_frame_read_back(int width, int height, unsigned char *out);
// Waits until all drawing is done (glFinish).
void gl_frame_finish();
