// The real window under a display: size, GL context, frames, hiding, close requests and display requests.
#include "platform/window_internal.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>

#include "platform/wexl_testing_internal.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Equality looks at code and pressed only, so expected lists can write 0 for ms; the tests that
// care about stamps compare ms separately.
struct Ev {
    int code, pressed;
    int64_t ms;
    bool operator==(const Ev &o) const { return code == o.code && pressed == o.pressed; }
};
// googletest uses this to print mismatched event lists. Codes appear in hex like the constants in
// the tests, and std::dec puts the stream back to decimal for whatever is printed next.
std::ostream &operator<<(std::ostream &os, const Ev &e)
{
    return os << "{0x" << std::hex << e.code << std::dec << "," << e.pressed << "}";
}

// Opens a fresh 320 x 240 window for each test. A failed ASSERT in SetUp makes googletest skip the
// test body, so the bodies can use w without checking it.
struct GlWindow : testing::Test {
    WexlWindow *w = nullptr;
    void SetUp() override
    {
        w = wexl_open_gl_window("Kelvarro test", 320, 240, 16, 0, 16, 0, 0);
        ASSERT_NE(w, nullptr) << SDL_GetError();
    }
    void TearDown() override { wexl_close_gl_window(w); }

    // Drains the queue, with stamps.
    std::vector<Ev> drain()
    {
        std::vector<Ev> out;
        int code, pressed, s, us;
        // The cap of 1000 ends the loop even if events keep arriving. Seconds are widened to 64
        // bits before the multiplication, so the product can't overflow an int: s = 2, us = 345678
        // gives 2345 ms.
        while (out.size() < 1000 && wexl_next_event_timed(w, &code, &pressed, &s, &us))
            out.push_back({code, pressed, (int64_t)s * 1000 + us / 1000});
        return out;
    }
    Uint32 id() { return SDL_GetWindowID((SDL_Window *)wexl_window_handle(w)); }
    // Queues a made-up key event for this window. SDL makes no text event from a pushed key, so a
    // test that wants the typed character must also call text(). SDL_PushEvent copies the event,
    // so the local may go out of scope.
    void key(Uint32 type, SDL_Scancode sc, Uint16 mod = 0, Uint8 repeat = 0)
    {
        SDL_Event ev;
        SDL_zero(ev);
        ev.type = type;
        ev.key.windowID = id();
        ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        ev.key.repeat = repeat;
        ev.key.keysym.scancode = sc;
        ev.key.keysym.mod = mod;
        SDL_PushEvent(&ev);
    }
    void text(const char *utf8)
    {
        SDL_Event ev;
        SDL_zero(ev);
        ev.type = SDL_TEXTINPUT;
        ev.text.windowID = id();
        // Copies at most one byte less than the array holds; the zeroed last byte keeps the text
        // terminated.
        strncpy(ev.text.text, utf8, sizeof ev.text.text - 1);
        SDL_PushEvent(&ev);
    }
    void window_event(Uint8 what)
    {
        SDL_Event ev;
        SDL_zero(ev);
        ev.type = SDL_WINDOWEVENT;
        ev.window.windowID = id();
        ev.window.event = what;
        SDL_PushEvent(&ev);
    }
    // Runs the window's messages until the frame has the size, or gives up after five seconds (a loaded
    // display server can be slow to apply a size).
    bool frame_reaches(int width, int height)
    {
        for (int i = 0; i < 500; i++) {
            pump_window_messages(w);
            FrameInfo *f = wexl_begin_frame(w);
            if (f) {
                // A frame of the wrong size must still be ended before the next try, so the result
                // is kept and wexl_end_frame runs either way. A null frame was never begun and
                // gets no end call.
                bool ok = f->width == width && f->height == height;
                wexl_end_frame(w);
                if (ok)
                    return true;
            }
            SDL_Delay(10);
        }
        return false;
    }
};

