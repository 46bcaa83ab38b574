// The main controller of a computer rider: the target speed from its line, lowered behind a rider in
// the way and where grip runs out; the lean that the arc to a look-ahead point needs, limited by the
// ground's grip and near jumps; counter-steering on the roll rate to reach it; and the pedals.
#include "game/autopilot.h"
#include "game/autopilot_internal.h"

#include "bike/assists.h"
#include "bike/bike_controls.h"
#include "bike/packed_state.h"
#include "core/globals.h"
#include "game/gate_crossing.h"
#include "game/race.h"
#include "track/terrain.h"


namespace {

const float k_pi = 3.1415927f;

// The bike's box for the avoidance test: 2 ft to each side, from 4 ft behind to 4 + v ft ahead, at y 0.
void avoidance_box(Vec3f out[4], const Bike *bike, const VelocityFrame &frame, float v)
{
    Vec3f P = body_position(bike->bodies[BIKE_FRAME]);
    P.y = 0;
    bike_box_corners(out, P, frame, -2, -4 - v, 2, 4);
}

bool boxes_meet(const Vec3f a[4], const Vec3f b[4])
{
    for (int i = 0; i < 4; i++) {
        const Vec3f &a1 = a[i], &a2 = a[(i + 1) % 4], &b1 = b[i], &b2 = b[(i + 1) % 4];
        if (segments_cross(&a1.x, &a2.x, &b1.x, &b2.x) && segments_cross(&b1.x, &b2.x, &a1.x, &a2.x))
            return true;
    }
    return false;
}

float load_factor(const Bike *bike)
{
    float force = 0;
    const WheelContact *wheels[2] = {&bike->front_contact, &bike->rear_contact};
    for (const WheelContact *c : wheels)
        if (c->state.depth > 0)
            force += (float)c->state.feedback.f1[1];
    return force / (32 * bike->total_mass);
}

} // namespace

// The ground's grip under a point limits the lean target: within atan(mu) (at most 67.5 degrees) of the
// ground's tilt seen from the bike.
void grip_clamp(dBodyID frame, float x, float z, float lean, float *lambda)
{
    float n[3];
    terrain_normal_at(g_terrain, x, z, n);
    dVector3 b;
    dBodyVectorFromWorld(frame, n[0], n[1], n[2], b);
    float alpha = std::atan2((float)b[0], (float)b[1]);
    float mu = g_terrain->friction_value[terrain_tile_at(g_terrain, x, z)][0];
    float Lambda = std::fmin(std::atan(mu), 1.1780972f);
    *lambda = clampf(*lambda, lean - alpha - Lambda, lean - alpha + Lambda);
}

void slow_speed_lean(float v, float *lambda, float *phi)
{
    if (v < 7.5f) {
        *lambda = 0;
        *phi = 1;
    } else if (v < 10) {
        float beta = clampf((v - 7.5f) * 0.4f, 0, 1);
        *lambda *= beta;
        *phi = 1 - (1 - *phi) * beta;
    }
}

void jump_approach(float T, float v, float line_speed, JumpInputs *in)
{
    if (!(T < 3.0f))
        return;
    float eta = clampf((T - 3) * -0.5f, 0, 1);
    in->phi += (1 - in->phi) * eta;
    in->target += (std::fmax(v, line_speed + 2) - in->target) * eta;
    float limit = 1.5707964f - 1.3744469f * eta;
    in->lambda = clampf(in->lambda, -limit, limit);
    in->omega += (0.3926991f - in->omega) * clampf((T - 3) * -0.33333334f, 0, 1);
}

VelocityFrame velocity_frame(const Bike *bike)
{
    Vec3f V = body_velocity(bike->bodies[BIKE_FRAME]);
    float v = length(V);
    Vec3f b = v > 0 ? V * (-1 / v) : Vec3f{0, 0, 1};
    return VelocityFrame{Vec3f{b.z, 0, -b.x}, b};
}

void bike_box_corners(Vec3f out[4], Vec3f M, const VelocityFrame &frame, float s1, float f1, float s2, float f2)
{
    out[0] = M + frame.side * s1 + frame.back * f1;
    out[1] = M + frame.side * s1 + frame.back * f2;
    out[2] = M + frame.side * s2 + frame.back * f2;
    out[3] = M + frame.side * s2 + frame.back * f1;
}

