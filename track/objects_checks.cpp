// The checks that the object readers and writers share.
#include "gfx/gl_caps.h"
#include "track/objects.h"
#include "track/objects_internal.h"

#include <cmath>
#include <cstring>

// Checks the numbers and names of object records; the word "null" stands for no name in both
// directions, so a name that cannot be one token is written as "null" and reads back as none.
int objects_number_ok(float v)
{
    return std::isfinite(v) && std::fabs(v) <= TRACK_OBJECT_LIMIT;
}

int objects_name_writable(const char *name)
{
    if (!name || !name[0])
        return 0;
    size_t n = 0;
    for (; name[n]; n++) {
        unsigned char c = (unsigned char)name[n];
        if (c == ' ' || (c >= '\t' && c <= '\r'))
            return 0;
    }
    // A length of 1023 passes and 1024 fails, which leaves room for the terminating zero.
    return n < TRACK_OBJECT_NAME_BYTES;
}

const char *objects_file_name(const char *name)
{
    return strcmp(name, "null") == 0 ? nullptr : name;
}

const char *objects_name_or_null(const char *name)
{
    return objects_name_writable(name) ? name : "null";
}

int objects_gl_in_use()
{
    return g_gl_caps.major_version > 0;
}
