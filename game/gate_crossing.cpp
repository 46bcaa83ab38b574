// One tick of a rider's gate timing: the line recorded, a fall charged, the next checkpoint's crossing
// found and stamped, the racing lines settled at timing checkpoints, the finish at lap lines.
#include "game/gate_crossing.h"
#include "game/gate_crossing_internal.h"

#include "bike/bike.h"
#include "bike/lean_angle.h"
#include "bike/packed_state.h"
#include "core/core.h"
#include "core/globals.h"
#include "game/autopilot.h"
#include "game/autopilot_internal.h"
#include "game/lap_timing.h"
#include "game/race.h"
#include "game/racing_lines.h"
#include "game/standings.h"
#include "platform/wexl_base.h"
#include "track/objects.h"

#include <cmath>

// Times a rider over the track's checkpoints once a tick and settles racing lines from the result.
// track_gates_and_lines records a line point, handles a reported stop, takes the timed wheel
// position and lets gate_scan choose at most one position for accept_crossing. That stamps the
// tick, settles the human's recording or the computer rider's pick, moves gates_passed on and
// applies the finish rule at lap lines. The steps share gates_passed: timed_gate_count turns it
// into a race segment number, whose remainder by 2 selects a recording buffer and by 4 a
// remembered pick.
int segments_cross(const float a1[3], const float a2[3], const float b1[3], const float b2[3])
{
    float nx = a1[2] - a2[2], nz = a2[0] - a1[0];
    float s1 = (b1[0] - a1[0]) * nx + (b1[2] - a1[2]) * nz;
    // Measuring from a2 here and from a1 above gives comparable signs, as a1 and a2 both lie on
    // the line the normal (nx, nz) belongs to.
    float s2 = (b2[0] - a2[0]) * nx + (b2[2] - a2[2]) * nz;
    return (s1 < 0) != (s2 < 0);
}

int lap_entry_of_position(int p)
{
    const TrackTiming &t = g_track_timing;
    int F = t.first_lap_count, N = t.normal_lap_count;
    if (!t.lap_sequence || p < 0)
        return -1;
    if (p < F)
        return t.lap_sequence[p];
    // With F = 5 and N = 4, position 11 reads index 5 + 6 % 4 = 7, the third entry of the normal
    // lap.
    return N > 0 ? t.lap_sequence[F + (p - F) % N] : -1;
}

// With F = 5 and N = 4 the lap lines are positions 4, 8, 12 and so on; without a normal lap only
// position F - 1 is one.
int position_is_lap_line(int p)
{
    int F = g_track_timing.first_lap_count, N = g_track_timing.normal_lap_count;
    int after = p + 1 - F;
    return after >= 0 && (N > 0 ? after % N == 0 : after == 0);
}

