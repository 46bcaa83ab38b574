// Models without GL: the ".qm" reader and its bounds, the weight table, the cache, levels of detail,
// tangents, skinning on the main processor, environment coordinates and the "mesh2" export.
#include "core/core.h"
#include "core/globals.h"
#include "core/stream.h"
#include "gfx/model.h"
#include "tests/support/child_probe.h"
#include "tests/support/repeated_bytes.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

std::string last_message()
{
    return g_message_ring.slots[(g_message_ring.next + MESSAGE_RING_SLOTS - 1) % MESSAGE_RING_SLOTS];
}

int messages_containing(const char *needle)
{
    int n = 0;
    for (int i = 0; i < MESSAGE_RING_SLOTS; i++)
        if (strstr(g_message_ring.slots[i], needle))
            n++;
    return n;
}

struct ModelFixture : testing::Test {
    std::string dir;
    void SetUp() override
    {
        message_ring_clear();
        g_run_options = run_options_defaults();
        dir = test_make_temp_dir("qm");
    }
    void TearDown() override { model_cache_clear(); }
    std::string write(const char *name, const std::string &text)
    {
        std::string path = dir + "/" + name;
        EXPECT_TRUE(test_write_text(path, text));
        return path;
    }
    Mesh *read(const std::string &text)
    {
        return model_read_file(write("m.qm", text).c_str());
    }
};

// One triangle of three vertices with the given weights per vertex.
std::string skinned_file(int bones, const char *w0, const char *w1, const char *w2)
{
    return "QM2 " + std::to_string(bones) + " rig\n"
           "10 1 0.5 0.5 0.5 3 1\n"
           "0 0 0  0 0 1  0 0 " + w0 + "\n"
           "1 0 0  0 0 1  1 0 " + w1 + "\n"
           "0 1 0  0 0 1  0 1 " + w2 + "\n"
           "0 1 2\n";
}

TEST_F(ModelFixture, WeightTableKeepsFourLargestNormalisedAndBindsZeroWeightsToBoneZero)
{
    message_ring_clear();
    Mesh *m = read(skinned_file(5, "0.2 0 0.6 0 0", "0.1 0.2 0.3 0.4 0.5", "0 0 0 0 0"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->bone_count, 5);
    const float *w = m->weights;
    const int32_t *b = m->bone_indices;
    // 0.2, 0, 0.6: bone 0 gets 0.25, bone 2 0.75, two slots empty.
    EXPECT_FLOAT_EQ(w[0], 0.25f);
    EXPECT_EQ(b[0], 0);
    EXPECT_FLOAT_EQ(w[1], 0.75f);
    EXPECT_EQ(b[1], 2);
    EXPECT_EQ(w[2], 0.0f);
    EXPECT_EQ(w[3], 0.0f);
    // Five positive weights: the fifth replaces the smallest (0.1 of bone 0).
    const float sum = 0.5f + 0.2f + 0.3f + 0.4f;
    EXPECT_FLOAT_EQ(w[4], 0.5f / sum);
    EXPECT_EQ(b[4], 4);
    EXPECT_FLOAT_EQ(w[5], 0.2f / sum);
    EXPECT_EQ(b[5], 1);
    EXPECT_EQ(b[6], 2);
    EXPECT_EQ(b[7], 3);
    // All zero: four quarters of bone 0.
    for (int i = 8; i < 12; i++) {
        EXPECT_FLOAT_EQ(w[i], 0.25f);
        EXPECT_EQ(b[i], 0);
    }
    EXPECT_EQ(messages_containing("Warning: vertex with more than 4 bone influences in"), 1);
    // The bind pose starts as the file's positions; v is flipped.
    EXPECT_FLOAT_EQ(m->positions[9 + 3], 1.0f);
    EXPECT_FLOAT_EQ(m->texcoords[5], 0.0f);
    mesh_free_chain(m);
}

TEST_F(ModelFixture, TheWarningComesOncePerMesh)
{
    message_ring_clear();
    std::string mesh = "10 1 0.5 0.5 0.5 2 0\n"
                       "0 0 0 0 0 1 0 0 0.1 0.2 0.3 0.4 0.5\n"
                       "0 0 0 0 0 1 0 0 0.1 0.2 0.3 0.4 0.5\n";
    Mesh *m = read("QM2 5 rig\n" + mesh + mesh);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->next, nullptr);
    EXPECT_EQ(messages_containing("more than 4 bone influences"), 2);
    mesh_free_chain(m);
}

