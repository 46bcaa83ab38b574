// The start gates: standing until the drop, then falling over 1/8 s, each turned about its x axis by
// its fall value from the ground-aligned pose.
#include "game/race_tick_internal.h"

#include "core/globals.h"
#include "game/race.h"
#include "game/shell.h"
#include "bike/race_link.h"
#include "track/objects.h"
#include "track/terrain.h"

#include <cmath>

namespace {

Statue *gate_statue(int g)
{
    int s = g_track_timing.start_gate_statue[g];
    return s >= 0 && s < g_statues.count ? (Statue *)grow_array_at(&g_statues, s) : nullptr;
}

} // namespace

void race_pose_start_gate(int g)
{
    Statue *s = gate_statue(g);
    if (!s)
        return;
    float ground[9];
    terrain_aligned_matrix(ground, s->x, s->z, s->heading);
    float a = g_race.start_gate_fall[g] * 3.0f * 3.14159265f / 16.0f;
    float c = cosf(a), sn = sinf(a);
    // ground x the rotation about x with rows (1, 0, 0), (0, c, s), (0, -s, c).
    for (int r = 0; r < 3; r++) {
        const float *m = ground + 3 * r;
        s->orientation[3 * r] = m[0];
        s->orientation[3 * r + 1] = m[1] * c - m[2] * sn;
        s->orientation[3 * r + 2] = m[1] * sn + m[2] * c;
    }
}

void race_raise_start_gates()
{
    for (int g = 0; g < g_track_timing.start_gate_count; g++) {
        g_race.start_gate_fall[g] = 1.0f;
        race_pose_start_gate(g);
    }
}

void race_step_start_gates()
{
    int reference = g_bike_race.gate_drop_tick + (net_link_warm_up() ? 127 : 0);
    if (!((double)g_tick * g_sim_step <= (double)reference * g_sim_step + 10.0))
        return;
    for (int g = 0; g < g_track_timing.start_gate_count; g++) {
        Statue *s = gate_statue(g);
        float &fall = g_race.start_gate_fall[g];
        if (!s || !(fall > 0))
            continue;
        if (g_tick > reference && s->last_hit_tick != g_tick)
            fall = fall - 8.0f * (float)g_sim_step > 0 ? fall - 8.0f * (float)g_sim_step : 0.0f;
        race_pose_start_gate(g);
    }
}
