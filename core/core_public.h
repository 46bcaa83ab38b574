// The core folder's public interface: the headers other folders may include, each stating its own calls
// and which thread may make them. Include this one header or the single headers it names; the folder's
// *_internal.h headers are for its own files and the tests.
#pragma once
// Growable arrays, the message ring and print_message, the fatal allocator, the string pool, the sort,
// file-name suffixes and the working-set tuning.
#include "core/core.h"
// The program-wide records that the core services read and the game shell sets (g_now, g_tick, the
// window and audio handles, the run options).
#include "core/globals.h"
// RIPEMD-160 digests, the MT19937 generator and kv_rand.
#include "core/digest.h"
// The marker archive that identifies the data folder.
#include "core/data_marker.h"
// The file layer: streams over plain files, gzip data and archive members, the search folders and the
// file index. Main thread only.
#include "core/stream.h"
