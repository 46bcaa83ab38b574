// The statue pass through the recording fake: the distance cull by model detail, the facing turn, and
// the texture units, binds and programs as the statues' maps change from one to the next.
#include "core/globals.h"
#include "game/settings.h"
#include "gfx/model.h"
#include "gfx/render_stats.h"
#include "render/statues.h"
#include "render/statues_internal.h"
#include "tests/render/render_recorder.h"
#include "track/objects.h"
#include "track/objects_internal.h"
#include "track/track_load.h"

#include <gtest/gtest.h>

#include <array>

#include <cmath>
#include <cstring>

namespace {

Mesh g_mesh_a, g_mesh_b;

Statue *statue(int i)
{
    return (Statue *)grow_array_at(&g_statues, i);
}

// A statue at (x, 0, z) with a model and textures (ids standing for textures), facing value f.
int add_statue(float x, float z, Mesh *model, unsigned texture, unsigned normal, unsigned specular, float f = 0)
{
    const int i = statue_create(x, 0, z, 0, nullptr, nullptr, nullptr);
    Statue *s = statue(i);
    s->model = model;
    s->texture = texture;
    s->normal_map = normal;
    s->specular_map = specular;
    s->facing = f;
    return i;
}

struct StatueTest : ::testing::Test {
    RunOptions saved = g_run_options;
    void SetUp() override
    {
        track_objects_init();
        settings_reset();
        memset(&g_render_stats, 0, sizeof g_render_stats);
    }
    void TearDown() override
    {
        for (int i = 0; i < g_statues.count; i++)
            statue(i)->model = nullptr;
        track_objects_free();
        settings_reset();
        g_run_options = saved;
    }
};

} // namespace