TEST_F(ModelFixture, MaterialsKindsAndTheOlderForm)
{
    Mesh *m = read("QM1\n"
                   "0.05 0.3 1 0.5 0.25 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n"
                   "-1 0.6 0.2 0.4 0.8 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n");
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->colour[3], 1.0f); // lit: alpha 1
    EXPECT_FLOAT_EQ(m->colour[0], 1.0f);
    EXPECT_FLOAT_EQ(m->shininess, 0.05f);
    EXPECT_EQ(m->bone_count, 0);
    EXPECT_EQ(m->weights, nullptr);
    EXPECT_EQ(m->environment, 1); // any mesh of the file
    ASSERT_NE(m->next, nullptr);
    EXPECT_EQ(m->next->environment, 1);
    EXPECT_FLOAT_EQ(m->next->colour[3], 0.6f);
    EXPECT_EQ(m->next->next, nullptr);
    mesh_free_chain(m);

    m = read("3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n");
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 4; i++)
        EXPECT_FLOAT_EQ(m->colour[i], 1.0f);
    EXPECT_FLOAT_EQ(m->shininess, 32.0f);
    EXPECT_EQ(m->environment, 0);
    EXPECT_EQ(m->triangle_count, 1);
    mesh_free_chain(m);
}

TEST_F(ModelFixture, DamagedFilesAreRefused)
{
    const std::string tri = "0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n";
    struct Case {
        const char *what;
        std::string text;
        const char *message; // expected in the ring, or null for a silent refusal
    } cases[] = {
        {"version 3", "QM3\n10 1 1 1 1 3 1\n" + tri + "0 1 2\n", nullptr},
        {"eleven bones", "QM2 11 rig\n10 1 1 1 1 0 0\n", "11 bones"},
        {"negative bones", "QM2 -1 rig\n10 1 1 1 1 0 0\n", "-1 bones"},
        {"no bone word", "QM2 3", nullptr},
        {"negative vertices", "QM1\n10 1 1 1 1 -3 1\n", "out of range"},
        {"huge vertices", "QM1\n10 1 1 1 1 2000000000 1\n", "out of range"},
        {"huge triangles", "QM1\n10 1 1 1 1 3 2000000000\n", "out of range"},
        {"index past the vertices", "QM1\n10 1 1 1 1 3 1\n" + tri + "0 1 3\n", "triangle index"},
        {"negative index", "QM1\n10 1 1 1 1 3 1\n" + tri + "0 -1 2\n", "triangle index"},
        {"infinite position", "QM1\n10 1 1 1 1 3 1\n1e999 0 0 0 0 1 0 0\n", nullptr},
        {"infinite weight", "QM2 1 rig\n10 1 1 1 1 1 0\n0 0 0 0 0 1 0 0 1e999\n", nullptr},
        {"infinite shininess", "QM1\n1e999 1 1 1 1 0 0\n", "bad material"},
        {"cut short", "QM1\n10 1 1 1 1 3 1\n0 0 0 0 0 1\n", nullptr},
        {"empty", "", nullptr},
        {"older form cut short", "3 1\n0 0 0\n", nullptr},
        {"older form huge", "1000000000 1\n", "out of range"},
        {"text", "hello world\n", nullptr},
    };
    for (const Case &c : cases) {
        message_ring_clear();
        EXPECT_EQ(read(c.text), nullptr) << c.what;
        if (c.message) {
            EXPECT_NE(last_message().find(c.message), std::string::npos) << c.what << ": " << last_message();
        }
    }
    // A later mesh that does not read ends the list.
    Mesh *m = read("QM1\n10 1 1 1 1 3 1\n" + tri + "0 1 2\n10 1 1 1 1 3 1\n" + tri + "0 1 9\n");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->next, nullptr);
    mesh_free_chain(m);
    // Ten bones are the most.
    m = read("QM2 10 rig\n10 1 1 1 1 1 0\n0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 1\n");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->bone_indices[0], 9);
    EXPECT_FLOAT_EQ(m->weights[0], 1.0f);
    mesh_free_chain(m);
    EXPECT_EQ(model_read_file((dir + "/missing.qm").c_str()), nullptr);
}

