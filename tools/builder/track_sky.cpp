// The six sky pictures of every track: "sky-n.ppm", "sky-e.ppm", "sky-s.ppm", "sky-w.ppm" and
// "sky-u.ppm", the faces of the box drawn round the eye (north is -z, east +x, up +y), and the
// environment picture "sky-env.ppm" for reflections. The sky is blue overhead and hazy at the
// horizon, with distant hills along it, a few soft clouds, and the sun's disc where the track's
// sun and lens flare point; the step fails unless that disc is brighter than 223 in every channel where
// the flare points, as the flare's visibility test needs.
//
// A face's corners carry the texture coordinates 1/128 and 127/128, so texel (column, row) of a face
// looks along the direction through the face point that those coordinates give. Seen from inside the
// box, each side's top row runs along one edge of the up face: its top row is the south side's top
// row read backwards, its bottom row the north side's, its left column the west side's and its right
// column the east side's read backwards.
#include "tools/builder/pictures.h"
#include "tools/builder/track_assets_internal.h"

#include <cmath>
#include <cstdio>

namespace {

const int k_sky_side = 256;

struct Rgb {
    float r, g, b;
};

Rgb mix(const Rgb &a, const Rgb &b, float t)
{
    return {track_mix(a.r, b.r, t), track_mix(a.g, b.g, t), track_mix(a.b, b.b, t)};
}

// The sun's direction, unit length.
void sun_direction(float out[3])
{
    const float *s = k_track_sun;
    const float len = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (int c = 0; c < 3; c++)
        out[c] = s[c] / len;
}

// The direction of face f's point at face coordinates a, b (0..1 between the corner texture
// coordinates, a across, b down).
void face_direction(int face, float a, float b, float d[3])
{
    const float u = -1.0f + 2.0f * a, v = 1.0f - 2.0f * b;
    switch (face) {
    case 0: d[0] = u; d[1] = v; d[2] = -1; break;   // north
    case 1: d[0] = 1; d[1] = v; d[2] = u; break;    // east
    case 2: d[0] = -u; d[1] = v; d[2] = 1; break;   // south
    case 3: d[0] = -1; d[1] = v; d[2] = -u; break;  // west
    default: d[0] = u; d[1] = 1; d[2] = v; break;   // up: top row south, bottom row north
    }
}

std::vector<unsigned char> face_pixels(int face)
{
    std::vector<unsigned char> rgb((size_t)k_sky_side * k_sky_side * 3);
    for (int row = 0; row < k_sky_side; row++)
        for (int col = 0; col < k_sky_side; col++) {
            const float s = ((float)col + 0.5f) / k_sky_side, t = ((float)row + 0.5f) / k_sky_side;
            const float a = (s * 128.0f - 1.0f) / 126.0f, b = (t * 128.0f - 1.0f) / 126.0f;
            float d[3];
            face_direction(face, a, b, d);
            track_sky_colour(d, &rgb[((size_t)row * k_sky_side + col) * 3]);
        }
    return rgb;
}

// The face a direction meets and its face coordinates there (a across, b down, 0..1): the inverse of
// face_direction.
int face_of(const float d[3], float *a, float *b)
{
    const float ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
    float u, v;
    int face;
    if (ay >= ax && ay >= az && d[1] > 0) {
        face = 4, u = d[0] / ay, v = d[2] / ay;
    } else if (az >= ax && d[2] < 0) {
        face = 0, u = d[0] / az, v = d[1] / az;
    } else if (az >= ax) {
        face = 2, u = -d[0] / az, v = d[1] / az;
    } else if (d[0] > 0) {
        face = 1, u = d[2] / ax, v = d[1] / ax;
    } else {
        face = 3, u = -d[2] / ax, v = d[1] / ax;
    }
    *a = (u + 1.0f) * 0.5f;
    *b = (1.0f - v) * 0.5f;
    return face;
}

// The lens flare's visibility test reads the sky where the flare points: the sun's disc there must be
// brighter than 223 in every channel, or the flare would never show.
bool sun_disc_is_bright(const std::vector<unsigned char> faces[5])
{
    float sun[3], a, b;
    sun_direction(sun);
    const int face = face_of(sun, &a, &b);
    if (face == 4 && sun[1] <= 0.0f)
        return false;
    const float s = (a * 126.0f + 1.0f) / 128.0f, t = (b * 126.0f + 1.0f) / 128.0f;
    const int col = (int)(s * k_sky_side), row = (int)(t * k_sky_side);
    const unsigned char *p = &faces[face][((size_t)row * k_sky_side + (size_t)col) * 3];
    if (p[0] > 223 && p[1] > 223 && p[2] > 223)
        return true;
    fprintf(stderr, "kv_build_data: the sun's disc in the sky is %d %d %d where the flare points, not above 223\n",
            p[0], p[1], p[2]);
    return false;
}

// A sphere map: the picture's disc is the sky reflected in a ball seen from the south, up at the top.
std::string environment_picture()
{
    std::vector<unsigned char> rgb((size_t)k_sky_side * k_sky_side * 3);
    for (int row = 0; row < k_sky_side; row++)
        for (int col = 0; col < k_sky_side; col++) {
            const float x = 2.0f * ((float)col + 0.5f) / k_sky_side - 1.0f;
            const float y = 1.0f - 2.0f * ((float)row + 0.5f) / k_sky_side;
            const float r2 = track_clamp(x * x + y * y, 0.0f, 1.0f);
            const float nz = std::sqrt(1.0f - r2);
            // The eye looks along -z: the reflected ray of a ball normal (x, y, nz).
            const float d[3] = {2.0f * nz * x, 2.0f * nz * y, 2.0f * nz * nz - 1.0f};
            const float toward[3] = {d[0], d[1], -d[2]};
            track_sky_colour(toward, &rgb[((size_t)row * k_sky_side + col) * 3]);
        }
    return builder_pnm(k_sky_side, k_sky_side, 3, true, 255, rgb);
}

} // namespace

