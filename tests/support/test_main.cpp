// Main of every test binary: ODE is set up once, and each binary gets a fresh home folder so that
// nothing from the user's own home or from another test binary is seen.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <unistd.h>

static char s_home[512];

const char *test_home_dir() { return s_home; }

static int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

int main(int argc, char **argv)
{
    snprintf(s_home, sizeof s_home, "%s/kv-test-XXXXXX", getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    if (!mkdtemp(s_home)) {
        perror("mkdtemp");
        return 1;
    }
    setenv("XDG_DATA_HOME", s_home, 1);
    setenv("WEXL_OPTIONS", "[messagebox:no]", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    dInitODE2(0);
    testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    dCloseODE();
    if (!getenv("KV_TEST_KEEP_HOME"))
        nftw(s_home, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    return rc;
}
