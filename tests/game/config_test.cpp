// "@config": the key table as read, the binding forms, the history bound, the long-line rule, the
// byte-for-byte round trip, the default bindings of an untouched run and a save that cannot replace
// the old file.
#include "core/core.h"
#include "core/globals.h"
#include "game/config.h"
#include "game/settings.h"
#include "game/shell.h"
#include "tests/support/folders.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

// The slot before next holds the newest message. Adding MESSAGE_RING_SLOTS - 1 instead of
// subtracting 1 keeps the index from going negative when next is 0.
std::string last_message()
{
    int i = (g_message_ring.next + MESSAGE_RING_SLOTS - 1) % MESSAGE_RING_SLOTS;
    return g_message_ring.slots[i];
}

// Settings, run options and the message ring are globals, so they are put back before each test,
// on top of the fresh folders that home points into.
struct Config : FreshFoldersTest {
    void SetUp() override
    {
        FreshFoldersTest::SetUp();
        settings_reset();
        shell_reset();
        g_run_options = run_options_defaults();
        // A starting limit strictly between the clamp bounds 0 and 1000 lets a test tell a clamped
        // value from an untouched one.
        g_message_ring.line_limit = 5;
    }
    // Nothing is reset here, so a second read in the same test lands on top of the values from the
    // first. The return type has to stay void because ASSERT_TRUE returns from the function.
    void read(const std::string &text)
    {
        ASSERT_TRUE(test_write_text(home + "config", text));
        read_config();
    }
    // Saves the current settings and returns the file's bytes. It returns a value, so only the
    // EXPECT forms can be used inside it.
    std::string written()
    {
        EXPECT_EQ(write_config(), 1);
        std::string text;
        test_read_file(home + "config", &text);
        return text;
    }
};

TEST_F(Config, NoFileLeavesTheDefaults)
{
    read_config();
    EXPECT_EQ(g_settings.fov.value, 110);
    // A missing file is a normal first run and gives no message.
    EXPECT_EQ(g_message_ring.next, 0);
}

TEST_F(Config, SlidersTakeNumbersClampedAndKeysMatchExactly)
{
    // The value column is what the slider holds after one line is read onto the defaults: 500 is
    // clamped to 170, while text that is no number leaves 110. Trailing carriage returns are
    // dropped before the number is taken.
    struct Case {
        const char *line;
        SliderWidget *slider;
        double value;
    } cases[] = {
        {"fov = 90\n", &g_settings.fov, 110},      // the key is "fov " and matches nothing
        {"fov=90\n", &g_settings.fov, 90},
        {"fov=500\n", &g_settings.fov, 170},
        {"fov=wide\n", &g_settings.fov, 110},
        {"fov=90\r\r\n", &g_settings.fov, 90},
        {"FOV=90\n", &g_settings.fov, 110},
        {"laps=7.5\n", &g_settings.laps, 7.5},     // off the step grid it stays off it
        {"ground_texture_detail=3\n", &g_settings.ground_texture_levels, 3},
        {"stability=40\n", &g_settings.setup.stability, 40}, // the setup block comes first
    };
    for (const Case &c : cases) {
        // Without the reset, "fov=wide" would show the 170 left by the case before it instead of
        // the default.
        settings_reset();
        read(c.line);
        EXPECT_EQ(c.slider->value, c.value) << c.line;
    }
}

