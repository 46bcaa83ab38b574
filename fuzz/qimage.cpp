// The predictive-delta readers ("Q6", "Q7") over arbitrary bytes, at depth 3 and depth 4, at the
// game's own side limit.
#include "core/stream.h"
#include "fuzz/fuzz_support.h"
#include "gfx/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *name = fuzz_input_path(data, size);
    if (!name)
        return 0;
    for (int depth = 3; depth <= 4; depth++) {
        Stream *s = stream_open(name, "rb");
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
