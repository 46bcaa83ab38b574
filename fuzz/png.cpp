// PNG readers (colour with info text and custom levels, RGBA, 16-bit grey) over arbitrary bytes.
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
        s_fd = memfd_create("png", 0);
        snprintf(s_name, sizeof s_name, "/proc/self/fd/%d", s_fd);
    }
    if (ftruncate(s_fd, 0) != 0 || pwrite(s_fd, data, size, 0) != (ssize_t)size)
        return 0;
    unsigned char *pixels = nullptr;
    int w, h, depth;
    char *info = nullptr;
    if (image_read_png(s_name, &pixels, &w, &h, &depth, &info)) {
        free(pixels);
        free(info);
    }
    if (image_read_rgba(s_name, &pixels, &w, &h))
        free(pixels);
    unsigned short *samples = nullptr;
    if (image_read_png_grey16(s_name, &samples, &w, &h))
        free(samples);
    return 0;
}
