// render_scene: the fixed order of one camera's picture, the sky box, the riders' fades and the
// racing-line overlay.
#include "render/scene.h"

#include "bike/bike.h"
#include "bike/packed_state.h"
#include "bike/race_link.h"
#include "core/globals.h"
#include "game/lap_timing.h"
#include "game/race.h"
#include "game/settings.h"
#include "game/shell.h"
#include "gfx/render_stats.h"
#include "gfx/scene_gl.h"
#include "gfx/shader.h"
#include "gfx/texture.h"
#include "render/bike_draw.h"
#include "render/lens_flares.h"
#include "render/projection.h"
#include "render/render_gl_internal.h"
#include "render/statues.h"
#include "track/ground_draw.h"
#include "track/lighting.h"
#include "track/objects.h"
#include "track/terrain.h"
#include "track/track_load.h"

#include <algorithm>
#include <cmath>

// Draws one camera's picture in a fixed order in which each pass relies on the GL state and depth
// left by the ones before. render_scene sets the view rotation, draws the sky round the eye, then
// moves to world coordinates for terrain, solid riders, statues, billboards and faded riders.
// rider_fades decides which of the two rider passes a slot belongs to, by ghost distance offline
// and by link state and course position online. g_model_alpha carries a fade into the model
// drawing and is put back to 1 after each faded rider, because solid models read it too.
float g_model_alpha = 1.0f;

namespace {

// A slot number outside the table gives null just as an empty slot does, so callers need only test
// the pointer.
Bike *rider(int slot)
{
    return slot >= 0 && slot < RIDER_SLOTS ? g_riders[slot] : nullptr;
}

void frame_position(const Bike *b, float out[3])
{
    const dReal *p = dBodyGetPosition(b->bodies[BIKE_FRAME]);
    out[0] = (float)p[0];
    out[1] = (float)p[1];
    out[2] = (float)p[2];
}

// Off course at any of the rider's last four positions (from position 1 on).
bool off_course_lately(const Bike *b)
{
    const int passed = bike_gates_passed(b);
    // With 10 gates passed this checks positions 7 to 10, with 2 only 1 and 2; with none the loop
    // does not run and the answer is false.
    for (int i = std::max(1, passed - 3); i <= passed; i++)
        if (is_off_course(b, i))
            return true;
    return false;
}

// Online, after the off-course bias has run: a remote rider who is done or off course is hidden
// while the local rider races on course.
bool hidden_by_course(const Bike *local, const Bike *b)
{
    if (g_race.running_order_count <= 1)
        return false;
    // Ticks since the gate drop times the step length give seconds of racing; until the bias has
    // passed nobody is hidden by this rule.
    if ((g_tick - g_bike_race.gate_drop_tick) * g_sim_step < g_off_course_bias)
        return false;
    // A local rider who has finished, has not reached the first gate or has been off course lately
    // keeps seeing the others.
    if (finish_rule_holds(local) || bike_gates_passed(local) < 1 || off_course_lately(local))
        return false;
    return finish_rule_holds(b) || bike_gates_passed(b) == 0 || off_course_lately(b);
}

// Fades replayed riders by their distance from the local rider's frame. The local slot must hold a
// bike, which rider_fades checks before calling.
void offline_fades(float fades[], int local)
{
    const float g = (float)g_settings.ghost_fade_distance.value;
    float lp[3];
    frame_position(g_riders[local], lp);
    for (int s = 0; s < RIDER_SLOTS; s++) {
        const Bike *b = rider(s);
        if (!b || g_race.kinds[s] != RIDER_REPLAYED)
            continue;
        if (!(g > 0.0f))
            continue; // no fade distance: every ghost solid
        float p[3];
        frame_position(b, p);
        const float dx = p[0] - lp[0], dy = p[1] - lp[1], dz = p[2] - lp[2];
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Hidden up to half the fade distance, solid from the full distance, linear between: with
        // g = 20, a ghost at 10 gets 0, at 15 gets 0.5 and at 20 gets 1. The test for g > 0 above
        // also keeps this division from being by zero.
        fades[s] = std::min(1.0f, std::max(0.0f, (d - g / 2) / (g - g / 2)));
    }
}

// Changes only the slots that need it and relies on rider_fades having set every entry to 1.
// Online a rider is either solid or hidden, with nothing between.
void online_fades(float fades[])
{
    const int local = g_net_link.local_slot;
    const Bike *local_bike = rider(local);
    for (int s = 0; s < RIDER_SLOTS; s++) {
        const Bike *b = rider(s);
        if (!b)
            continue;
        // Without a local slot on the link, a locally simulated bike is shown only while it is the
        // one being viewed.
        if (local == NO_RIDER && g_race.kinds[s] == RIDER_LOCAL) {
            fades[s] = s == g_view_slot ? 1.0f : 0.0f;
            continue;
        }
        if (g_race.kinds[s] != RIDER_REPLAYED || local == NO_RIDER || !local_bike)
            continue;
        // Staleness is not asked of the local slot itself, only of the others.
        if ((s != local && net_link_state_stale(s)) || hidden_by_course(local_bike, b))
            fades[s] = 0.0f;
    }
}

// Corners run top left, bottom left, bottom right, top right as seen from inside the box, matching
// the order of k_sky_st. There is no bottom face.
const float k_sky_faces[5][4][3] = {
    {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}}, // north
    {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}},     // east
    {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}},     // south
    {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}}, // west
    {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}},     // up
};
// The coordinates stop 1/128 short of the picture's borders, which keeps filtering away from the
// outermost edge where seams between faces would show.
const float k_sky_st[4][2] = {{1 / 128.0f, 1 / 128.0f}, {1 / 128.0f, 127 / 128.0f}, {127 / 128.0f, 127 / 128.0f},
                              {127 / 128.0f, 1 / 128.0f}};

