// Contacts between two collision points, and between two shapes.
#include "bike/shape_internal.h"

#include <cfloat>
#include <cmath>

#include "bike/physics.h"
#include "bike/terrain_contact_internal.h"
#include "bike/vec3.h"
#include "core/globals.h"

namespace {

const float k_force_limit = 1000; // the largest spring-damper push of one pair, pounds

V3 centre(const ShapePoint *p)
{
    return V3{p->x, p->y, p->z};
}

// A null body is static, so its points have zero velocity.
V3 point_velocity(dBodyID body, V3 p)
{
    if (!body)
        return V3{0, 0, 0};
    dVector3 v;
    dBodyGetPointVel(body, p.x, p.y, p.z, v);
    return V3{(float)v[0], (float)v[1], (float)v[2]};
}

float smaller(float a, float b)
{
    return b < a ? b : a;
}

// Makes no joint when the pair has neither spring nor damping; shape_point_contacts still reports
// the touch.
void make_joint(const ShapePoint *a, dBodyID body_a, const ShapePoint *b, dBodyID body_b, V3 p, V3 n, float depth)
{
    float point[3], normal[3];
    v3_store(point, p);
    v3_store(normal, n);
    dContact c;
    if (!shape_contact_setup(a, b, point, normal, depth, &c))
        return;
    dJointID j = dJointCreateContact(g_physics.world, g_physics.contacts, &c);
    // ODE pushes the first attached body along the contact normal. The normal runs from a to b, so
    // body_b has to come first; swapping them would pull the shapes together.
    dJointAttach(j, body_b, body_a);
}

void add_force(dBodyID body, V3 f, V3 p)
{
    if (body && dBodyIsEnabled(body))
        dBodyAddForceAtPos(body, f.x, f.y, f.z, p.x, p.y, p.z);
}

// The spring-damper pair: pushes b along n and a the other way.
void apply_spring(const ShapePoint *a, dBodyID body_a, const ShapePoint *b, dBodyID body_b, V3 p, V3 n, float depth)
{
    float kp = smaller(a->spring, b->spring), kd = smaller(a->damping, b->damping);
    V3 va = point_velocity(body_a, p), vb = point_velocity(body_b, p);
    // The damping term is positive while the bodies approach and negative while they part, so x
    // can turn into a pull. With depth 0.1, kp 2500, kd 100 and a closing speed of 2, x is 250 +
    // 200 = 450.
    float x = depth * kp + bike_dot(va - vb, n) * kd;
    if (x > k_force_limit)
        x = k_force_limit;
    if (x < -k_force_limit)
        x = -k_force_limit;
    V3 f = n * x;
    add_force(body_b, f, p);
    add_force(body_a, -f, p);
}

} // namespace

int shape_contact_setup(const ShapePoint *a, const ShapePoint *b, const float point[3], const float normal[3],
                        float depth, dContact *c)
{
    *c = dContact{};
    float kp = smaller(a->spring, b->spring), kd = smaller(a->damping, b->damping);
    // This sum is the divisor in ODE's usual formulas for erp and cfm from a spring and damper, so
    // zero is refused; the negated test refuses a NaN too. On refusal c is left zeroed.
    if (!(g_sim_step * kp + kd > 0))
        return 0;
    c->surface.mode = BIKE_CONTACT_MODE;
    c->surface.mu = smaller(a->friction, b->friction);
    contact_soft_parameters(kp, kd, &c->surface.soft_erp, &c->surface.soft_cfm);
    for (int k = 0; k < 3; k++) {
        c->geom.pos[k] = point[k];
        c->geom.normal[k] = normal[k];
    }
    c->geom.depth = depth;
    return 1;
}

