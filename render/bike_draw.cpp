// draw_bike: the lit pass and the reflection pass over a bike's parts, its posed rider, head and
// plates, and the racing-line markers.
#include "render/bike_draw.h"

#include "bike/bike.h"
#include "bike/body_set.h"
#include "core/globals.h"
#include "gfx/scene_gl.h"
#include "gfx/shader.h"
#include "render/model_pass_internal.h"
#include "render/render_gl_internal.h"
#include "render/rider_pose.h"
#include "render/scene.h"
#include "render/vec_internal.h"
#include "track/objects.h"
#include "track/track_load.h"

#include <algorithm>
#include <cmath>

enum { TRACK_SKY_ENVIRONMENT = 5 }; // the environment picture among the sky textures

namespace {

// Pushes the modelview matrix and multiplies it by the frame's translation and rotation (the frame's
// local axes map to world); gives back its position and rotation.
void push_body_transform(const BodyFrame *frame, float position[3], float orientation[9])
{
    const float *r = frame->rotation, *p = frame->position;
    const float m[16] = {r[0], r[3], r[6], 0, r[1], r[4], r[7], 0, r[2], r[5], r[8], 0, p[0], p[1], p[2], 1};
    g_render_gl.push();
    g_render_gl.mult(m);
    for (int i = 0; i < 3; i++)
        position[i] = p[i];
    for (int i = 0; i < 9; i++)
        orientation[i] = r[i];
}

// Texturing on the active unit on when it holds a texture, off when not, and the texture bound.
void bind_unit(int unit, unsigned texture)
{
    g_render_gl.active_unit(unit);
    g_render_gl.enable(GL_SCENE_TEXTURE_2D, texture != 0);
    g_render_gl.bind(texture);
}

// The colour texture on unit 0; with shader programs in use the normal map on unit 1 and the specular
// map (which counts only beside a normal map) on unit 2, each unit's texturing on when it holds a map
// and off when not, and the program "norm_spec_lit", "norm_lit" or "lit" by what is bound. Unit 0 is
// left active.
void bind_bike_textures(unsigned colour, unsigned normal_map, unsigned specular_map)
{
    g_render_gl.active_unit(0);
    g_render_gl.bind(colour);
    if (!g_run_options.shaders_on)
        return;
    const unsigned specular = normal_map ? specular_map : 0;
    bind_unit(1, normal_map);
    bind_unit(2, specular);
    g_render_gl.active_unit(0);
    g_render_gl.use_shader(specular ? SHADER_NORM_SPEC_LIT : normal_map ? SHADER_NORM_LIT : SHADER_LIT);
}

// With shader programs in use: the normal map on unit 1 (texturing there on or off), unit 0 active
// again, and "norm_env" with a map or "env" without. Nothing without shader programs.
void bind_reflection_textures(unsigned normal_map)
{
    if (!g_run_options.shaders_on)
        return;
    bind_unit(1, normal_map);
    g_render_gl.active_unit(0);
    g_render_gl.use_shader(normal_map ? SHADER_NORM_ENV : SHADER_ENV);
}

// Into the open quad batch: a black 3 x 3 ft square at the point's height (both windings) and two
// 2 x 2 ft squares in the colour at that height plus and minus offset.
void draw_line_marker(const LinePoint *point, const float colour[3], float offset)
{
    const float x = point->x, y = point->y, z = point->z;
    auto square = [&](float half, float h, bool up) {
        const float cx[4] = {-half, half, half, -half}, cz[4] = {-half, -half, half, half};
        for (int i = 0; i < 4; i++) {
            const int k = up ? 3 - i : i; // counter-clockwise seen from above when up
            g_render_gl.vertex(x + cx[k], h, z + cz[k]);
        }
    };
    g_render_gl.colour(0, 0, 0, 1);
    square(1.5f, y, true);
    square(1.5f, y, false);
    g_render_gl.colour(colour[0], colour[1], colour[2], 1);
    square(1.0f, y + offset, true);
    square(1.0f, y - offset, false);
}

// The rider leaning onto the bars, drawn turned back: when the shoulder centre comes within 1.25 ft
// of the grip centre, the rider's frame is turned back about its x axis by atan(0.375 k),
// k = 1.25 - that distance (at most 1), keeping its left hip point in place. Works on the copy in
// rider; 1 when it was turned.
int rider_lean_back(const BikeInfo *info, const BodyFrame *fork_upper, BodyFrame *rider)
{
    const float shoulder[3] = {0.0f, info->shoulder_points[0][1], info->shoulder_points[0][2]};
    const float grip[3] = {0.0f, info->grip_points[0][1], info->grip_points[0][2]};
    float s[3], g[3];
    body_frame_point(rider, shoulder, s);
    body_frame_point(fork_upper, grip, g);
    const float k = std::min(1.0f, std::max(0.0f, 1.25f - bike_length(v3(s) - v3(g))));
    if (!(k > 0.0f))
        return 0;
    float hip[3];
    body_frame_point(rider, info->hip_points[0], hip);
    const float *r = rider->rotation;
    const V3 x{r[0], r[3], r[6]}, y{r[1], r[4], r[7]}, z{r[2], r[5], r[8]};
    const V3 y1 = v3_unit_or(y + (0.375f * k) * z, y);
    const V3 z1 = bike_cross(x, y1);
    const V3 y2 = bike_cross(z1, x);
    const V3 cols[3] = {x, y2, z1};
    for (int c = 0; c < 3; c++) {
        rider->rotation[c] = cols[c].x;
        rider->rotation[3 + c] = cols[c].y;
        rider->rotation[6 + c] = cols[c].z;
    }
    // The left hip stays where it was.
    float moved[3];
    body_frame_vector(rider, info->hip_points[0], moved);
    for (int i = 0; i < 3; i++)
        rider->position[i] = hip[i] - moved[i];
    return 1;
}

// What one draw reads of the bike, once.
struct BikeView {
    Bike *bike;
    const BikeParts *parts;
    BodyFrame frames[BIKE_BODY_COUNT]; // the rider's as drawn (leaned back when it leans on the bars)
    const float *camera;
    int mode;
    bool first_person; // in a first-person mode and not crashed
    Mesh *rider_model; // the rider body drawn, null = none
    RiderPoseInput pose_input;
    RiderPose pose;
    float head_position[3], head_orientation[9];
};

void rigid(const BikeView &v, Mesh *model, int body)
{
    if (!model)
        return;
    float p[3], r[9];
    push_body_transform(&v.frames[body], p, r);
    g_render_gl.model(model, v.camera, p, r);
    g_render_gl.pop();
}

// A rigid part of the reflection pass, its group's maps bound before the group's first reflecting part.
void rigid_reflection(const BikeView &v, Mesh *model, int body, unsigned normal_map, bool *group_bound)
{
    if (!model || !g_render_gl.has_reflection(model))
        return;
    if (!*group_bound) {
        bind_reflection_textures(normal_map);
        *group_bound = true;
    }
    float p[3], r[9];
    push_body_transform(&v.frames[body], p, r);
    g_render_gl.reflection(model, v.camera, p, r);
    g_render_gl.pop();
}

void skinned(const BikeView &v, Mesh *model, bool reflection)
{
    const BodyFrame &rider = v.frames[BIKE_RIDER];
    const float *rest = &v.bike->info.rider_figure[0][0];
    auto draw = reflection ? g_render_gl.reflection_skinned : g_render_gl.model_skinned;
    draw(model, v.camera, rider.position, rider.rotation, rest, &v.pose.positions[0][0], &v.pose.rotations[0][0],
         RIDER_BONES);
}

void push_head(const BikeView &v)
{
    const float *p = v.head_position, *r = v.head_orientation;
    const float m[16] = {r[0], r[3], r[6], 0, r[1], r[4], r[7], 0, r[2], r[5], r[8], 0, p[0], p[1], p[2], 1};
    g_render_gl.push();
    g_render_gl.mult(m);
}

void lit_pass(BikeView &v)
{
    const BikeParts &parts = *v.parts;
    model_lit_pass_begin();

    bind_bike_textures(parts.bike_skin, parts.bike_skin_normal, parts.bike_skin_specular);
    rigid(v, parts.frame_model, BIKE_FRAME);
    rigid(v, parts.fork_upper_model, BIKE_FORK_UPPER);
    rigid(v, parts.fork_lower_model, BIKE_FORK_LOWER);
    if (!v.first_person)
        rigid(v, parts.swingarm_model, BIKE_SWINGARM);

    bind_bike_textures(parts.wheels_skin, parts.wheels_normal, parts.wheels_specular);
    rigid(v, parts.front_wheel_model, BIKE_FRONT_WHEEL);
    if (!v.first_person)
        rigid(v, parts.rear_wheel_model, BIKE_REAR_WHEEL);

    if (v.rider_model) {
        bind_bike_textures(parts.rider_body_skin, parts.rider_body_normal, parts.rider_body_specular);
        skinned(v, v.rider_model, false);
    }
    if (v.mode == BIKE_DRAW_NORMAL && parts.head_model) {
        bind_bike_textures(parts.head_skin, parts.head_normal, parts.head_specular);
        push_head(v);
        g_render_gl.model(parts.head_model, v.camera, v.head_position, v.head_orientation);
        g_render_gl.pop();
    }

    bind_bike_textures(parts.number_plate, 0, 0);
    rigid(v, parts.front_plate_model, BIKE_FORK_UPPER);
    rigid(v, parts.side_plates_model, BIKE_FRAME);
    // The rider plate bends with the rider: without a rider body there is no pose to bend it by.
    if (v.mode == BIKE_DRAW_NORMAL && parts.rider_plate_model && parts.rider_body_model)
        skinned(v, parts.rider_plate_model, false);
}

void reflection_pass(BikeView &v)
{
    const BikeParts &parts = *v.parts;
    const bool shaders = g_run_options.shaders_on != 0;
    model_reflection_pass_begin();
    if (shaders) {
        g_render_gl.active_unit(2);
        g_render_gl.bind(0);
        g_render_gl.enable(GL_SCENE_TEXTURE_2D, 0);
        g_render_gl.active_unit(0);
    }
    g_render_gl.bind(g_track_sky.textures[TRACK_SKY_ENVIRONMENT]);

    bool bound = false;
    rigid_reflection(v, parts.frame_model, BIKE_FRAME, parts.bike_skin_normal, &bound);
    rigid_reflection(v, parts.fork_upper_model, BIKE_FORK_UPPER, parts.bike_skin_normal, &bound);
    if (!v.first_person) {
        rigid_reflection(v, parts.fork_lower_model, BIKE_FORK_LOWER, parts.bike_skin_normal, &bound);
        rigid_reflection(v, parts.swingarm_model, BIKE_SWINGARM, parts.bike_skin_normal, &bound);
        bound = false;
        rigid_reflection(v, parts.front_wheel_model, BIKE_FRONT_WHEEL, parts.wheels_normal, &bound);
        rigid_reflection(v, parts.rear_wheel_model, BIKE_REAR_WHEEL, parts.wheels_normal, &bound);
    }
    if (v.rider_model && g_render_gl.has_reflection(v.rider_model)) {
        bind_reflection_textures(parts.rider_body_normal);
        skinned(v, v.rider_model, true);
    }
    if (v.mode == BIKE_DRAW_NORMAL && parts.head_model && g_render_gl.has_reflection(parts.head_model)) {
        bind_reflection_textures(parts.head_normal);
        push_head(v);
        g_render_gl.reflection(parts.head_model, v.camera, v.head_position, v.head_orientation);
        g_render_gl.pop();
    }
    bound = false;
    rigid_reflection(v, parts.front_plate_model, BIKE_FORK_UPPER, 0, &bound);
    rigid_reflection(v, parts.side_plates_model, BIKE_FRAME, 0, &bound);
    if (v.mode == BIKE_DRAW_NORMAL && parts.rider_plate_model && parts.rider_body_model &&
        g_render_gl.has_reflection(parts.rider_plate_model)) {
        if (!bound)
            bind_reflection_textures(0);
        skinned(v, parts.rider_plate_model, true);
    }
    if (shaders) {
        g_render_gl.active_unit(1);
        g_render_gl.bind(0);
        g_render_gl.enable(GL_SCENE_TEXTURE_2D, 0);
        g_render_gl.active_unit(0);
        g_render_gl.use_shader(SHADER_FIXED);
    }
}

void followed_line_markers(const Bike *bike)
{
    const GrowArray &line = bike->followed_line;
    if (line.count <= 0)
        return;
    g_render_gl.enable(GL_SCENE_TEXTURE_2D, 0);
    g_render_gl.enable(GL_SCENE_BLEND, 0);
    g_render_gl.begin(GL_SCENE_QUADS);
    static const float k_white[3] = {1, 1, 1}, k_grey[3] = {0.5f, 0.5f, 0.5f}, k_blue[3] = {0.5f, 0.5f, 1};
    for (int i = 0; i < line.count; i++) {
        const LinePoint *p = (const LinePoint *)grow_array_at(&line, i);
        if (i == bike->follow_index)
            draw_line_marker(p, k_white, 0.25f);
        else
            draw_line_marker(p, std::signbit(p->speed) ? k_blue : k_grey, 0.125f);
    }
    g_render_gl.end();
}

} // namespace

