// The game folder's public interface: the headers other folders may include, each stating its own calls
// and which thread may make them (the main thread, for all of them). Include this one header or the
// single headers it names; the folder's *_internal.h headers are for its own files and the tests.
#pragma once
// The settings store: the widget records' values, GameSettings, the shell's program-wide state.
#include "game/widget_values.h"
#include "game/settings.h"
#include "game/shell.h"
// The control bindings with their capture, the key-line form, "@config" and the bike setup.
#include "game/bindings.h"
#include "game/key_lines.h"
#include "game/config.h"
#include "game/setup.h"
// The race: rider kinds, lap targets and rules; lap timing; standings, results and the points series.
#include "game/race.h"
#include "game/lap_timing.h"
#include "game/standings.h"
#include "game/results_file.h"
#include "game/series.h"