TEST_F(Config, CyclersTakeOnlyTheExactOptionText)
{
    // Both render_texture and use_fbo set the same cycler, so the later line in the file wins; the
    // two combined cases show it in either order. Slot numbers need two digits: "slot05" reaches
    // gate 5, while "slot5" matches no key and leaves the gate empty.
    struct Case {
        const char *text;
        CyclerWidget *cycler;
        int index;
    } cases[] = {
        {"render_texture=Shaders/Direct\n", &g_settings.render_texture, RENDER_SHADERS_DIRECT},
        {"render_texture=shaders/direct\n", &g_settings.render_texture, RENDER_SOFTWARE},
        {"use_fbo=No\n", &g_settings.render_texture, RENDER_HARDWARE_COPY},
        {"use_fbo=Yes\n", &g_settings.render_texture, RENDER_HARDWARE_DIRECT},
        {"use_fbo=no\n", &g_settings.render_texture, RENDER_SOFTWARE},
        {"use_fbo=No\nrender_texture=Shaders/Copy\n", &g_settings.render_texture, RENDER_SHADERS_COPY},
        {"render_texture=Shaders/Copy\nuse_fbo=No\n", &g_settings.render_texture, RENDER_HARDWARE_COPY},
        {"slot05=Robot\n", &g_settings.gates[5], GATE_ROBOT},
        {"slot5=Robot\n", &g_settings.gates[5], GATE_EMPTY},
        {"slot39=Human\n", &g_settings.gates[39], GATE_HUMAN},
        {"slot19=Empty\n", &g_settings.gates[19], GATE_EMPTY},
        {"skill=Expert\n", &g_settings.robot_skill, 2},
        {"ground_texture_dim=1024x1024\n", &g_settings.ground_texture_dim, 5},
    };
    for (const Case &c : cases) {
        settings_reset();
        read(c.text);
        EXPECT_EQ(c.cycler->index, c.index) << c.text;
    }
    // The last case read only the texture size after a reset, so this sees the default of gate
    // index 19. It also proves that the "slot19=Empty" case really changed something.
    EXPECT_EQ(g_settings.gates[19].index, GATE_HUMAN) << "gate 20 starts as the human";
}

TEST_F(Config, IntsTextsAndTheTrack)
{
    // One file mixes good lines with bad ones to show that a bad line does not stop the reading:
    // yres keeps 480, message_lines is cut from 5000 to 1000, and the server name of 200
    // characters is cut to 127.
    read("xres=1024\nyres=high\ndraw_fps=1\nspy=-2\nmessage_lines=5000\nbillboard_optimize_lookahead=3\n"
         "server_name=" + std::string(200, 's') + "\ntrack=valley\nground_texture_distance=9\n"
         "unknown=1\n=5\nno equals sign\n");
    EXPECT_EQ(g_run_options.xres, 1024);
    EXPECT_EQ(g_run_options.yres, 480);
    EXPECT_EQ(g_draw_fps, 1);
    EXPECT_EQ(g_spy, -2);
    EXPECT_EQ(g_message_ring.line_limit, 1000);
    EXPECT_EQ(g_billboard_lookahead, 3);
    EXPECT_EQ(std::string(g_settings.server.text), std::string(127, 's'));
    EXPECT_STREQ(g_default_track, "valley");
    read("message_lines=-4\n");
    EXPECT_EQ(g_message_ring.line_limit, 0);
    EXPECT_EQ(g_message_ring.next, 0) << "bad values and unknown keys give no message";
}

TEST_F(Config, HistoryEntriesTakeAtMost126Characters)
{
    // An entry that is too long is dropped whole, unlike server_name, which is cut. Index 15 is
    // the last one; 16 and the one-digit form match no key, so "last" stays in place.
    read("server_name_hist00=" + std::string(126, 'a') + "\nserver_name_hist01=" + std::string(127, 'b') +
         "\nserver_name_hist15=last\nserver_name_hist16=none\nserver_name_hist1=none\n");
    EXPECT_EQ(std::string(g_server_history[0]), std::string(126, 'a'));
    EXPECT_STREQ(g_server_history[1], "");
    EXPECT_STREQ(g_server_history[15], "last");
}

TEST_F(Config, BindingForms)
{
    // A value counts as an axis only when the whole "(lo,hi)" prefix parses. A missing bracket or
    // a semicolon turns the entire text into a key name with the range 0 to 1. The line is split
    // at its first "=", so "(k)=" can bind the equals key itself.
    struct Case {
        const char *value;
        const char *key, *axis;
        float lo, hi;
    } cases[] = {
        {"(0.1,0.9)Pad axis 1", nullptr, "Pad axis 1", 0.1f, 0.9f},
        {"(-0.0625,-0.9375)Pad axis 2", nullptr, "Pad axis 2", -0.0625f, -0.9375f},
        {"(k)x", "x", nullptr, 0, 1},
        {"x", "x", nullptr, 0, 1},
        {"  (k)right ctrl", "right ctrl", nullptr, 0, 1},
        {"(k)=", "=", nullptr, 0, 1},
        {"(0.1,0.9", "(0.1,0.9", nullptr, 0, 1},
        {"(0.1;0.9)Pad", "(0.1;0.9)Pad", nullptr, 0, 1},
        {"(k)", "", nullptr, 0, 1},
    };
    for (const Case &c : cases) {
        settings_reset();
        read(std::string("throttle_key=") + c.value + "\n");
        const ControlBinding &b = g_settings.bindings[BINDING_THROTTLE];
        EXPECT_STREQ(b.key_name ? b.key_name : "(null)", c.key ? c.key : "(null)") << c.value;
        EXPECT_STREQ(b.axis_name ? b.axis_name : "(null)", c.axis ? c.axis : "(null)") << c.value;
        EXPECT_EQ(b.lo, c.lo) << c.value;
        EXPECT_EQ(b.hi, c.hi) << c.value;
        // Reading stores the name alone, whereas a capture fills in the button code too.
        EXPECT_EQ(b.button_code, 0);
    }
}

