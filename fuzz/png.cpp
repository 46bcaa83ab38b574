// PNG readers (colour with info text and custom levels, RGBA, 16-bit grey) over arbitrary bytes, at
// the game's own side limit.
#include "fuzz/fuzz_support.h"
#include "gfx/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *name = fuzz_input_path(data, size);
    if (!name)
        return 0;
    unsigned char *pixels = nullptr;
    int w, h, depth;
    char *info = nullptr;
    if (image_read_png(name, &pixels, &w, &h, &depth, &info)) {
        free(pixels);
        free(info);
    }
    if (image_read_rgba(name, &pixels, &w, &h))
        free(pixels);
    unsigned short *samples = nullptr;
    if (image_read_png_grey16(name, &samples, &w, &h))
        free(samples);
    return 0;
}
