// Start-up's parts without a window: the run options' defaults and what the settings make of them,
// the "Video Mode" options, the tracks and demos found on disk with the starting track, and the exit
// statuses of the program itself when start-up ends early.
#include "app/discovery.h"
#include "app/run_options.h"
#include "app/video_modes.h"

#include "core/data_marker.h"
#include "core/globals.h"
#include "game/config.h"
#include "game/settings.h"
#include "game/shell.h"
#include "platform/wexl_window.h"
#include "tests/app/program_run.h"
#include "tests/support/folders.h"
#include "track/track_load.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

TEST(RunOptions, DefaultsBeforeStartUpDerivesThem)
{
    RunOptions o = run_options_defaults();
    EXPECT_EQ(o.xres, 640);
    EXPECT_EQ(o.yres, 480);
    EXPECT_EQ(o.immediate_mode, 0);
    EXPECT_EQ(o.roost_density, 1000);
    EXPECT_EQ(o.verbose, 0);
    EXPECT_EQ(o.practice, 0);
    EXPECT_EQ(o.texture_detail, 0);
    EXPECT_EQ(o.ground_texture_detail, 0);
    EXPECT_EQ(o.ground_block_size, 128);
    EXPECT_EQ(o.ground_mipmaps, 1);
    EXPECT_EQ(o.shaders_on, 1);
    EXPECT_EQ(o.texture_compression, 1);
    EXPECT_EQ(o.reflections, 1);
    EXPECT_EQ(o.erosion, 0.0f);
    EXPECT_FLOAT_EQ(o.detail_tolerance, 0.02f);
    EXPECT_EQ(o.lod_bias, 0.0f);
    EXPECT_EQ(o.lod_scale, 1.0f);
}

TEST(RunOptions, DerivedFromTheSettings)
{
    settings_reset();
    apply_graphics_presets();
    g_run_options = run_options_defaults();
    derive_run_options();
    const RunOptions &o = g_run_options;
    // The presets: detail 70, 64x64 blocks, 9 texture levels, model detail 50.
    EXPECT_FLOAT_EQ(o.detail_tolerance, 0.125f / 70);
    EXPECT_EQ(o.ground_block_size, 64);
    EXPECT_EQ(o.ground_texture_detail, 1);
    EXPECT_EQ(o.texture_detail, 1);
    EXPECT_FLOAT_EQ(o.lod_scale, 1.0f);
    EXPECT_FLOAT_EQ(o.lod_bias, 0.0f);
    EXPECT_EQ(o.texture_compression, 0);
    EXPECT_EQ(o.roost_density, 1000);
    EXPECT_EQ(o.reflections, 1);

    struct Case {
        double ground_detail, levels, model_detail, model_texture;
        int dim;
        float detail;
        int ground_dropped, block;
        float lod_scale, lod_bias;
        int texture_dropped;
    } cases[] = {
        // Ground detail 0 would be an infinite tolerance: it counts as 1.
        {0, 10, 100, 10, 0, 0.125f, 0, 32, 0.0f, 0.0f, 0},
        {0.5, 0, 0, 0, 5, 0.125f, 10, 1024, 8.0f, 50.0f, 10},
        {100, 9.5, 20, 2.5, 3, 0.00125f, 0, 256, 1.6f * 1.6f * 1.6f, 25.0f, 7},
        {4, 3, 75, 9.9f, 2, 0.03125f, 7, 128, 0.5f, 0.0f, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ground_detail);
        g_settings.ground_detail.value = c.ground_detail;
        g_settings.ground_texture_levels.value = c.levels;
        g_settings.model_detail.value = c.model_detail;
        g_settings.model_texture_detail.value = c.model_texture;
        g_settings.ground_texture_dim.index = c.dim;
        derive_run_options();
        EXPECT_TRUE(std::isfinite(o.detail_tolerance));
        EXPECT_FLOAT_EQ(o.detail_tolerance, c.detail);
        EXPECT_EQ(o.ground_texture_detail, c.ground_dropped);
        EXPECT_EQ(o.ground_block_size, c.block);
        EXPECT_FLOAT_EQ(o.lod_scale, c.lod_scale);
        EXPECT_FLOAT_EQ(o.lod_bias, c.lod_bias);
        EXPECT_EQ(o.texture_detail, c.texture_dropped);
    }
    settings_reset();
    g_run_options = run_options_defaults();
}