void track_sky_colour(const float direction[3], unsigned char out[3])
{
    const float len = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    const float x = direction[0] / len, y = direction[1] / len, z = direction[2] / len;
    const Rgb horizon = {205, 216, 228}, zenith = {62, 112, 196}, haze_ground = {128, 136, 124};
    Rgb c;
    if (y >= 0.0f)
        c = mix(horizon, zenith, std::sqrt(y));
    else
        c = mix(horizon, haze_ground, track_smoothstep(-y / 0.15f));
    // Distant hills: a ridge a few degrees high, bluer with distance.
    // Its height follows the horizontal direction round the circle, so it closes without a seam.
    const float flat = std::sqrt(x * x + z * z);
    const float hx = flat > 0.0f ? 400.0f * x / flat : 0.0f, hz = flat > 0.0f ? 400.0f * z / flat : 0.0f;
    const float ridge = 0.018f + 0.035f * track_noise(hx, hz, 60.0f, 5u) + 0.012f * track_noise(hx, hz, 15.0f, 6u);
    if (y < ridge && y > -0.05f)
        c = mix(c, Rgb{126, 142, 160}, 0.75f);
    // Clouds on a plane above: soft patches, thinning towards the horizon.
    if (y > 0.03f) {
        const float px = x / y * 900.0f, pz = z / y * 900.0f;
        const float n = 0.6f * track_noise(px, pz, 700.0f, 11u) + 0.4f * track_noise(px, pz, 230.0f, 12u);
        const float cover = track_smoothstep((n - 0.55f) / 0.2f) * track_smoothstep((y - 0.03f) / 0.2f);
        c = mix(c, Rgb{244, 244, 248}, 0.85f * cover);
    }
    // The sun: a disc 2.5 degrees across at full white, a bright halo and a wide glow.
    float sun[3];
    sun_direction(sun);
    const float cosine = x * sun[0] + y * sun[1] + z * sun[2];
    const float halo = track_clamp((cosine - 0.985f) / 0.015f, 0.0f, 1.0f);
    const float glow = track_clamp((cosine - 0.85f) / 0.15f, 0.0f, 1.0f);
    c = mix(c, Rgb{255, 250, 225}, 0.35f * glow * glow);
    c = mix(c, Rgb{255, 252, 235}, halo * halo * halo);
    if (cosine > 0.99976f) // within 1.25 degrees
        c = Rgb{255, 255, 248};
    out[0] = (unsigned char)track_clamp(c.r, 0, 255);
    out[1] = (unsigned char)track_clamp(c.g, 0, 255);
    out[2] = (unsigned char)track_clamp(c.b, 0, 255);
}

bool track_write_sky(const BuilderContext &ctx)
{
    static const char *const k_names[5] = {"sky-n.ppm", "sky-e.ppm", "sky-s.ppm", "sky-w.ppm", "sky-u.ppm"};
    std::vector<unsigned char> faces[5];
    for (int f = 0; f < 5; f++) {
        faces[f] = face_pixels(f);
        if (!builder_write_text(ctx, k_names[f], builder_pnm(k_sky_side, k_sky_side, 3, true, 255, faces[f])))
            return false;
    }
    return sun_disc_is_bright(faces) && builder_write_text(ctx, "sky-env.ppm", environment_picture());
}