TEST_F(GlWindow, OpensAtTheAskedSizeWithACompatibilityContext)
{
    FrameInfo *f = wexl_begin_frame(w);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->width, 320);
    EXPECT_EQ(f->height, 240);
    // A GL window's frame offers no pixel memory to write to, hence the null pointer and the zero
    // pitch.
    EXPECT_EQ(f->pixels, nullptr);
    EXPECT_EQ(f->pitch, 0);

    int profile = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    // Asks only that the profile is not core, so a context that reports no profile bits at all
    // passes too.
    EXPECT_NE(profile, SDL_GL_CONTEXT_PROFILE_CORE);
    // Immediate mode must work: a core profile refuses glBegin.
    auto begin = (void (*)(GLenum))wexl_gl_proc_address("glBegin");
    auto vertex = (void (*)(GLfloat, GLfloat))wexl_gl_proc_address("glVertex2f");
    auto end = (void (*)())wexl_gl_proc_address("glEnd");
    auto get_error = (GLenum(*)())wexl_gl_proc_address("glGetError");
    auto clear = (void (*)(GLbitfield))wexl_gl_proc_address("glClear");
    ASSERT_TRUE(begin && vertex && end && get_error && clear);
    // glGetError hands back one recorded error per call. Emptying it first means the check after
    // glEnd speaks only for the calls in between.
    while (get_error() != GL_NO_ERROR) {
    }
    clear(GL_COLOR_BUFFER_BIT);
    begin(GL_TRIANGLES);
    vertex(0, 0);
    vertex(1, 0);
    vertex(0, 1);
    end();
    // Read after glEnd because glGetError is itself not allowed between glBegin and glEnd.
    EXPECT_EQ(get_error(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(wexl_end_frame(w), 1);
}

TEST_F(GlWindow, NoFrameWhileHidden)
{
    SDL_Window *native = (SDL_Window *)wexl_window_handle(w);
    SDL_HideWindow(native);
    EXPECT_EQ(wexl_begin_frame(w), nullptr);
    // Without the lock: the window mutex can be taken and released from here.
    EXPECT_EQ(mutex_lock(w->window_mutex), 1);
    mutex_unlock(w->window_mutex);
    SDL_ShowWindow(native);
    // The window may take a while to be visible again, so this polls instead of expecting a frame
    // at once.
    EXPECT_TRUE(frame_reaches(320, 240));
}

TEST_F(GlWindow, NoFrameWhileSuspended)
{
    // The flag is set by hand while the window stays visible, so the refusal can come only from
    // the flag; clearing it is enough to get frames back.
    w->suspended = 1;
    EXPECT_EQ(wexl_begin_frame(w), nullptr);
    w->suspended = 0;
    FrameInfo *f = wexl_begin_frame(w);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(wexl_end_frame(w), 1);
}

TEST_F(GlWindow, CloseRequestGivesOnePressAndKeepsTheWindow)
{
    // Opening the window can queue events of its own. They are thrown away here, as in the tests
    // below, so that the exact comparison sees only what the test pushes.
    drain();
    window_event(SDL_WINDOWEVENT_CLOSE);
    SDL_Event quit;
    SDL_zero(quit);
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit); // the same request seen twice in one pump
    auto got = drain();
    EXPECT_EQ(got, (std::vector<Ev>{{WEXL_CLOSE, 1, 0}}));
    ASSERT_NE(wexl_window_handle(w), nullptr);
    FrameInfo *f = wexl_begin_frame(w);
    ASSERT_NE(f, nullptr);
    wexl_end_frame(w);
    // A quit on its own (a signal) is a close request too.
    SDL_PushEvent(&quit);
    // A second press must arrive here: merging the two requests above must not swallow a later
    // one.
    EXPECT_EQ(drain(), (std::vector<Ev>{{WEXL_CLOSE, 1, 0}}));
}