namespace {

bool is_timing_entry(int entry)
{
    return entry >= 0 && entry < TRACK_LAP_UNTIMED;
}

// Null when the position has no entry or the entry names a checkpoint the track lacks. An untimed
// entry is its checkpoint's index raised by TRACK_LAP_UNTIMED, so the remainder gives the
// checkpoint for both kinds.
const Checkpoint *checkpoint_of_position(int p)
{
    int entry = lap_entry_of_position(p);
    int gate = entry >= 0 ? entry % TRACK_LAP_UNTIMED : -1;
    return gate >= 0 && gate < g_track_timing.checkpoint_count ? &g_track_timing.checkpoints[gate] : nullptr;
}

// The nearest timing position before p (walking back over untimed ones); negative below the start.
int previous_timing_position(int p)
{
    int q = p - 1;
    while (q >= 0 && !is_timing_entry(lap_entry_of_position(q)))
        q--;
    // For a negative p this is p - 1, so two steps back from the first timing position stay
    // negative and still mean the start.
    return q;
}

// A negative position stands for the start, counted as tick 0; a missed position still gives -1,
// so callers check all_ticked first.
int tick_or_zero(const Bike *bike, int p)
{
    return p < 0 ? 0 : bike_gate_tick(bike, p);
}

bool all_ticked(const Bike *bike, int from, int to)
{
    for (int p = from > 0 ? from : 0; p <= to; p++)
        if (bike_gate_tick(bike, p) == -1)
            return false;
    return true;
}

float frame_speed(const Bike *bike)
{
    return length(body_velocity(bike->bodies[BIKE_FRAME]));
}

void empty_recording(Bike *bike, int buffer)
{
    bike->line_recordings[buffer].count = 0;
}

// Step 1: a human rider's point every 32 ticks.
void record_point(Bike *bike)
{
    if (g_tick % 32 != 0 || bike->personality != 0)
        return;
    Vec3f p = body_position(bike->bodies[BIKE_FRAME]);
    float speed = frame_speed(bike);
    // With both wheels off the ground the speed is stored negative; copysign marks even a speed of
    // zero. Readers of the magnitude must take fabsf, as on_followed_line does.
    if (!(bike->front_contact.state.depth > 0) && !(bike->rear_contact.state.depth > 0))
        speed = std::copysign(speed, -1.0f);
    LinePoint point{p.x, p.y, p.z, speed, bike_lean_angle(bike->bodies[BIKE_FRAME])};
    // The buffer goes by the parity of the segment being ridden, so the segment before it stays
    // intact in the other buffer until settle_human has offered it.
    grow_array_append(&bike->line_recordings[timed_gate_count(bike->gates_passed) % 2], &point);
}

// The line a computer rider picked for race segment s charged with a failure; its pick forgotten.
void charge_pick(Bike *bike, int s)
{
    int &id = bike->recent_line_ids[s % 4];
    racing_line_charge(line_store_segment(s), id);
    id = 0;
}

void forget_picks(Bike *bike)
{
    for (int &id : bike->recent_line_ids)
        id = 0;
}

// Step 2: a fall or a stall reported by the bike simulation.
void note_stop(Bike *bike)
{
    if (bike->stop_marker != 1)
        return;
    // 2 means the stop has been charged, so later ticks don't charge it again; the marker stays
    // non-zero until the next crossing, where accept_crossing uses it to cancel a human's
    // recording.
    bike->stop_marker = 2;
    if (bike->personality == 0)
        return;
    int s = timed_gate_count(bike->gates_passed);
    charge_pick(bike, s);
    int last = bike->gates_passed - 1 >= 0 ? bike_gate_tick(bike, bike->gates_passed - 1) : -1;
    // A stop less than a second after the last position was passed may stem from the line before
    // it, so that position's segment is charged too.
    if ((double)(g_tick - last) * RACE_TICK_SECONDS < 1.0)
        charge_pick(bike, timed_gate_count(bike->gates_passed - 1));
    forget_picks(bike);
}

// Step 5: a human rider's recording of the segment before last offered to the store.
void settle_human(Bike *bike, int P, int offset)
{
    // A position was skipped or taken again, so neither buffer holds one unbroken segment any
    // more.
    if (offset != 0) {
        empty_recording(bike, 0);
        empty_recording(bike, 1);
        return;
    }
    int s = timed_gate_count(P);
    if (s > 0 && g_track_timing.racing_lines) {
        // p0 to p1 is the segment offered and p1 to p2 the one after it: the line is judged by its
        // own time and by the time including what it led into.
        int p2 = P, p1 = previous_timing_position(p2), p0 = previous_timing_position(p1);
        if (all_ticked(bike, p0, p2)) {
            int t0 = tick_or_zero(bike, p0), t1 = tick_or_zero(bike, p1), t2 = tick_or_zero(bike, p2);
            int b = (s - 1) % 2, g = line_store_segment(s - 1);
            const GrowArray &rec = bike->line_recordings[b];
            if (rec.count == 0 || (bike->line_cancel_mask & (1 << b))) {
                if (g_run_options.verbose > 0)
                    wexl_log("auto pilot: %d canceled\n", g);
            } else {
                racing_line_offer(g, (const LinePoint *)rec.data, rec.count, t1 - t0, t2 - t0);
            }
        }
    }
    // Segment s + 1 starts now and shares its buffer with s - 1, just settled. At s = 3, buffer 0
    // held segment 2 and is emptied for segment 4, while buffer 1 keeps segment 3 and its cancel
    // bit for the next timing checkpoint.
    int next = timed_gate_count(P + 1) % 2;
    empty_recording(bike, next);
    bike->line_cancel_mask &= ~(1 << next);
}

// Step 6.1: the rider is on the line it follows (within 4 ft of it, not much faster than it).
bool on_followed_line(const Bike *bike)
{
    int k = (int)followed_line_index(bike);
    const LinePoint *a = followed_point(bike, k - 1), *b = followed_point(bike, k);
    if (!a || !b)
        return false;
    Vec3f p = body_position(bike->bodies[BIKE_FRAME]), A = vec_of(*a), B = vec_of(*b);
    Vec3f ab = B - A, ap = p - A;
    // Two points at the same place give no direction; the distance is then taken from the first of
    // them.
    float along = dot(ab, ab) > 0 ? dot(ap, ab) / dot(ab, ab) : 0.0f;
    Vec3f off = ap - ab * along;
    // The rider may be up to a fifteenth faster than one of the two points: a point at 30 allows
    // 32. The distance limit below is 4 ft squared.
    float fast = frame_speed(bike) * 0.9375f;
    return dot(off, off) <= 16 && (fast <= fabsf(a->speed) || fast <= fabsf(b->speed));
}

// Step 6: a computer rider's test run along the line it followed, credited or charged.
void settle_computer(Bike *bike, int P)
{
    int s = timed_gate_count(P);
    if (s > 0 && g_track_timing.racing_lines) {
        if (!on_followed_line(bike)) {
            charge_pick(bike, s);
            forget_picks(bike);
        } else {
            int p2 = P, p1 = previous_timing_position(p2), p0 = previous_timing_position(p1);
            int missed = -1;
            // Looks for the first position missed after p0, up to and including p1. One missed
            // between p1 and P only withholds the credit below; it is charged at the next timing
            // checkpoint, when it falls into this range.
            for (int q = p0 + 1 > 0 ? p0 + 1 : 0; q <= p1 && missed < 0; q++)
                if (bike_gate_tick(bike, q) == -1)
                    missed = q;
            if (missed >= 0) {
                charge_pick(bike, timed_gate_count(missed));
                forget_picks(bike);
            } else if (all_ticked(bike, p0, p2)) {
                int t0 = tick_or_zero(bike, p0), t1 = tick_or_zero(bike, p1), t2 = tick_or_zero(bike, p2);
                int id = bike->recent_line_ids[(s - 1) % 4];
                // 0 means no pick is remembered for that segment, for instance after a fall had
                // the picks forgotten.
                if (id != 0)
                    racing_line_credit(line_store_segment(s - 1), id, t1 - t0, t2 - t0);
            }
        }
    }
    empty_recording(bike, 0);
    empty_recording(bike, 1);
}

// A finished computer rider rolls out along the rest of its line, slowing to a quarter.
void slow_rest_of_line(Bike *bike)
{
    int k = (int)followed_line_index(bike), n = bike->followed_line.count;
    for (int m = k < 0 ? 0 : k; m < n; m++) {
        LinePoint *p = (LinePoint *)grow_array_at(&bike->followed_line, m);
        // With four points left the factors are 1, 0.8125, 0.625 and 0.4375. The speeds are scaled
        // in place, so a second call would slow the line again.
        p->speed *= (float)(n - m) / (float)(n - k) * 0.75f + 0.25f;
    }
}

// Step 4: the crossing of position P accepted.
void accept_crossing(Bike *bike, int P)
{
    int offset = P - bike->gates_passed;
    // Must run before gates_passed moves, so the bit lands on the segment in which the rider
    // stopped. Doing it at untimed positions too keeps a stop known after the marker is cleared
    // below.
    if (bike->stop_marker != 0)
        bike->line_cancel_mask |= 1 << (timed_gate_count(bike->gates_passed) % 2);
    // Stamped before settling, which needs the tick of P for its times.
    bike_set_gate_tick(bike, P, g_tick);
    if (is_timing_entry(lap_entry_of_position(P))) {
        if (bike->personality == 0)
            settle_human(bike, P, offset);
        else
            settle_computer(bike, P);
    }
    // After an accepted position behind, this moves the rider back, and the positions after it
    // have to be passed again. The finish rule below reads the new value.
    bike->gates_passed = P + 1;
    if (position_is_lap_line(P) && !bike->finished) {
        // The running order takes this crossing in before the finish rule reads it.
        update_standings();
        // check_finished also returns 1 for a rider already finished, so the earlier flag is
        // needed to slow the line only once.
        int finished_before = bike->finished;
        if (check_finished(bike) && !finished_before && bike->personality != 0)
            slow_rest_of_line(bike);
    }
    update_standings();
    bike->stop_marker = 0;
}

// 1 when the wheel is within a checkpoint's reach (and a margin) of any position the scan looks at.
bool near_scanned_checkpoint(const Bike *bike, float x, float z)
{
    // Must cover the offsets gate_scan looks at; otherwise a gate could be timed from the unpacked
    // wheel position and a replay could pass it at another tick.
    static const int k_offsets[] = {-3, -2, 0, 1, 2};
    for (int i : k_offsets) {
        const Checkpoint *c = checkpoint_of_position(bike->gates_passed + i);
        if (!c)
            continue;
        float dx = x - c->centre[0], dz = z - c->centre[2], r = c->radius + WHEEL_POSITION_MARGIN;
        if (dx * dx + dz * dz <= r * r)
            return true;
    }
    return false;
}

} // namespace

