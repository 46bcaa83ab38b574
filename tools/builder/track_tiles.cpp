// A track's ground tiles, read back through the program's own reader:
//   <track>/tileinfo     dirt, grass and mud with their friction, rolling resistance, spray and
//                        erosion; the fourteen dirt-to-grass and fourteen dirt-to-mud transitions
//   <track>/tiles/*.png  the tile textures (64 x 64 RGB)
// and the seeds of the tileinfo fuzz target (the practice track's tileinfo, the same tiles in the
// older "texturelist" form, and files full of warnings).
#include "tools/builder/builder.h"
#include "tools/builder/pictures.h"
#include "tools/builder/track_build_internal.h"

#include "core/stream.h"
#include "track/terrain.h"
#include "track/terrain_internal.h"

#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const int k_tile_side = 64;

struct Ground {
    const char *name;
    int rgb[3];
    int grain; // amplitude of the texel noise
};
const Ground k_dirt = {"dirt", {124, 90, 60}, 14};
const Ground k_grass = {"grass", {70, 124, 50}, 18};
const Ground k_mud = {"mud", {72, 54, 38}, 8};

// A repeatable texel noise of -grain/2 .. grain/2.
int grain(int x, int y, unsigned salt, int amount)
{
    return (int)(track_hash(x, y, salt) * (float)amount) - amount / 2;
}

// The colour of one ground at a texel: dirt with pebbles, grass with blades, mud with wet shine.
void ground_texel(const Ground &g, int x, int y, unsigned salt, int out[3])
{
    int n = grain(x, y, salt, g.grain) + grain(x / 4, y / 4, salt + 1, g.grain);
    float shine = 0.0f;
    if (&g == &k_grass && track_hash(x, y / 3, salt + 2) > 0.8f)
        n += 14; // lighter blades, three texels long
    if (&g == &k_dirt && track_hash(x / 2, y / 2, salt + 3) > 0.94f)
        n -= 22; // dark pebbles
    if (&g == &k_mud)
        shine = track_noise((float)x, (float)y, 9.0f, salt + 4) > 0.72f ? 40.0f : 0.0f;
    for (int c = 0; c < 3; c++)
        out[c] = g.rgb[c] + n + (int)shine;
}

// Smooth noise over 8-texel cells that repeats every tile, so that the ragged edges of neighbouring
// transition tiles meet at their common side.
float edge_noise(int x, int y, unsigned salt)
{
    const int cell = 8, period = k_tile_side / cell;
    const int ix = x / cell, iy = y / cell;
    const float u = track_smoothstep((float)(x % cell) / cell), v = track_smoothstep((float)(y % cell) / cell);
    auto at = [&](int i, int k) { return track_hash(i % period, k % period, salt); };
    return track_mix(track_mix(at(ix, iy), at(ix + 1, iy), u), track_mix(at(ix, iy + 1), at(ix + 1, iy + 1), u), v);
}

// A tile texture: ground a where the corner mask's bits are clear, b where they are set, with a
// ragged edge between them (the mask's bit 8 is the low-x low-z corner, texel row 0 is z = 0).
std::string tile_picture(const Ground &a, const Ground &b, int mask, unsigned salt)
{
    const float corner[4] = {(mask & 8) ? 1.0f : 0.0f, (mask & 4) ? 1.0f : 0.0f, (mask & 2) ? 1.0f : 0.0f,
                             (mask & 1) ? 1.0f : 0.0f};
    std::vector<unsigned char> rgb((size_t)k_tile_side * k_tile_side * 3);
    for (int y = 0; y < k_tile_side; y++) {
        for (int x = 0; x < k_tile_side; x++) {
            const float u = ((float)x + 0.5f) / k_tile_side, v = ((float)y + 0.5f) / k_tile_side;
            float g = (corner[0] * (1 - u) + corner[1] * u) * (1 - v) + (corner[2] * (1 - u) + corner[3] * u) * v;
            g += 0.35f * (edge_noise(x, y, salt + 9) - 0.5f);
            g = track_smoothstep((g - 0.4f) / 0.2f);
            int ca[3], cb[3];
            ground_texel(a, x, y, salt, ca);
            ground_texel(b, x, y, salt + 100, cb);
            for (int c = 0; c < 3; c++) {
                int value = (int)((float)ca[c] * (1 - g) + (float)cb[c] * g);
                rgb[((size_t)y * k_tile_side + x) * 3 + c] = (unsigned char)(value < 0 ? 0 : value > 255 ? 255 : value);
            }
        }
    }
    return builder_png_bytes(k_tile_side, k_tile_side, 3, rgb);
}