Mesh *quad(ModelFixture *f, const char *uvs[4])
{
    std::string text = "QM1\n10 1 1 1 1 5 2\n";
    const char *pos[4] = {"0 0 0", "1 0 0", "1 1 0", "0 1 0"};
    for (int i = 0; i < 4; i++)
        text += std::string(pos[i]) + " 0 0 1 " + uvs[i] + "\n";
    text += "5 5 5 0 0 1 0 0\n"; // used by no triangle
    text += "0 1 2\n0 2 3\n";
    return f->read(text);
}

void expect_vec(const float *v, float x, float y, float z)
{
    EXPECT_NEAR(v[0], x, 1e-6);
    EXPECT_NEAR(v[1], y, 1e-6);
    EXPECT_NEAR(v[2], z, 1e-6);
}

// A file of a few kilobytes that inflates to gigabytes costs what the meshes it holds can take: each
// record (a header, a vertex, a triangle) is read within STREAM_RECORD_BYTES, so blanks before a number
// end the read there, and a file holds at most MODEL_MAX_MESHES meshes.
TEST_F(ModelFixture, AFileThatRunsOnIsReadOnlyAsFarAsItsMeshes)
{
    const long long two_gb = 2048LL << 20;
    write("blanks.qm.gz", repeated::gzip_repeated("QM1\n10 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n", " ", two_gb));
    write("meshes.qm.gz", repeated::gzip_repeated("QM1\n", "10 1 1 1 1 0 0\n", 20000000));
    ChildReport r = child_probe(
        [&](std::string *text) {
            Mesh *blanks = model_read_file((dir + "/blanks.qm").c_str());
            Mesh *meshes = model_read_file((dir + "/meshes.qm").c_str());
            int count = 0;
            for (Mesh *m = meshes; m; m = m->next)
                count++;
            *text = std::to_string(count) + " meshes";
            bool ok = !blanks && count == MODEL_MAX_MESHES && messages_containing("more than 256 meshes") == 1;
            mesh_free_chain(meshes);
            return ok;
        },
        20000, 0);
    EXPECT_TRUE(r.passed) << r.text;
    EXPECT_LT(r.seconds, 0.5 * (CHILD_PROBE_SANITIZED ? 10 : 1));
    EXPECT_LT(r.peak_bytes, 16LL << 20);
}

TEST_F(ModelFixture, TangentsOfAKnownQuad)
{
    // u along +x. The stored v is flipped (1 - v), which makes the frame left-handed against the face,
    // so the tangent is turned round to -x.
    const char *aligned[4] = {"0 0", "1 0", "1 1", "0 1"};
    Mesh *m = quad(this, aligned);
    ASSERT_NE(m, nullptr);
    for (int v = 0; v < 4; v++)
        expect_vec(m->tangents + v * 3, -1, 0, 0);
    expect_vec(m->tangents + 12, 1, 0, 0); // unused vertex
    mesh_free_chain(m);

    // Mirrored in v: the stored frame agrees with the face and the tangent follows u.
    const char *mirrored[4] = {"0 1", "1 1", "1 0", "0 0"};
    m = quad(this, mirrored);
    for (int v = 0; v < 4; v++)
        expect_vec(m->tangents + v * 3, 1, 0, 0);
    mesh_free_chain(m);

    // u along +y.
    const char *turned[4] = {"0 0", "0 1", "1 1", "1 0"};
    m = quad(this, turned);
    for (int v = 0; v < 4; v++)
        expect_vec(m->tangents + v * 3, 0, 1, 0);
    mesh_free_chain(m);

    // No texture mapping: each triangle adds its longer edge. Both triangles' longer edge is the
    // diagonal (1, 1, 0).
    const char *flat[4] = {"0 0", "0 0", "0 0", "0 0"};
    m = quad(this, flat);
    const float s = std::sqrt(0.5f);
    expect_vec(m->tangents, s, s, 0);
    expect_vec(m->tangents + 3, s, s, 0);
    expect_vec(m->tangents + 6, s, s, 0);
    mesh_free_chain(m);
}

