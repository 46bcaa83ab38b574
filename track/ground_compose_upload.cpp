// The levels of a composed ground picture and their upload into its ground texture.
#include "track/ground_compose_internal.h"

#include "gfx/image.h"
#include "gfx/texture_levels.h"

#include <cstddef>

int ground_block_level_count(int T)
{
    int levels = 1;
    // Halving rounds down: T = 5 steps through 5 and 2, giving 3 levels (5, 2, 1).
    for (int s = T; s > 1; s /= 2)
        levels++;
    return levels;
}

int ground_build_block_levels(uint8_t *picture, int T, int mipmaps)
{
    if (!picture || T < 1 || !mipmaps)
        return 1;
    int levels = 1;
    for (int s = T; s > 1; s /= 2, levels++) {
        image_build_mip_level(picture, s, s, 3, 0);
        // Step to the level just built, the source of the next one; the buffer must hold the whole
        // chain, for T = 4 (16 + 4 + 1) * 3 = 63 bytes.
        picture += (size_t)s * (size_t)s * 3;
    }
    return levels;
}

int ground_upload_block(unsigned texture, const uint8_t *picture, int T, int levels)
{
    if (!texture || !picture || T < 1)
        return 0;
    return texture_replace_levels(texture, picture, T, T, 3, levels);
}
