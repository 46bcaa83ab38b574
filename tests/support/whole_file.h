// Reads a whole file into a string: the tests, the fuzz targets and the data builder compare files
// byte for byte with it.
#pragma once
#include <cstdio>
#include <string>

// False when the file cannot be opened; out then holds nothing.
inline bool read_whole_file(const std::string &path, std::string *out)
{
    out->clear();
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        out->append(buffer, n);
    fclose(f);
    return true;
}