TEST_F(GlWindow, KeysAndCharactersInOrderWithEqualStamps)
{
    drain();
    key(SDL_KEYDOWN, SDL_SCANCODE_A);
    text("a");
    key(SDL_KEYUP, SDL_SCANCODE_A);
    key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
    key(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LSHIFT);
    text("A");
    key(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LSHIFT, 1); // auto-repeat
    text("A");
    key(SDL_KEYUP, SDL_SCANCODE_A, KMOD_LSHIFT);
    key(SDL_KEYUP, SDL_SCANCODE_LSHIFT);
    auto got = drain();
    // 0x101E is the A key and 0x102A the left Shift key; 97 and 65 are the characters 'a' and 'A'.
    // The auto-repeat shows up as a second press and character with no release in between.
    std::vector<Ev> want = {{0x101E, 1, 0}, {97, 1, 0}, {0x101E, 0, 0}, {0x102A, 1, 0}, {0x101E, 1, 0},
                            {65, 1, 0},     {0x101E, 1, 0}, {65, 1, 0}, {0x101E, 0, 0}, {0x102A, 0, 0}};
    EXPECT_EQ(got, want);
    ASSERT_EQ(got.size(), want.size());
    // The pairs 0/1, 4/5 and 6/7 are each a key press and the character it typed, which must share
    // one stamp.
    EXPECT_EQ(got[0].ms, got[1].ms);
    EXPECT_EQ(got[4].ms, got[5].ms);
    EXPECT_EQ(got[6].ms, got[7].ms);
    for (size_t i = 1; i < got.size(); i++)
        EXPECT_LE(got[i - 1].ms, got[i].ms);
    // The stamps must be on the same clock as wexl_time_ms, so none may lie in the future.
    EXPECT_LE(got.back().ms, wexl_time_ms());
}

TEST_F(GlWindow, ControlCharactersComeFromKeyPresses)
{
    drain();
    // Both Enter keys give character 13 but keep different key codes, 0x101C and 0x111C.
    struct {
        SDL_Scancode sc;
        int code;
        int ch;
    } cases[] = {{SDL_SCANCODE_BACKSPACE, 0x100E, 8}, {SDL_SCANCODE_TAB, 0x100F, 9},
                 {SDL_SCANCODE_RETURN, 0x101C, 13},   {SDL_SCANCODE_KP_ENTER, 0x111C, 13},
                 {SDL_SCANCODE_ESCAPE, 0x1001, 27},   {SDL_SCANCODE_DELETE, 0x1153, 127}};
    for (auto c : cases) {
        key(SDL_KEYDOWN, c.sc);
        key(SDL_KEYDOWN, c.sc, 0, 1);
        key(SDL_KEYUP, c.sc);
        auto got = drain();
        // Three pushed events become five: the press and its repeat each give the key and then the
        // character, while the release gives the key alone.
        EXPECT_EQ(got, (std::vector<Ev>{{c.code, 1, 0}, {c.ch, 1, 0}, {c.code, 1, 0}, {c.ch, 1, 0}, {c.code, 0, 0}}))
            << c.ch;
    }
    // Control characters in text input are not doubled.
    text("\t\r\x7f");
    EXPECT_TRUE(drain().empty());
}

TEST_F(GlWindow, CharactersAbove255AreDroppedNotMasked)
{
    drain();
    // Masking to eight bits would turn U+20AC into 172 and U+0101 into 1; neither may appear. The
    // literal is split before "b" because b is a hex digit and would otherwise be read as part of
    // the \xac escape.
    text("a\xc3\xa9\xe2\x82\xac" "b\xc4\x81"); // a, U+00E9, U+20AC, b, U+0101
    EXPECT_EQ(drain(), (std::vector<Ev>{{97, 1, 0}, {233, 1, 0}, {98, 1, 0}}));
}

