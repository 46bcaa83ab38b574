// Ground tiles: the properties a tile has unless its file says otherwise, storing a tile in the
// terrain's per-tile arrays, tile words from texture names, and the friction and rolling-resistance
// lookups by speed.
#include "track/terrain.h"

#include "gfx/texture.h"
#include "track/terrain_internal.h"

#include <cstring>

TileTextureLoaders g_tile_loaders = {texture_load, image_load};

void tile_info_defaults(TileInfo *tile)
{
    memset(tile, 0, sizeof *tile);
    for (int i = 0; i < TILE_POINTS; i++) {
        tile->friction_value[i] = 1.0f;
        tile->friction_key[i] = 0.0f;
        tile->roll_resist[i][0] = 5.0f;
        tile->roll_resist[i][1] = 15.0f;
        tile->roll_resist_key[i] = 0.0f;
    }
    // A key of 0 ends a table, so key 1 followed by zeros makes a table of one point. Both lookups
    // then return point 0 at any speed: friction 1, rolling resistance 5 and 15.
    tile->friction_key[0] = 1.0f;
    tile->roll_resist_key[0] = 1.0f;
    // Loaded once and shared by all roost types of the tile; without a loader the texture is 0.
    unsigned roost_texture = g_tile_loaders.load_texture ? g_tile_loaders.load_texture("@roost.png") : 0;
    for (RoostType &r : tile->roost_types) {
        r.kind = 0;
        r.texture = roost_texture;
        r.count = 10.0f;
        r.dig = 1.0f;
        r.slip_threshold = 4.0f;
        r.slow_angle = 1.57079632679489662f;
        r.fast_angle = 0.19634954084936207f;
        r.slow_speed = 0.0f;
        r.fast_speed = 64.0f;
        r.size = 0.25f;
        r.grow = 4.0f;
        r.drag = 0.5f;
        r.vscale = 1.0f;
        r.randomize = 15.0f;
        for (int c = 0; c < 4; c++)
            r.colour[c] = 255;
        r.fade[0] = r.fade[1] = r.fade[2] = 0;
        r.fade[3] = -2;
    }
    static const float k_erode[TILE_ERODE_VALUES] = {1.0f, 50.0f, 150.0f, 2.0f, 4.0f, 0.25f, 10.0f, 15.0f};
    memcpy(tile->erode, k_erode, sizeof k_erode);
}

void terrain_store_tile(Terrain *t, int n, const TileInfo *tile, int word)
{
    // An index outside the per-tile arrays is dropped without a message, leaving every stored tile
    // as it was.
    if (n < 0 || n >= TERRAIN_MAX_TILES)
        return;
    t->tile_textures[n] = tile->texture;
    t->tile_images[n] = tile->image;
    t->tile_image_width[n] = tile->image_width;
    t->tile_image_height[n] = tile->image_height;
    memcpy(t->friction_value[n], tile->friction_value, sizeof tile->friction_value);
    memcpy(t->friction_key[n], tile->friction_key, sizeof tile->friction_key);
    memcpy(t->roll_resist[n], tile->roll_resist, sizeof tile->roll_resist);
    memcpy(t->roll_resist_key[n], tile->roll_resist_key, sizeof tile->roll_resist_key);
    memcpy(t->roost_types[n], tile->roost_types, sizeof tile->roost_types);
    memcpy(t->erode[n], tile->erode, sizeof tile->erode);
    t->tile_words[n] = word;
}

// 1 when list name begins with the part's n characters followed by ".".
static int names_part(const char *list_name, const char *part, size_t n)
{
    return list_name && strncmp(list_name, part, n) == 0 && list_name[n] == '.';
}

static int first_match(const char *part, size_t n, const char *const *names, int count)
{
    // The first match wins, so the order of the list decides between names that differ only after
    // the dot.
    for (int j = 0; j < count; j++)
        if (names_part(names[j], part, n))
            return j;
    return -1;
}

