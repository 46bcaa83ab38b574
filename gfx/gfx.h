// The gfx folder's public interface: the headers other folders may include, each stating its own calls.
// Everything here runs on the main thread, and whatever touches OpenGL needs the context current.
// Include this one header or the single headers it names; the folder's *_internal.h headers (the GL
// entry points among them) are for its own files and the tests.
#pragma once
// The folder's start-up and shut-down around the game window's GL context.
#include "gfx/gfx_startup.h"
// What the OpenGL driver offers, filled once after the context is made.
#include "gfx/gl_caps.h"
// Pictures: mip chains, the PNG, PPM, PGM and predictive readers and writers, uploads as textures.
#include "gfx/image.h"
// The texture registry: textures and CPU pictures by name, links, animated textures, generations.
#include "gfx/texture.h"
// Replacing the levels of an existing texture from a chain built in software.
#include "gfx/texture_levels.h"
// The GLSL programs in numbered slots.
#include "gfx/shader.h"
// Models: ".qm" files, the model cache, levels of detail, drawing and skinning.
#include "gfx/model.h"
// Bitmap fonts, text measuring and drawing, the software text painter.
#include "gfx/font.h"
// Number plates painted in software and uploaded as textures.
#include "gfx/number_plate.h"
// Per-frame drawing counters and the sound listener.
#include "gfx/render_stats.h"
// The GL calls of the ground: block targets, pass state, quads, terrain fans, loader housekeeping.
#include "gfx/ground_gl.h"
// The frame loop's whole-frame calls: its start-up GL state, clears, the back buffer read back, finish.
#include "gfx/frame_gl.h"