TEST_F(Config, AxisRangesThatWouldFeedNonFiniteValuesAreRefused)
{
    // An axis value is divided by hi - lo, so equal ends would divide by zero and a non-finite end
    // would spread into the result. The ends 0.5 and 0.5000004 differ in memory, yet both would be
    // saved as 0.500000 with six decimals.
    const char *refused[] = {"(nan,1)Pad axis 1", "(0,inf)Pad axis 1", "(0.5,0.5)Pad axis 1",
                             "(0.5,0.5000004)Pad axis 1", "(0,1e9)Pad axis 1"};
    for (const char *value : refused) {
        settings_reset();
        read(std::string("clutch_key=") + value + "\n");
        const ControlBinding &b = g_settings.bindings[BINDING_CLUTCH];
        // A refused range leaves the default key "z" bound, so the control still works.
        EXPECT_STREQ(b.key_name, "z") << value;
        EXPECT_EQ(b.axis_name, nullptr) << value;
        EXPECT_NE(last_message().find("Refused the axis range of \"Clutch\""), std::string::npos) << value;
    }
    // What a captured or written range reads back as is taken.
    read("clutch_key=(0.500000,0.500002)Pad axis 1\n");
    EXPECT_STREQ(g_settings.bindings[BINDING_CLUTCH].axis_name, "Pad axis 1");
    // 32767 / 32768 lies far beyond the upper end 0.500002, so even this very narrow range gives a
    // clamped, finite 1.
    EXPECT_EQ(binding_axis_value(&g_settings.bindings[BINDING_CLUTCH], 32767), 1.0f);
}

TEST_F(Config, ALineOver1023BytesIsSkippedWhole)
{
    // Read in chunks of 1023 bytes, the tail of the first line would set "fov".
    std::string text = std::string(1023, 'x') + "fov=20\n" + "track=" + std::string(1017, 't') + "\n" + "laps=9\n";
    // The first line has 1023 + 6 = 1029 bytes and is skipped up to its line feed. The second has
    // 6 + 1017 = 1023 and just fits. The third shows that reading picks up again at the right
    // place.
    read(text);
    EXPECT_EQ(g_settings.fov.value, 110);
    EXPECT_EQ(std::string(g_default_track), std::string(1017, 't')) << "a line of 1023 bytes is taken";
    EXPECT_EQ(g_settings.laps.value, 9);
    EXPECT_NE(std::string(g_message_ring.slots[0]).find("Line 1 of '@config' is longer than 1023 bytes"),
              std::string::npos);
    // The same at the very end of the file, without a line feed.
    read("laps=3\n" + std::string(1100, 'y'));
    EXPECT_EQ(g_settings.laps.value, 3);
    EXPECT_NE(last_message().find("Line 2 of '@config'"), std::string::npos);
}

TEST_F(Config, AnUntouchedRunWritesEveryBindingAsItsKey)
{
    std::string text = written();
    // The leading line feed in the search text ties the match to the start of a line, so a key
    // that ends in another key's name cannot pass for it.
    for (const BindingInfo &b : g_binding_info)
        EXPECT_NE(text.find(std::string("\n") + b.config_key + "=(k)" + b.default_key + "\n"), std::string::npos)
            << b.config_key;
    EXPECT_EQ(text.compare(0, 19, "xres=640\nyres=480\nd"), 0);
    EXPECT_NE(text.find("\ntrack=rabbithill\n"), std::string::npos);
    EXPECT_NE(text.find("\nserver_name=localhost\n"), std::string::npos);
    EXPECT_NE(text.find("\nserver_name_hist15=\n"), std::string::npos);
    EXPECT_NE(text.find("\nslot19=Human\nslot20=Robot\n"), std::string::npos);
    EXPECT_NE(text.find("\nfov=110.000000\n"), std::string::npos);
    EXPECT_NE(text.find("\nstability=100.000000\n"), std::string::npos);
    // The use_fbo key is accepted on reading but is not written back.
    EXPECT_EQ(text.find("use_fbo"), std::string::npos);
    // The searched text is 20 bytes long, so a distance of 20 from its start to the end of the
    // file means that nothing follows it.
    EXPECT_EQ(text.size() - text.rfind("screenshot_key=(k)s\n"), 20u) << "the bindings come last";
}

