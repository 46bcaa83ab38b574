// One tick of the frame loop in process, with input events pushed through the platform library's
// queue on a window record without a system window: the keys the loop acts on, the channels of the
// bindings, the local rider's controls, the menus' hold on the race, and screenshots.
#include "app/app_internal.h"

#include "bike/bike.h"
#include "bike/body_set.h"
#include "bike/bike_controls.h"
#include "bike/crash.h"
#include "core/stream.h"
#include "core/core.h"
#include "game/bindings.h"
#include "game/shell.h"
#include "platform/window_internal.h"
#include "render/broadcast.h"
#include "tests/game/race_track_fixture.h"
#include "tests/support/test_util.h"
#include "ui/menu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

const ::testing::Environment *const s_folders = ::testing::AddGlobalTestEnvironment(new RaceFolders);

bool ring_has(const char *text)
{
    for (const auto &slot : g_message_ring.slots)
        if (strcmp(slot, text) == 0)
            return true;
    return false;
}

int code_of(const char *name)
{
    int code = 0;
    EXPECT_TRUE(wexl_bind_button(g_window, &code, name)) << name;
    return code;
}

struct Dispatch : RaceTrackTest {
    void SetUp() override
    {
        RaceTrackTest::SetUp();
        settings_reset();
        shell_reset();
        app_loop_reset();
        g_window = window_record_create("dispatch", 640, 480, 0);
        ASSERT_TRUE(g_window);
        app_resolve_inputs();
        g_menu_screen = MENU_NONE;
        g_app.remembered_screen = MENU_NONE;
        g_editor_mode = 0;
        g_view_mode = 0;
    }
    void TearDown() override
    {
        window_record_free(g_window);
        g_window = nullptr;
        g_editor_mode = 0;
        g_menu_screen = MENU_NONE;
        settings_reset();
        shell_reset();
        RaceTrackTest::TearDown();
    }
    // A race started headless: the window record has no GL, which the track loader would refuse.
    bool start_headless()
    {
        WexlWindow *w = g_window;
        g_window = nullptr;
        bool ok = start();
        g_window = w;
        return ok;
    }
    // A race of the local rider in slot 0 and a computer rider in slot 1, the local one viewed.
    void local_race()
    {
        lineup[0] = 1;
        lineup[1] = 2;
        ASSERT_TRUE(start_headless());
        g_view_slot = 0;
        loop_take_viewed();
        ASSERT_TRUE(g_app.viewed_local);
    }
    void event(int code, int pressed, double at = 0) { push_window_event_ms(g_window, code, pressed, (int64_t)(at * 1000)); }
    void press(int code) { event(code, 1); }
    void tap(int code)
    {
        event(code, 1);
        event(code, 0);
    }
    // One tick taking every waiting event.
    void tick()
    {
        g_app.clock.target = g_app.clock.done + 1.0 / 128;
        loop_tick(1e6);
    }
    Bike *local() { return g_riders[0]; }
};

TEST_F(Dispatch, TabCyclesTheViewsWithAndWithoutTheEditor)
{
    local_race();
    const int without[] = {3, 4, 0, 3};
    for (int mode : without) {
        tap('\t');
        tick();
        EXPECT_EQ(g_view_mode, mode);
    }
    g_editor_mode = 1;
    g_view_mode = 0;
    const int with[] = {2, 3, 4, 0};
    for (int mode : with) {
        tap('\t');
        tick();
        EXPECT_EQ(g_view_mode, mode);
    }
    // The title screen stays.
    g_view_mode = 5;
    tap('\t');
    tick();
    EXPECT_EQ(g_view_mode, 5);
}

TEST_F(Dispatch, EscOpensTheMainMenuAndAMenuHoldsTheRaceAndTheKeys)
{
    local_race();
    int esc = g_key_codes[MENU_KEY_ESC];
    ASSERT_NE(esc, 0);
    tap(esc);
    int before = g_tick;
    tick();
    EXPECT_EQ(g_menu_screen, MENU_MAIN);
    EXPECT_EQ(g_menu_item, 0);
    // Offline, an open menu with the local rider viewed holds the race; keys go to the menu.
    tap('\t');
    tick();
    tick();
    EXPECT_EQ(g_tick, before);
    EXPECT_EQ(g_view_mode, 0);
    // The bound keys still follow their keys under the menu.
    press(code_of("x"));
    tick();
    EXPECT_FLOAT_EQ(g_control_channels[1], 1);
    tap(esc);
    tick();
    EXPECT_EQ(g_menu_screen, MENU_NONE);
    EXPECT_EQ(g_tick, before + 1);
    // A computer rider viewed: the race runs under the menu.
    g_view_slot = 1;
    loop_take_viewed();
    tap(esc);
    tick();
    tick();
    EXPECT_EQ(g_menu_screen, MENU_MAIN);
    EXPECT_EQ(g_tick, before + 3);
}

