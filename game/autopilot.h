// The computer rider's driving: its personality, the driving of every tick, its position along the
// line it follows, and the point on the racing line that a rider should steer for (the bike's realign
// assist asks it through g_bike_race). Main thread only, inside the race start and the race tick.
#pragma once

struct Bike;

// The personality rows a name may select (row 0, "empty", is none).
enum { AUTOPILOT_PERSONALITIES = 5 };
extern const char *const g_autopilot_personality_names[AUTOPILOT_PERSONALITIES];

// Sets the bike's personality to the row named name (exact comparison, rows 1 .. 4); a name that is
// not there logs "auto pilot personality '<name>' not found" and takes row 1.
void select_personality(Bike *bike, const char *name);
// Sets a computer rider's controls for this tick, before its physics step; nothing for personality 0.
void autopilot_drive(Bike *bike);
// The rider's position along its followed line: the index of the first point ahead of it plus how far
// it has come from the point before; 0 with no line.
float followed_line_index(const Bike *bike);
// The world point the rider should steer for, depth segments further on (callers pass 0).
void find_line_target(Bike *bike, float out[3], int depth);