TEST_F(Config, WriteReadWriteGivesTheSameBytes)
{
    // The input is not in the written form, for example 93.25 is saved as 93.250000, so the
    // comparison is between the first and second save, not with this text.
    read("fov=93.25\nskill=Amateur\nslot00=Robot (4 stroke)\nbike=kx125\nname=Rider\tOne\n"
         "stability=37\nroll_damping=61.5\nrider_mass_distribution=0.41\nserver_name=race.example:19801\n"
         "server_name_hist03=other.example\nthrottle_key=(0.1,0.9)Pad axis 1\nleft_key=(k)Left\n"
         "right_key=(-0.0625,-0.9375)Pad axis 0\nmessage_lines=12\ntrack=valley\n");
    std::string first = written();
    EXPECT_NE(first.find("\nname=Rider_One\n"), std::string::npos) << "a control character is not written";
    // After the reset the second save can get its values only from the file, so a setting that is
    // written but not read back would show up as a difference.
    settings_reset();
    shell_reset();
    read(first);
    EXPECT_EQ(written(), first);
}

TEST_F(Config, NamesWrittenIntoLinesAreCleaned)
{
    ControlBinding unbound = {};
    char form[64];
    EXPECT_EQ(binding_stored_form(&unbound, form, sizeof form), 0) << "an unbound control writes no line";
    ControlBinding &b = g_settings.bindings[BINDING_THROTTLE];
    parse_binding(&b, "(0.1,0.9)Pad=1\x01 axis 1");
    // Parsing keeps the axis name as given, control character included; the cleaning happens only
    // when the line is written.
    EXPECT_STREQ(b.axis_name, "Pad=1\x01 axis 1");
    // This overwrites the buffer behind axis_name, which the parse above made current. A line feed
    // left in it would split the saved line in two.
    snprintf(b.axis_text, sizeof b.axis_text, "Pad\naxis\r2");
    parse_binding(&g_settings.bindings[BINDING_CHAT], "(k)=");
    std::string text = written();
    EXPECT_NE(text.find("\nthrottle_key=(0.100000,0.900000)Pad_axis_2\n"), std::string::npos);
    EXPECT_NE(text.find("\nconsole_key=(k)=\n"), std::string::npos);
    parse_binding(&b, "(0.1,0.9)Pad=1\x01 axis 1");
    // In an axis name "=" becomes an underscore as well, while the key "=" above is kept as it is.
    EXPECT_NE(written().find("\nthrottle_key=(0.100000,0.900000)Pad_1_ axis 1\n"), std::string::npos);
}

TEST_F(Config, ASaveThatFailsKeepsTheOldFile)
{
    ASSERT_TRUE(test_write_text(home + "config", "fov=90\n"));
    // A folder under the temporary name makes opening it for writing fail, so the save stops
    // before it reaches the old file.
    ASSERT_EQ(mkdir((home + "config.tmp").c_str(), 0755), 0);
    EXPECT_EQ(write_config(), 0);
    std::string text;
    test_read_file(home + "config", &text);
    EXPECT_EQ(text, "fov=90\n");
    EXPECT_EQ(last_message(), "Can't open 'config'\n");
    // The blocking folder has to go, or the second half would fail at the opening again and never
    // get to the rename.
    rmdir((home + "config.tmp").c_str());
    // A rename that fails (a folder in the way) removes the temporary file and keeps the folder.
    remove((home + "config").c_str());
    ASSERT_EQ(mkdir((home + "config").c_str(), 0755), 0);
    // The file inside shows afterwards that the folder and its contents were left alone.
    ASSERT_TRUE(test_write_text(home + "config/keep", "x"));
    EXPECT_EQ(write_config(), 0);
    EXPECT_EQ(last_message(), "Can't save 'config': the old file is kept\n");
    struct stat st;
    // A stat that fails means the temporary file is gone.
    EXPECT_NE(stat((home + "config.tmp").c_str(), &st), 0);
    EXPECT_TRUE(test_read_file(home + "config/keep", &text));
}

} // namespace