TEST_F(Dispatch, EventsAreTakenByTheTickWhoseMomentTheyPrecede)
{
    local_race();
    int throttle = code_of("x");
    // Three ticks due at 10.0078, 10.0156 and 10.0234 s: a press at 10.000 and its release at 10.012.
    event(throttle, 1, 10.000);
    event(throttle, 0, 10.012);
    g_app.clock.target = g_app.clock.done + 3.0 / 128;
    double now = 10.0 + 3.0 / 128;
    float seen[3];
    for (float &s : seen) {
        loop_tick(now);
        s = g_control_channels[1];
    }
    EXPECT_FLOAT_EQ(seen[0], 1);
    EXPECT_FLOAT_EQ(seen[1], 0);
    EXPECT_FLOAT_EQ(seen[2], 0);
}

TEST_F(Dispatch, ChannelsSumTheirBindingsLeftWithRightCancels)
{
    local_race();
    g_paused = 1; // the controls are set, the race does not run
    g_settings.setup.reverse_steering.index = 0;
    int left = code_of("left"), right = code_of("right");
    struct Step {
        int code, pressed;
        float steering;
    } steps[] = {{left, 1, 1}, {right, 1, 0}, {left, 0, -1}, {right, 0, 0}};
    for (const Step &s : steps) {
        event(s.code, s.pressed);
        tick();
        EXPECT_FLOAT_EQ(g_control_channels[0], s.steering);
        EXPECT_FLOAT_EQ(local()->steering, s.steering);
    }
    // "Reversed Steering" (the default).
    g_settings.setup.reverse_steering.index = 1;
    press(left);
    tick();
    EXPECT_FLOAT_EQ(local()->steering, -1);
}

TEST_F(Dispatch, TheClutchComesOutFourTicksWorthAtATime)
{
    local_race();
    g_paused = 1;
    int clutch = code_of("z");
    press(clutch);
    tick();
    EXPECT_FLOAT_EQ(local()->clutch, 0); // pulled in at once
    event(clutch, 0);
    for (int k = 1; k <= 40; k++) {
        tick();
        float expect = std::fmin(1.0f, 4.0f * k / 128);
        EXPECT_NEAR(local()->clutch, expect, 1e-5) << k;
    }
}

TEST_F(Dispatch, TheStickyDabTogglesOnEachPress)
{
    local_race();
    g_paused = 1;
    int dab = code_of("right ctrl");
    // Without "Sticky Sit/Dab" the foot follows the key.
    press(dab);
    tick();
    EXPECT_FLOAT_EQ(local()->dab, 1);
    event(dab, 0);
    tick();
    EXPECT_FLOAT_EQ(local()->dab, 0);
    g_settings.setup.sticky_dab.index = 1;
    const float after[] = {1, 1, 0, 0, 1};
    const int pressed[] = {1, 0, 1, 0, 1};
    for (int i = 0; i < 5; i++) {
        event(dab, pressed[i]);
        tick();
        tick(); // holding the key does not toggle again
        EXPECT_FLOAT_EQ(local()->dab, after[i]) << i;
    }
}

TEST_F(Dispatch, PauseStepAndTheCloseButton)
{
    local_race();
    int before = g_tick;
    tap(code_of("pause"));
    tick();
    EXPECT_EQ(g_paused, 1);
    EXPECT_EQ(g_tick, before);
    tap(code_of("."));
    tick();
    EXPECT_EQ(g_tick, before + 1); // one step at once
    tap(code_of("pause"));
    tick();
    EXPECT_EQ(g_paused, 0);
    EXPECT_EQ(g_tick, before + 2);
    // The close button asks the loop to end, whatever the menus show.
    g_menu_screen = MENU_MAIN;
    EXPECT_EQ(g_quit, 0);
    press(WEXL_CLOSE);
    tick();
    EXPECT_EQ(g_quit, 1);
}

TEST_F(Dispatch, PreviousAndNextBikeWalkTheRunningOrder)
{
    lineup[0] = 2;
    lineup[1] = 2;
    lineup[2] = 2;
    ASSERT_TRUE(start_headless());
    loop_take_viewed();
    ASSERT_FALSE(g_app.viewed_local);
    ASSERT_EQ(g_race.running_order_count, 3);
    int next = code_of("]"), previous = code_of("[");
    int first = g_race.running_order[0].slot;
    g_view_slot = first;
    tap(next);
    tick();
    EXPECT_EQ(g_view_slot, g_race.running_order[1].slot);
    tap(next);
    tap(next);
    tick();
    EXPECT_EQ(g_view_slot, g_race.running_order[2].slot); // no further than the last
    tap(previous);
    tap(previous);
    tap(previous);
    tick();
    EXPECT_EQ(g_view_slot, first);
    // An empty running order changes nothing.
    g_race.running_order_count = 0;
    g_view_slot = 7;
    tap(next);
    tap(previous);
    tick();
    EXPECT_EQ(g_view_slot, 7);
}

TEST_F(Dispatch, TheLocalRidersViewStaysUnlessSpying)
{
    local_race();
    tap(code_of("]"));
    tick();
    EXPECT_EQ(g_view_slot, 0);
    g_spy = 1;
    g_view_slot = g_race.running_order[0].slot;
    tap(code_of("]"));
    tick();
    EXPECT_EQ(g_view_slot, g_race.running_order[1].slot);
}