void draw_bike(Bike *bike, int mode, const float camera[3])
{
    BikeView v;
    v.bike = bike;
    v.parts = &bike->parts;
    v.camera = camera;
    v.mode = mode;
    v.first_person = mode != BIKE_DRAW_NORMAL && bike->crash_timer == 0;
    for (int b = 0; b < BIKE_BODY_COUNT; b++)
        body_frame_of(bike->bodies[b], &v.frames[b]);
    rider_lean_back(&bike->info, &v.frames[BIKE_FORK_UPPER], &v.frames[BIKE_RIDER]);

    v.rider_model = nullptr;
    if (mode != BIKE_DRAW_FIRST_HIDDEN && v.parts->rider_body_model)
        v.rider_model = mode == BIKE_DRAW_FIRST_PERSON && v.parts->rider_body_fp_model ? v.parts->rider_body_fp_model
                                                                                        : v.parts->rider_body_model;
    // One pose for the rider and its plate, from the drawn frames.
    v.pose_input.info = &bike->info;
    v.pose_input.rider = v.frames[BIKE_RIDER];
    v.pose_input.fork_upper = v.frames[BIKE_FORK_UPPER];
    v.pose_input.throttle = bike->throttle;
    rider_feet_positions(bike, v.pose_input.feet[0], &v.pose_input.feet_blend[0], v.pose_input.feet[1],
                         &v.pose_input.feet_blend[1]);
    if (v.rider_model)
        pose_rider(&v.pose_input, &v.pose);
    pose_rider_head(&v.pose_input, v.head_position, v.head_orientation);

    lit_pass(v);
    reflection_pass(v);
    if (g_run_options.verbose >= 2)
        followed_line_markers(bike);
}