TEST_F(GlWindow, AltAndF10GiveNoEvents)
{
    drain();
    key(SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LALT);
    key(SDL_KEYDOWN, SDL_SCANCODE_F, KMOD_LALT);
    text("f");
    key(SDL_KEYUP, SDL_SCANCODE_F, KMOD_LALT);
    key(SDL_KEYUP, SDL_SCANCODE_LALT);
    key(SDL_KEYDOWN, SDL_SCANCODE_F10);
    key(SDL_KEYUP, SDL_SCANCODE_F10);
    key(SDL_KEYDOWN, SDL_SCANCODE_F9);
    // The F9 press shows that the queue still delivers after the swallowed keys, so the missing
    // Alt, F and F10 events were really dropped.
    EXPECT_EQ(drain(), (std::vector<Ev>{{0x1043, 1, 0}}));
}

TEST_F(GlWindow, MouseButtons)
{
    drain();
    Uint8 buttons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT, SDL_BUTTON_X1};
    for (Uint8 b : buttons) {
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event ev;
            SDL_zero(ev);
            ev.type = type;
            ev.button.windowID = id();
            ev.button.button = b;
            ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            SDL_PushEvent(&ev);
        }
    }
    // Eight events go in and six come out: the X1 button gives nothing. Left, middle and right map
    // to 0x2000, 0x2001 and 0x2002.
    EXPECT_EQ(drain(), (std::vector<Ev>{{0x2000, 1, 0}, {0x2000, 0, 0}, {0x2001, 1, 0}, {0x2001, 0, 0},
                                        {0x2002, 1, 0}, {0x2002, 0, 0}}));
    int code = 0;
    ASSERT_EQ(wexl_bind_button(w, &code, "cursor-left"), 1);
    EXPECT_EQ(code, 0x2000);
    ASSERT_EQ(wexl_bind_button(w, &code, "cursor-right"), 1);
    EXPECT_EQ(code, 0x2002);
}

TEST_F(GlWindow, CursorAxesGiveClientPixels)
{
    AxisHandle *x = wexl_open_axis(w, "cursor-x");
    AxisHandle *y = wexl_open_axis(w, "cursor-y");
    ASSERT_TRUE(x && y);
    SDL_Window *native = (SDL_Window *)wexl_window_handle(w);
    SDL_WarpMouseInWindow(native, 100, 50);
    // Wait until the display server has really moved the pointer there (a loaded server can be slow,
    // or leave a warp undone); then the axes must give the client pixels.
    bool moved = false;
    for (int i = 0; i < 300 && !moved; i++) {
        pump_window_messages(w);
        int gx = 0, gy = 0, wx = 0, wy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(native, &wx, &wy);
        // SDL reports the window position as the corner of its client area, so the difference is
        // in client pixels: with the window at (200, 150), the pointer must be at (300, 200).
        moved = gx - wx == 100 && gy - wy == 50;
        if (!moved)
            SDL_Delay(10);
    }
    // GTEST_SKIP returns from the test, so the axes have to be closed before it.
    if (!moved) {
        wexl_close_axis(x);
        wexl_close_axis(y);
        GTEST_SKIP() << "the display server did not move the pointer";
    }
    EXPECT_EQ(wexl_read_axis(x), 100);
    EXPECT_EQ(wexl_read_axis(y), 50);
    wexl_close_axis(x);
    wexl_close_axis(y);
}

TEST_F(GlWindow, WindowedRequestAppliesAtTheNextPump)
{
    EXPECT_EQ(wexl_request_display_mode(w, 400, 300, 0), 1);
    // Nothing changes before the messages run.
    FrameInfo *f = wexl_begin_frame(w);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->width, 320);
    wexl_end_frame(w);
    EXPECT_TRUE(frame_reaches(400, 300));
    // 0 x 0: the desktop's size.
    wexl_request_display_mode(w, 0, 0, 0);
    // The expected size is fixed, so this test and the fullscreen ones need a display whose
    // desktop is 1024 x 768.
    EXPECT_TRUE(frame_reaches(1024, 768));
}

