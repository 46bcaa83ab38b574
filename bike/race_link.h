// What the bike code reads of the race that race management runs: the gate-drop tick, the finish rule
// and the computer riders' racing-line target. Race management (game/) fills the record and sets the
// hooks; with a hook left null the bike code takes the race as not started (nobody finishes, no
// racing line). Main thread only.
#pragma once

struct Bike;

struct BikeRaceLink {
    int gate_drop_tick; // the tick at which the start gates fall
    // The race's one finish rule (check_finished): 1 when the rider has finished, which it marks.
    int (*check_finished)(Bike *bike);
    // The world point on the racing line that the rider should steer for (find_line_target).
    void (*find_line_target)(Bike *bike, float out[3], int depth);
};
extern BikeRaceLink g_bike_race;
