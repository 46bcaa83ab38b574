// draw_bike through the recording fake of the GL seam: which parts each pass draws riding and crashed
// in every draw mode, the program each material selects, the rider's lean onto the bars drawn from a
// copy of its frame, the material alpha of a faded rider and the GL state left behind.
#include "bike/assembly.h"
#include "bike/bike.h"
#include "core/globals.h"
#include "gfx/model.h"
#include "render/bike_draw.h"
#include "render/rider_pose.h"
#include "render/scene.h"
#include "tests/bike/ground_fixture.h"
#include "tests/render/render_recorder.h"
#include "track/objects.h"
#include "track/track_load.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

enum Part {
    FRAME,
    FORK_UPPER,
    FORK_LOWER,
    SWINGARM,
    FRONT_WHEEL,
    REAR_WHEEL,
    HEAD,
    RIDER,
    RIDER_FP,
    SIDE_PLATES,
    FRONT_PLATE,
    RIDER_PLATE,
    PARTS
};
const char *const k_part_names[PARTS] = {"frame",  "fork_upper", "fork_lower",  "swingarm",    "front_wheel", "rear_wheel",
                                         "head",   "rider",      "rider_fp",    "side_plates", "front_plate", "rider_plate"};

// Textures: material * 10 + map (0 colour, 1 normal, 2 specular).
enum { TEX_BIKE = 10, TEX_WHEELS = 20, TEX_HEAD = 30, TEX_RIDER = 40, TEX_PLATE = 50, TEX_ENV = 77 };

struct BikeDrawTest : GroundTest {
    Mesh meshes[PARTS] = {};
    Bike *bike = nullptr;
    BikeParts own_parts{}; // what bike_create made (its shape copies), put back before bike_free
    RunOptions saved_options = g_run_options;
    unsigned saved_env = 0;

    void SetUp() override
    {
        GroundTest::SetUp();
        flat(0);
        g_terrain = t;
        bike = bike_create("crf450(2013)", 3, "7", nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(bike, nullptr);
        own_parts = bike->parts;
        BikeParts &p = bike->parts;
        p.frame_model = &meshes[FRAME];
        p.fork_upper_model = &meshes[FORK_UPPER];
        p.fork_lower_model = &meshes[FORK_LOWER];
        p.swingarm_model = &meshes[SWINGARM];
        p.front_wheel_model = &meshes[FRONT_WHEEL];
        p.rear_wheel_model = &meshes[REAR_WHEEL];
        p.head_model = &meshes[HEAD];
        p.rider_body_model = &meshes[RIDER];
        p.rider_body_fp_model = &meshes[RIDER_FP];
        p.side_plates_model = &meshes[SIDE_PLATES];
        p.front_plate_model = &meshes[FRONT_PLATE];
        p.rider_plate_model = &meshes[RIDER_PLATE];
        p.bike_skin = TEX_BIKE, p.bike_skin_normal = TEX_BIKE + 1, p.bike_skin_specular = TEX_BIKE + 2;
        p.wheels_skin = TEX_WHEELS, p.wheels_normal = TEX_WHEELS + 1, p.wheels_specular = 0;
        p.head_skin = TEX_HEAD, p.head_normal = 0, p.head_specular = TEX_HEAD + 2;
        p.rider_body_skin = TEX_RIDER, p.rider_body_normal = 0, p.rider_body_specular = 0;
        p.number_plate = TEX_PLATE;
        saved_env = g_track_sky.textures[5];
        g_track_sky.textures[5] = TEX_ENV;
        g_model_alpha = 1.0f;
        g_run_options.verbose = 0;
    }
    void TearDown() override
    {
        if (bike) {
            bike->parts = own_parts;
            bike_free(bike);
        }
        g_track_sky.textures[5] = saved_env;
        g_run_options = saved_options;
        g_terrain = nullptr;
        GroundTest::TearDown();
    }
    std::string names(const std::vector<Mesh *> &models)
    {
        std::string out;
        for (Mesh *m : models)
            for (int i = 0; i < PARTS; i++)
                if (m == &meshes[i])
                    out += std::string(out.empty() ? "" : " ") + k_part_names[i];
        return out;
    }
    void all_reflect(RenderRecord &r)
    {
        for (Mesh &m : meshes)
            r.reflective.insert(&m);
    }
    // One draw in mode with the parts given reflecting (every part when none is given): the lit and
    // the reflected parts, rigid and skinned in drawing order.
    void parts_drawn(int mode, std::string *lit, std::string *reflected, std::vector<Part> reflecting = {})
    {
        RenderRecording rec;
        if (reflecting.empty())
            all_reflect(rec.record);
        for (Part p : reflecting)
            rec.record.reflective.insert(&meshes[p]);
        const float camera[3] = {0, 5, 20};
        draw_bike(bike, mode, camera);
        std::vector<Mesh *> l, f;
        for (const RecordedDraw &d : rec.record.draws)
            (d.kind == DRAW_MODEL || d.kind == DRAW_SKINNED ? l : f).push_back(d.model);
        *lit = names(l);
        *reflected = names(f);
    }
};

// Frames of the bike's bodies byte for byte: position, quaternion and velocities.
std::vector<dReal> body_bytes(const Bike *b)
{
    std::vector<dReal> out;
    for (dBodyID body : b->bodies) {
        const dReal *p = dBodyGetPosition(body), *q = dBodyGetQuaternion(body), *r = dBodyGetRotation(body);
        const dReal *v = dBodyGetLinearVel(body), *w = dBodyGetAngularVel(body);
        out.insert(out.end(), p, p + 3);
        out.insert(out.end(), q, q + 4);
        out.insert(out.end(), r, r + 12);
        out.insert(out.end(), v, v + 3);
        out.insert(out.end(), w, w + 3);
    }
    return out;
}

} // namespace