// Rotation by 90 degrees about z, stored column by column: x goes to y, y to -x.
const float k_quarter_turn[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
const float k_identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST_F(ModelFixture, CpuSkinningMovesVerticesAboutTheirBoneCentres)
{
    Mesh *m = read("QM2 2 rig\n10 1 1 1 1 3 1\n"
                   "2 0 0  1 0 0  0 0  1 0\n"     // bone 0 only
                   "2 0 0  1 0 0  1 0  0 1\n"     // bone 1 only
                   "2 0 0  1 0 0  0 1  1 1\n"     // half and half
                   "0 1 2\n");
    ASSERT_NE(m, nullptr);
    float centres[6] = {1, 0, 0, 0, 0, 0};
    float translations[6] = {1, 0, 0, 0, 0, 5};
    float rotations[18];
    memcpy(rotations, k_quarter_turn, sizeof k_quarter_turn);
    memcpy(rotations + 9, k_identity, sizeof k_identity);

    // Shaders on: the graphics processor skins, nothing changes here.
    g_run_options.shaders_on = 1;
    mesh_skin(m, centres, translations, rotations, 2);
    expect_vec(m->positions, 2, 0, 0);
    g_run_options.shaders_on = 0;
    mesh_skin(m, centres, translations, rotations, 3); // wrong bone count: nothing
    expect_vec(m->positions, 2, 0, 0);
    mesh_skin(m, centres, translations, rotations, 2);
    // R (v - c) + t = R (1, 0, 0) + (1, 0, 0) = (1, 1, 0); the normal turns with the bone.
    expect_vec(m->positions, 1, 1, 0);
    expect_vec(m->normals, 0, 1, 0);
    expect_vec(m->positions + 3, 2, 0, 5);
    expect_vec(m->normals + 3, 1, 0, 0);
    expect_vec(m->positions + 6, 1.5f, 0.5f, 2.5f);
    const float s = std::sqrt(0.5f);
    expect_vec(m->normals + 6, s, s, 0);
    // The bind pose is untouched, so skinning again gives the same pose.
    expect_vec(m->positions + 9, 2, 0, 0);
    mesh_skin(m, centres, translations, rotations, 2);
    expect_vec(m->positions, 1, 1, 0);
    mesh_free_chain(m);
}

TEST(EnvironmentCoords, DirectionsMapOntoTheAngularMapWithoutNaN)
{
    struct Case {
        float w[3];
        float s, t;
    } cases[] = {
        {{0, 1, 0}, 0.5f, 0.5f},   // straight up: the centre
        {{0, 5, 0}, 0.5f, 0.5f},   // length does not matter
        {{0, -1, 0}, 1.0f, 0.5f},  // straight down: no horizontal part, on the rim
        {{0, 0, 0}, 0.5f, 0.5f},   // no direction at all
        {{1, 0, 0}, 0.75f, 0.5f},  // the horizon: radius 0.25
        {{0, 0, -2}, 0.5f, 0.25f},
        {{1e-30f, -1, 0}, 1.0f, 0.5f},
    };
    for (const Case &c : cases) {
        float st[2];
        environment_coord(c.w, st);
        EXPECT_TRUE(std::isfinite(st[0]) && std::isfinite(st[1]));
        EXPECT_NEAR(st[0], c.s, 1e-5) << c.w[0] << " " << c.w[1] << " " << c.w[2];
        EXPECT_NEAR(st[1], c.t, 1e-5) << c.w[0] << " " << c.w[1] << " " << c.w[2];
    }
}

TEST_F(ModelFixture, EnvironmentCoordsOfAMeshFollowTheEye)
{
    // One vertex at the origin facing up, the eye straight above: the view ray reflects straight up.
    Mesh *m = read("QM1\n-1 1 1 1 1 2 0\n0 0 0 0 1 0 0 0\n0 0 0 1 0 0 0 0\n");
    ASSERT_NE(m, nullptr);
    const float eye[3] = {3, 10, 4}, position[3] = {3, 0, 4};
    mesh_environment_coords(m, eye, position, k_identity);
    EXPECT_NEAR(m->texcoords[0], 0.5f, 1e-6);
    EXPECT_NEAR(m->texcoords[1], 0.5f, 1e-6);
    // Seen along the normal's plane from above, a sideways normal sends the ray straight down.
    EXPECT_NEAR(m->texcoords[2], 1.0f, 1e-6);
    EXPECT_NEAR(m->texcoords[3], 0.5f, 1e-6);
    mesh_free_chain(m);
}

TEST(ModelLevels, ChoiceByDistanceBiasAndScale)
{
    Mesh base{}, l16{}, l64{};
    base.next_level = &l16;
    l16.switch_distance = 16;
    l16.next_level = &l64;
    l64.switch_distance = 64;
    struct Case {
        float d, bias, scale;
        const Mesh *level;
    } cases[] = {
        {0, 0, 1, &base},  {15.9f, 0, 1, &base}, {16, 0, 1, &l16},  {63.9f, 0, 1, &l16},
        {64, 0, 1, &l64},  {1000, 0, 1, &l64},   {8, 0, 2, &l16},   {32, 0, 2, &l64},
        {10, 6, 1, &l16},  {0, 16, 1, &l16},     {0, 100, 1, &l64}, {20, -10, 1, &base},
    };
    for (const Case &c : cases)
        EXPECT_EQ(model_choose_level(&base, c.d, c.bias, c.scale), c.level) << c.d << " " << c.bias << " " << c.scale;
}

struct CacheFixture : ModelFixture {
    std::string home;
    void SetUp() override
    {
        ModelFixture::SetUp();
        home = std::string(test_home_dir()) + "/Kelvarro";
        mkdir(home.c_str(), 0755);
        g_model_generation = 1;
    }
    void put(const char *name, int vertices)
    {
        std::string text = "QM1\n10 1 1 1 1 " + std::to_string(vertices) + " 0\n";
        for (int i = 0; i < vertices; i++)
            text += "0 0 0 0 1 0 0 0\n";
        ASSERT_TRUE(test_write_text(home + "/" + name, text));
    }
};

TEST_F(CacheFixture, LevelsFromLodFilesAtSixteenAndSixtyFour)
{
    put("rider.qm", 3);
    put("rider_lod6.qm", 1);
    put("rider_lod4.qm", 2);
    put("rider_lodx.qm", 1);     // no number: not a level
    put("riders_lod2.qm", 1);    // another stem
    vfs_reset_for_tests();
    Mesh *m = model_load("@rider.qm");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->next_level, nullptr);
    Mesh *a = m->next_level, *b = a->next_level;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->next_level, nullptr);
    EXPECT_FLOAT_EQ(a->switch_distance, 16.0f);
    EXPECT_EQ(a->vertex_count, 2);
    EXPECT_STREQ(a->name, "@rider_lod4.qm");
    EXPECT_FLOAT_EQ(b->switch_distance, 64.0f);
    EXPECT_EQ(model_choose_level(m, 10, 0, 1), m);
    EXPECT_EQ(model_choose_level(m, 16, 0, 1), a);
    EXPECT_EQ(model_choose_level(m, 64, 0, 1), b);
    vfs_reset_for_tests();
}

