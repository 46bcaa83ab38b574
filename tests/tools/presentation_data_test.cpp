// What the builder makes for the presentation: the 2:1 title picture, two or three trackside cameras
// per track with every timing gate mapped to one, the starter's five and the lap board's four
// pictures, statues with normal and specular maps, and the skinned rider built on the rest skeleton
// in the pose's bone order.
#include "bike/bike_info.h"
#include "core/stream.h"
#include "gfx/image.h"
#include "gfx/model.h"
#include "tests/support/test_util.h"
#include "tests/tools/tracks_fixture.h"
#include "track/objects.h"
#include "track/terrain.h"
#include "track/track_load.h"
#include "track/track_startup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The size of a picture of the data folder, 0 x 0 when it does not read.
void picture_size(const std::string &name, int *w, int *h)
{
    *w = *h = 0;
    unsigned char *pixels = nullptr;
    if (image_read_rgba((test_data_dir() + "/" + name).c_str(), &pixels, w, h) != 1)
        *w = *h = 0;
    free(pixels);
}

// The words of a text file's lines.
std::vector<std::vector<std::string>> words_of(const std::string &path)
{
    std::string text;
    std::vector<std::vector<std::string>> lines;
    if (!test_read_file(path, &text))
        return lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::vector<std::string> words;
        std::string word;
        while (w >> word)
            words.push_back(word);
        lines.push_back(words);
    }
    return lines;
}

} // namespace

TEST(PresentationDataFiles, TitlePictureIsTwoToOne)
{
    int w, h;
    picture_size("title.png", &w, &h);
    ASSERT_GT(h, 0);
    EXPECT_EQ(w, 2 * h);
}

// Two cameras on the short track, three on the long one; every gate has one; each stands off the
// riding surface above the ground and within reach of the gates it serves.
TEST_F(TracksTest, TracksideCamerasCoverEveryGate)
{
    ASSERT_GE(track_discover(), 2);
    const struct {
        const char *folder;
        int cameras;
    } tracks[] = {{"practice", 2}, {"valley", 3}};
    for (const auto &t : tracks) {
        g_track_path = t.folder;
        ASSERT_EQ(track_load(), 1) << t.folder;
        ASSERT_EQ(g_track_cameras.count, t.cameras) << t.folder;
        std::set<int> used;
        for (int g = 0; g < g_track_timing.checkpoint_count; g++) {
            const int c = g_gate_cameras[g];
            ASSERT_GE(c, 0) << t.folder << " gate " << g;
            ASSERT_LT(c, g_track_cameras.count);
            used.insert(c);
            const TrackCamera *cam = (const TrackCamera *)grow_array_at(&g_track_cameras, c);
            const Checkpoint &k = g_track_timing.checkpoints[g];
            const float d = std::hypot(cam->x - k.centre[0], cam->z - k.centre[2]);
            EXPECT_LT(d, 2500.0f) << t.folder << " gate " << g;
            EXPECT_GT(d, k.radius) << "off the gate itself";
        }
        EXPECT_EQ((int)used.size(), t.cameras) << "every camera serves gates";
        for (int c = 0; c < g_track_cameras.count; c++) {
            const TrackCamera *cam = (const TrackCamera *)grow_array_at(&g_track_cameras, c);
            EXPECT_NEAR(cam->y - terrain_height_at(g_terrain, cam->x, cam->z), 30.0f, 1e-3f);
            EXPECT_GT(cam->autofovsize, 0.0f);
            for (int b = first_file_billboard; b < g_billboards.count; b++) {
                const Billboard *t = (const Billboard *)grow_array_at(&g_billboards, b);
                EXPECT_GT(std::hypot(t->x - cam->x, t->z - cam->z), 20.0f) << "no tree in front of camera " << c;
            }
        }
        track_free();
    }
}

// The starter's board has five different pictures T0..T4 and the lap board four L1..L4, every one a
// picture of the data folder.
TEST(PresentationDataFiles, BoardPictures)
{
    for (const char *folder : {"practice", "valley"}) {
        const auto lines = words_of(test_data_dir() + "/" + folder + "/flaggers");
        ASSERT_GE(lines.size(), 2u);
        auto pictures = [](const std::vector<std::string> &words) {
            std::vector<std::string> out;
            for (const std::string &w : words)
                if (w[0] == '@')
                    out.push_back(w.substr(1));
            return out;
        };
        const std::vector<std::string> starter = pictures(lines[0]), lap = pictures(lines[1]);
        ASSERT_EQ(starter.size(), 5u) << folder;
        ASSERT_EQ(lap.size(), 4u) << folder;
        EXPECT_EQ(std::set<std::string>(starter.begin(), starter.end()).size(), 5u);
        EXPECT_EQ(std::set<std::string>(lap.begin(), lap.end()).size(), 4u);
        for (const auto *list : {&starter, &lap})
            for (const std::string &p : *list) {
                int w, h;
                picture_size(p, &w, &h);
                EXPECT_GT(w, 0) << p;
            }
    }
}

