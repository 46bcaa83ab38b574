// The steps of the race start that its tests take apart.
#pragma once
#include "game/race_start.h"
#include "track/objects.h"

struct Bike;

// A lineup code as the race start reads it: codes 6 .. 999 and negative codes are empty slots.
int lineup_code(int code);
// Where start place p stands: place p mod n of the starting gate's n places, 10 (row + 0.0625) ft
// behind it for row p / n, with its heading; without places, 5p ft along x from the middle of the
// terrain, heading 0.
void race_start_place(int p, float *x, float *z, float *heading);
// Drops a bike onto the ground at (x, z) facing heading: from the height of the grid point under it,
// lifted a quarter foot a try until bike_collide_ground reports no contact (the contact group emptied
// each try), and no higher than the terrain's top plus the bike's size.
void race_drop_onto_ground(Bike *bike, float x, float z, float heading);
// The lines file of the skill loaded into the emptied store ("@" + track + "/" + the skill's file).
void race_load_lines(int skill);
// How crossings are found: every pair of segments of two lines tested, or only segments whose boxes
// (grown by a foot) meet the other line's box. Both give the same result; the boxes save time.
enum { PRUNE_PLAIN = 0, PRUNE_BOXES = 1 };
// Thins every first-lap segment that holds 44 lines or more: the line crossing the most others, then
// the one choose_line_to_evict picks, are emptied.
void race_prune_lines(int how = PRUNE_BOXES);
// The line of a store segment crossing the most other lines (at least one), or -1.
int line_most_crossed(const RacingLine *slots, int how = PRUNE_BOXES);
