// Joystick devices on SDL virtual joysticks, opened into a window record without a system window: names,
// ids, buttons with buffered events, axes, the axis-name list, aliases, the "Mouse" device and the
// "dinput" settings. Nothing here needs a display.
#include "platform/window_internal.h"
#include "platform/wexl_testing_internal.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Runs the joystick layer end to end: a test attaches virtual pads, opens a window record that
// looks for them, changes buttons or axes through its own SDL handle, and reads the result with
// the public wexl calls. Attaching and choosing options come before open_window, because devices
// are gathered while the window's input opens. SDL, the environment, the option cache and the
// aliases are shared by the whole process, so the fixture puts them back around each test. Some
// tests skip SDL and feed a device's buffer directly, which gives them exact control over the time
// stamps.
void set_options(const char *options)
{
    setenv("WEXL_OPTIONS", options, 1);
    wexl_options_reset_for_tests();
}

struct Joysticks : testing::Test {
    std::vector<SDL_Joystick *> handles;
    WexlWindow *w = nullptr;

    static void SetUpTestSuite()
    {
        // SDL connects to the session bus on its first start and never frees that connection's
        // buffer; the joysticks need no bus, so the tests give it none (the leak checker stays quiet).
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kv-test-bus", 1);
        // SDL reads this hint when the joystick subsystem starts, so it has to be set before the
        // call below.
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }
    void SetUp() override
    {
        input_aliases_reset_for_tests();
        set_options("[messagebox:no]");
    }
    void TearDown() override
    {
        // Stays null in a test that stops before open_window, and then there is nothing to close.
        if (w) {
            close_input_devices(w);
            window_record_free(w);
        }
        for (SDL_Joystick *j : handles)
            SDL_JoystickClose(j);
        // Runs from the highest index down, because detaching one joystick renumbers those after
        // it.
        for (int i = SDL_NumJoysticks() - 1; i >= 0; i--)
            if (SDL_JoystickIsVirtual(i))
                SDL_JoystickDetachVirtual(i);
        input_aliases_reset_for_tests();
        set_options("[messagebox:no]");
    }

    // Attaches a virtual joystick; a handle of our own lets the test set its buttons and axes.
    SDL_Joystick *attach(const char *name, int axes, int buttons)
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        // SDL checks this version before it accepts the description, so it must be set after the
        // zeroing.
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = (Uint16)axes;
        desc.nbuttons = (Uint16)buttons;
        desc.name = name;
        int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick *j = SDL_JoystickOpen(index);
        EXPECT_NE(j, nullptr) << SDL_GetError();
        handles.push_back(j);
        return j;
    }

    void open_window()
    {
        w = window_record_create("t", 64, 64, 0);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(window_open_input(w), 1);
    }

    // A take on an empty queue polls the open devices, so this also collects events still in
    // device buffers. The cap of 1000 ends the loop even if a device never ran dry.
    std::vector<std::pair<int, int>> drain()
    {
        std::vector<std::pair<int, int>> out;
        int code, pressed;
        while (out.size() < 1000 && wexl_next_event(w, &code, &pressed))
            out.push_back({code, pressed});
        return out;
    }
};

TEST_F(Joysticks, TwoPadsOfOneNameAndTheirAxes)
{
    LogCapture log;
    attach("Game Pad.", 2, 4);
    attach("Game Pad.", 2, 4);
    open_window();
    // The space and the dot are dropped from "Game Pad."; both are separators in forms such as
    // "Pad button 2" and "Pad.key[3]". The second pad of the same name gets "#2".
    InputDevice *a = find_input_device(w, "GamePad");
    InputDevice *b = find_input_device(w, "GamePad#2");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->device_code, b->device_code);
    EXPECT_EQ(a->axis_count, 2);
    EXPECT_EQ(a->button_count, 4);
    const char *const *names = wexl_axis_names(w);
    std::vector<std::string> list;
    for (int i = 0; names[i]; i++)
        list.push_back(names[i]);
    // Names come in the order of attaching, and within a device by axis index.
    EXPECT_EQ(list, (std::vector<std::string>{"GamePad axis 0", "GamePad axis 1", "GamePad#2 axis 0",
                                              "GamePad#2 axis 1"}));
    EXPECT_TRUE(log.has("DirectInput roll call...\n"));
    EXPECT_TRUE(log.has("2 axes, 4 keys\n"));
    EXPECT_TRUE(log.has("axis 1 is absolute\n"));
    EXPECT_TRUE(log.has("Adding axis \"GamePad#2 axis 1\"\n"));
    EXPECT_TRUE(log.has("End of DirectInput roll call\n"));
    // Every listed name opens again.
    for (const std::string &n : list) {
        AxisHandle *h = wexl_open_axis(w, n.c_str());
        EXPECT_NE(h, nullptr) << n;
        wexl_close_axis(h);
    }
    // TearDown closes the devices again, so a second close on an empty list has to be harmless.
    close_input_devices(w);
    EXPECT_TRUE(log.has("Killing GamePad#2\n"));
}