float pursuit_radius(const Bike *bike, Vec3f target, float s, const VelocityFrame &frame)
{
    Vec3f d = target - body_position(bike->bodies[BIKE_FRAME]);
    float u = dot(d, frame.side), h = -dot(d, frame.back);
    if (h <= 0)
        return u >= 0 ? 10.0f : -10.0f;
    // The point of the current turning circle nearest the target, and the target pushed away from it.
    float ex = s - u, ez = -h, el = std::sqrt(ex * ex + ez * ez);
    float qx = s - std::fabs(s) * ex / el, qz = -std::fabs(s) * ez / el;
    float u2 = u + 2 * (u - qx), h2 = h + 2 * (h - qz);
    if (std::fabs(u2) < 0.000001f)
        u2 = u2 < 0 ? -0.000001f : 0.000001f;
    return (u2 * u2 + h2 * h2) / (2 * u2);
}

float avoid_rider_speed(Bike *bike, float s, const VelocityFrame &frame, float a, float l, const Bike *other)
{
    float tau = std::fmin(race_seconds() - drop_seconds(), 100.0f);
    float kappa = clampf((tau - 3) * 0.5f, 0, 1) * clampf((tau - 120) * -0.01f, 0, 1);
    Vec3f P = body_position(bike->bodies[BIKE_FRAME]), O = body_position(other->bodies[BIKE_FRAME]);
    float D = length(O - P);
    Vec3f Rv = O - (P + frame.side * s), V = body_velocity(other->bodies[BIKE_FRAME]);
    float rr = dot(Rv, Rv);
    Vec3f across = rr > 0 ? V - Rv * (dot(V, Rv) / rr) : V;
    float w = dot(across, frame.back) < 0 ? length(across) : 0.0f;
    float gap = 12 + 8 * kappa;
    if (D < gap)
        return std::fmin(w * (1 - 0.25f * kappa), l);
    if (w < l) {
        float e = (a - w) / 5;
        float x = (a * e - 2.5f * e * e) - (e * w + D);
        if (x > -gap) {
            l = l + (w - l) * clampf((x + gap) / 3, 0, 1);
            for (int &id : bike->recent_line_ids)
                id = 0;
        }
    }
    return l;
}

const Bike *rider_in_the_way(const Bike *bike, const VelocityFrame &frame, float v)
{
    const Vec3f P = body_position(bike->bodies[BIKE_FRAME]);
    Vec3f own[4];
    bool own_made = false;
    const Bike *nearest = nullptr;
    float nearest_d2 = 0;
    for (const Bike *other : g_riders) {
        if (!other || other == bike)
            continue;
        Vec3f O = body_position(other->bodies[BIKE_FRAME]);
        float d2 = length_squared_xz(O - P);
        if (!(d2 < 1000000.0f) || (nearest && d2 >= nearest_d2))
            continue;
        VelocityFrame of = velocity_frame(other);
        if (!(dot(O - P, frame.back) < dot(P - O, of.back)))
            continue;
        if (!own_made) {
            avoidance_box(own, bike, frame, v);
            own_made = true;
        }
        Vec3f theirs[4];
        avoidance_box(theirs, other, of, length(body_velocity(other->bodies[BIKE_FRAME])));
        if (!boxes_meet(own, theirs))
            continue;
        nearest = other;
        nearest_d2 = d2;
    }
    return nearest;
}