std::string mask_digits(int mask)
{
    std::string s;
    for (int bit = 8; bit; bit >>= 1)
        s += (mask & bit) ? '1' : '0';
    return s;
}

// Tile n of the table: its two grounds and corner mask.
void tile_of(int n, const Ground **a, const Ground **b, int *mask)
{
    *a = &k_dirt;
    *b = &k_dirt;
    *mask = 0;
    if (n == TILE_GRASS)
        *a = *b = &k_grass;
    else if (n == TILE_MUD)
        *a = *b = &k_mud;
    else if (n >= TILE_FIRST_DIRT_GRASS && n < TILE_FIRST_DIRT_MUD) {
        *b = &k_grass;
        *mask = n - TILE_FIRST_DIRT_GRASS + 1;
    } else if (n >= TILE_FIRST_DIRT_MUD) {
        *b = &k_mud;
        *mask = n - TILE_FIRST_DIRT_MUD + 1;
    }
}

// "tiles/dirt.png", "tiles/dirt-grass-0101.png", ... inside the track folder.
std::string tile_file(int n)
{
    const Ground *a, *b;
    int mask;
    tile_of(n, &a, &b, &mask);
    if (mask == 0)
        return std::string("tiles/") + a->name + ".png";
    return std::string("tiles/") + a->name + "-" + b->name + "-" + mask_digits(mask) + ".png";
}

// The expected tile word of tile n.
int tile_word(int n)
{
    const Ground *a, *b;
    int mask;
    tile_of(n, &a, &b, &mask);
    const int ia = a == &k_grass ? TILE_GRASS : (a == &k_mud ? TILE_MUD : TILE_DIRT);
    const int ib = b == &k_grass ? TILE_GRASS : (b == &k_mud ? TILE_MUD : TILE_DIRT);
    return ia * 65536 + ib * 256 + mask;
}

// The surface of each ground. The file has no comment lines: the reader would warn about "#" as an
// unknown keyword.
std::string surface_lines(const Ground &g)
{
    if (&g == &k_grass)
        return "friction 1.1 5\nfriction 0.8 40\n"
               "roll_resist 3 9 5\nroll_resist 4 12 40\n"
               "roost count=6 dig=0.5 size=0.2 grow=2 r=90 g=140 b=60 fade_a=-300\n"
               "erode_depth 0.5\nerode_lower 80\nerode_upper 200\nerode_max_slope 0.35\n";
    if (&g == &k_mud)
        return "friction 0.75 5\nfriction 0.55 40\n"
               "roll_resist 9 24 1\n"
               "roost splash=1 count=14 dig=1.5 size=0.35 grow=5 drag=0.7 r=80 g=62 b=44 fade_a=-250\n"
               "roost count=4 size=0.6 grow=3 vscale=0.6 r=110 g=90 b=70 a=180 fade_a=-300\n"
               "erode_depth 1.5\nerode_displacement 3\nerode_max_slope 0.2\n";
    return "friction 1.0 5\nfriction 0.9 30\nfriction 0.7 70\n"
           "roll_resist 5 15 1\n"
           "roost count=10 slip_threshold=3 r=150 g=110 b=80\n"
           "roost count=3 size=0.5 grow=6 drag=0.8 vscale=1.5 randomize=25 r=120 g=90 b=60 fade_a=-200\n";
}

std::string tileinfo_text(const TrackDesign &d)
{
    std::string s;
    for (int n = 0; n < TILE_COUNT; n++) {
        const Ground *a, *b;
        int mask;
        tile_of(n, &a, &b, &mask);
        s += std::string("texture @") + d.folder + "/" + tile_file(n) + "\n";
        // A transition rides like dirt, with mud's surface once mud covers most of it.
        const bool muddy = b == &k_mud && (mask == 7 || mask == 11 || mask == 13 || mask == 14);
        s += surface_lines(muddy ? k_mud : *a);
        s += "addtile\n";
    }
    return s;
}

std::string texturelist_text(const TrackDesign &d)
{
    std::string s;
    for (int n = 0; n < TILE_COUNT; n++) {
        std::string name = std::string(d.folder) + "/" + tile_file(n); // the reader adds the "@"
        s += n == TILE_GRASS ? "1.1 3 9 " + name + "\n" : (n == TILE_MUD ? "0.7 9 24 " + name + "\n" : name + "\n");
    }
    return s;
}

std::string g_tiles_game_dir;

// Tile textures are checked, not uploaded: an "@" name must be a file of the data folder.
unsigned file_exists_texture(const char *name)
{
    if (name[0] != '@')
        return 0;
    struct stat st;
    return stat((g_tiles_game_dir + "/" + (name + 1)).c_str(), &st) == 0 ? 1u : 0u;
}