TEST_F(Joysticks, AxisValuesClampToTheDesignedRange)
{
    SDL_Joystick *j = attach("Wheel", 3, 1);
    open_window();
    AxisHandle *h0 = wexl_open_axis(w, "Wheel.axis[0]");
    AxisHandle *h2 = wexl_open_axis(w, "Wheel axis 2");
    ASSERT_TRUE(h0 && h2);
    struct {
        Sint16 set;
        int read;
    } cases[] = {{-32768, -32767}, {-32767, -32767}, {0, 0}, {1234, 1234}, {32767, 32767}};
    for (auto c : cases) {
        // No SDL_JoystickUpdate follows, so the read itself has to fetch the new value from SDL.
        SDL_JoystickSetVirtualAxis(j, 0, c.set);
        EXPECT_EQ(wexl_read_axis(h0), c.read) << c.set;
    }
    SDL_JoystickSetVirtualAxis(j, 2, -32768);
    EXPECT_EQ(wexl_read_axis(h2), -32767);
    wexl_close_axis(h0);
    wexl_close_axis(h2);
}

TEST_F(Joysticks, ButtonChangesBetweenTwoPollsArriveInOrder)
{
    SDL_Joystick *j = attach("Pad", 0, 3);
    open_window();
    int code0 = 0, code2 = 0;
    ASSERT_EQ(wexl_bind_button(w, &code0, "Pad.key[0]"), 1);
    ASSERT_EQ(wexl_bind_button(w, &code2, "Pad button 2"), 1);
    InputDevice *d = find_input_device(w, "Pad");
    EXPECT_EQ(code0, d->device_code);
    // Three changes, each seen by SDL, before the game takes any event.
    SDL_JoystickSetVirtualButton(j, 0, 1);
    // SDL must see each change by itself. With a single update at the end, the press and release
    // of button 0 would cancel out and only button 2 would be reported.
    SDL_JoystickUpdate();
    SDL_JoystickSetVirtualButton(j, 2, 1);
    SDL_JoystickUpdate();
    SDL_JoystickSetVirtualButton(j, 0, 0);
    SDL_JoystickUpdate();
    auto got = drain();
    // Order holds across buttons too: the press of button 2 stays between the press and release of
    // button 0.
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{code0, 1}, {code2, 1}, {code0, 0}}));
    EXPECT_STREQ(wexl_button_name(w, code2), "Pad button 2");
    EXPECT_EQ(wexl_bind_button(w, &code0, "Pad.key[3]"), 0);
}

TEST_F(Joysticks, BufferedStampsAreCorrectedNeverInTheFuture)
{
    LogCapture log;
    attach("Stick", 1, 2);
    open_window();
    int code;
    // Binding acquires the device; before that its buffer takes no entries.
    ASSERT_EQ(wexl_bind_button(w, &code, "Stick.key[1]"), 1);
    InputDevice *d = find_input_device(w, "Stick");
    int64_t now = wexl_time_ms();
    ASSERT_EQ(dinput_buffer_button(d, 1, 1, now - 5), 1);
    // Returns 1 although nothing is stored. The final take below returns 0, which shows that only
    // two events came through.
    ASSERT_EQ(dinput_buffer_button(d, 1, 1, now - 4), 1); // no change: ignored
    ASSERT_EQ(dinput_buffer_button(d, 1, 0, now + 40), 1); // 40 ms ahead of the clock
    int c, p, s, us;
    ASSERT_EQ(wexl_next_event_timed(w, &c, &p, &s, &us), 1);
    EXPECT_EQ(c, code);
    EXPECT_EQ(p, 1);
    // A stamp already in the past is passed on unchanged.
    EXPECT_EQ((int64_t)s * 1000 + us / 1000, now - 5);
    ASSERT_EQ(wexl_next_event_timed(w, &c, &p, &s, &us), 1);
    EXPECT_EQ(p, 0);
    int64_t t = (int64_t)s * 1000 + us / 1000;
    EXPECT_LE(t, wexl_time_ms());
    EXPECT_GE(t, now);
    int correction = dinput_timestamp_correction(d);
    // The correction is how far the stamp runs ahead of the clock, and a little time passes after
    // now is read. If 1 ms passes, the correction is 39 and the event is stamped now + 1; the
    // lower bound leaves room for 2 ms.
    EXPECT_GE(correction, 38);
    EXPECT_LE(correction, 40);
    EXPECT_EQ(wexl_next_event_timed(w, &c, &p, &s, &us), 0);
    close_input_devices(w);
    EXPECT_TRUE(log.has("Timestamp adjustment was " + std::to_string(correction) + "\n"));
}

