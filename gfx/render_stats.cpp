/*
 * Defines the shared drawing counters, zero at start, and the listener, at rest at the origin with
 * an identity orientation.
 */
#include "gfx/render_stats.h"

RenderStats g_render_stats;
Listener g_listener = {{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
