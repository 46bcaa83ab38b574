// Sends the log to a file in this test binary's home for the life of the record and reads it back
// (lines are committed as they are written).
#pragma once
#include "platform/wexl_testing_internal.h"
#include "tests/support/test_util.h"

#include <cstdio>
#include <cstdlib>
#include <string>

struct LogCapture {
    std::string path;
    explicit LogCapture(const char *name = "capture.log")
    {
        path = std::string(test_home_dir()) + "/" + name;
        remove(path.c_str());
        setenv("WEXL_LOGFILE", path.c_str(), 1);
        wexl_log_reset_for_tests();
    }
    ~LogCapture()
    {
        wexl_log_reset_for_tests();
        unsetenv("WEXL_LOGFILE");
    }
    std::string text() const
    {
        std::string s;
        test_read_file(path, &s);
        return s;
    }
    bool has(const std::string &line) const { return text().find(line) != std::string::npos; }
};