// What each pass draws: mode 0 everything; a first-person mode leaves out the swingarm and the rear
// wheel (lit) and the fork lower, swingarm and wheels (reflections) while riding, mode 1 never draws
// the rider, the head or the rider plate, mode 2 draws the first-person body; crashed, the bike is
// whole again in every mode.
TEST_F(BikeDrawTest, PartListsRidingAndCrashed)
{
    struct Case {
        int mode, crashed;
        const char *lit, *reflected;
    } cases[] = {
        {0, 0, "frame fork_upper fork_lower swingarm front_wheel rear_wheel rider head front_plate side_plates rider_plate",
         "frame fork_upper fork_lower swingarm front_wheel rear_wheel rider head front_plate side_plates rider_plate"},
        {1, 0, "frame fork_upper fork_lower front_wheel front_plate side_plates", "frame fork_upper front_plate side_plates"},
        {2, 0, "frame fork_upper fork_lower front_wheel rider_fp front_plate side_plates",
         "frame fork_upper rider_fp front_plate side_plates"},
        {1, 1, "frame fork_upper fork_lower swingarm front_wheel rear_wheel front_plate side_plates",
         "frame fork_upper fork_lower swingarm front_wheel rear_wheel front_plate side_plates"},
        {2, 1, "frame fork_upper fork_lower swingarm front_wheel rear_wheel rider_fp front_plate side_plates",
         "frame fork_upper fork_lower swingarm front_wheel rear_wheel rider_fp front_plate side_plates"},
        {0, 1, "frame fork_upper fork_lower swingarm front_wheel rear_wheel rider head front_plate side_plates rider_plate",
         "frame fork_upper fork_lower swingarm front_wheel rear_wheel rider head front_plate side_plates rider_plate"},
    };
    std::string lit, reflected;
    for (const Case &c : cases) {
        bike->crash_timer = c.crashed ? 300 : 0;
        parts_drawn(c.mode, &lit, &reflected);
        EXPECT_EQ(lit, c.lit) << "mode " << c.mode << (c.crashed ? " crashed" : "");
        EXPECT_EQ(reflected, c.reflected) << "mode " << c.mode << (c.crashed ? " crashed" : "");
    }
    // Only the parts whose models reflect are drawn again; mode 2 without a first-person body falls
    // back to the rider body.
    bike->crash_timer = 0;
    bike->parts.rider_body_fp_model = nullptr;
    parts_drawn(2, &lit, &reflected, {FRAME, RIDER});
    EXPECT_EQ(lit, "frame fork_upper fork_lower front_wheel rider front_plate side_plates");
    EXPECT_EQ(reflected, "frame rider");
}