int no_image(const char *, unsigned char **, int *, int *)
{
    return 0;
}

// Reads a tile file back; true when it gives every tile with its word, every texture exists and no
// warning was printed.
bool reads_back(const std::string &path, bool tileinfo)
{
    std::unique_ptr<Terrain> t(new Terrain());
    terrain_reset(t.get());
    t->render_mode = 2;
    TileTextureLoaders saved = g_tile_loaders;
    g_tile_loaders = {file_exists_texture, no_image};
    int mark = g_message_ring.next;
    Stream *s = stream_open(path.c_str(), "rb");
    bool ok = s != nullptr;
    if (s) {
        if (tileinfo)
            tileinfo_read(t.get(), s);
        else
            texturelist_read(t.get(), s);
        stream_close(s);
    }
    g_tile_loaders = saved;
    ok = ok && g_message_ring.next == mark && t->tile_count == TILE_COUNT;
    for (int n = 0; ok && n < TILE_COUNT; n++)
        ok = t->tile_words[n] == tile_word(n) && t->tile_textures[n] == 1u && t->roost_types[n][0].texture == 1u;
    if (!ok)
        fprintf(stderr, "kv_build_data: %s does not read back\n", path.c_str());
    return ok;
}

bool write_seeds(const BuilderContext &ctx, const std::string &tileinfo, const std::string &texturelist)
{
    const std::string warnings =
        "friction 1\nfriction a b\nfriction nan 1\nroll_resist 1 2\nroll_resist 1 2 inf\n"
        "erode_radius x\nerode_depth\nerode_lower 1e40\nUnknown 3\n"
        "roost count=abc r= fade_a= wobble=3 splash=maybe\nroost\nroost\nroost\nroost\naddtile\n"
        "friction 1 1\nfriction 1 2\nfriction 1 3\nfriction 1 4\nfriction 1 5\nfriction 1 6\nfriction 1 7\n"
        "friction 1 8\nfriction 1 9\nroll_resist 1 1 -1\nroll_resist 1 1 0\naddtile\n";
    const std::string roost =
        "texture @practice/tiles/dirt.png\n"
        "roost texture=\"@my spray.png\" splash=1 count=5 r=300 g=-1 fade_r=256 fade_a=-256 size=1e39\n"
        "\t  roost  \"slow_angle=\"0.5\tfast_angle=2 \b\f\n"
        "addtile\ntexture @a/b/dirt-grass-0101.png\naddtile\ntexture @dirt-alt7.png\naddtile\n";
    std::string crlf = "texture @practice/tiles/dirt.png\r\nfriction 0.5 2\r\n\r\naddtile\r\n";
    return builder_write_seed(ctx, "tileinfo", "practice", tileinfo.data(), tileinfo.size()) &&
           builder_write_seed(ctx, "tileinfo", "texturelist", texturelist.data(), texturelist.size()) &&
           builder_write_seed(ctx, "tileinfo", "warnings", warnings.data(), warnings.size()) &&
           builder_write_seed(ctx, "tileinfo", "roost", roost.data(), roost.size()) &&
           builder_write_seed(ctx, "tileinfo", "crlf", crlf.data(), crlf.size());
}

} // namespace

bool track_write_tiles(const BuilderContext &ctx, const TrackDesign &d)
{
    const std::string folder = d.folder;
    bool ok = true;
    for (int n = 0; ok && n < TILE_COUNT; n++) {
        const Ground *a, *b;
        int mask;
        tile_of(n, &a, &b, &mask);
        std::string bytes = tile_picture(*a, *b, mask, d.salt * 7u + 3u);
        ok = !bytes.empty() && builder_write_file(ctx, folder + "/" + tile_file(n), bytes.data(), bytes.size());
    }
    const std::string tileinfo = tileinfo_text(d);
    ok = ok && builder_write_text(ctx, folder + "/tileinfo", tileinfo);
    g_tiles_game_dir = ctx.game_dir;
    ok = ok && reads_back(ctx.game_dir + "/" + folder + "/tileinfo", true);
    if (ok && d.level == TERRAIN_MIN_LEVEL) {
        // The older form of the same table, checked through its reader and kept as a seed only.
        const std::string texturelist = texturelist_text(d), scratch = ctx.corpus_dir + "/texturelist.tmp";
        FILE *f = fopen(scratch.c_str(), "wb");
        ok = f && fwrite(texturelist.data(), 1, texturelist.size(), f) == texturelist.size();
        ok = (f && fclose(f) == 0) && ok;
        ok = ok && reads_back(scratch, false);
        remove(scratch.c_str());
        ok = ok && write_seeds(ctx, tileinfo, texturelist);
    }
    return ok;
}
