// What a writer of the file layer puts into a Stream, captured in memory: the tests, the fuzz
// targets and the data builder use it to hold the program's own output without a file.
#pragma once
#include "core/stream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Runs write on a Stream over a growing memory buffer and returns the bytes it wrote.
template <class Write> std::string stream_capture(Write write)
{
    char *bytes = nullptr;
    size_t size = 0;
    Stream s;
    memset(&s, 0, sizeof s);
    s.file = open_memstream(&bytes, &size);
    if (!s.file)
        return std::string();
    s.pushback = -1;
    write(&s);
    fclose(s.file);
    std::string out(bytes ? bytes : "", size);
    free(bytes);
    return out;
}