// Each material binds its textures once and chooses its program by its maps: both maps
// "norm_spec_lit", a normal map "norm_lit", neither "lit" (a specular map counts only beside a normal
// map); the reflections "norm_env" with the material's normal map, else "env". Without shader programs
// no program is chosen and units 1 and 2 are not touched.
TEST_F(BikeDrawTest, ProgramChoiceByMaterial)
{
    const float camera[3] = {0, 5, 20};
    g_run_options.shaders_on = 1;
    {
        RenderRecording rec;
        all_reflect(rec.record);
        draw_bike(bike, 0, camera);
        std::map<Mesh *, RecordedDraw> lit, reflected;
        for (const RecordedDraw &d : rec.record.draws)
            (d.kind == DRAW_MODEL || d.kind == DRAW_SKINNED ? lit : reflected)[d.model] = d;
        struct Expect {
            Part part;
            int shader;
            unsigned units[3];
        } expect[] = {
            {FRAME, SHADER_NORM_SPEC_LIT, {TEX_BIKE, TEX_BIKE + 1, TEX_BIKE + 2}},
            {REAR_WHEEL, SHADER_NORM_LIT, {TEX_WHEELS, TEX_WHEELS + 1, 0}},
            {HEAD, SHADER_LIT, {TEX_HEAD, 0, 0}}, // its specular map alone does not count
            {RIDER, SHADER_LIT, {TEX_RIDER, 0, 0}},
            {RIDER_PLATE, SHADER_LIT, {TEX_PLATE, 0, 0}},
        };
        for (const Expect &e : expect) {
            const RecordedDraw &d = lit[&meshes[e.part]];
            EXPECT_EQ(d.shader, e.shader) << k_part_names[e.part];
            for (int u = 0; u < 3; u++) {
                EXPECT_EQ(d.units[u], e.units[u]) << k_part_names[e.part] << " unit " << u;
                EXPECT_EQ(d.texturing[u], u == 0 || e.units[u] != 0) << k_part_names[e.part] << " unit " << u;
            }
            EXPECT_TRUE(d.lighting);
        }
        EXPECT_EQ(reflected[&meshes[FRAME]].shader, SHADER_NORM_ENV);
        EXPECT_EQ(reflected[&meshes[FRAME]].units[0], (unsigned)TEX_ENV);
        EXPECT_EQ(reflected[&meshes[FRAME]].units[1], (unsigned)TEX_BIKE + 1);
        EXPECT_FALSE(reflected[&meshes[FRAME]].texturing[2]) << "unit 2 off for the reflections";
        EXPECT_EQ(reflected[&meshes[FRONT_WHEEL]].shader, SHADER_NORM_ENV);
        EXPECT_EQ(reflected[&meshes[RIDER]].shader, SHADER_ENV);
        EXPECT_EQ(reflected[&meshes[SIDE_PLATES]].shader, SHADER_ENV);
        EXPECT_FALSE(reflected[&meshes[FRAME]].lighting);
        EXPECT_EQ(reflected[&meshes[FRAME]].blend_func, GL_SCENE_BLEND_ADD);
        // Once per material group: the lit pass selects a program five times, bike to plates.
        int lit_programs = 0;
        for (int s : rec.record.shader_switches)
            lit_programs += s == SHADER_LIT || s == SHADER_NORM_LIT || s == SHADER_NORM_SPEC_LIT;
        EXPECT_EQ(lit_programs, 5);
    }
    g_run_options.shaders_on = 0;
    {
        RenderRecording rec;
        all_reflect(rec.record);
        draw_bike(bike, 0, camera);
        EXPECT_TRUE(rec.record.shader_switches.empty());
        for (const RecordedDraw &d : rec.record.draws) {
            EXPECT_EQ(d.units[1], 0u);
            EXPECT_EQ(d.units[2], 0u);
        }
    }
}

