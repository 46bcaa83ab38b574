// The marker archive and the start-up check of the data folder: the built-in digest agrees with the
// builder's archive, the check finds it, and a changed byte inside the first MiB is noticed while one
// after it is not. The check also names the log file in the home folder.
#include "core/data_marker.h"
#include "core/digest.h"
#include "core/stream.h"
#include "core/vfs_internal.h"
#include "platform/wexl_base.h"
#include "platform/wexl_testing_internal.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

std::string digest_hex(const std::string &bytes)
{
    Ripemd160State state;
    ripemd160_init(&state);
    ripemd160_update(&state, bytes.data(), (int)bytes.size());
    ripemd160_final(&state);
    char hex[41];
    digest_to_hex(state.digest, hex);
    return hex;
}

std::string builder_marker()
{
    std::string bytes;
    EXPECT_TRUE(test_read_file(std::string(getenv("KV_HOME")) + "/" + KV_MARKER_NAME, &bytes));
    return bytes;
}

struct MarkerTest : ::testing::Test {
    std::string saved_kv_home, xdg, data;
    void SetUp() override
    {
        saved_kv_home = getenv("KV_HOME");
        xdg = test_make_temp_dir("xdg");
        data = test_make_temp_dir("data");
        setenv("XDG_DATA_HOME", xdg.c_str(), 1);
        vfs_reset_for_tests();
        wexl_log_reset_for_tests();
        unsetenv("WEXL_LOGFILE");
    }
    void TearDown() override
    {
        setenv("KV_HOME", saved_kv_home.c_str(), 1);
        vfs_reset_for_tests();
        wexl_log_reset_for_tests();
    }
    int check_with(const std::string &marker)
    {
        EXPECT_TRUE(test_write_file(data + "/" + KV_MARKER_NAME, marker.data(), marker.size()));
        setenv("KV_HOME", data.c_str(), 1);
        vfs_reset_for_tests();
        wexl_log_reset_for_tests();
        return setup_log_and_find_data();
    }
};

TEST_F(MarkerTest, BuiltInDigestMatchesTheBuildersArchive)
{
    std::string bytes = builder_marker();
    ASSERT_FALSE(bytes.empty());
    ASSERT_LE(bytes.size(), (size_t)KV_MARKER_DIGEST_BYTES);
    EXPECT_EQ(digest_hex(bytes), k_marker_digest_hex);
}

TEST_F(MarkerTest, StartUpFindsTheGenuineDataFolder)
{
    EXPECT_EQ(setup_log_and_find_data(), 1); // KV_HOME is the builder's folder
    std::string bytes = builder_marker();
    EXPECT_EQ(check_with(bytes), 1);
    std::string changed = bytes;
    changed[changed.size() / 2] ^= 1;
    EXPECT_EQ(check_with(changed), 0);
    EXPECT_EQ(check_with(bytes.substr(0, bytes.size() - 1)), 0);
    remove((data + "/" + KV_MARKER_NAME).c_str());
    vfs_reset_for_tests();
    EXPECT_EQ(setup_log_and_find_data(), 0);
}

TEST_F(MarkerTest, OnlyTheFirstMebibyteCounts)
{
    // A 2 MiB file checked against the digest of its first 1,048,576 bytes.
    std::string big;
    for (int i = 0; i < 2 * KV_MARKER_DIGEST_BYTES; i++)
        big += (char)(i * 131 >> 3);
    std::string hex = digest_hex(big.substr(0, KV_MARKER_DIGEST_BYTES));
    std::string path = data + "/big.saf";
    struct Case {
        int changed_at; // -1: unchanged
        int matches;
    } cases[] = {{-1, 1}, {KV_MARKER_DIGEST_BYTES, 1}, {2 * KV_MARKER_DIGEST_BYTES - 1, 1},
                 {KV_MARKER_DIGEST_BYTES - 1, 0}, {0, 0}, {KV_MARKER_DIGEST_BYTES / 2 + 3, 0}};
    for (const Case &c : cases) {
        std::string bytes = big;
        if (c.changed_at >= 0)
            bytes[c.changed_at] ^= 0x40;
        ASSERT_TRUE(test_write_file(path, bytes.data(), bytes.size()));
        EXPECT_EQ(vfs_file_matches_digest(path.c_str(), hex.c_str()), c.matches) << c.changed_at;
    }
    EXPECT_EQ(vfs_file_matches_digest((data + "/absent").c_str(), hex.c_str()), 0);
}

TEST_F(MarkerTest, SecondSearchFolderAndLogName)
{
    // The home folder holds a wrong marker, the data folder the right one.
    std::string home = xdg + "/Kelvarro";
    mkdir(home.c_str(), 0755);
    std::string wrong = "not the marker";
    ASSERT_TRUE(test_write_file(home + "/" + KV_MARKER_NAME, wrong.data(), wrong.size()));
    setenv("XDG_DATA_HOME", (xdg + "/").c_str(), 1);
    EXPECT_EQ(check_with(builder_marker()), 1);
    // The log was named in the home folder.
    wexl_log("after start-up\n");
    wexl_log_close();
    std::string log;
    ASSERT_TRUE(test_read_file(home + "/lastlog.txt", &log));
    EXPECT_NE(log.find("Logfile \"" + home + "/lastlog.txt\" opened"), std::string::npos);
    EXPECT_NE(log.find("after start-up"), std::string::npos);
    EXPECT_EQ(log.find("WEXL_LOGFILE="), std::string::npos);
}

TEST_F(MarkerTest, HomeFolderIsMadeAndPercentIsNoFormat)
{
    std::string odd = xdg + "/100%s done";
    setenv("XDG_DATA_HOME", odd.c_str(), 1);
    EXPECT_EQ(check_with(builder_marker()), 1);
    struct stat st;
    EXPECT_EQ(stat((odd + "/Kelvarro").c_str(), &st), 0);
    wexl_log_close();
    std::string log;
    EXPECT_TRUE(test_read_file(odd + "/Kelvarro/lastlog.txt", &log));
}

} // namespace