int shape_point_contacts(const ShapePoint *a, dBodyID body_a, const ShapePoint *b, dBodyID body_b, int mode,
                         ContactState *state)
{
    float s = a->radius + b->radius;
    V3 d = centre(b) - centre(a);
    float dd = bike_dot(d, d);
    // Spheres that just touch do not count, and a NaN coordinate ends here as no contact.
    if (!(s * s > dd))
        return 0;
    // Two static objects report the overlap only: state is left untouched and no joint or force is
    // made.
    if (!body_a && !body_b)
        return 1;
    float dist = std::sqrt(dd);
    float depth = s - dist;
    V3 n, p;
    if (dd >= FLT_MIN) {
        n = V3{d.x / dist, d.y / dist, d.z / dist};
        // The depth is split evenly between the two surfaces. With radii 1 and 0.5 at distance
        // 1.2, depth is 0.3 and p lies 0.85 from a's centre, midway between b's surface at 0.7 and
        // a's at 1.
        p = centre(a) + d * ((a->radius - depth / 2) / dist);
    } else {
        // Coincident centres have no line between them (nor, to float precision, have centres whose
        // squared distance is below the smallest normal float): push b straight up, from a's centre.
        n = V3{0, 1, 0};
        p = centre(a);
    }
    // Filled before the mode is looked at, so joint and spring calls report the contact as well.
    if (state) {
        v3_store(state->point, p);
        v3_store(state->point_velocity, point_velocity(body_a, p));
        v3_store(state->normal, n);
        state->depth = depth;
        state->feedback = dJointFeedback{};
    }
    if (mode == SHAPE_MODE_TEST)
        return 1;
    if (mode == SHAPE_MODE_JOINT)
        make_joint(a, body_a, b, body_b, p, n, depth);
    else
        apply_spring(a, body_a, b, body_b, p, n, depth);
    return 1;
}

// Reads the source's body-frame points and overwrites only the copy's centres, so repeated calls
// do not build up rounding error. The shape must have a source, and m is nine packed floats, not
// ODE's rows of four.
void shape_transform(CollisionShape *shape, const float position[3], const float m[9])
{
    const ShapePoint *from = shape->source->points;
    ShapePoint *to = shape->points;
    for (int i = 0; i < shape->count; i++) {
        float x = from[i].x, y = from[i].y, z = from[i].z;
        to[i].x = m[0] * x + m[1] * y + m[2] * z + position[0];
        to[i].y = m[3] * x + m[4] * y + m[5] * z + position[1];
        to[i].z = m[6] * x + m[7] * y + m[8] * z + position[2];
    }
}

int collide_shapes(CollisionShape *a, dBodyID body_a, const float position_a[3], const float rotation_a[9],
                   CollisionShape *b, dBodyID body_b, const float position_b[3], const float rotation_b[9],
                   int mode)
{
    // A shape without a source is a cached one, which has no separate body-frame points to
    // transform from.
    if (!a || !b || !a->source || !b->source)
        return 0;
    V3 d = v3(position_b) - v3(position_a);
    float reach = a->radius + b->radius;
    // Each radius reaches from the body origin to the farthest point surface, so no pair can touch
    // beyond this distance. Leaving here skips the transforms, and both copies keep the world
    // positions of an earlier call.
    if (!(bike_dot(d, d) < reach * reach))
        return 0;
    // Both copies hold their world points at the same time, so a and b must be different copies
    // even when they come from the same cached shape.
    shape_transform(a, position_a, rotation_a);
    shape_transform(b, position_b, rotation_b);
    // The overlap test of shape_point_contacts, inline: most pairs end there.
    int hit = 0;
    for (int i = 0; i < a->count; i++) {
        const ShapePoint *p = &a->points[i];
        for (int k = 0; k < b->count; k++) {
            const ShapePoint *q = &b->points[k];
            float s = p->radius + q->radius, dx = q->x - p->x, dy = q->y - p->y, dz = q->z - p->z;
            // The loops do not stop at the first hit, because in joint and spring mode each
            // overlapping pair adds its own joint or force.
            if (s * s > dx * dx + dy * dy + dz * dz)
                hit |= shape_point_contacts(p, body_a, q, body_b, mode, nullptr);
        }
    }
    return hit;
}
