// The standings: the running order of the race, the halfway and final laps of a race against the
// clock, the end of the race, and then the classification once: riders who skipped timing gates are
// charged the time the field needed for the stretch (a best lap's worth of it costs a lap), the
// classification is written to "@results.txt" and the points series is told. Main thread only.
#pragma once
#include "game/race.h"

struct Bike;

// The classification, filled once per race when it is over: positions passed less the laps taken
// away, and the tick of the last position plus the remaining time penalty. Read once results_final
// is set.
extern RunningOrderEntry results_order[RIDER_SLOTS];
extern int results_order_count;
// 0 from the race start; 1 once the classification is done, and update_standings then does nothing.
extern int results_final;

// Rebuilds the running order from g_riders and fixes the lap targets; when every rider is done,
// builds the classification, writes "@results.txt" (when its leader has finished) and records the
// series result. Called at every race start and time-trial lap, at every passed position, every 512
// ticks while connected, on server lap records and by demo seeking.
void update_standings();

// The missed-gate penalty of a rider in ticks: for every run of positions without a tick, the time
// the field needed from the position before the run to the one after it, plus 1 s, less the time the
// rider took, when that is more.
int missed_gate_penalty(const Bike *bike);
// The rider's best lap among laps 2 .. laps completed (the first lap never counts): the lap with the
// smallest positive time, the earlier on a tie; 0 when there is none.
int best_lap(const Bike *bike);
