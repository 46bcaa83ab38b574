// The command line: the grammar of options, values and bare arguments with the exact messages and
// exit statuses, and what the options set.
#include "app/command_line.h"

#include "core/globals.h"
#include "game/shell.h"
#include "track/track_load.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// What one parse leaves behind: status is -1 when the arguments were accepted and 1 when one was
// refused, err is all the text written to the error stream, and sw holds the switches. Options
// stored in globals are read from those globals directly.
struct Parse {
    int status;
    std::string err;
    LoopSwitches sw;
};

// Runs parse_command_line on args as if they followed a program name. The text pointers it leaves
// in the switches and the globals stay good only until the next call, so a caller has to check
// them before parsing again.
Parse parse_args(std::vector<std::string> args)
{
    // Many options write to globals, so these go back to their defaults first. Otherwise a width
    // set by one case would still be there in a later case that expects 640.
    g_run_options = run_options_defaults();
    shell_reset();
    g_editor_mode = 0;
    static std::vector<std::string> kept; // the values point into the arguments for the run
    // This replaces the strings of the previous call, which ends the life of pointers kept from
    // it. The argv vector below may die on return, because the kept pointers lead to the
    // characters and not to its slots.
    kept = args;
    // The program name goes in before any address is taken, since inserting at the front moves
    // every string and could leave earlier pointers dangling.
    kept.insert(kept.begin(), "kelvarro");
    std::vector<char *> argv;
    for (std::string &a : kept)
        argv.push_back(&a[0]);
    // The terminating null is not part of the count passed below, just as argc leaves it out for
    // main.
    argv.push_back(nullptr);
    Parse r;
    r.sw = loop_switches_defaults();
    char *text = nullptr;
    size_t size = 0;
    FILE *err = open_memstream(&text, &size);
    r.status = parse_command_line((int)kept.size(), argv.data(), &r.sw, err);
    // A memory stream sets text and size only when it is flushed or closed, so the close has to
    // come before they are read. The buffer then belongs to the caller and is freed after the
    // copy.
    fclose(err);
    r.err.assign(text, size);
    free(text);
    return r;
}

// One row of the table: the arguments, the expected status and complete error text, and an
// optional look at what was set. Refused rows leave check null.
struct Case {
    std::vector<std::string> args;
    int status;
    const char *err;
    std::function<void(const Parse &)> check;
};