void timed_wheel_position(const Bike *bike, float *x, float *z)
{
    const dReal *wheel = dBodyGetPosition(bike->bodies[BIKE_FRONT_WHEEL]);
    *x = (float)wheel[0];
    *z = (float)wheel[2];
    int slot = bike->slot;
    // A slot out of range is treated like a replayed rider, which also keeps it from indexing the
    // kinds.
    bool replayed = slot < 0 || slot >= RIDER_SLOTS || g_race.kinds[slot] == RIDER_REPLAYED;
    if (replayed || !near_scanned_checkpoint(bike, *x, *z))
        return;
    uint8_t state[PACKED_STATE_BYTES];
    bike_pack_state(bike, state);
    double w[3];
    packed_state_front_wheel(bike, state, w);
    *x = (float)w[0];
    *z = (float)w[2];
}

int gate_scan(const Bike *bike, float wheel_x, float wheel_z)
{
    // Offset -1 is left out: it is the position just accepted, and the wheel usually remains
    // inside its checkpoint for further ticks.
    static const int k_offsets[] = {-3, -2, 0, 1, 2};
    bool gap = false;
    for (int i : k_offsets) {
        int p = bike->gates_passed + i;
        if (p < 0)
            continue;
        bool ticked = bike_gate_tick(bike, p) != -1;
        // Set from the first position without a tick onwards, that position included. With 10
        // passed and 7 missed, crossing 7 is accepted and the rider goes back to 8 passed; with 7
        // ticked it is ignored.
        gap = gap || !ticked;
        const Checkpoint *c = checkpoint_of_position(p);
        bool crossed = false;
        if (c) {
            float dx = wheel_x - c->centre[0], dz = wheel_z - c->centre[2];
            // Crossed means inside the radius and on the far side of the plane through the centre,
            // seen along the checkpoint's direction.
            crossed = dx * dx + dz * dz <= c->radius * c->radius && dx * c->direction[0] + dz * c->direction[2] >= 0;
        }
        if (!crossed) {
            // Without this stop a rider could reach the next lap's checkpoints without passing the
            // lap line.
            if (position_is_lap_line(p) && !ticked)
                return -1;
            continue;
        }
        if (i < 0 && !gap)
            continue;
        return p;
    }
    return -1;
}

void track_gates_and_lines(Bike *bike)
{
    if (g_track_timing.checkpoint_count <= 0 || bike->finished)
        return;
    // Both steps read gates_passed, so they come before the crossing: this tick's point and stop
    // belong to the segment still being ridden.
    record_point(bike);
    note_stop(bike);
    float x, z;
    timed_wheel_position(bike, &x, &z);
    int P = gate_scan(bike, x, z);
    if (P >= 0)
        accept_crossing(bike, P);
}
