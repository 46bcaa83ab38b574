// The computer rider until its racing lines exist: with no line to follow it sets its assists and
// holds its brakes, as a rider without lines does; its target is the next checkpoint.
#include "game/autopilot.h"

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "platform/wexl_base.h"
#include "track/objects.h"

#include <cstring>

const char *const g_autopilot_personality_names[AUTOPILOT_PERSONALITIES] = {"empty", "vumo", "quillet", "zarpo",
                                                                             "tester"};

void select_personality(Bike *bike, const char *name)
{
    for (int row = 1; row < AUTOPILOT_PERSONALITIES; row++)
        if (name && strcmp(name, g_autopilot_personality_names[row]) == 0) {
            bike->personality = row;
            return;
        }
    wexl_log("auto pilot personality '%s' not found\n", name ? name : "");
    bike->personality = 1;
}

void autopilot_drive(Bike *bike)
{
    if (bike->personality == 0)
        return;
    bike_set_stop_wheelies(bike, 3);
    bike_set_front_antilock(bike, 1);
    bike_set_rear_antilock(bike, 1);
    bike_set_auto_shift(bike, 1);
    // Nothing to follow: stand still with the brakes on.
    bike->throttle = 0;
    bike->clutch = 0;
    bike->front_brake = 1;
    bike->rear_brake = 1;
    bike->steering = 0;
    bike->dab = 1;
}

float followed_line_index(const Bike *)
{
    return 0;
}

void find_line_target(Bike *bike, float out[3], int)
{
    // No racing line: the checkpoint of the next position, else where the rider is.
    int entry = track_lap_entry_at(bike->gates_passed);
    int gate = entry >= 0 ? entry % TRACK_LAP_UNTIMED : -1;
    if (gate >= 0 && gate < g_track_timing.checkpoint_count) {
        memcpy(out, g_track_timing.checkpoints[gate].centre, 3 * sizeof(float));
        return;
    }
    const dReal *p = dBodyGetPosition(bike->bodies[BIKE_FRAME]);
    for (int k = 0; k < 3; k++)
        out[k] = (float)p[k];
}
