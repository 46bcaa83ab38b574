// The render folder's public interface: the headers other folders may include, each stating its own
// calls and which thread may make them (the main thread, for all of them). Include this one header or
// the single headers it names; the folder's *_internal.h headers are for its own files and the tests.
#pragma once
// The engine sound of every rider slot: set-up from the sound files, synthesis and placement.
#include "render/engine_sound.h"
