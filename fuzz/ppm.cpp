// PPM and PGM readers over arbitrary bytes, at the game's own side limit: the RGB stream dispatch and
// the grey reader.
#include "core/stream.h"
#include "fuzz/fuzz_support.h"
#include "gfx/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *name = fuzz_input_path(data, size);
    if (!name)
        return 0;
    unsigned char *pixels = nullptr;
    int w, h;
    Stream *s = stream_open(name, "rb");
    if (!s)
        return 0;
    if (image_read_rgb_stream(s, &pixels, &w, &h))
        free(pixels);
    stream_close(s);
    s = stream_open(name, "rb");
    if (!s)
        return 0;
    if (image_read_pgm(s, &pixels, &w, &h))
        free(pixels);
    stream_close(s);
    return 0;
}
