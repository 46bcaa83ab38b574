// stream_scanf over arbitrary bytes with the program's own format strings. The first byte picks the
// format (or the comment skipper); the rest is the data, read until the stream ends.
#include "core/stream.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

static const char *const k_formats[] = {
    "%d", "%f", "%d %d", "%d %d %d %d", " %d ", "%d ", " %d %d %d %d %d %d %d %d %d ", "%d %f %f %f ",
    "%f %f %f %f", "%f %f %f %f %f %d %d", "%f %1023s", "%d %1023s", "%15s", " %80s ", " %1023s ",
    " [ %f %f %f ] %f %f ", " [ %f %f %f ] %f %f %d %d %d %d", " [ %f %f %f ] [ %f %f %f ] %f %f %f ",
    "%f [ %f %f %f ] [ %f %f %f ] ", "[ %f %f ] %f %f %f %1023s ", "[ %f %f %f ] %f %f %1023s ",
    "[ %f %f %f ] %f %1023s %1023s %1023s ", "SOUNDTABLE %d %d", "ct03 %d ", "QM%d", " %1[#]%*[^\n]",
    " #%*[^\n]%n", " \"%1023[^\"]\"", "%i %i %x %o %X", "%c%3c%hd%n%%%lf%Lf%[a-z]",
};
enum { FORMAT_COUNT = sizeof k_formats / sizeof k_formats[0] };

// Enough room for every pointer any format above takes, whatever its type.
union Slot {
    int i;
    short h;
    float f;
    double d;
    long double ld;
    char text[1024];
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    int choice = data[0] % (FORMAT_COUNT + 1);
    FILE *f = fmemopen((void *)(data + 1), size - 1 > 0 ? size - 1 : 1, "rb");
    if (!f)
        return 0;
    if (size == 1)
        fgetc(f); // empty data
    Stream s;
    memset(&s, 0, sizeof s);
    s.file = f;
    s.limit = STREAM_NO_LIMIT;
    s.pushback = -1;
    static Slot slots[12];
    for (int round = 0; round < 10000; round++) {
        int before = s.position;
        int had_pushback = s.pushback;
        if (choice == FORMAT_COUNT) {
            stream_skip_comments(&s);
            stream_read_int(&s);
        } else {
            stream_scanf(&s, k_formats[choice], &slots[0], &slots[1], &slots[2], &slots[3], &slots[4], &slots[5],
                         &slots[6], &slots[7], &slots[8], &slots[9], &slots[10], &slots[11]);
        }
        if (stream_peek(&s) < 0)
            break;
        if (s.position == before && s.pushback == had_pushback)
            stream_getc(&s); // nothing consumed: step over one byte
    }
    fclose(f);
    return 0;
}
