// The "timing_gates" writer: the starting gate, the checkpoints and the two lap lists, each section
// only when it has entries.
#include "core/stream.h"
#include "track/objects.h"
#include "track/objects_internal.h"

#include <cstring>

// The rest of a gate line: its statue's three names, or just the line end for the default names (and
// for a gate without a valid statue).
static void write_gate_names(Stream *out, int statue)
{
    const Statue *s = (const Statue *)grow_array_at(&g_statues, statue);
    if (!s) {
        stream_printf(out, "\n");
        return;
    }
    const char *model = objects_name_or_null(s->model_file);
    const char *texture = objects_name_or_null(s->texture_file);
    const char *shape = objects_name_or_null(s->shape_file);
    if (!strcmp(model, START_GATE_MODEL) && !strcmp(texture, START_GATE_TEXTURE) && !strcmp(shape, START_GATE_SHAPE))
        stream_printf(out, "\n");
    else
        stream_printf(out, " %s %s %s\n", model, texture, shape);
}

static void write_lap_list(Stream *out, const char *keyword, const int32_t *entries, int count)
{
    if (count <= 0)
        return;
    stream_printf(out, "%s\n", keyword);
    for (int i = 0; i < count; i++)
        stream_printf(out, "%d ", entries[i]);
    stream_printf(out, "\n");
}

int track_write_timing_gates_to(const char *name)
{
    ObjectsSave save;
    if (!objects_save_open(&save, name))
        return 0;
    Stream *out = save.stream;
    const TrackTiming &t = g_track_timing;
    if (t.start_gate_count > 0)
        stream_printf(out, "startinggate:\n");
    for (int g = 0; g < t.start_gate_count && g < TRACK_MAX_START_GATES; g++) {
        const float *p = t.start_gate_position[g];
        stream_printf(out, "[%f %f %f] %f", p[0], p[1], p[2], t.start_gate_angle[g]);
        write_gate_names(out, t.start_gate_statue[g]);
    }
    if (t.checkpoint_count > 0)
        stream_printf(out, "checkpoints:\n");
    for (int i = 0; i < t.checkpoint_count; i++) {
        const Checkpoint &c = t.checkpoints[i];
        stream_printf(out, "%f [%f %f %f] [%f %f %f]\n", c.radius, c.centre[0], c.centre[1], c.centre[2],
                      c.direction[0], c.direction[1], c.direction[2]);
    }
    if (t.lap_sequence) {
        write_lap_list(out, "firstlap:", t.lap_sequence, t.first_lap_count);
        write_lap_list(out, "normallap:", t.lap_sequence + t.first_lap_count, t.normal_lap_count);
    }
    return objects_save_commit(&save);
}

int track_write_timing_gates()
{
    char name[OBJECTS_PATH_BYTES];
    return objects_track_file("timing_gates", name) && track_write_timing_gates_to(name);
}
