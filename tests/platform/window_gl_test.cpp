// The real window under a display: size, GL context, frames, hiding, close requests and display requests.
#include "platform/window_internal.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>

namespace {

struct GlWindow : testing::Test {
    WexlWindow *w = nullptr;
    void SetUp() override
    {
        w = wexl_open_gl_window("Kelvarro test", 320, 240, 16, 0, 16, 0, 0);
        ASSERT_NE(w, nullptr) << SDL_GetError();
    }
    void TearDown() override { wexl_close_gl_window(w); }

    // Drains the queue into a list of (code, pressed) pairs.
    std::vector<std::pair<int, int>> drain()
    {
        std::vector<std::pair<int, int>> out;
        int code, pressed;
        while (wexl_next_event(w, &code, &pressed))
            out.push_back({code, pressed});
        return out;
    }
};

TEST_F(GlWindow, OpensAtTheAskedSizeWithACompatibilityContext)
{
    FrameInfo *f = wexl_begin_frame(w);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->width, 320);
    EXPECT_EQ(f->height, 240);
    EXPECT_EQ(f->pixels, nullptr);
    EXPECT_EQ(f->pitch, 0);

    int profile = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_NE(profile, SDL_GL_CONTEXT_PROFILE_CORE);
    // Immediate mode must work: a core profile refuses glBegin.
    auto begin = (void (*)(GLenum))wexl_gl_proc_address("glBegin");
    auto vertex = (void (*)(GLfloat, GLfloat))wexl_gl_proc_address("glVertex2f");
    auto end = (void (*)())wexl_gl_proc_address("glEnd");
    auto get_error = (GLenum(*)())wexl_gl_proc_address("glGetError");
    auto clear = (void (*)(GLbitfield))wexl_gl_proc_address("glClear");
    ASSERT_TRUE(begin && vertex && end && get_error && clear);
    while (get_error() != GL_NO_ERROR) {
    }
    clear(GL_COLOR_BUFFER_BIT);
    begin(GL_TRIANGLES);
    vertex(0, 0);
    vertex(1, 0);
    vertex(0, 1);
    end();
    EXPECT_EQ(get_error(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(wexl_end_frame(w), 1);
}

}  // namespace
