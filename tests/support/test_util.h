// Helpers shared by the test binaries.
#pragma once
#include <chrono>
#include <string>
#include <thread>

// The fresh home folder ($XDG_DATA_HOME) that the test main made for this binary.
const char *test_home_dir();
// A new empty folder below the test home.
std::string test_make_temp_dir(const char *tag);
// Writes bytes to a plain path (parent folders must exist); true on success.
bool test_write_file(const std::string &path, const void *data, size_t size);
bool test_write_text(const std::string &path, const std::string &text);
// Reads a whole plain file; false when it cannot be read.
bool test_read_file(const std::string &path, std::string *out);
// A ".shp" collision shape file of that text under a fresh name in a temporary folder; its path.
std::string test_shape_file(const std::string &text);
// The generated data folder of the build.
std::string test_data_dir();
// The bytes of a gzip file (zlib's own writer) holding data.
std::string test_gzip(const std::string &data);

// Checks done() every 10 ms until it holds or timeout_ms have passed; returns its last answer. For
// conditions that another thread or a device brings about: a loaded machine only makes them later.
template <class Done> bool test_wait_until(Done done, int timeout_ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
