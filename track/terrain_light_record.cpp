// The track lighting record and its defaults, and the normalising of the sun vector.
#include "track/lighting.h"

#include <cmath>

const TrackLighting g_lighting_defaults = {
    {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 0.2f}, 0.25f, 5000.0f, 0,
};

// 1/sqrt(3) in float: the default sun vector normalised.
static const float k_default_sun = 0.57735026f;

TrackLighting g_track_lighting = {
    {k_default_sun, k_default_sun, k_default_sun}, {1.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 0.2f},
    0.25f, 5000.0f, 0,
};

int track_lighting_normalise_sun(TrackLighting *l)
{
    float *v = l->sun_vector;
    // Scaled by the largest component first, so that neither huge nor tiny vectors lose their length.
    float m = std::fabs(v[0]);
    if (std::fabs(v[1]) > m)
        m = std::fabs(v[1]);
    if (std::fabs(v[2]) > m)
        m = std::fabs(v[2]);
    if (std::isfinite(m) && m > 0.0f && std::isfinite(v[0] + v[1] + v[2])) {
        float a[3] = {v[0] / m, v[1] / m, v[2] / m};
        float k = 1.0f / std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        v[0] = a[0] * k;
        v[1] = a[1] * k;
        v[2] = a[2] * k;
        return 1;
    }
    v[0] = v[1] = v[2] = k_default_sun;
    return 0;
}