// The hay bales carry normal and specular maps and the tyres a normal map, beside their textures and
// of their size, so the statue pass runs through every program it may choose.
TEST(PresentationDataFiles, StatueMaps)
{
    const struct {
        const char *texture, *map;
    } maps[] = {{"trackside/haybale.png", "trackside/haybale_norm.png"},
                {"trackside/haybale.png", "trackside/haybale_spec.png"},
                {"trackside/tyres.png", "trackside/tyres_norm.png"}};
    for (const auto &m : maps) {
        int tw, th, mw, mh;
        picture_size(m.texture, &tw, &th);
        picture_size(m.map, &mw, &mh);
        EXPECT_GT(mw, 0) << m.map;
        EXPECT_EQ(mw, tw) << m.map;
        EXPECT_EQ(mh, th) << m.map;
    }
    const auto statues = words_of(test_data_dir() + "/practice/statues");
    bool hay = false, tyres = false;
    for (const auto &line : statues)
        for (const std::string &w : line) {
            hay = hay || w == "@trackside/haybale.png";
            tyres = tyres || w == "@trackside/tyres.png";
        }
    EXPECT_TRUE(hay && tyres);
}

// Every vertex of the skinned rider lies along the bone it is bound to, as the rest skeleton places
// that bone: the forearms out from the elbows, the upper arms between shoulder and elbow, the shins
// down from the knees, the thighs between hip and knee, the torso up from the hip centre. A model in
// another bone order, or on another skeleton, puts vertices feet away from their bones.
TEST(PresentationDataFiles, SkinnedRiderFollowsTheRestSkeleton)
{
    const BikeInfo *info = bike_info_find("crf450(2013)");
    ASSERT_NE(info, nullptr);
    const float(*f)[3] = info->rider_figure;
    const float fore = info->limb_lengths[1] + 0.17f, shin = info->limb_lengths[3] + 0.12f;
    // Per bone the segment it runs along and how far its surface lies from it.
    struct Segment {
        float a[3], b[3], reach;
    } bones[9] = {
        {{f[0][0], f[0][1], f[0][2]}, {f[0][0] - fore, f[0][1], f[0][2]}, 0.2f},
        {{f[1][0], f[1][1], f[1][2]}, {f[1][0] + fore, f[1][1], f[1][2]}, 0.2f},
        {{f[2][0], f[2][1], f[2][2]}, {f[0][0], f[0][1], f[0][2]}, 0.2f},
        {{f[3][0], f[3][1], f[3][2]}, {f[1][0], f[1][1], f[1][2]}, 0.2f},
        {{f[4][0], f[4][1], f[4][2]}, {f[4][0], f[4][1] - shin, f[4][2]}, 0.5f},
        {{f[5][0], f[5][1], f[5][2]}, {f[5][0], f[5][1] - shin, f[5][2]}, 0.5f},
        {{f[6][0], f[6][1], f[6][2]}, {f[4][0], f[4][1], f[4][2]}, 0.25f},
        {{f[7][0], f[7][1], f[7][2]}, {f[5][0], f[5][1], f[5][2]}, 0.25f},
        {{f[8][0], f[8][1] - 0.1f, f[8][2]}, {f[8][0], f[2][1] + 0.1f, f[8][2]}, 0.6f},
    };
    for (const char *name : {"rider_body.qm", "rider_body_fp.qm"}) {
        Mesh *m = model_read_file((test_data_dir() + "/" + name).c_str());
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(m->bone_count, 9);
        std::set<int> seen;
        for (int v = 0; v < m->vertex_count; v++) {
            int bone = 0;
            for (int k = 1; k < 4; k++)
                if (m->weights[4 * v + k] > m->weights[4 * v + bone])
                    bone = k;
            const int b = m->bone_indices[4 * v + bone];
            ASSERT_GE(b, 0);
            ASSERT_LT(b, 9);
            seen.insert(b);
            EXPECT_FLOAT_EQ(m->weights[4 * v + bone], 1.0f) << "one bone each";
            // The distance from the bind-pose position to the bone's segment.
            const float *p = m->positions + 3 * (m->vertex_count + v);
            const Segment &s = bones[b];
            float ab[3], ap[3], t = 0, len2 = 0;
            for (int i = 0; i < 3; i++) {
                ab[i] = s.b[i] - s.a[i];
                ap[i] = p[i] - s.a[i];
                t += ab[i] * ap[i];
                len2 += ab[i] * ab[i];
            }
            t = std::fmin(1.0f, std::fmax(0.0f, t / len2));
            float d2 = 0;
            for (int i = 0; i < 3; i++)
                d2 += (ap[i] - t * ab[i]) * (ap[i] - t * ab[i]);
            EXPECT_LE(std::sqrt(d2), s.reach) << name << " vertex " << v << " of bone " << b;
        }
        EXPECT_EQ(seen.size(), std::string(name) == "rider_body.qm" ? 9u : 4u) << name;
        mesh_free_chain(m);
    }
}