// Shoulders within 1.25 ft of the grips turn the drawn rider back about its x axis by atan(0.375 k),
// at most 20.556 degrees, about its left hip point; farther away nothing changes; the ODE bodies are
// the same to the bit afterwards.
TEST_F(BikeDrawTest, LeanBackOnACopyOfTheRiderFrame)
{
    const BikeInfo &info = bike->info;
    BodyFrame rider, bars;
    body_frame_of(bike->bodies[BIKE_RIDER], &rider);
    body_frame_of(bike->bodies[BIKE_FORK_UPPER], &bars);
    const float sc[3] = {0, info.shoulder_points[0][1], info.shoulder_points[0][2]};
    const float gc[3] = {0, info.grip_points[0][1], info.grip_points[0][2]};
    float s[3], g[3];
    body_frame_point(&rider, sc, s);
    body_frame_point(&bars, gc, g);
    float dir[3], len = 0;
    for (int i = 0; i < 3; i++) {
        dir[i] = g[i] - s[i];
        len += dir[i] * dir[i];
    }
    len = std::sqrt(len);
    const float camera[3] = {0, 5, 20};
    struct Case {
        float gap, degrees;
    } cases[] = {{0.25f, 20.556045f}, {0.1f, 20.556045f}, {0.75f, 10.619655f}, {1.25f, 0}, {2.0f, 0}};
    for (const Case &c : cases) {
        // Move the handlebars so that the grip centre is gap feet from the shoulder centre.
        const dReal *bp = dBodyGetPosition(bike->bodies[BIKE_FORK_UPPER]);
        float moved[3];
        for (int i = 0; i < 3; i++)
            moved[i] = (float)bp[i] + (s[i] + dir[i] / len * c.gap - g[i]);
        dBodySetPosition(bike->bodies[BIKE_FORK_UPPER], moved[0], moved[1], moved[2]);
        for (int i = 0; i < 3; i++)
            g[i] = s[i] + dir[i] / len * c.gap;
        const std::vector<dReal> before = body_bytes(bike);
        RenderRecording rec;
        draw_bike(bike, 0, camera);
        EXPECT_EQ(body_bytes(bike), before) << "the bodies are untouched";
        const RecordedDraw *drawn = nullptr;
        for (const RecordedDraw &d : rec.record.draws)
            if (d.kind == DRAW_SKINNED && d.model == &meshes[RIDER])
                drawn = &d;
        ASSERT_NE(drawn, nullptr);
        // The turn: the angle between the drawn and the simulated y axes, about x.
        const float *a = rider.rotation, *b = drawn->rotation;
        const float cosine = a[1] * b[1] + a[4] * b[4] + a[7] * b[7];
        EXPECT_NEAR(std::acos(std::fmin(1.0f, cosine)) * 57.29578f, c.degrees, 2e-3f) << c.gap;
        EXPECT_NEAR(a[0] * b[0] + a[3] * b[3] + a[6] * b[6], 1.0f, 1e-6f) << "about x";
        if (c.degrees > 0) {
            EXPECT_GT(b[1] * a[2] + b[4] * a[5] + b[7] * a[8], 0.0f) << "turned back, towards its +z";
        }
        // The left hip stays where it was.
        BodyFrame shown = rider;
        memcpy(shown.position, drawn->position, sizeof shown.position);
        memcpy(shown.rotation, drawn->rotation, sizeof shown.rotation);
        float h0[3], h1[3];
        body_frame_point(&rider, info.hip_points[0], h0);
        body_frame_point(&shown, info.hip_points[0], h1);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(h1[i], h0[i], 1e-5f);
    }
}