TEST(CommandLine, GrammarMessagesAndStatuses)
{
    // Each row is parsed from fresh defaults, so rows may be added or reordered freely.
    const Case cases[] = {
        // Values after a blank or after "=" alike.
        {{"--width=800"}, -1, "", [](const Parse &) { EXPECT_EQ(g_run_options.xres, 800); }},
        {{"--width", "800", "--height", "600"}, -1, "",
         [](const Parse &) {
             EXPECT_EQ(g_run_options.xres, 800);
             EXPECT_EQ(g_run_options.yres, 600);
         }},
        // "--widthx" is not "--width".
        {{"--widthx=3"}, 1, "bad option '--widthx=3'\n", nullptr},
        {{"-x"}, 1, "bad option '-x'\n", nullptr},
        {{"one.kvdemo"}, -1, "", [](const Parse &) { EXPECT_STREQ(g_demo_arg, "one.kvdemo"); }},
        {{"one.kvdemo", "two.kvdemo"}, 1, "Too many files!\n", nullptr},
        // After "--" an argument beginning with "-" is the demo; before it, a bad option.
        {{"--", "-odd.kvdemo"}, -1, "", [](const Parse &) { EXPECT_STREQ(g_demo_arg, "-odd.kvdemo"); }},
        {{"-odd.kvdemo"}, 1, "bad option '-odd.kvdemo'\n", nullptr},
        {{"--", "--nosound"}, -1, "",
         [](const Parse &r) {
             EXPECT_STREQ(g_demo_arg, "--nosound");
             // The same text without the "--" before it would have set this switch to 1.
             EXPECT_EQ(r.sw.no_sound, 0);
         }},
        // A lone "--" last, and value options last: nothing is read past the arguments.
        {{"--nosound", "--"}, -1, "", [](const Parse &r) { EXPECT_EQ(r.sw.no_sound, 1); }},
        {{"--texture-detail"}, 1, "Bad arg for --texture-detail\n", nullptr},
        {{"--lock-fps"}, 1, "Bad arg for --lock-fps\n", nullptr},
        {{"--track"}, -1, "", [](const Parse &r) { EXPECT_EQ(r.sw.track, nullptr); }},
        {{"--width"}, -1, "", [](const Parse &) { EXPECT_EQ(g_run_options.xres, 640); }},
        {{"--chase-center"}, 1, "Bad arg for --chase-center\n", nullptr},
        // Bad values: reported for "%d" and "%f" options, silent for the others.
        {{"--texture-detail", "x"}, 1, "Bad arg for --texture-detail\n", nullptr},
        {{"--erode=x"}, 1, "Bad arg for --erode\n", nullptr},
        {{"--fake-loss", ""}, 1, "Bad arg for --fake-loss\n", nullptr},
        {{"--detail", "nan"}, 1, "Bad arg for --detail\n", nullptr},
        {{"--lock-fps", "inf"}, 1, "Bad arg for --lock-fps\n", nullptr},
        {{"--max-detail-distance", "q"}, 1, "Bad arg for --max-detail-distance\n", nullptr},
        {{"--chase-center", "1,2"}, 1, "Bad arg for --chase-center\n", nullptr},
        {{"--chase-center", "1 2 3"}, 1, "Bad arg for --chase-center\n", nullptr},
        {{"--width", "abc"}, -1, "", [](const Parse &) { EXPECT_EQ(g_run_options.xres, 640); }},
        {{"--rotate-lineup", "?"}, -1, "", [](const Parse &) { EXPECT_EQ(g_rotate_lineup, 0); }},
        // A number followed by other characters is accepted.
        {{"--detail", "5x"}, -1, "", [](const Parse &) { EXPECT_FLOAT_EQ(g_run_options.detail_tolerance, 5); }},
        {{"--depth", "24bits", "--zdepth", "none"}, -1, "",
         [](const Parse &r) {
             EXPECT_EQ(r.sw.color_bits, 24);
             // "none" gives 0 here and not the default of 16, unlike "--width abc", which leaves
             // the default width in place.
             EXPECT_EQ(r.sw.depth_bits, 0);
         }},
        // "--bikes" takes a value, says so and goes on.
        {{"--bikes", "5", "--nosound"}, -1, "--bikes doesn't do anything anymore\n",
         [](const Parse &r) { EXPECT_EQ(r.sw.no_sound, 1); }},
        {{"--bikes"}, -1, "--bikes doesn't do anything anymore\n", nullptr},
        // Clamps.
        {{"--texture-detail", "9"}, -1, "",
         [](const Parse &) {
             EXPECT_EQ(g_run_options.texture_detail, 4);
             // "--texture-detail" sets the ground's detail as well, so the 9 is cut to 4 in both.
             EXPECT_EQ(g_run_options.ground_texture_detail, 4);
         }},
        {{"--texture-detail", "-3", "--ground-texture-detail", "2"}, -1, "",
         [](const Parse &) {
             EXPECT_EQ(g_run_options.texture_detail, 0);
             // The later option replaces the ground's value alone: -3 first becomes 0 for both,
             // then the ground gets 2.
             EXPECT_EQ(g_run_options.ground_texture_detail, 2);
         }},
        {{"--lod-scale", "0"}, -1, "", [](const Parse &) { EXPECT_FLOAT_EQ(g_run_options.lod_scale, 1e-06f); }},
        {{"--fake-lag", "2500", "--fake-loss", "150"}, -1, "",
         [](const Parse &) {
             EXPECT_DOUBLE_EQ(g_fake_lag, 1.0);
             EXPECT_EQ(g_fake_loss, 100);
         }},
        {{"--erode", "500", "--roostfrequency", "-4"}, -1, "",
         [](const Parse &) {
             EXPECT_FLOAT_EQ(g_run_options.erosion, 100);
             EXPECT_EQ(g_run_options.roost_density, 0);
         }},
        // The frame lock is at least 1 a second.
        {{"--lock-fps", "30"}, -1, "", [](const Parse &r) { EXPECT_FLOAT_EQ(r.sw.lock_fps, 30); }},
        {{"--lock-fps", "0"}, -1, "", [](const Parse &r) { EXPECT_FLOAT_EQ(r.sw.lock_fps, 1); }},
        {{"--lock-fps", "-5"}, -1, "", [](const Parse &r) { EXPECT_FLOAT_EQ(r.sw.lock_fps, 1); }},
        {{"--chase-center", "1,-2.5,3e1"}, -1, "",
         [](const Parse &r) {
             EXPECT_FLOAT_EQ(r.sw.chase_target[0], 1);
             EXPECT_FLOAT_EQ(r.sw.chase_target[1], -2.5f);
             EXPECT_FLOAT_EQ(r.sw.chase_target[2], 30);
         }},
        // Switches and texts.
        {{"--debug", "--super-debug", "--practice", "--novertexarrays", "--editor"}, -1, "",
         [](const Parse &) {
             // "--super-debug" follows "--debug" here and leaves the higher level, 2.
             EXPECT_EQ(g_run_options.verbose, 2);
             EXPECT_EQ(g_run_options.practice, 1);
             EXPECT_EQ(g_run_options.immediate_mode, 1);
             EXPECT_EQ(g_editor_mode, 1);
         }},
        {{"--learn", "--nolearn", "--accurate-skip", "--print-orientation"}, -1, "",
         [](const Parse &) {
             // "--nolearn" comes after "--learn" and wins.
             EXPECT_EQ(g_learn_lines, 0);
             EXPECT_EQ(g_accurate_skip, 1);
             EXPECT_EQ(g_print_orientation, 1);
         }},
        {{"--record-audio", "a.raw", "--nosound", "--record-video", "--warp", "--glfinish"}, -1, "",
         [](const Parse &r) {
             EXPECT_STREQ(r.sw.audio_record_name, "a.raw");
             EXPECT_EQ(r.sw.no_sound, 1);
             EXPECT_EQ(r.sw.video_record, 1);
             EXPECT_EQ(r.sw.warp, 1);
             EXPECT_EQ(r.sw.finish_before_swap, 1);
         }},
        {{"--hidden-pause", "--hidden-hud", "--fugly", "--nommx", "--draw-render-stats", "1"}, -1, "",
         [](const Parse &r) {
             // The two "--hidden" switches clear fields that start at 1, while the others in this
             // row set theirs.
             EXPECT_EQ(r.sw.pause_text_shown, 0);
             EXPECT_EQ(r.sw.hud_shown, 0);
             EXPECT_EQ(r.sw.fugly, 1);
             EXPECT_EQ(r.sw.no_mmx, 1);
             EXPECT_EQ(r.sw.render_stats, 1);
         }},
        {{"--draw-fps", "1", "--draw-time=2", "--draw-ping", "0"}, -1, "",
         [](const Parse &) {
             EXPECT_EQ(g_draw_fps, 1);
             // The number is kept as given, not reduced to on or off.
             EXPECT_EQ(g_draw_time, 2);
             EXPECT_EQ(g_draw_ping, 0);
         }},
        // "--connect" is only noted while parsing; its scheme prefix goes.
        {{"--connect", "kelvarro:race.example:19800", "--password", "pw", "--track", "valley"}, -1, "",
         [](const Parse &r) {
             // Only the leading "kelvarro:" is dropped; the colon before the port stays.
             EXPECT_STREQ(r.sw.connect, "race.example:19800");
             EXPECT_EQ(g_connect_address, nullptr);
             EXPECT_STREQ(g_server_password, "pw");
             EXPECT_STREQ(r.sw.track, "valley");
         }},
        {{"--connect=host"}, -1, "", [](const Parse &r) { EXPECT_STREQ(r.sw.connect, "host"); }},
        // A bad option after "--connect" ends the run before any connection is asked for.
        {{"--connect", "host", "--nope"}, 1, "bad option '--nope'\n", nullptr},
    };
    for (const Case &c : cases) {
        std::string shown;
        // The brackets keep an empty argument visible: "--fake-loss" with "" shows as
        // "[--fake-loss][]".
        for (const std::string &a : c.args)
            shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        Parse r = parse_args(c.args);
        EXPECT_EQ(r.status, c.status);
        // The whole text is compared, so an accepted row with "" also proves that nothing was
        // printed.
        EXPECT_EQ(r.err, c.err);
        // A std::function made from nullptr is empty, and calling it would throw.
        if (c.check)
            c.check(r);
    }
}

