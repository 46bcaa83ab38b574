// The sample track's ground tiles, read back through the program's own readers:
//   <track>/tileinfo     dirt and grass with their friction, rolling resistance, spray and erosion,
//                        and the fourteen dirt-to-grass transition tiles
//   <track>/texturelist  the older tile list of the same textures
//   <track>/tiles/*.png  the tile textures (64 x 64 RGB); roost.png, the default spray texture
// and the seeds of the tileinfo fuzz target.
#include "tools/builder/builder.h"
#include "tools/builder/pictures.h"

#include "core/stream.h"
#include "track/terrain.h"

#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const char k_track_folder[] = "sample";
const int k_tile_side = 64;

// A repeatable texel noise of -8..7.
int noise(int x, int y, int salt)
{
    unsigned h = (unsigned)x * 374761393u + (unsigned)y * 668265263u + (unsigned)salt * 2147483647u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return (int)((h >> 24) & 15) - 8;
}

// A tile texture: dirt where the corner mask's bits are clear, grass where they are set, blended
// across the tile (the mask's bit 8 is the low-x low-z corner, texel row 0 is z = 0).
std::string tile_picture(int mask)
{
    static const int k_dirt[3] = {122, 88, 58}, k_grass[3] = {72, 128, 52};
    const float corner[4] = {(mask & 8) ? 1.0f : 0.0f, (mask & 4) ? 1.0f : 0.0f, (mask & 2) ? 1.0f : 0.0f,
                             (mask & 1) ? 1.0f : 0.0f};
    std::vector<unsigned char> rgb((size_t)k_tile_side * k_tile_side * 3);
    for (int y = 0; y < k_tile_side; y++) {
        for (int x = 0; x < k_tile_side; x++) {
            float u = (x + 0.5f) / k_tile_side, v = (y + 0.5f) / k_tile_side;
            float g = (corner[0] * (1 - u) + corner[1] * u) * (1 - v) + (corner[2] * (1 - u) + corner[3] * u) * v;
            g = g < 0.35f ? 0.0f : (g > 0.65f ? 1.0f : (g - 0.35f) / 0.3f);
            for (int c = 0; c < 3; c++) {
                int value = (int)(k_dirt[c] * (1 - g) + k_grass[c] * g) + noise(x, y, c + 3 * (g > 0.5f));
                rgb[((size_t)y * k_tile_side + x) * 3 + c] = (unsigned char)(value < 0 ? 0 : value > 255 ? 255 : value);
            }
        }
    }
    return builder_png_bytes(k_tile_side, k_tile_side, 3, rgb);
}