TEST_F(Dispatch, ScreenshotsAreNumberedOnFromTheHighestOnDisk)
{
    local_race();
    std::string home = std::string(test_home_dir()) + "/Kelvarro/";
    mkdir(home.c_str(), 0755);
    ASSERT_TRUE(test_write_text(home + "screenshot004.png", "old"));
    ASSERT_TRUE(test_write_text(home + "screenshot2.ppm", "old"));
    vfs_reset_for_tests();
    // The key asks for the next frame to be saved, except in the editor.
    g_view_mode = 2;
    tap(code_of("s"));
    tick();
    EXPECT_EQ(g_app.screenshot_requested, 0);
    g_view_mode = 0;
    tap(code_of("s"));
    tick();
    EXPECT_EQ(g_app.screenshot_requested, 1);
    unsigned char pixels[4 * 2 * 3];
    for (size_t i = 0; i < sizeof pixels; i++)
        pixels[i] = (unsigned char)(i * 10);
    EXPECT_EQ(save_screenshot_pixels(pixels, 4, 2), 1);
    EXPECT_EQ(save_screenshot_pixels(pixels, 4, 2), 1);
    std::string png;
    EXPECT_TRUE(test_read_file(home + "screenshot005.png", &png));
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_TRUE(test_read_file(home + "screenshot006.png", &png));
    EXPECT_TRUE(ring_has("Saved \"screenshot005.png\""));
    // Nothing read back: no file and no "Saved", and the number is used up.
    EXPECT_EQ(save_screenshot_pixels(nullptr, 4, 2), 0);
    EXPECT_FALSE(test_read_file(home + "screenshot007.png", &png));
    EXPECT_FALSE(ring_has("Saved \"screenshot007.png\""));
    EXPECT_TRUE(ring_has("Could not save \"screenshot007.png\""));
    EXPECT_EQ(screenshot_next_number(), 8);
}

TEST_F(Dispatch, AxisValuesThatCannotBeMeasuredAreZero)
{
    ControlBinding b;
    binding_reset(&b, BINDING_THROTTLE);
    struct Case {
        float lo, hi;
        int raw;
        float value;
    } cases[] = {
        {0.0625f, 0.9375f, 16384, (0.5f - 0.0625f) / 0.875f},
        {0.5f, 0.5f, 32767, 0},           // no range
        {NAN, 1, 32767, 0},
        {0, NAN, 32767, 0},
        {-INFINITY, 0, 0, 0},
        {0, INFINITY, 32767, 0},
        {0.9375f, 0.0625f, -32767, 1},    // a reversed range reads the other way
    };
    for (const Case &c : cases) {
        b.lo = c.lo;
        b.hi = c.hi;
        EXPECT_FLOAT_EQ(binding_axis_value(&b, c.raw), c.value) << c.lo << " " << c.hi;
    }
}

TEST_F(Dispatch, LeavingTheEditorLiftsEveryBikeClearOfTheGround)
{
    local_race();
    for (Bike *b : g_riders)
        if (b)
            bike_move(b, 0, -40, 0); // sunk into the ground, as an edit raising it would leave them
    ASSERT_TRUE(bike_collide_ground(local()));
    dJointGroupEmpty(g_physics.contacts);
    g_editor_mode = 1;
    g_view_mode = 2;
    tap('\t');
    tick();
    EXPECT_EQ(g_view_mode, 3);
    for (Bike *b : g_riders)
        if (b) {
            bike_move(b, 0, 0.125f, 0);
            EXPECT_FALSE(bike_collide_ground(b));
            dJointGroupEmpty(g_physics.contacts);
        }
    // A bike so far below the ground that a quarter foot does not move it never comes clear: the lift
    // ends all the same.
    bike_move(local(), 0, -1e20f, 0);
    ASSERT_TRUE(bike_collide_ground(local()));
    dJointGroupEmpty(g_physics.contacts);
    leave_editor();
    EXPECT_LT(dBodyGetPosition(bike_get_frame_body(local()))[1], -1e19);
}

} // namespace

namespace {

// "0" to "9" choose the trackside camera of that number, clamped to the track's cameras; "0" is the
// free camera (-1).
TEST_F(Dispatch, DigitsChooseTheTracksCameras)
{
    local_race();
    const int cameras = g_track_cameras.count;
    ASSERT_GE(cameras, 1);
    ASSERT_LT(cameras, 9) << "the sample track should have fewer cameras than digits";
    struct Case {
        char key;
        int camera;
    } cases[] = {{'1', 0}, {'0', -1}, {(char)('0' + cameras), cameras - 1}, {'9', cameras - 1}, {'0', -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        g_broadcast.current_camera = 99;
        tap(c.key);
        tick();
        EXPECT_EQ(g_broadcast.current_camera, c.camera);
    }
    // On the title screen they do nothing.
    g_view_mode = 5;
    g_broadcast.current_camera = 99;
    tap('3');
    tick();
    EXPECT_EQ(g_broadcast.current_camera, 99);
}

} // namespace