TEST_F(CacheFixture, CaseTolerantLookupsAndCollectionByGeneration)
{
    put("Gate.qm", 3);
    put("tree.qm", 3);
    vfs_reset_for_tests();
    g_model_generation = 0;
    Mesh *gate = model_load("@Gate.qm"); // kept for the run
    g_model_generation = 1;
    Mesh *tree = model_load("@tree.qm");
    ASSERT_NE(gate, nullptr);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(model_load("@Gate.qm"), gate);
    EXPECT_EQ(gate->generation, 1);
    message_ring_clear();
    EXPECT_EQ(model_load("@TREE.qm"), tree);
    EXPECT_EQ(last_message(), "Warning: case mismatch on '@TREE.qm'");
    EXPECT_EQ(model_cache_count(), 2);
    EXPECT_EQ(model_load("@missing.qm"), nullptr);
    EXPECT_EQ(model_cache_count(), 2);
    EXPECT_STREQ(model_name(tree), "@tree.qm");

    // A new track: models not looked up again are collected; the gate was looked up in generation 1,
    // so it goes too unless it is looked up again.
    g_model_generation = 2;
    model_load("@tree.qm");
    model_collect_old();
    EXPECT_EQ(model_cache_count(), 1);
    EXPECT_EQ(model_cache_at(0), tree);
    // Generation 0 is never collected.
    tree->generation = 0;
    g_model_generation = 3;
    model_collect_old();
    EXPECT_EQ(model_cache_count(), 1);
    vfs_reset_for_tests();
}