TEST_F(Joysticks, TheBufferHoldsTwentyFiveEntries)
{
    attach("Pad", 0, 1);
    open_window();
    InputDevice *d = find_input_device(w, "Pad");
    EXPECT_EQ(dinput_buffer_button(d, 0, 1, 0), 0); // not acquired yet
    int code;
    ASSERT_EQ(wexl_bind_button(w, &code, "Pad.key[0]"), 1);
    // The states alternate 1, 0, 1 and so on, since a repeated state would be accepted without
    // filling an entry. The last one, at i = 24, is a press.
    for (int i = 0; i < 25; i++)
        EXPECT_EQ(dinput_buffer_button(d, 0, (i + 1) % 2, i), 1) << i;
    // A real change from pressed to released, refused only because all 25 entries are in use.
    EXPECT_EQ(dinput_buffer_button(d, 0, 0, 99), 0);
    EXPECT_EQ(drain().size(), 25u);
}

TEST_F(Joysticks, OnlyTheFirst256ButtonsAreNamedAndBindable)
{
    SDL_Joystick *j = attach("Panel", 0, 300);
    open_window();
    InputDevice *d = find_input_device(w, "Panel");
    ASSERT_NE(d, nullptr);
    // Buttons past the first 256 are left out of the count, so index 255 is the last one that can
    // be bound or named.
    EXPECT_EQ(d->button_count, 256);
    int code;
    EXPECT_EQ(wexl_bind_button(w, &code, "Panel.key[255]"), 1);
    EXPECT_EQ(wexl_bind_button(w, &code, "Panel.key[256]"), 0);
    EXPECT_EQ(wexl_button_name(w, d->device_code + 256), nullptr);
    EXPECT_EQ(wexl_button_name(w, d->device_code + 260), nullptr);
    // Checks that the last usable button also delivers events and not just a name.
    SDL_JoystickSetVirtualButton(j, 255, 1);
    SDL_JoystickUpdate();
    auto got = drain();
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{d->device_code + 255, 1}}));
}

TEST_F(Joysticks, DevicesBeyondTheLimitsKeepTheFirstAxesAndButtonsAndSaySo)
{
    LogCapture log;
    // One more than each roll-call limit, 100 axes and 500 buttons, so exactly one of each is
    // ignored there. The device itself keeps just 256 buttons.
    attach("Cockpit", 101, 501);
    open_window();
    InputDevice *d = find_input_device(w, "Cockpit");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->axis_count, 100);
    EXPECT_EQ(d->button_count, 256);
    // This line reports what SDL says the device has; the mismatch lines further down compare that
    // with what was listed.
    EXPECT_TRUE(log.has("101 axes, 501 keys\n"));
    EXPECT_TRUE(log.has("Wow! This thing has a lot of axes!\nThe first ignored axis is called \""));
    EXPECT_TRUE(log.has("Wow! This thing has a lot of buttons!\nThe first ignored button is called \""));
    EXPECT_TRUE(log.has("Axis count (101) doesn't match actual number of axes (100)\n"));
    EXPECT_TRUE(log.has("Button count (501) doesn't match actual number of buttons (500)\n"));
    EXPECT_TRUE(log.has("Adding axis \"Cockpit axis 99\"\n"));
    EXPECT_FALSE(log.has("Adding axis \"Cockpit axis 100\"\n"));
}

