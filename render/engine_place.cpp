// Placing an engine sound against the listener, and the per-frame update that synthesises ahead of
// the mixer and places the sound.
#include "render/engine_sound_internal.h"
#include "gfx/render_stats.h"

#include "bike/bike_controls.h"
#include "bike/bike_step.h"
#include "platform/wexl_audio.h"

#include <cmath>

namespace {

bool finite3(const double v[3])
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// v within lo .. hi, whole part; lo for a value that is not a number.
int clamp_whole(double v, double lo, double hi)
{
    // Clamping comes before the cast because converting a double outside int's range is undefined.
    return (int)(v > lo ? (v < hi ? v : hi) : lo);
}

} // namespace

// Works from the line between source and listener: its length sets the volume, the speeds along it
// the rate, its direction the pan.
EnginePlacement engine_placement(const double position[3], const double velocity[3], const Listener *l, float gain)
{
    const double zero[3] = {0, 0, 0};
    double d[3], u[3], lv[3];
    for (int i = 0; i < 3; i++) {
        d[i] = (double)l->position[i] - position[i];
        lv[i] = l->velocity[i];
    }
    double dd = dot(d, d);
    if (!std::isfinite(dd))
        return EnginePlacement{ENGINE_SAMPLE_RATE, 0, 0};
    // A speed that is not a number counts as standing still.
    const double *V = finite3(velocity) ? velocity : zero;
    const double *U = finite3(lv) ? lv : zero;
    double distance = std::sqrt(dd), ratio = 1;
    int pan = 0;
    // Closer than 1/32 ft there is no usable direction to divide out, so the pitch stays plain and
    // the pan central.
    if (dd >= 1.0 / 1024) {
        for (int i = 0; i < 3; i++)
            u[i] = d[i] / distance;
        // u points from source to listener, so an approaching source makes A smaller and raises
        // the rate: at 114.063 ft/s towards a still listener A is 0.9 and the rate about 49000.
        double A = 1 - dot(V, u) / ENGINE_SPEED_OF_SOUND;
        double B = 1 - dot(U, u) / ENGINE_SPEED_OF_SOUND;
        ratio = A > 0 && 8 * A >= B ? B / A : 0.125;
        const float *R = l->orientation;
        // The minus sign turns u round to point at the source before it is projected on the first
        // column of the orientation.
        pan = clamp_whole(-(u[0] * R[0] + u[1] * R[3] + u[2] * R[6]) * 32767, -32768, 32767);
    }
    EnginePlacement out;
    out.rate = clamp_whole(ratio * ENGINE_SAMPLE_RATE, 100, 1000000);
    // Full gain up to 1 ft, a half at 49 ft, a third at 97 ft.
    double fall = 1 + (distance - 1) / 48;
    out.volume = clamp_whole((double)gain * 32767 / (fall > 1 ? fall : 1), 0, 32767);
    out.pan = pan;
    return out;
}

void update_engine_sound(Bike *bike, EngineSound *es, int, float gain)
{
    static uint8_t bytes[ENGINE_MAX_SAMPLES_PER_CALL];
    if (!bike || !es || !es->sound)
        return;
    float rpm = bike_engine_rpm(bike);
    // With play position 1000 and write position 4675, 5410 - 4675 = 735 samples are due.
    int n = engine_samples_due(es, wexl_sound_position(es->sound));
    if (n > 0) {
        engine_synthesise(es, rpm, bike_engine_torque(bike), n);
        engine_ring_bytes(es, n, bytes);
        // engine_synthesise has already moved write_position past the new samples, so their start
        // lies n back, modulo the ring.
        wexl_sound_write(es->sound, n, bytes, (es->write_position - n) & ENGINE_RING_MASK);
    }
    dBodyID frame = bike_get_frame_body(bike);
    double position[3] = {0, 0, 0}, velocity[3] = {0, 0, 0};
    // Without a frame body the source stands still at the world origin.
    if (frame) {
        const dReal *p = dBodyGetPosition(frame), *v = dBodyGetLinearVel(frame);
        for (int i = 0; i < 3; i++) {
            position[i] = p[i];
            velocity[i] = v[i];
        }
    }
    EnginePlacement place = engine_placement(position, velocity, &g_listener, gain * es->gain);
    wexl_sound_set_rate(es->sound, place.rate);
    wexl_sound_set_volume(es->sound, place.volume);
    wexl_sound_set_pan(es->sound, place.pan);
}
