// Temporary tracing of one computer rider.
#include "tests/game/race_track_fixture.h"
#include "bike/bike.h"
#include "bike/lean_angle.h"
#include "game/autopilot.h"
#include "game/lap_timing.h"
#include "game/racing_lines.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <string>
// Runs a race with computer riders and prints what they do; it asserts only that the track is
// found and the race starts. Environment variables choose the track, the riders, the seed and the
// skill, and all of them are read before the start, while the gate and probe steps work on the
// started race. The main loop then advances one tick at a time, prints an EV line when a rider
// begins a recovery or a crash, and at intervals a state line for one watched rider, joined with
// that rider's entry in g_ap_traces.
struct ApTrace { float target, lambda, rho, R, s, T, g1; int k; };
// The linker doesn't compare types, so the struct above must keep the same fields in the same
// order as the one the array is defined with.
extern ApTrace g_ap_traces[160];
namespace {
const ::testing::Environment *const s_folders = ::testing::AddGlobalTestEnvironment(new RaceFolders);
struct Trace : RaceTrackTest {};
TEST_F(Trace, One)
{
    const char *tr = getenv("TRACK"); if (tr) ASSERT_TRUE(race_harness_choose_track(tr));
    int n = getenv("N") ? atoi(getenv("N")) : 1;
    int skill = getenv("SKILL") ? atoi(getenv("SKILL")) : 0;
    int num = getenv("NUM") ? atoi(getenv("NUM")) : 20;
    // N riders get consecutive entries: N=3 and NUM=20 give 1020, 1021, 1022.
    for (int i = 0; i < n; i++) lineup[(size_t)i] = 1000 + num + i;
    // NUMS replaces that lineup and the count n: "7,12" gives 1007 and 1012 with n = 2. atoi stops
    // at the comma, and find moves on to the next number.
    if (getenv("NUMS")) { std::string ns = getenv("NUMS"); size_t at = 0; n = 0; while (at < ns.size()) { lineup[(size_t)n++] = 1000 + atoi(ns.c_str() + at); at = ns.find(',', at); if (at == std::string::npos) break; at++; } }
    int seed = getenv("SEED") ? atoi(getenv("SEED")) : 5;
    ASSERT_TRUE(race_harness_start_skill(lineup.data(), 0, 3, seed, skill));
    if (getenv("NOGATE"))
        for (int g = 0; g < g_track_timing.start_gate_count; g++) {
            int si = g_track_timing.start_gate_statue[g];
            // A negative index means the gate has no statue and is skipped.
            if (si >= 0) ((Statue *)grow_array_at(&g_statues, si))->shape = nullptr;
        }
    if (getenv("PROBE")) {
        // Prints the gate and the first rider twice: at the start and 64 ticks after the gate
        // drops, half a second at 128 ticks a second.
        for (int t = 0; t < 2; t++) {
            int si = g_track_timing.start_gate_statue[0];
            Statue *st = (Statue *)grow_array_at(&g_statues, si);
            Bike *b = g_riders[0];
            const dReal *p = dBodyGetPosition(b->bodies[BIKE_FRAME]);
            const dReal *fw = dBodyGetPosition(b->bodies[BIKE_FRONT_WHEEL]);
            printf("fall %f statue %f %f %f frame %f %f %f wheel %f %f %f\n", g_race.start_gate_fall[0], st->x, st->y, st->z, p[0], p[1], p[2], fw[0], fw[1], fw[2]);
            for (int r = 0; r < 3; r++) printf("  %f %f %f\n", st->orientation[3*r], st->orientation[3*r+1], st->orientation[3*r+2]);
            const float *o = st->orientation;
            float loc[2][3] = {{0, 1.5f, 0}, {0, 0.5f, 0}};
            // The orientation is a 3 x 3 matrix stored row by row: each row times the local point,
            // plus the statue's position, gives the world point.
            for (auto &l : loc) printf("  point y %.1f -> %f %f %f\n", l[1], st->x + o[0]*l[0]+o[1]*l[1]+o[2]*l[2], st->y + o[3]*l[0]+o[4]*l[1]+o[5]*l[2], st->z + o[6]*l[0]+o[7]*l[1]+o[8]*l[2]);
            race_harness_run(g_bike_race.gate_drop_tick + 64 - g_tick, 0);
        }
        return;
    }
    int every = getenv("EVERY") ? atoi(getenv("EVERY")) : 32;
    int ticks = getenv("TICKS") ? atoi(getenv("TICKS")) : 128 * 80;
    int watch = getenv("WATCH") ? atoi(getenv("WATCH")) : 0;
    // The values of the tick before, so that an EV line appears only when a counter leaves 0 and
    // not on each tick it stays above it.
    std::vector<int> prev_rec(n, 0), prev_crash(n, 0);
    for (int t = 0; t < ticks; t++) {
        race_harness_run(1, 0);
        for (int i = 0; i < n; i++) {
            Bike *r = g_riders[i];
            if (!r) continue;
            const dReal *p = dBodyGetPosition(r->bodies[BIKE_FRAME]);
            if (r->recovery_count > 0 && prev_rec[i] == 0 && !r->finished)
                printf("EV %6.2f rider %d REC at %.1f %.1f gp %d\n", g_tick / 128.0, i, p[0], p[2], r->gates_passed);
            if (r->crash_timer > 0 && prev_crash[i] == 0 && !r->finished)
                printf("EV %6.2f rider %d CRASH at %.1f %.1f gp %d\n", g_tick / 128.0, i, p[0], p[2], r->gates_passed);
            prev_rec[i] = r->recovery_count;
            prev_crash[i] = r->crash_timer;
        }
        Bike *b = g_riders[watch];
        if (g_tick % every) continue;
        const ApTrace &g_ap_trace = g_ap_traces[watch];
        const dReal *p = dBodyGetPosition(b->bodies[BIKE_FRAME]);
        const dReal *v = dBodyGetLinearVel(b->bodies[BIKE_FRAME]);
        float sp = std::sqrt((float)(v[0]*v[0]+v[1]*v[1]+v[2]*v[2]));
        // An index past the end of the line gives null, and the state line then prints 0 for the
        // point.
        const LinePoint *lp = b->follow_index < b->followed_line.count ? (const LinePoint *)b->followed_line.data + b->follow_index : nullptr;
        printf("t %6.2f pos %7.1f %6.1f %7.1f v %5.1f lean %6.3f tgt %5.1f lam %6.3f rho %6.3f R %8.1f T %7.1f g %4.2f st %6.3f th %4.2f br %4.2f cl %4.2f gear %d fi %d/%d k %d rec %d gp %d crash %d lp %6.1f %6.1f\n",
            g_tick/128.0, p[0], p[1], p[2], sp, bike_lean_angle(b->bodies[BIKE_FRAME]), g_ap_trace.target, g_ap_trace.lambda, g_ap_trace.rho, g_ap_trace.R, g_ap_trace.T, g_ap_trace.g1,
            b->steering, b->throttle, b->front_brake, b->clutch, b->gear, b->follow_index, b->followed_line.count, g_ap_trace.k, b->recovery_count, b->gates_passed, b->crash_timer,
            lp ? lp->x : 0.f, lp ? lp->z : 0.f);
    }
}
}
