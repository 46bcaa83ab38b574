// A fixture with fresh home and data folders: XDG_DATA_HOME and KV_HOME point at new temporary folders
// (the home folder made) and the file layer forgets the folders and index it knew.
#pragma once
#include "core/core.h"
#include "core/stream.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

struct FreshFoldersTest : ::testing::Test {
    std::string xdg, data, home; // data and home end in "/"
    void SetUp() override
    {
        xdg = test_make_temp_dir("xdg");
        data = test_make_temp_dir("data") + "/";
        home = xdg + "/Kelvarro/";
        mkdir(home.c_str(), 0755);
        setenv("XDG_DATA_HOME", xdg.c_str(), 1);
        setenv("KV_HOME", data.c_str(), 1);
        vfs_reset_for_tests();
        message_ring_clear();
        g_message_ring.next = 0;
    }
    void TearDown() override { vfs_reset_for_tests(); }
};