// The sky box round the eye, its corners just inside the far plane.
void draw_sky()
{
    // A cube's corner lies sqrt(3) times its half side away, so a far plane of 1000 gives a half
    // side of about 577 and corners at 999, just short of being clipped.
    const float s = 0.999f * g_track_lighting.far_plane / std::sqrt(3.0f);
    // Depth writes are off so that the box, though nearer than its picture suggests, cannot hide
    // anything drawn later.
    g_render_gl.depth_mask(0);
    g_render_gl.enable(GL_SCENE_BLEND, 0);
    g_render_gl.enable(GL_SCENE_TEXTURE_2D, 1);
    g_render_gl.tex_env(GL_SCENE_ENV_DECAL);
    g_render_gl.push();
    g_render_gl.scale(s, s, s);
    g_render_gl.colour(1, 1, 1, 1);
    for (int f = 0; f < 5; f++) {
        g_render_gl.bind(g_track_sky.textures[f]);
        g_render_gl.begin(GL_SCENE_QUADS);
        for (int v = 0; v < 4; v++) {
            g_render_gl.texcoord(k_sky_st[v][0], k_sky_st[v][1]);
            g_render_gl.vertex(k_sky_faces[f][v][0], k_sky_faces[f][v][1], k_sky_faces[f][v][2]);
        }
        g_render_gl.end();
    }
    g_render_gl.pop();
    g_render_gl.depth_mask(1);
}

// Takes world coordinates, so it has to run while the camera's translation is still in the matrix.
// p is the eye, used for the distance fade.
void draw_racing_lines(const float p[3])
{
    const TrackTiming &t = g_track_timing;
    if (!t.racing_lines)
        return;
    g_render_gl.enable(GL_SCENE_TEXTURE_2D, 0);
    g_render_gl.enable(GL_SCENE_BLEND, 1);
    g_render_gl.blend_func(GL_SCENE_BLEND_ALPHA);
    g_render_gl.depth_mask(0);
    const int lines = track_timed_segment_count() * RACING_LINE_SLOTS;
    for (int l = 0; l < lines; l++) {
        const RacingLine &line = t.racing_lines[l];
        if (!line.points || line.point_count <= 0)
            continue;
        g_render_gl.begin(GL_SCENE_LINE_STRIP);
        for (int i = 0; i < line.point_count; i++) {
            const LinePoint &q = line.points[i];
            const float dx = q.x - p[0], dy = q.y - p[1], dz = q.z - p[2];
            // Opacity falls with the squared distance: 0.9 at 10 units, 0.1 at 30, and a floor of
            // 1/16 from about 30.6 on so that far lines stay faintly visible.
            const float a = std::min(1.0f, std::max(0.0625f, 1.0f - 0.001f * (dx * dx + dy * dy + dz * dz)));
            g_render_gl.colour(1, 1, 1, a);
            g_render_gl.vertex(q.x, q.y, q.z);
        }
        g_render_gl.end();
    }
    g_render_gl.depth_mask(1);
    g_render_gl.enable(GL_SCENE_BLEND, 0);
}

// A viewed slot of -1 matches no rider, so every bike is then drawn in the normal mode.
int draw_mode(int slot, int viewed)
{
    if (slot != viewed)
        return BIKE_DRAW_NORMAL;
    return g_settings.hide_rider.index == 1 ? BIKE_DRAW_FIRST_HIDDEN : BIKE_DRAW_FIRST_PERSON;
}

bool has_timing()
{
    return g_track_timing.first_lap_count + g_track_timing.normal_lap_count != 0;
}

} // namespace

void rider_fades(float fades[])
{
    for (int s = 0; s < RIDER_SLOTS; s++)
        fades[s] = 1.0f;
    if (g_net_link.connected) {
        online_fades(fades);
        return;
    }
    // The first occupied local slot is the one distances are measured from. With no local rider
    // every fade stays 1.
    for (int s = 0; s < RIDER_SLOTS; s++)
        if (g_race.kinds[s] == RIDER_LOCAL && g_riders[s]) {
            offline_fades(fades, s);
            return;
        }
}