// "Model Geometric Detail" 10 culls statues beyond 2000 ft, 5 beyond 500 ft, 11 none, 0 every statue
// not exactly at the camera.
TEST(Statues, CullTable)
{
    struct Case {
        float detail, distance;
        int culled;
    } cases[] = {{10, 1999, 0}, {10, 2001, 1}, {5, 499, 0}, {5, 501, 1}, {11, 1e6f, 0}, {100, 1e6f, 0},
                 {0, 0, 0},     {0, 0.01f, 1}, {1, 19.9f, 0}, {1, 20.1f, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(statue_culled(c.distance * c.distance, c.detail), c.culled) << c.detail << " " << c.distance;
}

// A statue with facing distance 100 turns to face a camera farther than 100 ft, keeps its last facing
// when the camera comes closer or stands straight above it; facing distance 0 never turns.
TEST_F(StatueTest, FacingTurn)
{
    const int still = add_statue(0, 0, &g_mesh_a, 1, 0, 0, 0);
    const int turns = add_statue(0, 0, &g_mesh_a, 1, 0, 0, 100);
    float loaded[9];
    memcpy(loaded, statue(still)->orientation, sizeof loaded);
    const float far[3] = {300, 20, 400};
    statue_face_camera(statue(still), far);
    statue_face_camera(statue(turns), far);
    EXPECT_EQ(memcmp(statue(still)->orientation, loaded, sizeof loaded), 0);
    const float *m = statue(turns)->orientation;
    EXPECT_NEAR(m[2], 0.6f, 1e-6f) << "z axis towards the camera";
    EXPECT_NEAR(m[8], 0.8f, 1e-6f);
    EXPECT_EQ(m[5], 0.0f);
    EXPECT_EQ(m[4], 1.0f) << "upright";
    EXPECT_NEAR(m[0], 0.8f, 1e-6f) << "x axis across";
    EXPECT_NEAR(m[6], -0.6f, 1e-6f);
    float facing[9];
    memcpy(facing, m, sizeof facing);
    for (const auto &p : {std::array<float, 3>{-50, 0, 20}, std::array<float, 3>{0, 5000, 0}}) {
        statue_face_camera(statue(turns), p.data());
        EXPECT_EQ(memcmp(statue(turns)->orientation, facing, sizeof facing), 0);
    }
    for (int i = 0; i < 9; i++)
        EXPECT_TRUE(std::isfinite(statue(turns)->orientation[i]));
}

// Binds are made and counted only when a texture changes from one statue to the next; with shader
// programs, units 1 and 2 follow the maps (texturing switched on and off with them) and the program
// changes only when the maps do; the reflection pass draws only reflecting models; the pass ends on
// unit 0 with the fixed-function program.
TEST_F(StatueTest, UnitsBindsAndPrograms)
{
    g_run_options.shaders_on = 1;
    add_statue(10, 0, &g_mesh_a, 1, 0, 0);   // lit
    add_statue(20, 0, &g_mesh_a, 1, 0, 0);   // nothing changes
    add_statue(30, 0, &g_mesh_b, 1, 11, 0);  // a normal map: norm_lit
    add_statue(40, 0, &g_mesh_b, 2, 11, 12); // and a specular map: norm_spec_lit
    add_statue(50, 0, &g_mesh_a, 2, 0, 13);  // a specular map alone does not count: lit
    add_statue(60, 0, nullptr, 3, 0, 0);     // no model: skipped
    add_statue(70, 0, &g_mesh_b, 0, 0, 0);   // no texture: skipped
    RenderRecording rec;
    rec.record.reflective.insert(&g_mesh_b);
    const float camera[3] = {0, 5, 0};
    draw_statues(camera);
    const RenderRecord &r = rec.record;
    ASSERT_EQ(r.models(DRAW_MODEL).size(), 5u);
    const int shaders[5] = {SHADER_LIT, SHADER_LIT, SHADER_NORM_LIT, SHADER_NORM_SPEC_LIT, SHADER_LIT};
    const unsigned units[5][3] = {{1, 0, 0}, {1, 0, 0}, {1, 11, 0}, {2, 11, 12}, {2, 0, 0}};
    int d = 0;
    for (const RecordedDraw &draw : r.draws) {
        if (draw.kind != DRAW_MODEL)
            continue;
        EXPECT_EQ(draw.shader, shaders[d]) << d;
        for (int u = 0; u < 3; u++) {
            EXPECT_EQ(draw.units[u], units[d][u]) << d << " unit " << u;
            EXPECT_EQ(draw.texturing[u], u == 0 || units[d][u] != 0) << d << " unit " << u;
        }
        EXPECT_TRUE(draw.lighting);
        d++;
    }
    // The reflections: the two reflecting statues, with the environment map and "norm_env".
    const std::vector<Mesh *> reflected = r.models(DRAW_REFLECTION);
    ASSERT_EQ(reflected.size(), 2u);
    for (const RecordedDraw &draw : r.draws)
        if (draw.kind == DRAW_REFLECTION) {
            EXPECT_EQ(draw.units[1], 11u);
            EXPECT_EQ(draw.shader, SHADER_NORM_ENV);
            EXPECT_FALSE(draw.lighting);
            EXPECT_EQ(draw.blend_func, GL_SCENE_BLEND_ADD);
        }
    // Binds counted: colour 1, 2 (2); normal 11 on, 0 off (lit), 11 on (reflection), 0 off (4); specular
    // unit as the normal map changes or the specular one does: 0, 12, 0, 0 ... counted below.
    EXPECT_EQ(g_render_stats.texture_binds, (int)r.binds.size() - 1) << "every bind but the environment map";
    EXPECT_EQ(r.unit, 0);
    EXPECT_EQ(r.shader, SHADER_FIXED);
    EXPECT_FALSE(r.texturing[1]);
    EXPECT_FALSE(r.texturing[2]);
    EXPECT_FALSE(r.caps[GL_SCENE_BLEND]);
    EXPECT_TRUE(r.stack.empty());
    // Without shader programs nothing but the colour texture changes.
    g_run_options.shaders_on = 0;
    RenderRecording plain;
    draw_statues(camera);
    EXPECT_TRUE(plain.record.shader_switches.empty());
    for (const RecordedDraw &draw : plain.record.draws) {
        EXPECT_EQ(draw.units[1], 0u);
        EXPECT_EQ(draw.units[2], 0u);
    }
}

// The statue is drawn at its position with its orientation, through the culling of its distance.
TEST_F(StatueTest, PlacedAndCulled)
{
    add_statue(100, 50, &g_mesh_a, 1, 0, 0);
    g_settings.model_detail.value = 2; // culled beyond 80 ft
    const float near[3] = {100, 0, 0}, far[3] = {100, 0, -60};
    RenderRecording rec;
    draw_statues(near);
    ASSERT_EQ(rec.record.models(DRAW_MODEL).size(), 1u);
    EXPECT_FLOAT_EQ(rec.record.draws[0].matrix[12], 100.0f);
    EXPECT_FLOAT_EQ(rec.record.draws[0].matrix[14], 50.0f);
    rec.record.draws.clear();
    draw_statues(far);
    EXPECT_TRUE(rec.record.draws.empty());
}
