// The dirt-particle pool: rebuilding it at the race start, taking a particle for a throw, and the
// per-tick motion with the billboard each particle shows.
#include "bike/roost.h"

#include "core/digest.h"
#include "core/globals.h"
#include "track/objects.h"
#include "track/terrain.h"
#include "track/track_load.h"

#include <cmath>

RoostPool g_roost_pool;
uint32_t (*g_roost_random)() = mt_next;

namespace {

Billboard *particle_billboard(const RoostParticle *p)
{
    return (Billboard *)grow_array_at(&g_billboards, p->billboard);
}

int finite3(const float v[3])
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

uint8_t faded(uint8_t value, int8_t fade)
{
    int v = (int)value + (int)fade;
    return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Hides the billboard and puts the particle at the head of the free list; *link is the active list's
// pointer to it.
void retire(RoostParticle **link)
{
    RoostParticle *p = *link;
    if (Billboard *b = particle_billboard(p))
        b->texture = 0;
    *link = p->next;
    p->next = g_roost_pool.free_list;
    g_roost_pool.free_list = p;
    g_roost_pool.active_count--;
}

// 1 when the particle has gone below the ground. Without a loaded ground nothing is below it; above
// the highest ground the height is not asked for.
int below_ground(const RoostParticle *p)
{
    if (!g_terrain || !g_terrain->heights || terrain_above_all_ground(g_terrain, p->position[1]))
        return 0;
    return terrain_height_at(g_terrain, p->position[0], p->position[2]) > p->position[1];
}

void move_particle(RoostParticle *p, float h)
{
    for (int c = 0; c < 3; c++)
        p->position[c] += p->velocity[c] * h;
    float k = h * p->type->drag;
    for (int c = 0; c < 3; c++)
        p->velocity[c] -= p->velocity[c] * k;
    p->velocity[1] -= h * 32.0f;
    if (Billboard *b = particle_billboard(p)) {
        b->x = p->position[0];
        b->y = p->position[1];
        b->z = p->position[2];
        b->height += h * p->type->grow;
        for (int c = 0; c < 4; c++)
            b->tint[c] = faded(b->tint[c], p->type->fade[c]);
    }
}

} // namespace

float roost_ramp(float v, float lo, float hi)
{
    float f;
    if (hi == lo)
        f = v >= hi ? 1.0f : 0.0f;
    else
        f = (v - lo) / (hi - lo);
    if (!(f > 0.0f))
        return 0.0f; // also a value that is not a number
    return f < 1.0f ? f : 1.0f;
}

void roost_pool_rebuild()
{
    RoostPool &pool = g_roost_pool;
    // Particles in flight at the end of the last race would otherwise stay on show, frozen.
    for (RoostParticle *p = pool.active; p; p = p->next)
        if (Billboard *b = particle_billboard(p))
            b->texture = 0;
    pool.active = nullptr;
    pool.active_count = 0;
    pool.free_list = nullptr;
    for (int i = ROOST_POOL_SIZE - 1; i >= 0; i--) {
        RoostParticle &p = pool.particles[i];
        p = RoostParticle{};
        p.billboard = i < TRACK_ROOST_BILLBOARDS ? g_roost_billboards[i] : -1;
        p.next = pool.free_list;
        pool.free_list = &p;
    }
}

int spawn_roost_particle(const float position[3], const float velocity[3], const RoostType *type)
{
    RoostParticle *p = g_roost_pool.free_list;
    if (!p || !type || !finite3(position) || !finite3(velocity))
        return 0;
    g_roost_pool.free_list = p->next;
    p->type = type;
    for (int c = 0; c < 3; c++) {
        p->position[c] = position[c];
        p->velocity[c] = velocity[c];
    }
    if (Billboard *b = particle_billboard(p)) {
        b->x = position[0];
        b->y = position[1];
        b->z = position[2];
        b->height = type->size;
        b->width_ratio = 1.0f;
        b->texture = type->texture;
        for (int c = 0; c < 4; c++)
            b->tint[c] = type->colour[c];
    }
    p->next = g_roost_pool.active;
    g_roost_pool.active = p;
    g_roost_pool.active_count++;
    return 1;
}

void step_roost_particles()
{
    const float h = (float)g_sim_step;
    RoostParticle **link = &g_roost_pool.active;
    while (RoostParticle *p = *link) {
        move_particle(p, h);
        if (!finite3(p->position) || (p->velocity[1] < 0.0f && below_ground(p)))
            retire(link);
        else
            link = &p->next;
    }
}
