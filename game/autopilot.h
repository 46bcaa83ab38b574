// The computer rider: its personality, the driving of every tick (line picking and joining, the start
// sequence, the main and recovery controllers), its position along the line it follows, and the point
// on the racing line that a rider should steer for (the bike's realign assist asks it through
// g_bike_race). Main thread only, inside the race start and the race tick.
#pragma once

struct Bike;

// How a computer rider plans (the route-planning skill while racing close and while leading by more
// than the lead margin) and how quickly it reacts to the gate drop.
struct AutoPilotPersonality {
    const char *name;
    int skill_when_close;
    int skill_when_leading;
    float lead_margin;  // seconds
    float reaction_min; // seconds after the gate drop
    float reaction_max;
};

// The personality rows a name may select (row 0, "empty", is none).
enum { AUTOPILOT_PERSONALITIES = 5 };
extern const AutoPilotPersonality g_autopilot_personalities[AUTOPILOT_PERSONALITIES];

// Sets the bike's personality to the row named name (exact comparison, rows 1 .. 4); a name that is
// not there logs "auto pilot personality '<name>' not found" and takes row 1.
void select_personality(Bike *bike, const char *name);
// Sets a computer rider's controls for this tick, before its physics step; nothing for personality 0.
void autopilot_drive(Bike *bike);
// The rider's position along its followed line: the index of the first point ahead of it plus how far
// it has come from the point before; 0 with no line.
float followed_line_index(const Bike *bike);
// The world point the rider should steer for, depth segments further on (callers pass 0): a computer
// rider's look-ahead point, a human's point a second ahead on the fastest line of its segment, else the
// next checkpoint.
void find_line_target(Bike *bike, float out[3], int depth);