// Packs a name "first-second-mask" into a word: first index * 65536 + second index * 256 + four
// mask bits. With dirt.png at 2 and grass.png at 5, "dirt-grass-0110" gives 131072 + 1280 + 6 =
// 132358. An unknown first part or a missing dash gives -1, an unknown second part -256.
int tile_parse_name(const char *name, const char *const *names, int count)
{
    const char *dash = strchr(name, '-');
    if (!dash)
        return -1;
    int a = first_match(name, (size_t)(dash - name), names, count);
    if (a < 0)
        return -1;
    const char *rest = dash + 1;
    // "alt" with a digit after it puts the first texture in both places, and the digit's value is
    // not kept. Without the digit the text is looked up as an ordinary second name.
    if (strncmp(rest, "alt", 3) == 0 && rest[3] >= '0' && rest[3] <= '9')
        return a * 65536 + a * 256;
    const char *dash2 = strchr(rest, '-');
    int b = dash2 ? first_match(rest, (size_t)(dash2 - rest), names, count) : -1;
    if (b < 0)
        return -256;
    int mask = 0;
    for (int d = 0; d < 4; d++) {
        char c = dash2[1 + d];
        // The terminator stops the loop here as well, so a short name is not read past its end.
        // Fewer than four binary digits drop the whole mask, not just the missing bits.
        if (c != '0' && c != '1')
            return a * 65536 + b * 256;
        mask = mask * 2 + (c - '0');
    }
    return a * 65536 + b * 256 + mask;
}

static int clamp_tile(int tile)
{
    return tile < 0 ? 0 : (tile >= TERRAIN_MAX_TILES ? TERRAIN_MAX_TILES - 1 : tile);
}

static float clamp01(float t)
{
    // Written as a negated test so that NaN also becomes 0.
    if (!(t >= 0.0f))
        return 0.0f;
    return t > 1.0f ? 1.0f : t;
}

// The keys are squared before they are compared with q2, which spares the caller a square root and
// makes the blend linear in q2. Keys 10 and 20 with values 1.0 and 0.5 at q2 = 250 give s = (250 -
// 100) / (400 - 100) = 0.5, so 0.75.
float tile_friction_at(const Terrain *t, int tile, float q2)
{
    tile = clamp_tile(tile);
    const float *value = t->friction_value[tile];
    const float *key = t->friction_key[tile];
    int i = 0;
    while (i < TILE_POINTS && key[i] != 0.0f && !(key[i] * key[i] > q2))
        i++;
    if (i == 0)
        return value[0];
    // Beyond the last used key the last value holds. The count is tested first, because
    // key[TILE_POINTS] would lie outside the row.
    if (i == TILE_POINTS || key[i] == 0.0f)
        return value[i - 1];
    float k0 = key[i - 1] * key[i - 1], k1 = key[i] * key[i];
    float s = clamp01((q2 - k0) / (k1 - k0));
    return value[i - 1] + s * (value[i] - value[i - 1]);
}

// Same search as tile_friction_at, but on plain speed, so the blend is linear in speed. Keys 10
// and 20 with pairs (5, 15) and (7, 25) at speed 15 give (6, 20).
void tile_roll_resist_at(const Terrain *t, int tile, float speed, float out[2])
{
    tile = clamp_tile(tile);
    const float(*pair)[2] = t->roll_resist[tile];
    const float *key = t->roll_resist_key[tile];
    int i = 0;
    while (i < TILE_POINTS && key[i] != 0.0f && !(key[i] > speed))
        i++;
    if (i == 0 || i == TILE_POINTS || key[i] == 0.0f) {
        int p = i == 0 ? 0 : i - 1;
        out[0] = pair[p][0];
        out[1] = pair[p][1];
        return;
    }
    float s = clamp01((speed - key[i - 1]) / (key[i] - key[i - 1]));
    out[0] = pair[i - 1][0] + s * (pair[i][0] - pair[i - 1][0]);
    out[1] = pair[i - 1][1] + s * (pair[i][1] - pair[i - 1][1]);
}
