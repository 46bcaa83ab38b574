// The gfx folder's start-up and shut-down around the game window's GL context, used alike by the
// program, the GL tests, the benchmarks and the tools (docs/HACKING.md lists every folder's calls in
// order). Without a window (headless tests, tools, a server) neither is called and every GL call of
// gfx/ does nothing.
//
// gfx_startup, with the context current: learns what the driver offers (gl_detect_capabilities) and
// logs "GL_VENDOR: ", "GL_RENDERER: ", "GL_VERSION: " and "GL_EXTENSIONS: " with its strings. The
// shaders-on run option (the player's setting on entry) stays on only when the driver has fragment
// shaders and at least 4 texture units and every program builds (shader_init_programs); when it ends
// off, normal mapping is turned off too, since the normal-mapped ground and models draw through those
// programs. 0 with a message when no GL context is current (nothing learnt).
//
// gfx_shutdown, before the window closes: deletes the shader programs and forgets the driver, so that
// no later call reaches GL.
//
// Threads: main thread only.
#pragma once

int gfx_startup();
void gfx_shutdown();
