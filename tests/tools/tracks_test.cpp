// The tracks of the data builder: each built track folder is found by the track list and loads whole
// through track_load without a GL context; its timing gates run round the loop in order on the
// riding surface, the starting gate stands on the flat start pad facing the first gate, the ground
// is sane and lit by the track's own lighting, every asset it names exists; the sky pictures show
// the sun where the lens flare points and join at every edge of the box; and the builder writes the
// same bytes every run.
#include "core/stream.h"
#include "gfx/image.h"
#include "tests/support/test_util.h"
#include "tests/tools/tracks_fixture.h"
#include "tools/builder/track_build_internal.h"
#include "track/ground_files.h"
#include "track/lighting.h"
#include "track/objects.h"
#include "track/terrain.h"
#include "track/terrain_lod.h"
#include "track/track_load.h"
#include "track/track_startup.h"
#include "track/terrain_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace {

struct Expect {
    const char *folder, *name;
    int level, gates, places;
};
const Expect k_tracks[] = {{"practice", "Practice Loop", 7, 8, 8}, {"valley", "Valley Run", 10, 15, 12}};

bool is_grass(const Terrain *t, float x, float z)
{
    int types[4];
    tile_word_corners(t->tile_words[terrain_tile_at(t, x, z)], types);
    for (int type : types)
        if (type == TILE_GRASS)
            return true;
    return false;
}

const Checkpoint &gate(int i)
{
    return g_track_timing.checkpoints[i];
}


