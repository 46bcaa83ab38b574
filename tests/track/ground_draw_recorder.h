// A recorder of the ground drawing's GL calls for the headless tests: the vertices of every fan (from
// either emitter), the quads, the texture binds and the block targets, in order.
#pragma once
#include "track/ground_draw.h"
#include "track/ground_draw_internal.h"

#include <cstring>
#include <vector>

struct RecordedVertex {
    float v[5]; // s, t, x, y, z (quads: s, t, x, y, 0)
    bool operator==(const RecordedVertex &o) const { return memcmp(v, o.v, sizeof v) == 0; }
};

struct GroundRecord {
    std::vector<std::vector<RecordedVertex>> fans;
    std::vector<RecordedVertex> quad_vertices;
    std::vector<unsigned> binds;
    std::vector<unsigned> targets;   // texture of every begin_target
    int target_result = 1;           // what begin_target answers
    unsigned target_status = 0x8cd6; // status given with a failure
    const float *positions = nullptr;
    const float *texcoords = nullptr;
};

inline GroundRecord *&ground_record()
{
    static GroundRecord *r = nullptr;
    return r;
}

inline GroundGlOps ground_recording_ops()
{
    GroundGlOps ops = ground_gl_null_ops();
    ops.fan_begin = [] { ground_record()->fans.emplace_back(); };
    ops.fan_vertex = [](float s, float t, float x, float y, float z) {
        ground_record()->fans.back().push_back(RecordedVertex{{s, t, x, y, z}});
    };
    ops.arrays_begin = [](const float *p, const float *tc, const uint8_t *) {
        ground_record()->positions = p;
        ground_record()->texcoords = tc;
    };
    ops.draw_fan_arrays = [](int count) {
        GroundRecord *r = ground_record();
        r->fans.emplace_back();
        for (int i = 0; i < count; i++)
            r->fans.back().push_back(RecordedVertex{{r->texcoords[2 * i], r->texcoords[2 * i + 1],
                                                     r->positions[3 * i], r->positions[3 * i + 1],
                                                     r->positions[3 * i + 2]}});
    };
    ops.quad_vertex = [](float s, float t, float x, float y) {
        ground_record()->quad_vertices.push_back(RecordedVertex{{s, t, x, y, 0.0f}});
    };
    ops.bind = [](unsigned tex) { ground_record()->binds.push_back(tex); };
    ops.begin_target = [](unsigned, unsigned tex, int, unsigned *status) {
        GroundRecord *r = ground_record();
        r->targets.push_back(tex);
        if (status)
            *status = r->target_result ? 0 : r->target_status;
        return r->target_result;
    };
    return ops;
}

// Installs the recorder for the life of the record.
struct GroundRecording {
    GroundRecord record;
    GroundGlOps saved = g_ground_gl;
    GroundRecording()
    {
        ground_record() = &record;
        g_ground_gl = ground_recording_ops();
    }
    ~GroundRecording()
    {
        g_ground_gl = saved;
        ground_record() = nullptr;
    }
};
