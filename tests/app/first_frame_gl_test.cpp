// The program in process with a window whose frames never begin (hidden for good): start-up tries
// for the first frame, gives up, and the normal shutdown ends the run with status 1 ("@config" written).
#include "app/app_internal.h"
#include "app/program.h"

#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int s_tries;

FrameInfo *never(WexlWindow *)
{
    s_tries++;
    return nullptr;
}

TEST(FirstFrame, AFirstFrameThatNeverComesEndsWithStatusOne)
{
    g_app_seams.begin_frame = never;
    g_app_seams.sleep = [](int, int) {};
    char a0[] = "kelvarro", a1[] = "--nosound";
    char *argv[] = {a0, a1, nullptr};
    ASSERT_EQ(app_startup(2, argv), -1);
    EXPECT_EQ(s_tries, 162);
    EXPECT_EQ(app_frame(), 0); // the loop does not run
    EXPECT_EQ(app_shutdown(), 1);
    std::string config;
    EXPECT_TRUE(test_read_file(std::string(test_home_dir()) + "/Kelvarro/config", &config));
    EXPECT_NE(config.find("throttle_key="), std::string::npos);
}

} // namespace
