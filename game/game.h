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
// The race start from a lineup with the computer riders' roster, the race tick, gate crossing and line
// recording; the presentation's hooks of the race start.
#include "game/roster.h"
#include "game/race_start.h"
#include "game/race_tick.h"
#include "game/gate_crossing.h"
#include "game/race_hooks.h"
// Demos, the racing-line store and route planning, the computer rider.
#include "game/demo.h"
#include "game/racing_lines.h"
#include "game/autopilot.h"
