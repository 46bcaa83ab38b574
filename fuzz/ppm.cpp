// PPM and PGM readers over arbitrary bytes: the RGB stream dispatch and the grey reader.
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
        s_fd = memfd_create("ppm", 0);
        snprintf(s_name, sizeof s_name, "/proc/self/fd/%d", s_fd);
    }
    if (ftruncate(s_fd, 0) != 0 || pwrite(s_fd, data, size, 0) != (ssize_t)size)
        return 0;
    unsigned char *pixels = nullptr;
    int w, h;
    Stream *s = stream_open(s_name, "rb");
    if (!s)
        return 0;
    if (image_read_rgb_stream(s, &pixels, &w, &h))
        free(pixels);
    stream_close(s);
    s = stream_open(s_name, "rb");
    if (!s)
        return 0;
    if (image_read_pgm(s, &pixels, &w, &h))
        free(pixels);
    stream_close(s);
    return 0;
}
