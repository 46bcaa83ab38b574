// Inside the shape files: emptying the shape cache (track_shutdown).
//
// Main thread only.
#pragma once
#include "track/shape_file.h"

// Frees every cached shape and empties the cache (track_shutdown; copies made from them must be gone).
void shape_cache_free();
