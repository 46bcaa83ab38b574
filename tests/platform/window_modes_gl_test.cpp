// The display-mode list of a real display and its log lines; the list is built once per process, so it
// has a test binary of its own.
#include "platform/window_internal.h"
#include "platform/wexl_testing_internal.h"
#include "tests/support/test_util.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TEST(DisplayModeList, LogsTheDesktopModeFirstAndEachModeOnce)
{
    std::string path = std::string(test_home_dir()) + "/modes.log";
    setenv("WEXL_LOGFILE", path.c_str(), 1);
    wexl_log_reset_for_tests();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    const DisplayMode *m = wexl_list_display_modes();
    ASSERT_NE(m, nullptr);
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    std::string log;
    ASSERT_TRUE(test_read_file(path, &log));
    char line[128];
    snprintf(line, sizeof line, "Registry mode is %dx%dx%d@%dhz\n", desktop.w, desktop.h,
             (int)SDL_BITSPERPIXEL(desktop.format), desktop.refresh_rate);
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(m[0].width, desktop.w);
    EXPECT_EQ(m[0].height, desktop.h);
    // Every listed mode after the first has its own "Found mode" line; the desktop's own size and depth,
    // offered again by the enumeration, is skipped without a line.
    int n = 0;
    for (; m[n].width; n++) {
        if (n == 0)
            continue;
        snprintf(line, sizeof line, "Found mode %dx%dx%d@", m[n].width, m[n].height, m[n].bits_per_pixel);
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    snprintf(line, sizeof line, "Found mode %dx%dx%d@", m[0].width, m[0].height, m[0].bits_per_pixel);
    EXPECT_EQ(log.find(line), std::string::npos) << log;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    wexl_log_reset_for_tests();
    unsetenv("WEXL_LOGFILE");
}

}  // namespace