// A soft white dot with alpha, the spray particle.
std::string roost_picture()
{
    const int side = 16;
    std::vector<unsigned char> rgba((size_t)side * side * 4);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            float dx = (x + 0.5f - side / 2.0f) / (side / 2.0f), dy = (y + 0.5f - side / 2.0f) / (side / 2.0f);
            float d = 1.0f - (dx * dx + dy * dy);
            unsigned char *p = &rgba[((size_t)y * side + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = (unsigned char)(d > 0 ? d * 255.0f : 0.0f);
        }
    return builder_png_bytes(side, side, 4, rgba);
}

std::string mask_digits(int mask)
{
    std::string s;
    for (int bit = 8; bit; bit >>= 1)
        s += (mask & bit) ? '1' : '0';
    return s;
}

std::string tile_texture_name(int mask)
{
    std::string folder = std::string("@") + k_track_folder + "/tiles/";
    if (mask == 0)
        return folder + "dirt.png";
    if (mask == 15)
        return folder + "grass.png";
    return folder + "dirt-grass-" + mask_digits(mask) + ".png";
}

// Tile order: dirt, grass, then the transitions with masks 1..14.
int tile_mask(int n)
{
    return n == 0 ? 0 : (n == 1 ? 15 : n - 1);
}

std::string tileinfo_text()
{
    // The file has no comment lines: the reader would warn about "#" as an unknown keyword.
    std::string s;
    for (int n = 0; n < 16; n++) {
        int mask = tile_mask(n);
        s += "texture " + tile_texture_name(mask) + "\n";
        if (mask == 15) {
            s += "friction 1.1 5\nfriction 0.8 40\n";
            s += "roll_resist 3 9 5\nroll_resist 4 12 40\n";
            s += "roost count=6 dig=0.5 size=0.2 grow=2 r=90 g=140 b=60 fade_a=-300\n";
            s += "erode_depth 0.5\nerode_lower 80\nerode_upper 200\nerode_max_slope 0.35\n";
        } else {
            s += "friction 1.0 5\nfriction 0.9 30\nfriction 0.7 70\n";
            s += "roll_resist 5 15 1\n";
            s += "roost count=10 slip_threshold=3 r=150 g=110 b=80\n";
            s += "roost count=3 size=0.5 grow=6 drag=0.8 vscale=1.5 randomize=25 r=120 g=90 b=60 fade_a=-200\n";
        }
        s += "addtile\n";
    }
    return s;
}

std::string texturelist_text()
{
    std::string s;
    for (int n = 0; n < 16; n++) {
        int mask = tile_mask(n);
        std::string name = tile_texture_name(mask).substr(1); // without "@": the reader adds it
        s += mask == 15 ? "1.1 3 9 " + name + "\n" : name + "\n";
    }
    return s;
}

std::string g_builder_game_dir;

// Tile textures are checked, not uploaded: an "@" name must be a file of the data folder.
unsigned file_exists_texture(const char *name)
{
    if (name[0] != '@')
        return 0;
    struct stat st;
    return stat((g_builder_game_dir + "/" + (name + 1)).c_str(), &st) == 0 ? 1u : 0u;
}

int no_image(const char *, unsigned char **, int *, int *)
{
    return 0;
}

// Reads a written tile file back; true when it gives the sixteen tiles with their words, every
// texture exists and no warning was printed.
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
    ok = ok && g_message_ring.next == mark && t->tile_count == 16;
    for (int n = 0; ok && n < 16; n++) {
        int mask = tile_mask(n);
        int want = mask == 15 ? 1 * 65536 + 1 * 256 : 0 * 65536 + (mask ? 256 + mask : 0);
        ok = t->tile_words[n] == want && t->tile_textures[n] == 1u && t->roost_types[n][0].texture == 1u;
    }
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
        "texture @sample/tiles/dirt.png\n"
        "roost texture=\"@my spray.png\" splash=1 count=5 r=300 g=-1 fade_r=256 fade_a=-256 size=1e39\n"
        "\t  roost  \"slow_angle=\"0.5\tfast_angle=2 \b\f\n"
        "addtile\ntexture @a/b/dirt-grass-0101.png\naddtile\ntexture @dirt-alt7.png\naddtile\n";
    std::string crlf = "texture @sample/tiles/dirt.png\r\nfriction 0.5 2\r\n\r\naddtile\r\n";
    return builder_write_seed(ctx, "tileinfo", "sample", tileinfo.data(), tileinfo.size()) &&
           builder_write_seed(ctx, "tileinfo", "texturelist", texturelist.data(), texturelist.size()) &&
           builder_write_seed(ctx, "tileinfo", "warnings", warnings.data(), warnings.size()) &&
           builder_write_seed(ctx, "tileinfo", "roost", roost.data(), roost.size()) &&
           builder_write_seed(ctx, "tileinfo", "crlf", crlf.data(), crlf.size());
}

} // namespace

bool build_track_tiles(const BuilderContext &ctx)
{
    const std::string folder = std::string(k_track_folder);
    bool ok = true;
    for (int n = 0; ok && n < 16; n++) {
        std::string bytes = tile_picture(tile_mask(n));
        std::string relative = tile_texture_name(tile_mask(n)).substr(1);
        ok = !bytes.empty() && builder_write_file(ctx, relative, bytes.data(), bytes.size());
    }
    std::string roost = roost_picture();
    ok = ok && !roost.empty() && builder_write_file(ctx, "roost.png", roost.data(), roost.size());
    const std::string tileinfo = tileinfo_text(), texturelist = texturelist_text();
    ok = ok && builder_write_text(ctx, folder + "/tileinfo", tileinfo) &&
         builder_write_text(ctx, folder + "/texturelist", texturelist);
    g_builder_game_dir = ctx.game_dir;
    ok = ok && reads_back(ctx.game_dir + "/" + folder + "/tileinfo", true) &&
         reads_back(ctx.game_dir + "/" + folder + "/texturelist", false);
    return ok && write_seeds(ctx, tileinfo, texturelist);
}
