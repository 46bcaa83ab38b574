// Files that several benchmarks write into their temporary folder: whole files, and an archive of
// many small members named as the game's models are.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

// Writes bytes to path; aborts when it cannot, since a benchmark without its input measures nothing.
inline void bench_write_file(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0)
        abort();
}

// The text of a ".saf" archive of members "models/partA_B.txt", each holding one short line.
inline std::string bench_member_archive(int members)
{
    std::string header, body;
    for (int i = 0; i < members; i++) {
        std::string bytes = "member " + std::to_string(i) + "\n";
        header += std::to_string(bytes.size()) + " models/part" + std::to_string(i * 7 % 1000) + "_" +
                  std::to_string(i) + ".txt\n";
        body += bytes;
    }
    return header + "-\n" + body;
}
