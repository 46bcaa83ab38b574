// Decal bins: an 8 x 8 grid over the terrain, each bin the ascending indices of the decals whose
// footprint's bounding box touches it; queries merge the bins a rectangle touches. Every insertion
// and removal marks the ground textures under the decal out of date.
#include "track/terrain.h"

#include "track/terrain_lod.h"
#include "track/terrain_internal.h"
#include "track/terrain_lod_internal.h"

#include <cmath>
#include <cstring>

namespace {

inline int *entries(const GrowArray *a)
{
    return (int *)a->data;
}

void bin_insert(GrowArray *bin, int i)
{
    // After the last entry <= i; in-order inserts (the loader, rebuilds) append without a scan, so a
    // file of many decals in one bin does not cost the square of their number.
    int pos = bin->count;
    if (pos > 0 && entries(bin)[pos - 1] > i) {
        pos = 0;
        while (pos < bin->count && entries(bin)[pos] <= i)
            pos++;
    }
    if (!grow_array_append(bin, nullptr))
        return;
    int *e = entries(bin);
    memmove(e + pos + 1, e + pos, (size_t)(bin->count - 1 - pos) * sizeof(int));
    e[pos] = i;
}

void bin_remove(GrowArray *bin, int i)
{
    int *e = entries(bin);
    for (int pos = 0; pos < bin->count; pos++) {
        if (e[pos] == i) {
            memmove(e + pos, e + pos + 1, (size_t)(bin->count - 1 - pos) * sizeof(int));
            bin->count--;
            return;
        }
    }
}

// Ascending merge of a and b into out (emptied by the caller); an index in both is written once.
void merge_into(const GrowArray *a, const GrowArray *b, GrowArray *out)
{
    const int *x = entries(a), *y = entries(b);
    int i = 0, j = 0;
    while (i < a->count || j < b->count) {
        int v;
        if (j >= b->count || (i < a->count && x[i] < y[j]))
            v = x[i++];
        else if (i >= a->count || y[j] < x[i])
            v = y[j++];
        else {
            v = x[i++];
            j++;
        }
        grow_array_append(out, &v);
    }
}

// The bins a decal's footprint covers.
struct BinRange {
    int col0, col1, row0, row1;
};

BinRange decal_bins_of(const Terrain *t, const Decal *d)
{
    float ex, ez;
    decal_half_extents(d, &ex, &ez);
    return {decal_bin_of(t, d->x - ex), decal_bin_of(t, d->x + ex), decal_bin_of(t, d->z - ez),
            decal_bin_of(t, d->z + ez)};
}

// A cell bound of the marking: truncated towards zero, held within -1..S first (anything beyond
// marks the same blocks and ring cells).
int cell_bound(const Terrain *t, float v)
{
    if (!(v >= -1.0f))
        return -1;
    if (v > (float)t->size)
        return t->size;
    return (int)v;
}

} // namespace

void decal_bins_setup(Terrain *t)
{
    grow_array_init(&t->decals, (int)sizeof(Decal));
    for (auto &row : t->decal_bins)
        for (GrowArray &bin : row)
            grow_array_init(&bin, (int)sizeof(int));
    grow_array_init(&t->decal_merge_a, (int)sizeof(int));
    grow_array_init(&t->decal_merge_b, (int)sizeof(int));
}

void decal_bins_free(Terrain *t)
{
    grow_array_free(&t->decals);
    for (auto &row : t->decal_bins)
        for (GrowArray &bin : row)
            grow_array_free(&bin);
    grow_array_free(&t->decal_merge_a);
    grow_array_free(&t->decal_merge_b);
}

void decal_update_trig(Decal *d)
{
    d->sin_angle = std::sin(d->angle);
    d->cos_angle = std::cos(d->angle);
}

void decal_half_extents(const Decal *d, float *ex, float *ez)
{
    float width = d->aspect * d->size;
    float a = width * d->cos_angle * 0.5f;
    float b = d->size * d->sin_angle * 0.5f;
    float c = width * (-d->sin_angle) * 0.5f;
    float e = d->size * d->cos_angle * 0.5f;
    *ex = std::fabs(a) + std::fabs(b);
    *ez = std::fabs(c) + std::fabs(e);
}

int decal_bin_of(const Terrain *t, float v)
{
    float f = std::floor(v / t->world_size * 8.0f);
    if (!(f >= 0.0f))
        return 0;
    return f > 7.0f ? 7 : (int)f;
}

// Marks the ground under decal i out of date and applies change (insert or remove) to every bin its
// footprint touches.
static void decal_bins_change(Terrain *t, int i, void (*change)(GrowArray *bin, int i))
{
    const Decal *d = (const Decal *)grow_array_at(&t->decals, i);
    if (!d)
        return;
    terrain_mark_decal_blocks(t, i);
    BinRange r = decal_bins_of(t, d);
    for (int row = r.row0; row <= r.row1; row++)
        for (int col = r.col0; col <= r.col1; col++)
            change(&t->decal_bins[row][col], i);
}

void decal_bins_insert(Terrain *t, int i)
{
    decal_bins_change(t, i, bin_insert);
}

void decal_bins_remove(Terrain *t, int i)
{
    decal_bins_change(t, i, bin_remove);
}

void decal_bins_renumber(Terrain *t, int from, int delta)
{
    for (auto &row : t->decal_bins)
        for (GrowArray &bin : row)
            for (int n = 0; n < bin.count; n++)
                if (entries(&bin)[n] >= from)
                    entries(&bin)[n] += delta;
}

void decal_bins_rebuild(Terrain *t)
{
    for (auto &row : t->decal_bins)
        for (GrowArray &bin : row)
            bin.count = 0;
    for (int i = 0; i < t->decals.count; i++)
        decal_bins_insert(t, i);
}

GrowArray *decal_bins_query(Terrain *t, float x0, float z0, float x1, float z1)
{
    int col0 = decal_bin_of(t, x0), col1 = decal_bin_of(t, x1);
    int row0 = decal_bin_of(t, z0), row1 = decal_bin_of(t, z1);
    if (col0 == col1 && row0 == row1)
        return &t->decal_bins[row0][col0];
    GrowArray *source = &t->decal_merge_a, *destination = &t->decal_merge_b;
    source->count = 0;
    destination->count = 0;
    for (int row = row0; row <= row1; row++) {
        for (int col = col0; col <= col1; col++) {
            destination->count = 0;
            merge_into(source, &t->decal_bins[row][col], destination);
            GrowArray *swap = source;
            source = destination;
            destination = swap;
        }
    }
    return source;
}

void terrain_mark_decal_blocks(Terrain *t, int i)
{
    const Decal *d = (const Decal *)grow_array_at(&t->decals, i);
    if (!d)
        return;
    float s = t->spacing;
    float ex, ez;
    decal_half_extents(d, &ex, &ez);
    int xa = cell_bound(t, (d->x - ex) / s), xb = cell_bound(t, (d->x + ex) / s);
    int za = cell_bound(t, (d->z - ez) / s), zb = cell_bound(t, (d->z + ez) / s);
    // The same marks as any other change of the ground: blocks and ring cells, never a stamp of 0.
    terrain_mark_ground(t, xa, za, xb, zb);
}

int decal_bins_block_count(Terrain *t, const GrowArray *list)
{
    if (list->count <= TERRAIN_BLOCK_DECALS)
        return list->count;
    if (!t->decal_limit_told)
        print_messagef("A ground block lies under %d decals: it shows the first %d", list->count, TERRAIN_BLOCK_DECALS);
    t->decal_limit_told = 1;
    return TERRAIN_BLOCK_DECALS;
}
