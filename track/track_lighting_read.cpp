// The "lighting" file: sun, ambient light, near and far planes, dynamic lighting, the six sky
// textures, the fog and the lens flares, one keyword and its value per line.
#include "core/stream.h"
#include "gfx/texture.h"
#include "track/lighting.h"
#include "track/objects.h"
#include "track/objects_internal.h"
#include "track/track_files_internal.h"
#include "track/track_load.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Turns a track's lighting text into the global lighting, sky and lens flare state.
// track_read_lighting first resets that state, then read_lines splits each line into a keyword and
// a value and lighting_line stores the value. Flares are built up across lines: elements gather in
// one work record until a position or direction line completes it. Plane limits, the sun's
// normalising, default sky textures and the fog hook come after the last line, because they depend
// on the final values.
GrowArray g_lens_flares;
TrackSky g_track_sky = {{0, 0, 0, 0, 0, 0}, {1.0f, 1.0f, 1.0f}, 0.0f};

namespace {

const char *const k_sky_keywords[TRACK_SKY_TEXTURES] = {"sky_n", "sky_e", "sky_s", "sky_w", "sky_u", "sky_env"};
const char *const k_sky_defaults[TRACK_SKY_TEXTURES] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm",
                                                        "@sky-w.ppm", "@sky-u.ppm", "@sky-env.ppm"};

unsigned load_texture(const char *name)
{
    return objects_gl_in_use() ? texture_load(name) : 0;
}

void flare_defaults(LensFlare *f)
{
    // Zeroing also sets element_count to 0, so the next flare starts again at element 0.
    memset(f, 0, sizeof *f);
    for (int e = 0; e < LENS_FLARE_ELEMENTS; e++) {
        f->colours[e][0] = f->colours[e][1] = f->colours[e][2] = 1.0f;
        f->sizes[e] = 1.0f;
    }
    f->kind = 1;
}

bool finite_all(const float *v, int n)
{
    for (int i = 0; i < n; i++)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// " [ %f %f %f ] ": the fields that convert (and are finite) replace those of out.
void read_vector(const char *value, float out[3])
{
    // Starting from the old values lets a short line change just its leading fields: "[ 1 2" sets
    // x and y and keeps z. An empty value makes sscanf return -1, and the loop then does nothing.
    float v[3] = {out[0], out[1], out[2]};
    int n = sscanf(value, " [ %f %f %f ] ", &v[0], &v[1], &v[2]);
    for (int i = 0; i < n && i < 3; i++)
        if (std::isfinite(v[i]))
            out[i] = v[i];
}

float clamp_float(float v, float lo, float hi)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also becomes lo.
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

// State carried from line to line; work holds the flare whose closing line has not come yet.
struct LightingReader {
    LensFlare work;
    TrackLighting *l;
    const char *file;
};

// The texture a line names; 0 for a name the file may not give.
unsigned named_texture(const LightingReader *r, const char *name)
{
    const char *checked = vfs_held_name(name, r->file);
    return checked ? load_texture(checked) : 0;
}

// One keyword; false for an unknown one, which ends the file.
bool lighting_line(LightingReader *r, const char *keyword, const char *value)
{
    TrackLighting *l = r->l;
    if (!strcmp(keyword, "sun_vector"))
        read_vector(value, l->sun_vector);
    else if (!strcmp(keyword, "sun_color"))
        read_vector(value, l->sun_colour);
    else if (!strcmp(keyword, "ambient"))
        read_vector(value, l->ambient);
    else if (!strcmp(keyword, "global_ambient"))
        read_vector(value, l->global_ambient);
    else if (!strcmp(keyword, "flare_element")) {
        float v[6];
        char name[TRACK_OBJECT_NAME_BYTES];
        // All seven fields must convert, or the element is dropped whole. So is a ninth element,
        // which keeps e inside the arrays. The width 1023 needs a name buffer of at least 1024
        // bytes.
        if (sscanf(value, " [ %f %f ] [ %f %f %f ] %f %1023s", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], name) == 7 &&
            finite_all(v, 6) && r->work.element_count < LENS_FLARE_ELEMENTS) {
            int e = r->work.element_count++;
            r->work.offsets[e][0] = v[0];
            r->work.offsets[e][1] = v[1];
            // v holds offset, colour and size in file order: v[0..1], v[2..4], v[5].
            memcpy(r->work.colours[e], v + 2, sizeof r->work.colours[e]);
            r->work.sizes[e] = v[5];
            r->work.textures[e] = named_texture(r, name);
        }
    } else if (!strcmp(keyword, "flare_point") || !strcmp(keyword, "flare_vector")) {
        read_vector(value, r->work.point);
        r->work.kind = !strcmp(keyword, "flare_point") ? 0 : 1;
        grow_array_append(&g_lens_flares, &r->work);
        // Without this reset the next flare would inherit these elements. Elements with no closing
        // line after them are never appended.
        flare_defaults(&r->work);
    } else if (!strcmp(keyword, "fog")) {
        float v[4];
        // Unlike the vectors, fog is all or nothing: a missing number, an infinity or a negative
        // density leaves both colour and density as they were.
        if (sscanf(value, " [ %f %f %f ] %f ", &v[0], &v[1], &v[2], &v[3]) == 4 && finite_all(v, 4) && v[3] >= 0.0f) {
            memcpy(g_track_sky.fog_colour, v, sizeof g_track_sky.fog_colour);
            g_track_sky.fog_density = v[3];
        }
    } else if (!strcmp(keyword, "dynamic_lighting")) {
        int n = 0;
        l->dynamic_lighting = sscanf(value, "%d", &n) == 1 && n > 0 ? 1 : 0;
    } else if (!strcmp(keyword, "near_plane") || !strcmp(keyword, "far_plane")) {
        float v;
        // Infinity passes here, since the clamps in track_read_lighting bring it into range.
        if (sscanf(value, "%f", &v) == 1 && !std::isnan(v))
            *(!strcmp(keyword, "near_plane") ? &l->near_plane : &l->far_plane) = v;
    } else {
        for (int k = 0; k < TRACK_SKY_TEXTURES; k++) {
            if (!strcmp(keyword, k_sky_keywords[k])) {
                // The value is the whole rest of the line, so a name may contain spaces. A result
                // of 0 leaves the slot for the default picture.
                g_track_sky.textures[k] = named_texture(r, value);
                return true;
            }
        }
        print_messagef("Error reading lighting: Unknown identifier '%.950s'\n", keyword);
        return false;
    }
    return true;
}