TEST(CommandLine, TheDefaultsOfTheLoopSwitches)
{
    Parse r = parse_args({});
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.sw.no_sound, 0);
    EXPECT_EQ(r.sw.warp, 0);
    EXPECT_EQ(r.sw.audio_record_name, nullptr);
    EXPECT_EQ(r.sw.video_record, 0);
    // Given "--lock-fps", the result is at least 1, so 0 remains distinct as the value when the
    // option is absent.
    EXPECT_EQ(r.sw.lock_fps, 0);
    EXPECT_EQ(r.sw.pause_text_shown, 1);
    EXPECT_EQ(r.sw.hud_shown, 1);
    EXPECT_EQ(r.sw.color_bits, 16);
    EXPECT_EQ(r.sw.depth_bits, 16);
    EXPECT_FLOAT_EQ(r.sw.chase_target[1], 2.52f);
    EXPECT_FLOAT_EQ(r.sw.chase_target[2], 0.52f);
    EXPECT_EQ(g_demo_arg, nullptr);
}

// Drives match_option directly on a cursor, where left counts the arguments still to be read. A
// match returns 1 and moves the cursor past what it used.
TEST(CommandLine, MatchOptionTakesOnlyWhatItMatches)
{
    char a0[] = "--lod-bias", a1[] = "2", a2[] = "--";
    char *args[] = {a0, a1, a2};
    ArgCursor c{3, args, 0};
    const char *value = nullptr;
    EXPECT_EQ(match_option(&c, "--lod", &value), 0); // a prefix without "=" is another option
    EXPECT_EQ(match_option(&c, "--lod-bias", nullptr), 1); // without a value: the name alone
    // One of three arguments is gone, so the "2" is now at the front, where it matches no option.
    ASSERT_EQ(c.left, 2);
    EXPECT_EQ(match_option(&c, "--x", &value), 0);
    // Starts again on the same arguments, this time asking for the value: name and value are both
    // used, and 3 - 2 leaves 1.
    c = ArgCursor{3, args, 0};
    EXPECT_EQ(match_option(&c, "--lod-bias", &value), 1);
    EXPECT_STREQ(value, "2");
    EXPECT_EQ(c.left, 1);
    // The lone "--" is taken by the first option with a value and ends the options.
    EXPECT_EQ(match_option(&c, "--x", &value), 0);
    // The call returned 0 and still used up the last argument. A caller that tries options in turn
    // therefore can't take 0 to mean the cursor stood still, and must look at left again before
    // reading on.
    EXPECT_EQ(c.left, 0);
    EXPECT_EQ(c.ended, 1);
}

} // namespace