TEST_F(ModelFixture, ReflectionNeedsTheSettingAndAnEnvironmentMesh)
{
    Mesh m{};
    m.environment = 1;
    g_run_options.reflections = 1;
    EXPECT_EQ(model_has_reflection(&m), 1);
    g_run_options.reflections = 0;
    EXPECT_EQ(model_has_reflection(&m), 0);
    g_run_options.reflections = 1;
    m.environment = 0;
    EXPECT_EQ(model_has_reflection(&m), 0);
    EXPECT_EQ(model_has_reflection(nullptr), 0);
}

TEST_F(ModelFixture, Mesh2ExportGolden)
{
    Mesh *m = read("QM1\n10 1 1 1 1 3 1\n"
                   "0 0 0 0 0 1 0 0\n1.5 0 0 0 0 1 1 0.25\n0 -2 0.125 0 1 0 0 1\n0 1 2\n");
    ASSERT_NE(m, nullptr);
    std::string path = dir + "/out.pov";
    Stream *s = stream_open(path.c_str(), "wb");
    ASSERT_NE(s, nullptr);
    model_write_pov_mesh(m, s);
    stream_close(s);
    std::string text;
    ASSERT_TRUE(test_read_file(path, &text));
    EXPECT_EQ(text, "mesh2 {\n"
                    "\tvertex_vectors {\n"
                    "\t\t3\n"
                    "\t\t<0.000000,0.000000,0.000000>,\n"
                    "\t\t<1.500000,0.000000,0.000000>,\n"
                    "\t\t<0.000000,-2.000000,0.125000>\n"
                    "\t}\n"
                    "\tnormal_vectors {\n"
                    "\t\t3\n"
                    "\t\t<0.000000,0.000000,1.000000>,\n"
                    "\t\t<0.000000,0.000000,1.000000>,\n"
                    "\t\t<0.000000,1.000000,0.000000>\n"
                    "\t}\n"
                    "\tuv_vectors {\n"
                    "\t\t3\n"
                    "\t\t<0.000000,1.000000>,\n"
                    "\t\t<1.000000,0.750000>,\n"
                    "\t\t<0.000000,0.000000>\n"
                    "\t}\n"
                    "\tface_indices {\n"
                    "\t\t1\n"
                    "\t\t<0,1,2>\n"
                    "\t}\n"
                    "}\n");
    mesh_free_chain(m);
}

} // namespace
