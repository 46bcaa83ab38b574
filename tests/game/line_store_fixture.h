// A racing-line store without a track: Ft first-lap and Nt normal-lap timed segments of empty slots
// and a route table of zeros, and lines made from a few points for the tests to put in slots. The
// store and the table are freed again at the end.
#pragma once
#include "game/racing_lines.h"
#include "track/objects.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

struct LineStoreFixture {
    void make_store(int first_lap_timed, int normal_lap_timed)
    {
        free_store();
        TrackTiming &t = g_track_timing;
        t.first_lap_timed = first_lap_timed;
        t.normal_lap_timed = normal_lap_timed;
        const int segments = first_lap_timed + normal_lap_timed;
        t.racing_lines = (RacingLine *)calloc((size_t)segments * RACING_LINE_SLOTS, sizeof(RacingLine));
        t.route_table = (int32_t *)calloc((size_t)segments * ROUTE_TABLE_ROWS, sizeof(int32_t));
        t.line_id_counter = 0;
        line_store_clear();
    }
    void free_store()
    {
        TrackTiming &t = g_track_timing;
        if (t.racing_lines)
            line_store_clear();
        free(t.racing_lines);
        free(t.route_table);
        t.racing_lines = nullptr;
        t.route_table = nullptr;
        t.first_lap_timed = t.normal_lap_timed = 0;
    }
    LineStoreFixture() { make_store(2, 2); }
    ~LineStoreFixture() { free_store(); }

    // A line from (x0, z0) to (x1, z1) in count points at speed, y 0, lean 0.
    static std::vector<LinePoint> straight(float x0, float z0, float x1, float z1, int count = 4, float speed = 30)
    {
        std::vector<LinePoint> p;
        for (int i = 0; i < count; i++) {
            float t = count > 1 ? (float)i / (float)(count - 1) : 0.0f;
            p.push_back(LinePoint{x0 + (x1 - x0) * t, 0, z0 + (z1 - z0) * t, speed, 0});
        }
        return p;
    }
    // Puts points into slot k of store segment g with the counters given (the rest empty values).
    static RacingLine *put(int g, int k, const std::vector<LinePoint> &points, int two_segment_time = 1000,
                           int runs = 0, int two_segment_sum = 0, int failures = 0)
    {
        RacingLine *slot = &line_store_slots(g)[k];
        racing_line_empty(slot);
        slot->points = (LinePoint *)malloc(points.size() * sizeof(LinePoint));
        memcpy(slot->points, points.data(), points.size() * sizeof(LinePoint));
        slot->point_count = (int32_t)points.size();
        slot->own_time = two_segment_time / 2;
        slot->two_segment_time = two_segment_time;
        slot->runs = runs;
        slot->two_segment_sum = two_segment_sum;
        slot->own_time_sum = two_segment_sum / 2;
        slot->failures = failures;
        slot->id = line_store_next_id();
        return slot;
    }
    static int filled(int g)
    {
        int n = 0;
        for (int k = 0; k < RACING_LINE_SLOTS; k++)
            n += line_store_slots(g)[k].point_count > 0;
        return n;
    }
};