// A faded rider draws every lit part with material alpha 0.5 and alpha blending; the draw leaves
// lighting off, additive blending on, texture unit 0 active, the fixed-function program and the
// matrix stack as it found it.
TEST_F(BikeDrawTest, FadedMaterialAndTheStateLeftBehind)
{
    const float camera[3] = {0, 5, 20};
    for (int shaders : {0, 1}) {
        g_run_options.shaders_on = shaders;
        g_model_alpha = 0.5f;
        RenderRecording rec;
        all_reflect(rec.record);
        draw_bike(bike, 0, camera);
        g_model_alpha = 1.0f;
        for (const RecordedDraw &d : rec.record.draws)
            if (d.kind == DRAW_MODEL || d.kind == DRAW_SKINNED) {
                EXPECT_FLOAT_EQ(d.material[3], 0.5f);
                EXPECT_TRUE(d.blending);
                EXPECT_EQ(d.blend_func, GL_SCENE_BLEND_ALPHA);
            }
        const RenderRecord &r = rec.record;
        EXPECT_FALSE(r.caps[GL_SCENE_LIGHTING]);
        EXPECT_TRUE(r.caps[GL_SCENE_BLEND]);
        EXPECT_EQ(r.blend_func, GL_SCENE_BLEND_ADD);
        EXPECT_EQ(r.unit, 0);
        EXPECT_TRUE(r.stack.empty());
        EXPECT_GT(r.max_depth, 0);
        EXPECT_EQ(r.shader, SHADER_FIXED);
        EXPECT_FALSE(r.texturing[1]);
        EXPECT_FALSE(r.texturing[2]);
    }
}

// Without a rider body model there is no pose: neither the rider nor its plate is drawn, the head is.
TEST_F(BikeDrawTest, RiderPlateNeedsARiderBody)
{
    bike->parts.rider_body_model = nullptr;
    std::string lit, reflected;
    parts_drawn(0, &lit, &reflected);
    EXPECT_EQ(lit, "frame fork_upper fork_lower swingarm front_wheel rear_wheel head front_plate side_plates");
    EXPECT_EQ(reflected, "frame fork_upper fork_lower swingarm front_wheel rear_wheel head front_plate side_plates");
}

// At the highest verbose level the followed racing line is marked: a black square and two coloured
// ones per point, white at the point followed, light blue where the line is airborne.
TEST_F(BikeDrawTest, FollowedLineMarkers)
{
    g_run_options.verbose = 2;
    LinePoint points[3] = {{0, 1, 0, 10, 0}, {5, 1, 0, -10, 0}, {10, 1, 0, 10, 0}};
    for (const LinePoint &p : points)
        grow_array_append(&bike->followed_line, &p);
    bike->follow_index = 2;
    const float camera[3] = {0, 5, 20};
    RenderRecording rec;
    draw_bike(bike, 0, camera);
    std::vector<RecordedVertex> quads;
    for (const RecordedVertex &v : rec.record.vertices)
        if (v.primitive == GL_SCENE_QUADS)
            quads.push_back(v);
    ASSERT_EQ(quads.size(), 3u * 16u);
    // Per point: two black squares (both windings), then the upper and lower coloured squares.
    EXPECT_EQ(quads[0].colour[0], 0.0f);
    EXPECT_FLOAT_EQ(quads[8].colour[0], 0.5f) << "grey on the ground";
    EXPECT_FLOAT_EQ(quads[16 + 8].colour[2], 1.0f) << "light blue in the air";
    EXPECT_FLOAT_EQ(quads[16 + 8].colour[0], 0.5f);
    EXPECT_FLOAT_EQ(quads[32 + 8].colour[1], 1.0f) << "white at the point followed";
    EXPECT_FLOAT_EQ(quads[32 + 8].y, 1.25f) << "offset 0.25";
    EXPECT_FLOAT_EQ(quads[8].y, 1.125f) << "offset 0.125";
    EXPECT_FLOAT_EQ(quads[0].x - quads[2].x, -3.0f) << "3 ft across";
}