TEST_F(GlWindow, FullscreenRequestAndBack)
{
    wexl_request_display_mode(w, 0, 0, WEXL_FULLSCREEN);
    EXPECT_TRUE(frame_reaches(1024, 768));
    // The request takes effect while messages are pumped, so the window's fields are checked only
    // after frame_reaches has seen the new size.
    EXPECT_EQ(w->fullscreen_width, 1024);
    EXPECT_EQ(w->fullscreen_height, 768);
    EXPECT_TRUE(w->mode_flags & WINDOW_MODE_FULLSCREEN);
    wexl_request_display_mode(w, 320, 240, 0);
    EXPECT_TRUE(frame_reaches(320, 240));
    EXPECT_FALSE(w->mode_flags & WINDOW_MODE_FULLSCREEN);
}

TEST(GlWindowOpen, ThirtyTwoBitsAskForTwentyFourAndTheLogTellsTheSteps)
{
    // The capture has to exist before the window opens, and its text is read after the close,
    // because the expected lines cover both.
    LogCapture log;
    WexlWindow *w = wexl_open_gl_window("Kelvarro", 200, 100, 32, 0, 24, 8, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->gl->color_bits, 24);
    int red = 0, depth = 0, stencil = 0;
    // These attributes are read from the current context, so they are queried before the window
    // closes. A driver may grant more bits than asked, hence the lower bounds.
    SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &red);
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
    EXPECT_GE(red, 8);
    EXPECT_GE(depth, 24);
    EXPECT_GE(stencil, 8);
    FrameInfo *f = wexl_begin_frame(w);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->width, 200);
    EXPECT_EQ(f->height, 100);
    wexl_end_frame(w);
    wexl_close_gl_window(w);
    const char *lines[] = {"Choosing pixel format\n", "Creating window\n", "Setting pixel format ",
                           "Creating OpenGL context\n", "Deleting OpenGL context\n", "Closing input devices\n",
                           "Destroying window\n", "Window shutdown complete\n"};
    std::string text = log.text();
    size_t at = 0;
    for (const char *l : lines) {
        // Each search starts where the previous line was found, which checks the order as well as
        // the presence. A missing line leaves the position alone, so the lines after it are still
        // checked.
        size_t found = text.find(l, at);
        EXPECT_NE(found, std::string::npos) << l << "\n" << text;
        if (found != std::string::npos)
            at = found;
    }
}

TEST(GlWindowOpen, FullscreenAtTheDesktopSize)
{
    // A size of 0 x 0 together with the fullscreen flag takes the desktop's size.
    WexlWindow *w = wexl_open_gl_window("Kelvarro", 0, 0, 16 | WEXL_FULLSCREEN, 0, 16, 0, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->mode_flags & WINDOW_MODE_FULLSCREEN);
    EXPECT_EQ(w->fullscreen_width, 1024);
    EXPECT_EQ(w->fullscreen_height, 768);
    bool ok = false;
    for (int i = 0; i < 500 && !ok; i++) {
        pump_window_messages(w);
        FrameInfo *f = wexl_begin_frame(w);
        if (f) {
            ok = f->width == 1024 && f->height == 768;
            wexl_end_frame(w);
        }
        if (!ok)
            SDL_Delay(10);
    }
    EXPECT_TRUE(ok);
    wexl_close_gl_window(w);
}

TEST(DisplayModes, ListsEachSizeAndDepthOnceDesktopFirst)
{
    // No window is opened here, so the test starts SDL's video part itself; the matching quit is
    // at the end.
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    const DisplayMode *m = wexl_list_display_modes();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m[0].width, 0);
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    EXPECT_EQ(m[0].width, desktop.w);
    EXPECT_EQ(m[0].height, desktop.h);
    int n = 0;
    // A width of 0 ends the list. Each entry is compared with all those before it, and the same
    // size may return only with another depth.
    for (; m[n].width; n++)
        for (int k = 0; k < n; k++)
            EXPECT_FALSE(m[k].width == m[n].width && m[k].height == m[n].height &&
                         m[k].bits_per_pixel == m[n].bits_per_pixel);
    EXPECT_EQ(m[n].height, 0);
    EXPECT_EQ(m[n].bits_per_pixel, 0);
    EXPECT_EQ(wexl_list_display_modes(), m); // built once
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
