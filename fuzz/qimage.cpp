// The predictive-delta readers ("Q6", "Q7") over arbitrary bytes, at depth 3 and depth 4.
#include "core/stream.h"
#include "gfx/image.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

static int s_fd = -1;
static char s_name[64];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (s_fd < 0) {
        g_image_max_side = 1024;
        s_fd = memfd_create("qimage", 0);
        snprintf(s_name, sizeof s_name, "/proc/self/fd/%d", s_fd);
    }
    if (ftruncate(s_fd, 0) != 0 || pwrite(s_fd, data, size, 0) != (ssize_t)size)
        return 0;
    for (int depth = 3; depth <= 4; depth++) {
        Stream *s = stream_open(s_name, "rb");
        if (!s)
            return 0;
        char word[16];
        unsigned char *pixels = nullptr;
        int w, h;
        if (stream_scanf(s, "%15s", word) == 1 && image_read_predictive(word, s, &pixels, &w, &h, depth))
            free(pixels);
        stream_close(s);
    }
    return 0;
}
