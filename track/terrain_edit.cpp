// Ground editing: single height writes and the settling of loose ground downhill.
#include "track/terrain.h"

#include <cmath>

namespace {

inline int inside_grid(const Terrain *t, int i, int k)
{
    return i >= 0 && k >= 0 && i < t->size && k < t->size;
}

inline float sample(const Terrain *t, int i, int k)
{
    int top = t->size - 1;
    i = i < 0 ? 0 : (i > top ? top : i);
    k = k < 0 ? 0 : (k > top ? top : k);
    return t->heights[(size_t)i + (size_t)t->size * (size_t)k];
}

// Samples between index v and the grid along one axis (0 inside).
inline int64_t outside_by(const Terrain *t, int v)
{
    if (v < 0)
        return -(int64_t)v;
    if (v > t->size - 1)
        return (int64_t)v - (t->size - 1);
    return 0;
}

} // namespace

int terrain_write_height(Terrain *t, int i, int k, float height)
{
    // A height that overflowed (huge amounts added up) would poison every query: it is not written.
    if (t->ground_locked || !inside_grid(t, i, k) || !std::isfinite(height))
        return 0;
    t->heights[(size_t)i + (size_t)t->size * (size_t)k] = height;
    t->ground_modified = 1;
    if (height > t->max_height)
        t->max_height = height;
    if (height < t->min_height)
        t->min_height = height;
    return 1;
}

int terrain_settle(Terrain *t, int i, int k, const float direction[3], float amount, int skip_first)
{
    if (!std::isfinite(amount) || !t->heights)
        return 0;
    if (outside_by(t, i) > t->size || outside_by(t, k) > t->size)
        return 0;
    const int di = direction[0] < 0.0f ? -1 : 1;
    const int dk = direction[2] < 0.0f ? -1 : 1;
    const float s = t->spacing;
    // Both indices only ever move by di and dk, so the walk leaves the grid after at most 3·S steps
    // from any accepted start; once outside and moving away it ends.
    for (int first = 1;; first = 0) {
        float ha = sample(t, i + di, k);
        float hb = sample(t, i, k + dk);
        int ni = i, nk = k + dk;
        float h_next = hb;
        if (ha < hb) {
            ni = i + di;
            nk = k;
            h_next = ha;
        }
        if (!(first && skip_first)) {
            float h = sample(t, i, k);
            float n = h + amount;
            if ((n - h_next) / s <= 0.5f) {
                terrain_write_height(t, i, k, n);
                return 1;
            }
            float w = h_next + 0.5f * s;
            if (w < h)
                w = h;
            terrain_write_height(t, i, k, w);
            amount -= w - h;
        }
        int64_t here = outside_by(t, i) + outside_by(t, k);
        if (here > 0 && outside_by(t, ni) + outside_by(t, nk) > here)
            return 1;
        i = ni;
        k = nk;
    }
}
