// The ground rings following the camera, and the choice of the oldest out-of-date mark.
#include "track/ground_draw.h"
#include "track/terrain_internal.h"

#include <cstring>

namespace {

int mod4(int v)
{
    return v & 3; // the non-negative remainder, also for negative v
}

// Shifts with wrap-around, so each id is kept exactly once and textures that leave on one side are
// reused on the other. With dx = 1, column 3 takes the id of old column 0.
void permute(unsigned (&slots)[RING_SIDE][RING_SIDE], int dx, int dz)
{
    unsigned old[RING_SIDE][RING_SIDE];
    memcpy(old, slots, sizeof old);
    for (int a = 0; a < RING_SIDE; a++)
        for (int b = 0; b < RING_SIDE; b++)
            slots[a][b] = old[mod4(a + dz)][mod4(b + dx)];
}

// Shifts like permute but without the wrap: a slot whose source lies outside the old ring gets 0.
// With dx = 1, column 3 becomes 0.
void carry(int (&slots)[RING_SIDE][RING_SIDE], int dx, int dz)
{
    int old[RING_SIDE][RING_SIDE];
    memcpy(old, slots, sizeof old);
    for (int a = 0; a < RING_SIDE; a++)
        for (int b = 0; b < RING_SIDE; b++) {
            // Widened because a shift measured from TERRAIN_RING_NOWHERE may be too big to add as
            // an int.
            long long oa = (long long)a + dz, ob = (long long)b + dx;
            bool inside = oa >= 0 && oa < RING_SIDE && ob >= 0 && ob < RING_SIDE;
            slots[a][b] = inside ? old[oa][ob] : 0;
        }
}

} // namespace

// ring_centre_x and ring_centre_z must already hold the new centre; the old one comes in as
// arguments.
void ground_move_rings(Terrain *t, int old_x, int old_z)
{
    const int n = t->detail_level;
    bool nowhere = old_x < TERRAIN_RING_NOWHERE + 1;
    for (int level = RING_LEVELS - 1; level >= 0; level--) {
        int ox = nowhere ? TERRAIN_RING_NOWHERE : terrain_ring_base(old_x, level, n);
        int oz = nowhere ? TERRAIN_RING_NOWHERE : terrain_ring_base(old_z, level, n);
        int dx = terrain_ring_base(t->ring_centre_x, level, n) - ox;
        int dz = terrain_ring_base(t->ring_centre_z, level, n) - oz;
        permute(t->ring_textures[level], dx, dz);
        if (t->has_normal_map) {
            permute(t->ring_normal_textures[level], dx, dz);
            permute(t->ring_specular_textures[level], dx, dz);
        }
        // Takes the same shift as the textures, so the marks stay with the ids that permute moved.
        carry(t->ring_built[level], dx, dz);
        carry(t->ring_stamps[level], dx, dz);
    }
}

int ground_oldest_mark(const Terrain *t, int first_level, int out[3])
{
    int kind = 0, best = 0;
    if (first_level < 0)
        first_level = 0;
    for (int level = first_level; level < RING_LEVELS; level++)
        for (int a = 0; a < RING_SIDE; a++)
            for (int b = 0; b < RING_SIDE; b++) {
                int s = t->ring_stamps[level][a][b];
                // Values of 0 or less are no marks. The strict comparison keeps the first of equal
                // stamps, so a ring slot wins over a block.
                if (s > 0 && (kind == 0 || s < best)) {
                    kind = 1;
                    best = s;
                    out[0] = level;
                    out[1] = a;
                    out[2] = b;
                }
            }
    if (t->block_stamps) {
        int side = terrain_blocks_side(t->detail_level);
        for (int i = 0; i < side * side; i++) {
            int s = t->block_stamps[i];
            if (s > 0 && (kind == 0 || s < best)) {
                kind = 2;
                best = s;
                out[0] = i;
            }
        }
    }
    // 0 means no mark was found and out is untouched; 1 fills level, row and column; 2 fills only
    // out[0], the block index.
    return kind;
}