void autopilot_steer_and_speed(Bike *bike)
{
    dBodyID frame = bike->bodies[BIKE_FRAME];
    // 1. Lost for 3 s: the recovery controller takes over from the next tick.
    if ((float)(g_tick - bike->follow_tick) * 0.0078125f > 3.0f) {
        bike->recovery_count = 3;
        return;
    }
    // 2, 3. The target speed from the line.
    bike_set_dab(bike, 0);
    const float f = followed_line_index(bike);
    const int k = (int)f;
    const Vec3f P = body_position(frame);
    const float v = length(body_velocity(frame));
    const float sk = std::fabs(followed_point(bike, k)->speed), sk1 = std::fabs(followed_point(bike, k + 1)->speed);
    float target = sk + (sk1 - sk) * (f - (float)k);
    // 4. The next jump and the time to it.
    const int q = next_jump(bike, k);
    float T = 1000000;
    if (q >= 0 && v > 0)
        T = std::fmin((float)(q - k) * 0.25f + length(vec_of(*followed_point(bike, k)) - P) / v, 1000000.0f);
    // 5. Load, lean-rate limit and the current turning radius.
    const float g1 = std::fmax(load_factor(bike) - 1, 1.0f);
    float omega = k_pi / g1;
    const float lean = bike_lean_angle(frame);
    float t = std::tan(lean);
    if (std::fabs(t) < 1e-4f)
        t = t < 0 ? -1e-4f : 1e-4f;
    const float s = -v * v / (32 * g1 * t);
    // 6. A rider in the way.
    const VelocityFrame vf = velocity_frame(bike);
    if (const Bike *other = rider_in_the_way(bike, vf, v))
        target = avoid_rider_speed(bike, s, vf, v, target, other);
    // 7. The point to steer for.
    Vec3f aim;
    float gain = 4;
    if (bike->gates_passed == 0) {
        aim = followed_position(bike, f + 4);
    } else {
        int m = 0;
        const int n = bike->followed_line.count;
        for (int i = k + 1; i < n && m < 6; i++, m++) {
            Vec3f d = flat(vec_of(*followed_point(bike, i)) - P);
            float along = dot(d, vf.back);
            if (!(along < 0 && std::fabs(dot(d, vf.side)) <= -along * 0.125f))
                break;
        }
        float straight = clampf((float)(m - 20) * -0.05882353f, 0, 1);
        gain = 4 * straight;
        omega *= straight;
        if (T >= 2.0f) {
            aim = followed_position(bike, m > 4 && std::fabs(lean) < 0.3926991f ? f + 3 : f + 2);
        } else {
            float w = clampf((T - 2) * -2.0f, 0, 1);
            Vec3f A = vec_of(*followed_point(bike, k + 3)), G = vec_of(*followed_point(bike, q)),
                  B = vec_of(*followed_point(bike, q + 3));
            aim = A + ((P + B - G) - A) * w;
        }
    }
    // 8. The lean the arc to that point needs.
    const float R = pursuit_radius(bike, aim, s, vf);
    float lambda = std::atan2(-v * v / R, 32 * g1);
    // 9. The grip of the ground ahead and under the front wheel.
    const float unclamped = lambda;
    for (int i = k + 4; i >= k; i--) {
        const LinePoint *p = followed_point(bike, i);
        grip_clamp(frame, p->x, p->z, lean, &lambda);
    }
    dBodyID front = bike->bodies[BIKE_FRONT_WHEEL];
    Vec3f ahead = body_position(front) + body_velocity(front) * 0.25f;
    grip_clamp(frame, ahead.x, ahead.z, lean, &lambda);
    if (lambda != unclamped) {
        target = std::fmin(target, std::sqrt(std::tan(std::fabs(lambda)) * g1 * std::fabs(R) * 32));
        bike->grip_limit_tick = g_tick;
    }
    // 10. A sliding front tyre takes throttle away.
    const ContactState &fc = bike->front_contact.state;
    float sigma = 0, phi = 1;
    if (fc.depth >= 0) {
        sigma = length(Vec3f{fc.point_velocity[0], fc.point_velocity[1], fc.point_velocity[2]});
        phi = clampf((sigma - 16) * -0.0625f, 0, 1);
    }
    // 11. Slow: upright. 12. A jump ahead: throttle on, speed held, the bike held near upright.
    slow_speed_lean(v, &lambda, &phi);
    JumpInputs jump{phi, target, lambda, omega};
    jump_approach(T, v, sk, &jump);
    phi = jump.phi, target = jump.target, lambda = jump.lambda, omega = jump.omega;
    // 13. The lean rate, faster back toward upright.
    float rho = (lambda - lean) * gain;
    if ((rho < 0 && lean > 0) || (rho > 0 && lean < 0))
        omega *= 2;
    rho = clampf(rho, -omega, omega);
    // 14. Steering lock: 1 to 5 degrees above 50 ft/s, growing with the lean rate wanted.
    bike_set_full_lock_speed(bike, 1.0f);
    bike_set_restricted_lock_speed(bike, 50.0f);
    bike_set_restricted_lock(bike, clampf((1 + 4 * clampf(std::fabs(rho) * 0.31830987f, 0, 1)) * 0.017453292f, 0,
                                          0.7853982f));
    // 15. Counter-steering on the roll rate; a front wheel in the air or sliding follows its own path.
    const float z = body_rates(frame).z;
    const float delta = clampf(rho - z, -0.125f, 0.125f);
    const float cmd = bike_steering_command(bike, bike_front_slip_angle(bike));
    float steering = cmd;
    if (fc.depth > 0) {
        float raw = 4 * (z - rho + delta);
        float gamma = clampf((sigma - 4) * -0.25f, 0, 1);
        steering = cmd + (raw - cmd) * gamma;
    }
    bike_set_steering(bike, clampf(steering, -1, 1));
    // 16, 17. Pedals, and the throttle eased after the grip ran out.
    autopilot_pedals(bike, v, target);
    float theta = phi * bike->throttle;
    if (g_tick - bike->grip_limit_tick >= 16)
        theta = clampf(theta, bike->last_throttle - 0.03125f, 1);
    else
        theta = clampf(theta, 0, bike->last_throttle + 0.03125f);
    bike->last_throttle = theta;
    bike_set_throttle(bike, clampf(theta, 0, 1));
}