struct VideoModes : FreshFoldersTest {
    void TearDown() override
    {
        settings_reset();
        FreshFoldersTest::TearDown();
    }
};

TEST_F(VideoModes, TheDesktopDepthsModesAfterTheTwoFixedOptions)
{
    const DisplayMode modes[] = {{1024, 768, 24}, {1280, 1024, 24}, {640, 480, 16}, {800, 600, 24},
                                 {100000, 100000, 24}, {0, 0, 0}};
    ASSERT_EQ(build_video_mode_list_from(modes), 6);
    const CyclerWidget &c = g_settings.video_mode;
    const char *texts[] = {"Default Fullscreen", "Windowed", "1024x768", "1280x1024", "800x600", "100000x100000"};
    const int sizes[][2] = {{0, 0}, {0, 0}, {1024, 768}, {1280, 1024}, {800, 600}, {100000, 100000}};
    ASSERT_EQ(c.count, 6);
    for (int i = 0; i < 6; i++) {
        EXPECT_STREQ(c.options[i], texts[i]);
        EXPECT_EQ(g_video_mode_sizes[i][0], sizes[i][0]);
        EXPECT_EQ(g_video_mode_sizes[i][1], sizes[i][1]);
    }
    // "@config" can name any of them; a text not in the list leaves the index.
    test_write_text(home + "config", "video_mode=800x600\n");
    read_config();
    EXPECT_EQ(c.index, 4);
    test_write_text(home + "config", "video_mode=640x480\n");
    read_config();
    EXPECT_EQ(c.index, 4);
    // A list built again replaces the old one.
    const DisplayMode one[] = {{1920, 1080, 32}, {0, 0, 0}};
    EXPECT_EQ(build_video_mode_list_from(one), 3);
    EXPECT_STREQ(c.options[2], "1920x1080");
}

TEST_F(VideoModes, NoModesGiveTheTwoFixedOptions)
{
    const DisplayMode none[] = {{0, 0, 0}};
    EXPECT_EQ(build_video_mode_list_from(none), 2);
    EXPECT_EQ(build_video_mode_list_from(nullptr), 2);
    EXPECT_EQ(g_settings.video_mode.count, 2);
    EXPECT_EQ(g_video_mode_sizes[1][0], 0);
}

struct FoundOnDisk : FreshFoldersTest {
    void folder(const std::string &path)
    {
        std::string at;
        for (size_t i = 0; (i = path.find('/', i + 1)) != std::string::npos;) {
            at = data + path.substr(0, i);
            mkdir(at.c_str(), 0755);
        }
    }
    void file(const std::string &path, const std::string &text)
    {
        folder(path);
        ASSERT_TRUE(test_write_text(data + path, text));
    }
    void TearDown() override
    {
        track_folders_free();
        settings_reset();
        FreshFoldersTest::TearDown();
    }
};

TEST_F(FoundOnDisk, TracksInOrderOfTheirNamesAndTheStartingTrack)
{
    // Both height fields in one folder make one track.
    file("twin/terrain.hf", "x");
    file("twin/terrain.hf.gz", "x");
    file("twin/desc", "banana split\nsecond line");
    file("zz/terrain.hf.gz", "x");
    file("zz/desc", "Apple");
    // No "desc": the folder's name. A "desc" whose first line is longer than the line buffer is cut.
    file("cherry/terrain.hf", "x");
    file("long/terrain.hf", "x");
    file("long/desc", "C" + std::string(5000, 'c'));
    file("notatrack/terrain.png", "x");
    vfs_reset_for_tests();
    ASSERT_EQ(track_discover(), 4);
    const char *folders[] = {"zz", "twin", "long", "cherry"};
    for (int i = 0; i < 4; i++)
        EXPECT_STREQ(g_track_folders[i], folders[i]) << i;
    EXPECT_STREQ(g_track_names[0], "Apple");
    EXPECT_STREQ(g_track_names[1], "banana split");
    EXPECT_STREQ(g_track_names[3], "cherry");
    size_t cut = strlen(g_track_names[2]);
    EXPECT_GT(cut, 100u);
    EXPECT_LT(cut, 5001u);
    settings_set_track_options();
    g_settings.track.index = 1;
    EXPECT_EQ(select_start_track("cherry"), 1);
    EXPECT_EQ(g_settings.track.index, 3);
    // Folders are compared exactly; no match leaves the cycler.
    EXPECT_EQ(select_start_track("Cherry"), 0);
    EXPECT_EQ(select_start_track("rabbithill"), 0);
    EXPECT_EQ(g_settings.track.index, 3);
}

