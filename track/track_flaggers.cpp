// The "flaggers" file: the starter board that slides from its start to its end point, the lap board,
// and the trackside flaggers, each a billboard with two textures watching up to four timing gates.
#include "core/stream.h"
#include "gfx/texture.h"
#include "track/objects.h"
#include "track/objects_internal.h"
#include "track/track_files_internal.h"
#include "track/track_load.h"

#include <cstring>

GrowArray g_flaggers;
StarterBoard g_starter_board = {-1, {0, 0, 0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1.0f};
LapBoard g_lap_board = {-1, {0, 0, 0, 0}};

namespace {

struct FlaggerReader {
    Stream *s;
    const char *file;
    char name[TRACK_OBJECT_NAME_BYTES];
};

// The GL texture of a billboard name (its tint prefix left out), 0 without a GL context.
unsigned named_texture(const char *name)
{
    uint8_t rgb[3];
    const char *texture = billboard_parse_tint(name, rgb);
    return objects_gl_in_use() && *texture ? texture_load(texture) : 0;
}

// The next billboard name; one whose picture the file may not name becomes no name (no picture, no
// tint).
bool next_name(FlaggerReader *r)
{
    if (stream_scanf(r->s, " %1023s ", r->name) != 1)
        return false;
    uint8_t rgb[3];
    if (!vfs_held_name(billboard_parse_tint(r->name, rgb), r->file))
        r->name[0] = 0;
    return true;
}

bool all_ok(const float *v, int n)
{
    for (int i = 0; i < n; i++)
        if (!objects_number_ok(v[i]))
            return false;
    return true;
}

int clamp_checkpoint(int n)
{
    int last = g_track_timing.checkpoint_count - 1;
    if (n > last)
        n = last;
    return n < -1 ? -1 : n;
}

bool read_starter_board(FlaggerReader *r)
{
    float v[9];
    if (stream_scanf(r->s, " [ %f %f %f ] [ %f %f %f ] %f %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                     &v[7], &v[8]) != 9 || !all_ok(v, 9) || !next_name(r))
        return false;
    StarterBoard &b = g_starter_board;
    memcpy(b.start, v, sizeof b.start);
    memcpy(b.end, v + 3, sizeof b.end);
    b.travel_time = v[8] > 0.0f ? v[8] : 1.0f; // the scene divides by it
    b.billboard = billboard_create(v[0], v[1], v[2], v[6], v[7], r->name);
    b.textures[0] = named_texture(r->name);
    for (int k = 1; k < 5; k++) {
        if (!next_name(r))
            return false;
        b.textures[k] = named_texture(r->name);
    }
    return true;
}

bool read_lap_board(FlaggerReader *r)
{
    float v[5];
    if (stream_scanf(r->s, " [ %f %f %f ] %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5 || !all_ok(v, 5) ||
        !next_name(r))
        return false;
    g_lap_board.billboard = billboard_create(v[0], v[1], v[2], v[3], v[4], r->name);
    g_lap_board.textures[0] = named_texture(r->name);
    for (int k = 1; k < 4; k++) {
        if (!next_name(r))
            return false;
        g_lap_board.textures[k] = named_texture(r->name);
    }
    return true;
}

bool read_flagger(FlaggerReader *r)
{
    float v[5];
    int gates[4];
    if (stream_scanf(r->s, " [ %f %f %f ] %f %f %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &gates[0], &gates[1],
                     &gates[2], &gates[3]) != 9 || !all_ok(v, 5) || !next_name(r))
        return false;
    Flagger f;
    f.billboard = billboard_create(v[0], v[1], v[2], v[3], v[4], r->name);
    f.texture = named_texture(r->name);
    if (!next_name(r))
        return false;
    f.alert_texture = named_texture(r->name);
    for (int k = 0; k < 4; k++)
        f.checkpoints[k] = clamp_checkpoint(gates[k]);
    grow_array_append(&g_flaggers, &f);
    return true;
}

} // namespace

void track_read_flaggers(const char *name)
{
    if (!g_flaggers.element_size)
        grow_array_init(&g_flaggers, sizeof(Flagger));
    g_starter_board = {-1, {0, 0, 0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1.0f};
    g_lap_board = {-1, {0, 0, 0, 0}};
    FlaggerReader r;
    r.s = track_open_bounded(name, TRACK_TEXT_BYTES);
    r.file = name;
    if (!r.s)
        return;
    if (read_starter_board(&r) && read_lap_board(&r))
        while (read_flagger(&r)) {
        }
    track_close_bounded(r.s);
}