// The HUD's pictures: the dial's 0, 8000 and 16000 rpm ticks where the needle points at them (135
// degrees left, straight up, 135 degrees right), the red zone and dark face between; the gear picture's
// nine cells with their digit in the middle and clear between; the pit board over the rows the HUD
// takes.
TEST(PresentationDataFiles, HudPictures)
{
    struct Picture {
        int w = 0, h = 0;
        unsigned char *px = nullptr;
        explicit Picture(const char *name)
        {
            if (image_read_rgba((test_data_dir() + "/" + name).c_str(), &px, &w, &h) != 1)
                w = h = 0;
        }
        ~Picture() { free(px); }
        const unsigned char *at(double x, double y) const { return px + ((size_t)(int)y * w + (int)x) * 4; }
        bool white(double x, double y) const { return at(x, y)[0] > 200 && at(x, y)[1] > 200 && at(x, y)[3] > 200; }
    };
    Picture tach("tach.png"), shifter("shifter.png"), board("pitboard.png");
    ASSERT_EQ(tach.w, 256);
    ASSERT_EQ(tach.h, 256);
    // A point at radius 0.88 of the dial for a rpm, the needle's turn (rpm x 0.000046875 - 0.375) turns.
    auto dial = [](double rpm, double *x, double *y) {
        const double f = (rpm * 0.000046875 - 0.375) * 2 * M_PI;
        *x = 128 + sin(f) * 0.88 * 128;
        *y = 128 - cos(f) * 0.88 * 128;
    };
    double x, y;
    for (double rpm : {0.0, 4000.0, 8000.0, 16000.0}) {
        dial(rpm, &x, &y);
        EXPECT_TRUE(tach.white(x, y)) << rpm;
    }
    dial(8250, &x, &y);
    EXPECT_LT(tach.at(x, y)[0], 60) << "the face between ticks";
    dial(14250, &x, &y);
    EXPECT_GT(tach.at(x, y)[0], 180) << "the red zone";
    EXPECT_LT(tach.at(x, y)[1], 60);
    EXPECT_EQ(tach.at(2, 2)[3], 0) << "the corners are clear";

    ASSERT_EQ(shifter.w, 256);
    ASSERT_EQ(shifter.h, 256);
    const double cell = 256.0 / 3;
    for (int g = 0; g < 9; g++) {
        const double x0 = (g % 3) * cell, y0 = (g / 3) * cell;
        int ink = 0;
        for (double v = y0 + cell * 0.3; v < y0 + cell * 0.7; v += 1)
            for (double u = x0 + cell * 0.3; u < x0 + cell * 0.7; u += 1)
                ink += shifter.at(u, v)[0] > 200 && shifter.at(u, v)[3] > 200;
        EXPECT_GT(ink, 40) << "cell " << g;
        EXPECT_EQ(shifter.at(x0 + 1, y0 + cell / 2)[3], 0) << "clear between cells " << g;
    }

    ASSERT_EQ(board.w, 256);
    ASSERT_EQ(board.h, 256);
    EXPECT_TRUE(board.white(128, 128));
    EXPECT_TRUE(board.white(0.2 * 256, 0.7 * 256)) << "under the lowest line of text";
    EXPECT_EQ(board.at(128, 0.1 * 256)[3], 0) << "above the board";
}