void read_lines(Stream *s, LightingReader *r)
{
    char line[TRACK_LINE_BYTES];
    while (stream_gets(s, line, sizeof line)) {
        // Values end at the line feed; a carriage return before it is no part of them.
        line[strcspn(line, "\r\n")] = 0;
        char *p = line;
        while (*p == ' ' || *p == '\t')
            p++;
        if (!*p)
            continue;
        char *keyword = p;
        while (*p && *p != ' ' && *p != '\t')
            p++;
        // Cuts the line in place, so "fog [ 1 1 1 ] 0.5" becomes "fog" and "[ 1 1 1 ] 0.5". A
        // keyword alone gets an empty value.
        if (*p)
            *p++ = 0;
        while (*p == ' ' || *p == '\t')
            p++;
        if (!lighting_line(r, keyword, p))
            return;
    }
}

} // namespace

void track_read_lighting(const char *name)
{
    g_track_lighting = g_lighting_defaults;
    for (unsigned &tid : g_track_sky.textures)
        tid = 0;
    g_track_sky.fog_density = 0.0f;
    // An element size of 0 marks a list not yet initialised, as when no track_load came first.
    if (!g_lens_flares.element_size)
        grow_array_init(&g_lens_flares, sizeof(LensFlare));
    g_lens_flares.count = 0;
    Stream *s = track_open_bounded(name, TRACK_LIGHTING_BYTES);
    if (!s) {
        track_lighting_normalise_sun(&g_track_lighting);
        // No fog, rather than the fog of the track before.
        if (g_track_load_hooks.apply_fog)
            g_track_load_hooks.apply_fog(g_track_sky.fog_colour, 0.0f);
        return;
    }
    LightingReader r;
    flare_defaults(&r.work);
    r.l = &g_track_lighting;
    r.file = name;
    read_lines(s, &r);
    track_close_bounded(s);
    TrackLighting &l = g_track_lighting;
    // The near plane is settled first because it is the lower bound of the far plane: near 2
    // becomes 0.875, and far 0.5 is then raised to 0.875.
    l.near_plane = clamp_float(l.near_plane, 0.0009765625f, 0.875f);
    l.far_plane = clamp_float(l.far_plane, l.near_plane, 1048576.0f);
    track_lighting_normalise_sun(&l);
    // Runs after the file is read, so a texture the file supplied is kept.
    for (int k = 0; k < TRACK_SKY_TEXTURES; k++)
        if (!g_track_sky.textures[k])
            g_track_sky.textures[k] = load_texture(k_sky_defaults[k]);
    if (g_track_load_hooks.apply_fog)
        g_track_load_hooks.apply_fog(g_track_sky.fog_colour, g_track_sky.fog_density);
}
