// The "cameras" file: trackside cameras with their field of view, and the timing gates that switch
// the broadcast view to each. "fov", "autofovsize" and "gate" lines describe the camera that the next
// "addcamera" line adds.
#include "core/globals.h"
#include "core/stream.h"
#include "platform/wexl_base.h"
#include "track/objects.h"
#include "track/terrain.h"
#include "track/track_files_internal.h"
#include "track/track_load.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

GrowArray g_track_cameras;
int g_gate_cameras[TRACK_GATE_CAMERAS];

namespace {

bool number_ok(float v)
{
    return std::isfinite(v) && std::fabs(v) <= TRACK_OBJECT_LIMIT;
}

TrackCamera camera_template()
{
    TrackCamera c;
    memset(&c, 0, sizeof c);
    c.fov = 90.0f;
    return c;
}

float ground_at(float x, float z)
{
    return g_terrain && g_terrain->heights ? terrain_height_at(g_terrain, x, z) : 0.0f;
}

// "gate" and its numbers: each whole number 0..255 maps that gate to the camera added next.
void gate_line(const char *p)
{
    int next = g_track_cameras.count;
    for (;;) {
        while (isspace((unsigned char)*p))
            p++;
        const char *start = p;
        int value = 0;
        while (isdigit((unsigned char)*p) && value <= 255)
            value = value * 10 + (*p++ - '0');
        bool whole = p > start && (*p == 0 || isspace((unsigned char)*p));
        if (!whole || value > 255)
            return;
        g_gate_cameras[value] = next;
    }
}

// The first word of line is "gate": the position after it, else null.
const char *gate_words(const char *line)
{
    while (isspace((unsigned char)*line))
        line++;
    if (strncmp(line, "gate", 4) != 0 || (line[4] && !isspace((unsigned char)line[4])))
        return nullptr;
    return line + 4;
}

} // namespace

void track_read_cameras(const char *name)
{
    if (!g_track_cameras.element_size)
        grow_array_init(&g_track_cameras, sizeof(TrackCamera));
    g_track_cameras.count = 0;
    for (int &c : g_gate_cameras)
        c = -1;
    Stream *s = track_open_bounded(name, TRACK_TEXT_BYTES);
    if (!s)
        return;
    TrackCamera work = camera_template();
    char line[TRACK_LINE_BYTES];
    while (stream_gets(s, line, sizeof line)) {
        float a, b, c;
        const char *gate;
        if (sscanf(line, "addcamera %f %f %f", &a, &b, &c) == 3) {
            if (!number_ok(a) || !number_ok(b) || !number_ok(c)) {
                print_messagef("Bad camera position in '%.900s': camera skipped", name);
                work = camera_template();
                continue;
            }
            work.x = a;
            work.z = c;
            work.y = ground_at(a, c) + b;
            grow_array_append(&g_track_cameras, &work);
            work = camera_template();
        } else if (sscanf(line, "fov %f", &a) == 1) {
            if (std::isfinite(a))
                work.fov = std::fabs(a);
        } else if (sscanf(line, "autofovsize %f", &a) == 1) {
            if (std::isfinite(a))
                work.autofovsize = std::fabs(a);
        } else if ((gate = gate_words(line)) != nullptr) {
            gate_line(gate);
        }
    }
    track_close_bounded(s);
    if (g_run_options.verbose >= 1)
        wexl_log("%d cameras found\n", g_track_cameras.count);
}