TEST_F(FoundOnDisk, DemosUnderDemosWithTheirShortNames)
{
    file("demos/first race.kvdemo", "KV05");
    file("demos/sub/deep.v2.kvdemo", "KV05");
    file("demos/.kvdemo", "KV05");
    file("demos/notes.txt", "x");
    file("other/stray.kvdemo", "KV05");
    test_write_text(home + "demos.kvdemo", "x");
    mkdir((home + "demos").c_str(), 0755);
    test_write_text(home + "demos/mine.kvdemo", "KV05");
    vfs_reset_for_tests();
    ASSERT_EQ(find_demos(), 4);
    std::vector<std::string> files, names;
    for (int i = 0; i < g_demo_count; i++) {
        files.push_back(g_demo_files[i]);
        names.push_back(g_demo_names[i]);
    }
    EXPECT_EQ(files, (std::vector<std::string>{"@demos/.kvdemo", "@demos/first race.kvdemo",
                                               "@demos/mine.kvdemo", "@demos/sub/deep.v2.kvdemo"}));
    EXPECT_EQ(names, (std::vector<std::string>{"", "first race", "mine", "deep.v2"}));
    EXPECT_EQ(g_demo_page, 0);
}

// The program itself, for the runs that end before a window opens.
struct Exit {
    int status;
    std::string err;
};

Exit run_program(std::vector<std::string> args, const std::string &kv_home)
{
    ProgramRun run("early");
    run.data = kv_home;
    // No desktop to open the home folder with, and no display: these runs end before a window.
    run.extra_env = {"PATH=/nonexistent", "DISPLAY=", "SDL_VIDEODRIVER=offscreen"};
    if (!run.start(args))
        return Exit{-1, ""};
    run.wait_end(60000);
    return Exit{run.status, run.file("stderr")};
}

TEST_F(FoundOnDisk, TheProgramsEarlyExits)
{
    std::string empty = test_make_temp_dir("nodata");
    // No data folder: the message box (on standard error here) and status 1.
    Exit none = run_program({"--track", "practice"}, empty);
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("Problem starting Kelvarro"), std::string::npos) << none.err;
    EXPECT_NE(none.err.find("Can't find game data"), std::string::npos) << none.err;
    // The command line's messages.
    std::string game = test_data_dir();
    Exit bad = run_program({"--nosound", "--what"}, game);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "bad option '--what'\n");
    Exit two = run_program({"a.kvdemo", "b.kvdemo"}, game);
    EXPECT_EQ(two.status, 1);
    EXPECT_EQ(two.err, "Too many files!\n");
    Exit value = run_program({"--erode", "lots"}, game);
    EXPECT_EQ(value.status, 1);
    EXPECT_EQ(value.err, "Bad arg for --erode\n");
    // The home folder asked to open, without a desktop to open it: status 0 all the same.
    Exit home_run = run_program({"--open-home"}, game);
    EXPECT_EQ(home_run.status, 0);
    // The marker alone: no track.
    std::string marker;
    ASSERT_TRUE(test_read_file(game + "/" + KV_MARKER_NAME, &marker));
    std::string bare = test_make_temp_dir("bare");
    ASSERT_TRUE(test_write_file(bare + "/" + KV_MARKER_NAME, marker.data(), marker.size()));
    Exit tracks = run_program({}, bare);
    EXPECT_EQ(tracks.status, 1);
    EXPECT_EQ(tracks.err, "No tracks found\n");
}

} // namespace
