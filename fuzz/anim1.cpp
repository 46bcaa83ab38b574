// The animated-texture reader ("ANIM1") over arbitrary bytes, without uploading.
#include "core/stream.h"
#include "gfx/image.h"
#include "gfx/texture.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

static int s_fd = -1;
static char s_name[64];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (s_fd < 0) {
        g_image_max_side = 256;
        s_fd = memfd_create("anim1", 0);
        snprintf(s_name, sizeof s_name, "/proc/self/fd/%d", s_fd);
    }
    if (ftruncate(s_fd, 0) != 0 || pwrite(s_fd, data, size, 0) != (ssize_t)size)
        return 0;
    Stream *s = stream_open(s_name, "rb");
    if (!s)
        return 0;
    char word[16];
    TextureAnim *anim = nullptr;
    if (stream_scanf(s, "%15s", word) == 1 && !strcmp(word, "ANIM1") && texture_parse_animation(s, &anim))
        texture_free_animation(anim);
    stream_close(s);
    return 0;
}