TEST_F(TracksTest, EveryTrackIsListedAndLoadsWhole)
{
    ASSERT_GE(track_discover(), 2);
    for (const Expect &e : k_tracks) {
        SCOPED_TRACE(e.folder);
        const int index = track_folder_index(e.folder);
        ASSERT_GE(index, 0);
        EXPECT_STREQ(g_track_names[index], e.name);
        const int mark = g_message_ring.next;
        g_track_path = e.folder;
        auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(track_load(), 1);
        printf("%s: loaded in %.0f ms\n", e.folder,
               std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // Nothing was missing or refused: every texture, model and shape the track names is there.
        // The one message is the ground's report of its render mode.
        for (int m = mark; m != g_message_ring.next; m = (m + 1) % MESSAGE_RING_SLOTS)
            EXPECT_STREQ(g_message_ring.slots[m], "Terrain texture rendering with TexSubImage");
        const Terrain *t = g_terrain;
        EXPECT_EQ(t->detail_level, e.level);
        EXPECT_STREQ(g_track_display_name, e.name);
        ASSERT_EQ(t->tile_count, TILE_COUNT);
        for (int n = 0; n < t->tile_count; n++)
            EXPECT_NE(t->tile_images[n], nullptr) << "tile " << n;
        EXPECT_GT(t->decals.count, 3);
        for (int i = 0; i < g_statues.count; i++) {
            const Statue *s = (const Statue *)grow_array_at(&g_statues, i);
            EXPECT_NE(s->model, nullptr) << s->model_file;
            if (s->shape_file) {
                EXPECT_NE(s->shape, nullptr) << s->shape_file;
            }
        }
        EXPECT_EQ(g_track_timing.checkpoint_count, e.gates);
        EXPECT_EQ(g_track_timing.start_gate_count, e.places);
        EXPECT_EQ(track_timed_segment_count(), 2 * e.gates);
        // The trackside cameras and their gates: tests/tools/presentation_data_test.cpp.
        EXPECT_EQ(g_flaggers.count, e.gates / 2);
        EXPECT_GE(g_starter_board.billboard, 0);
        EXPECT_GE(g_lap_board.billboard, 0);
        EXPECT_GT(g_billboards.count - first_file_billboard, 20);
        ASSERT_EQ(g_lens_flares.count, 1);
        const LensFlare *flare = (const LensFlare *)grow_array_at(&g_lens_flares, 0);
        EXPECT_EQ(flare->kind, 1);
        EXPECT_EQ(flare->element_count, 5);
        track_free();
    }
}

TEST_F(TracksTest, GroundIsSaneAndLitByTheTrackLighting)
{
    for (const Expect &e : k_tracks) {
        SCOPED_TRACE(e.folder);
        g_track_path = e.folder;
        ASSERT_EQ(track_load(), 1);
        Terrain *t = g_terrain;
        const size_t n = terrain_sample_count(t->detail_level);
        float lo = t->heights[0], hi = t->heights[0];
        for (size_t i = 0; i < n; i++) {
            ASSERT_TRUE(std::isfinite(t->heights[i])) << i;
            lo = std::fmin(lo, t->heights[i]);
            hi = std::fmax(hi, t->heights[i]);
        }
        EXPECT_GT(hi - lo, 10.0f);
        EXPECT_LT(hi - lo, 600.0f);
        EXPECT_GE(lo, 0.0f);
        // No cliffs anywhere: the steepest slope between neighbouring samples stays below 45 degrees
        // on the field and 60 on the valley's hills.
        float steepest = 0.0f;
        for (int k = 0; k + 1 < t->size; k++)
            for (int i = 0; i + 1 < t->size; i++) {
                const float h = t->heights[(size_t)i + (size_t)t->size * k];
                steepest = std::fmax(steepest, std::fabs(t->heights[(size_t)i + 1 + (size_t)t->size * k] - h));
                steepest = std::fmax(steepest, std::fabs(t->heights[(size_t)i + (size_t)t->size * (k + 1)] - h));
            }
        EXPECT_LT(steepest / t->spacing, e.level == 7 ? 1.0f : 1.75f);
        // The stored shading is the program's own relight under the track's lighting, to within the
        // rounding of the saved heights.
        std::vector<uint8_t> stored(t->shading, t->shading + 3 * n);
        terrain_relight_cells(t, 0, 0, t->size - 1, t->size - 1);
        int worst = 0;
        for (size_t i = 0; i < 3 * n; i++)
            worst = std::max(worst, std::abs((int)stored[i] - (int)t->shading[i]));
        EXPECT_LE(worst, 1);
        // The map picture covers the ground, one texel for every 2 ft or 8 ft.
        unsigned char *pixels = nullptr;
        int w = 0, h = 0, depth = 0;
        char *info = nullptr;
        const std::string map = test_data_dir() + "/" + e.folder + "/map.png";
        ASSERT_EQ(image_read_png(map.c_str(), &pixels, &w, &h, &depth, &info), 1);
        EXPECT_EQ(w, e.level == 7 ? 256 : 512);
        EXPECT_EQ(h, w);
        EXPECT_EQ(depth, 4);
        free(pixels);
        free(info);
        track_free();
    }
}

TEST_F(TracksTest, GatesRunRoundTheLoopOnTheRidingSurface)
{
    for (const Expect &e : k_tracks) {
        SCOPED_TRACE(e.folder);
        g_track_path = e.folder;
        ASSERT_EQ(track_load(), 1);
        const TrackTiming &tt = g_track_timing;
        const int n = tt.checkpoint_count;
        ASSERT_EQ(tt.first_lap_count, n);
        ASSERT_EQ(tt.normal_lap_count, n);
        for (int p = 0; p < 2 * n; p++)
            EXPECT_EQ(track_lap_entry_at(p), p % n);
        // The loop as the builder planned it: each gate sits on its centre line, faces along it, and
        // going from gate to gate in lap order goes round it exactly once.
        const TrackDesign *design = nullptr;
        for (const TrackDesign &d : track_designs())
            if (!strcmp(d.folder, e.folder))
                design = &d;
        ASSERT_NE(design, nullptr);
        TrackPlan plan;
        ASSERT_TRUE(track_plan_build(*design, &plan));
        std::vector<float> along;
        for (int i = 0; i < n; i++) {
            SCOPED_TRACE(i);
            const Checkpoint &c = gate(i), &next = gate((i + 1) % n);
            // On the ground, over dirt, wide enough for the track and passed going along it.
            EXPECT_NEAR(c.centre[1], terrain_height_at(g_terrain, c.centre[0], c.centre[2]), 0.01f);
            EXPECT_FALSE(is_grass(g_terrain, c.centre[0], c.centre[2]));
            EXPECT_GE(c.radius, 15.0f);
            EXPECT_NEAR(std::hypot(c.direction[0], c.direction[2]), c.radius, 0.01f);
            size_t nearest = 0;
            float best = 1e30f;
            for (size_t k = 0; k < plan.centre.size(); k++) {
                const float d = std::hypot(plan.centre[k].x - c.centre[0], plan.centre[k].z - c.centre[2]);
                if (d < best) {
                    best = d;
                    nearest = k;
                }
            }
            EXPECT_LT(best, 1.0f);
            const CentreSample &at = plan.centre[nearest];
            EXPECT_GT((at.tx * c.direction[0] + at.tz * c.direction[2]) / c.radius, 0.99f);
            along.push_back((float)nearest * plan.step);
            // Far enough apart that a rider cannot be inside two at once.
            EXPECT_GT(std::hypot(next.centre[0] - c.centre[0], next.centre[2] - c.centre[2]), c.radius + next.radius);
        }
        float round = 0.0f;
        for (int i = 0; i < n; i++) {
            const float gap = track_plan_ahead(plan, along[(size_t)i], along[(size_t)((i + 1) % n)]);
            EXPECT_GT(gap, 80.0f) << i;
            round += gap;
        }
        EXPECT_NEAR(round, plan.length, 1.0f) << "once round the loop";
        EXPECT_GT(plan.length, e.level == 7 ? 1500.0f : 6000.0f);
        // The starting gate: side by side across the flat pad, every place facing the first gate,
        // the finish line a little way ahead, the gates' statues 3 ft ahead of their places.
        const Checkpoint &first = gate(0), &finish = gate(n - 1);
        float hmin = 1e9f, hmax = -1e9f;
        for (int g = 0; g < tt.start_gate_count; g++) {
            SCOPED_TRACE(g);
            const float *p = tt.start_gate_position[g];
            const float a = tt.start_gate_angle[g];
            const float fx = -sinf(a), fz = -cosf(a);
            EXPECT_GT((first.centre[0] - p[0]) * fx + (first.centre[2] - p[2]) * fz, 100.0f);
            const float ahead = (finish.centre[0] - p[0]) * fx + (finish.centre[2] - p[2]) * fz;
            EXPECT_GT(ahead, 0.0f);
            EXPECT_LT(ahead, 60.0f);
            EXPECT_GT(fx * finish.direction[0] + fz * finish.direction[2], 0.95f * finish.radius);
            // The places and the rows behind them stand on the dirt.
            for (int row = 0; row < 3; row++) {
                const float x = p[0] - fx * 10.0f * ((float)row + 0.0625f), z = p[2] - fz * 10.0f * ((float)row + 0.0625f);
                EXPECT_FALSE(is_grass(g_terrain, x, z)) << "row " << row;
                const float h = terrain_height_at(g_terrain, x, z);
                hmin = std::fmin(hmin, h);
                hmax = std::fmax(hmax, h);
            }
            const Statue *s = (const Statue *)grow_array_at(&g_statues, tt.start_gate_statue[g]);
            ASSERT_NE(s, nullptr);
            EXPECT_NEAR(s->x, p[0] + 3.0f * fx, 0.01f);
            EXPECT_NEAR(s->z, p[2] + 3.0f * fz, 0.01f);
            if (g > 0) {
                const float *q = tt.start_gate_position[g - 1];
                EXPECT_NEAR(std::hypot(p[0] - q[0], p[2] - q[2]), 6.0f, 0.05f);
            }
        }
        EXPECT_LT(hmax - hmin, 1.5f) << "the start pad is flat";
        track_free();
    }
}

// The sun disc of the sky box lies where the lens flare points: the texel that direction meets is
// bright enough for the flare's visibility test (every channel above 223); the opposite sky is not.
TEST_F(TracksTest, SkyShowsTheSunWhereTheFlarePoints)
{
    g_track_path = "practice";
    ASSERT_EQ(track_load(), 1);
    ASSERT_EQ(g_lens_flares.count, 1);
    const LensFlare *flare = (const LensFlare *)grow_array_at(&g_lens_flares, 0);
    float d[3];
    const float len = std::sqrt(flare->point[0] * flare->point[0] + flare->point[1] * flare->point[1] +
                                flare->point[2] * flare->point[2]);
    for (int c = 0; c < 3; c++)
        d[c] = flare->point[c] / len;
    for (int c = 0; c < 3; c++)
        EXPECT_NEAR(d[c], g_track_lighting.sun_vector[c], 1e-5f) << "the flare points at the sun";
    // The face the direction meets and the face point: north -z, east +x, south +z, west -x, up +y;
    // texture coordinates run from 1/128 to 127/128 over each face.
    struct Face {
        const char *name;
        int axis;
        float sign;
        int across;
        float across_sign;
    };
    auto texel = [](const char *file, float a, float b, unsigned char rgb[3]) {
        Stream *s = stream_open((test_data_dir() + "/" + file).c_str(), "rb");
        ASSERT_NE(s, nullptr) << file;
        unsigned char *pixels = nullptr;
        int w = 0, h = 0;
        ASSERT_EQ(image_read_rgb_stream(s, &pixels, &w, &h), 1);
        stream_close(s);
        ASSERT_EQ(w, h);
        const int col = (int)(((a * 126.0f + 1.0f) / 128.0f) * (float)w), row = (int)(((b * 126.0f + 1.0f) / 128.0f) * (float)h);
        memcpy(rgb, pixels + ((size_t)row * w + col) * 3, 3);
        free(pixels);
    };
    auto look = [&](const float v[3], unsigned char rgb[3]) {
        const float ax = std::fabs(v[0]), ay = std::fabs(v[1]), az = std::fabs(v[2]);
        if (ay >= ax && ay >= az && v[1] > 0) // up: x across, z from +1 (top) to -1
            texel("sky-u.ppm", (v[0] / ay + 1) * 0.5f, (1 - v[2] / ay) * 0.5f, rgb);
        else if (az >= ax && v[2] < 0) // north: x across
            texel("sky-n.ppm", (v[0] / az + 1) * 0.5f, (1 - v[1] / az) * 0.5f, rgb);
        else if (az >= ax) // south: -x across
            texel("sky-s.ppm", (1 - v[0] / az) * 0.5f, (1 - v[1] / az) * 0.5f, rgb);
        else if (v[0] > 0) // east: z across
            texel("sky-e.ppm", (v[2] / ax + 1) * 0.5f, (1 - v[1] / ax) * 0.5f, rgb);
        else // west: -z across
            texel("sky-w.ppm", (1 - v[2] / ax) * 0.5f, (1 - v[1] / ax) * 0.5f, rgb);
    };
    unsigned char sun[3], away[3];
    look(d, sun);
    for (int c = 0; c < 3; c++)
        EXPECT_GT(sun[c], 223) << c;
    const float opposite[3] = {-d[0], d[1], -d[2]};
    look(opposite, away);
    EXPECT_FALSE(away[0] > 223 && away[1] > 223 && away[2] > 223);
    // Every face and the environment picture exist at the same size.
    for (const char *name : {"sky-n.ppm", "sky-e.ppm", "sky-s.ppm", "sky-w.ppm", "sky-u.ppm", "sky-env.ppm"}) {
        unsigned char rgb[3];
        texel(name, 0.5f, 0.5f, rgb);
    }
}

// The sky box closes without seams: where two faces meet, the texels along their shared edge look in
// nearly the same direction and so carry nearly the same colour. A face turned or mirrored the wrong
// way puts the other side's clouds and sun glow against the edge.
struct SkyPicture {
    std::vector<unsigned char> rgb;
    int side = 0;
};

SkyPicture read_sky(const char *name)
{
    SkyPicture p;
    Stream *s = stream_open((test_data_dir() + "/" + name).c_str(), "rb");
    if (!s)
        return p;
    unsigned char *pixels = nullptr;
    int w = 0, h = 0;
    if (image_read_rgb_stream(s, &pixels, &w, &h) == 1 && w == h && w > 0) {
        p.rgb.assign(pixels, pixels + (size_t)w * h * 3);
        p.side = w;
    }
    free(pixels);
    stream_close(s);
    return p;
}

enum SkyEdge { SKY_TOP, SKY_BOTTOM, SKY_LEFT, SKY_RIGHT };

// The i-th texel along an edge: rows left to right, columns top to bottom, or backwards.
const unsigned char *sky_edge_texel(const SkyPicture &p, SkyEdge edge, bool backwards, int i)
{
    const int n = p.side, k = backwards ? n - 1 - i : i;
    const int row = edge == SKY_TOP ? 0 : edge == SKY_BOTTOM ? n - 1 : k;
    const int col = edge == SKY_LEFT ? 0 : edge == SKY_RIGHT ? n - 1 : k;
    return &p.rgb[((size_t)row * n + col) * 3];
}

TEST_F(TracksTest, SkyFacesJoinAtEveryEdge)
{
    struct Seam {
        const char *a;
        SkyEdge edge_a;
        const char *b;
        SkyEdge edge_b;
        bool backwards; // b's edge runs the other way
    };
    const Seam seams[] = {
        // The up face against the top row of each side.
        {"sky-u.ppm", SKY_TOP, "sky-s.ppm", SKY_TOP, true},
        {"sky-u.ppm", SKY_BOTTOM, "sky-n.ppm", SKY_TOP, false},
        {"sky-u.ppm", SKY_LEFT, "sky-w.ppm", SKY_TOP, false},
        {"sky-u.ppm", SKY_RIGHT, "sky-e.ppm", SKY_TOP, true},
        // The upright corners between neighbouring sides.
        {"sky-n.ppm", SKY_RIGHT, "sky-e.ppm", SKY_LEFT, false},
        {"sky-e.ppm", SKY_RIGHT, "sky-s.ppm", SKY_LEFT, false},
        {"sky-s.ppm", SKY_RIGHT, "sky-w.ppm", SKY_LEFT, false},
        {"sky-w.ppm", SKY_RIGHT, "sky-n.ppm", SKY_LEFT, false},
    };
    std::map<std::string, SkyPicture> pictures;
    for (const char *name : {"sky-n.ppm", "sky-e.ppm", "sky-s.ppm", "sky-w.ppm", "sky-u.ppm"}) {
        pictures[name] = read_sky(name);
        ASSERT_GT(pictures[name].side, 0) << name;
        ASSERT_EQ(pictures[name].side, pictures["sky-n.ppm"].side) << name;
    }
    const int n = pictures["sky-n.ppm"].side;
    for (const Seam &seam : seams) {
        const SkyPicture &a = pictures[seam.a], &b = pictures[seam.b];
        double total = 0;
        int far = 0;
        for (int i = 0; i < n; i++) {
            const unsigned char *p = sky_edge_texel(a, seam.edge_a, false, i);
            const unsigned char *q = sky_edge_texel(b, seam.edge_b, seam.backwards, i);
            for (int c = 0; c < 3; c++) {
                const int d = std::abs((int)p[c] - (int)q[c]);
                total += d;
                far += d > 16;
            }
        }
        // The two edge texels look half a texel past the seam from either side, so cloud edges and
        // the hard line of the hills may differ in a few of them; a wrong face differs by ~30 on average.
        SCOPED_TRACE(std::string(seam.a) + " against " + seam.b);
        EXPECT_LT(total / (3.0 * n), 4.0) << "mean difference along the edge";
        EXPECT_LE(far, 3 * n / 20) << "channels more than 16 apart";
    }
}

// --- The builder writes the same bytes every run ---

void list_files(const std::string &root, const std::string &relative, std::map<std::string, std::string> *out)
{
    DIR *dir = opendir((root + relative).c_str());
    if (!dir)
        return;
    while (dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = relative + "/" + name;
        struct stat st;
        if (stat((root + path).c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            list_files(root, path, out);
        else
            test_read_file(root + path, &(*out)[path]);
    }
    closedir(dir);
}

// One more run of the builder must give the bytes of the run that made the build's data folder and
// fuzz corpora (a second run in the test would double its time under the sanitizers).
TEST(TrackBuilder, WritesTheSameBytesEveryRun)
{
    const char *build = getenv("KV_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    const std::string tool = std::string(build) + "/tools/kv_build_data";
    const std::string dir = test_make_temp_dir("build");
    const std::string command = "'" + tool + "' '" + dir + "/game' '" + dir + "/fuzz-corpus' > /dev/null";
    auto start = std::chrono::steady_clock::now();
    const int status = system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    printf("builder run: %.2f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    std::map<std::string, std::string> fresh;
    list_files(dir, "", &fresh);
    ASSERT_GT(fresh.size(), 100u);
    for (const auto &file : fresh) {
        std::string built;
        ASSERT_TRUE(test_read_file(std::string(build) + file.first, &built)) << file.first;
        EXPECT_TRUE(file.second == built) << file.first << " differs";
    }
    for (const char *folder : {"/game/practice", "/game/valley"})
        for (const char *name : {"/terrain.hf", "/terrain.png", "/shadingx2.ppm", "/tilemap", "/tileinfo", "/decals",
                                 "/timing_gates", "/billboards", "/statues", "/flaggers", "/cameras", "/lighting",
                                 "/map.png", "/desc"})
            EXPECT_EQ(fresh.count(std::string(folder) + name), 1u) << folder << name;
}

} // namespace