TEST_F(Joysticks, LongAndOddNamesAreCutAndCleaned)
{
    std::string longname(80, 'W');
    attach(longname.c_str(), 1, 1);
    attach(longname.c_str(), 1, 1);
    // The literal is split because c is a hex digit and would otherwise become part of the \x01
    // escape.
    attach("a=b\x01" "c", 1, 1);
    attach("\xc3\xa9t\xc3\xa9 Pad", 1, 1);
    open_window();
    EXPECT_NE(find_input_device(w, std::string(63, 'W').c_str()), nullptr);
    // A name holds at most 63 bytes with its suffix, so the text is cut to 61 to make room for
    // "#2". Cutting after adding the suffix would leave two devices with one name.
    EXPECT_NE(find_input_device(w, (std::string(61, 'W') + "#2").c_str()), nullptr);
    // The equals sign and the control byte each become an underscore, while spaces are removed.
    EXPECT_NE(find_input_device(w, "a_b_c"), nullptr);
    // The UTF-8 bytes are kept as they are; only the space goes.
    InputDevice *u = find_input_device(w, "\xc3\xa9t\xc3\xa9Pad");
    ASSERT_NE(u, nullptr);
    EXPECT_GT(u->device_code, 0);
    const char *const *names = wexl_axis_names(w);
    int n = 0;
    for (; names[n]; n++) {
        AxisHandle *h = wexl_open_axis(w, names[n]);
        EXPECT_NE(h, nullptr) << names[n];
        wexl_close_axis(h);
    }
    // Four devices with one axis each, and every listed name opened again, the cut and cleaned
    // ones included.
    EXPECT_EQ(n, 4);
}

TEST_F(Joysticks, AliasesNameTheFirstTwoJoysticks)
{
    SDL_Joystick *j = attach("Joystick", 2, 2);
    open_window();
    InputDevice *d = find_input_device(w, "Joystick");
    ASSERT_NE(d, nullptr);
    // The aliases name "Joystick1" and "Joystick2"; a device of another name is not reached by them.
    EXPECT_EQ(wexl_open_axis(w, "joystick-a-x"), nullptr);
    int code;
    EXPECT_EQ(wexl_bind_button(w, &code, "joystick-a-1"), 0);
    // The alias counts buttons from 1 and the device from 0, so "joystick-b-2" ends in key[1].
    EXPECT_STREQ(resolve_alias("joystick-b-2"), "Joystick2.key[1]");
    EXPECT_STREQ(resolve_alias("mouse-left"), "Mouse.key[0]");
    (void)j;
}

TEST_F(Joysticks, DinputOffAddsNone)
{
    LogCapture log;
    set_options("[messagebox:no][dinput:no]");
    attach("Pad", 2, 2);
    open_window();
    EXPECT_EQ(find_input_device(w, "Pad"), nullptr);
    // The cursor device does not depend on this setting and is still added.
    EXPECT_NE(find_input_device(w, "cursor"), nullptr);
    EXPECT_EQ(wexl_axis_names(w)[0], nullptr);
    EXPECT_TRUE(log.has("DirectInput disabled\n"));
    int code;
    EXPECT_EQ(wexl_bind_button(w, &code, "mouse-left"), 0);
    // A name without an alias comes back unchanged, so this shows that the mouse aliases were not
    // registered either.
    EXPECT_STREQ(resolve_alias("mouse-left"), "mouse-left");
}

TEST_F(Joysticks, MouseDeviceWhenNotSticksOnly)
{
    set_options("[messagebox:no][dinputsticksonly:no]");
    open_window();
    InputDevice *m = find_input_device(w, "Mouse");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(wexl_axis_names(w)[0], nullptr); // relative axes are not listed
    AxisHandle *x = wexl_open_axis(w, "mouse-x");
    AxisHandle *y = wexl_open_axis(w, "mouse-y");
    ASSERT_TRUE(x && y);
    dinput_add_mouse_motion(m, 5, -3, 0);
    dinput_add_mouse_motion(m, 2, 0, 0);
    // Motion adds up between reads, 5 + 2 = 7, and reading an axis sets it back to zero.
    EXPECT_EQ(wexl_read_axis(x), 7);
    EXPECT_EQ(wexl_read_axis(x), 0); // movement since the last read
    // Each axis has its own sum: the two reads of x left the -3 for y untouched.
    EXPECT_EQ(wexl_read_axis(y), -3);
    wexl_close_axis(x);
    wexl_close_axis(y);
    dinput_add_mouse_motion(m, 9, 9, 0); // not acquired any more: dropped
    int code;
    ASSERT_EQ(wexl_bind_button(w, &code, "mouse-right"), 1);
    // The device counts left as 0 and right as 1, unlike SDL, where the right button is 3.
    EXPECT_EQ(code, m->device_code + 1);
    // An SDL right-button press reaches both the window code and the device button.
    SDL_Event ev;
    SDL_zero(ev);
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.button = SDL_BUTTON_RIGHT;
    ev.button.state = SDL_PRESSED;
    ev.button.timestamp = SDL_GetTicks();
    window_handle_sdl_event(w, &ev);
    auto got = drain();
    // One press gives two events with different codes, the window's own code first. A program that
    // binds both sees the press twice.
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{WEXL_MOUSE_RIGHT, 1}, {code, 1}}));
}

}  // namespace
