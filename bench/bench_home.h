// The data folder of the benchmarks that read the game's files: KV_HOME when it is set, else the
// build's game folder beside the folder of this program ("<build>/bench/../game"); and the folder
// that a benchmark saves its pictures into.
#pragma once
#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Sets KV_HOME to the build's game folder when it is not set and the program's path can be read.
inline void bench_find_data_folder()
{
    if (getenv("KV_HOME"))
        return;
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return;
    exe[n] = 0;
    std::string dir(exe);
    dir = dir.substr(0, dir.rfind('/'));
    setenv("KV_HOME", (dir + "/../game").c_str(), 1);
}

// The folder named by the environment variable var, else $TMPDIR, else /tmp.
inline const char *bench_picture_dir(const char *var)
{
    const char *dir = getenv(var);
    if (!dir)
        dir = getenv("TMPDIR");
    return dir ? dir : "/tmp";
}