void render_scene(const float p[3], const float R[9], float fov, int viewed)
{
    g_render_stats.model_vertices = g_render_stats.model_triangles = 0;
    g_render_stats.billboards_drawn = g_render_stats.texture_binds = g_render_stats.shader_switches = 0;
    if (has_timing()) {
        update_starter_board();
        update_lap_board();
        update_flaggers();
    }
    // Driven by the race tick and not by frames, so views drawn at the same tick ask for the same
    // animation step.
    texture_step_animations(g_tick);
    for (int i = 0; i < 3; i++)
        g_listener.position[i] = p[i];
    for (int i = 0; i < 9; i++)
        g_listener.orientation[i] = R[i];
    // A terrain without heights is treated as none, which skips both the texture refresh and the
    // drawing.
    Terrain *terrain = g_terrain && g_terrain->heights ? g_terrain : nullptr;
    if (terrain) {
        for (int i = 0; i < 3; i++) {
            terrain->view_position[i] = p[i];
            // The third column of R points backwards; negated, it is the viewing direction.
            terrain->view_params[i] = -R[3 * i + 2];
        }
        ground_update_textures(terrain);
    }

    const int w = g_window_size[0] > 0 ? g_window_size[0] : g_view_size[0];
    const int h = g_window_size[1] > 0 ? g_window_size[1] : g_view_size[1];
    set_projection((float)w, (float)h, fov);
    // GL reads matrices column by column, so writing R's rows one after another loads its
    // transpose. For a rotation that is the inverse, which turns world directions into camera
    // directions.
    const float view[16] = {R[0], R[1], R[2], 0, R[3], R[4], R[5], 0, R[6], R[7], R[8], 0, 0, 0, 0, 1};
    g_render_gl.mult(view);
    const bool shaders = g_run_options.shaders_on != 0;
    if (shaders)
        g_render_gl.env_matrix(R);
    // The test is enabled but set to pass always: GL writes no depth while the test is disabled,
    // and the terrain's depth is needed by the passes after it. Sky and terrain therefore cover
    // what is already there purely by drawing order.
    g_render_gl.enable(GL_SCENE_DEPTH_TEST, 1);
    g_render_gl.depth_func(GL_SCENE_DEPTH_ALWAYS);
    if (g_run_options.fugly) {
        g_render_gl.clear(1);
    } else {
        g_render_gl.clear(0);
        draw_sky();
    }
    // Enabled only after the sky, which stays unfogged.
    const bool fog = g_track_sky.fog_density > 0.0f;
    if (fog)
        g_render_gl.enable(GL_SCENE_FOG, 1);
    // Comes after the sky, which must stay centred on the eye, and after the rotation, so that a
    // world point has p subtracted first and is then rotated.
    g_render_gl.translate(-p[0], -p[1], -p[2]);
    const TrackLighting &l = g_track_lighting;
    g_render_gl.enable(GL_SCENE_LIGHT0, 1);
    g_render_gl.sun(l.sun_vector, l.ambient, l.sun_colour, l.global_ambient);
    if (terrain)
        terrain_draw(terrain);

    // From here on objects are hidden by terrain and by each other. The alpha test drops texels at
    // or below 0.75, giving cut-out edges without blending.
    g_render_gl.depth_func(GL_SCENE_DEPTH_LEQUAL);
    g_render_gl.enable(GL_SCENE_ALPHA_TEST, 1);
    g_render_gl.alpha_above(0.75f);
    float fades[RIDER_SLOTS];
    rider_fades(fades);
    for (int s = 0; s < RIDER_SLOTS; s++)
        if (g_riders[s] && fades[s] >= 1.0f)
            draw_bike(g_riders[s], draw_mode(s, viewed), p);
    draw_statues(p);
    g_render_gl.enable(GL_SCENE_ALPHA_TEST, 0);
    if (g_billboards.count > 0) {
        const float v[3] = {R[2], R[5], R[8]};
        draw_billboards(p, v);
    }
    // Faded riders come after the solid things they must blend over. A fade of 0 takes this path
    // too, with alpha 0.
    for (int s = 0; s < RIDER_SLOTS; s++)
        if (g_riders[s] && fades[s] < 1.0f) {
            g_model_alpha = fades[s];
            draw_bike(g_riders[s], draw_mode(s, viewed), p);
            g_model_alpha = 1.0f;
        }
    if (shaders)
        g_render_gl.use_shader(SHADER_FIXED);
    if (g_run_options.verbose >= 2)
        draw_racing_lines(p);
    if (fog)
        g_render_gl.enable(GL_SCENE_FOG, 0);
    // The flares receive the camera as arguments and are drawn without the view matrix and without
    // being hidden by depth.
    g_render_gl.load_identity();
    g_render_gl.depth_func(GL_SCENE_DEPTH_ALWAYS);
    draw_lens_flares(p, R);
}
