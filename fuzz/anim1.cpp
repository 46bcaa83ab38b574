// The animated-texture reader ("ANIM1") over arbitrary bytes, without uploading, at the game's own
// side limit.
#include "core/stream.h"
#include "fuzz/fuzz_support.h"
#include "gfx/texture.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *name = fuzz_input_path(data, size);
    if (!name)
        return 0;
    Stream *s = stream_open(name, "rb");
    if (!s)
        return 0;
    char word[16];
    TextureAnim *anim = nullptr;
    if (stream_scanf(s, "%15s", word) == 1 && !strcmp(word, "ANIM1") && texture_parse_animation(s, &anim))
        texture_free_animation(anim);
    stream_close(s);
    return 0;
}
