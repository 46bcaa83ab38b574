// The pictures every track shares: the starting gate's "startgate.ppm", the default spray particle
// "roost.png", the 2:1 title picture "title.png" of the loading and title screen, and the trackside
// pictures below "trackside/": tree, flag, banner, flagger and its alert, the starter's five boards,
// the four lap boards, the lens flare elements, the finish line, ruts and scuff decals, and the
// textures of the hay bale, tyre and tent models (the hay bale with normal and specular maps, the tyres
// with a normal map). Row 0 of every picture is its top.
#include "tools/builder/pictures.h"
#include "tools/builder/track_assets_internal.h"

#include <cmath>
#include <cstring>

namespace {

struct Canvas {
    int w, h;
    std::vector<unsigned char> rgba;
    Canvas(int width, int height) : w(width), h(height), rgba((size_t)width * height * 4, 0) {}
    unsigned char *at(int x, int y) { return &rgba[((size_t)y * w + x) * 4]; }
    void put(int x, int y, int r, int g, int b, int a = 255)
    {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        unsigned char *p = at(x, y);
        const int v[4] = {r, g, b, a};
        for (int c = 0; c < 4; c++)
            p[c] = (unsigned char)(v[c] < 0 ? 0 : v[c] > 255 ? 255 : v[c]);
    }
    void rect(int x0, int y0, int x1, int y1, int r, int g, int b, int a = 255)
    {
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                put(x, y, r, g, b, a);
    }
    std::string png() const { return builder_png_bytes(w, h, 4, rgba); }
    std::vector<unsigned char> rgb() const
    {
        std::vector<unsigned char> out((size_t)w * h * 3);
        for (size_t i = 0; i < (size_t)w * h; i++)
            memcpy(&out[i * 3], &rgba[i * 4], 3);
        return out;
    }
};

// Glyphs of 5 x 7 dots, rows top down.
const char *glyph(char c)
{
    switch (c) {
    case '0': return " ### #   ##  ### # ###  ##   # ### ";
    case '1': return "  #   ##    #    #    #    #   ### ";
    case '2': return " ### #   #    #   #   #   #   #####";
    case '3': return "#####   #   #     #     ##   # ### ";
    case '5': return "######    ####     #    ##   # ### ";
    case '/': return "    #    #   #   #   #   #    #    ";
    case 'A': return " ### #   ##   #######   ##   ##   #";
    case 'E': return "######    #    #### #    #    #####";
    case 'K': return "#   ##  # # #  ##   # #  #  # #   #";
    case 'L': return "#    #    #    #    #    #    #####";
    case 'O': return " ### #   ##   ##   ##   ##   # ### ";
    case 'R': return "#### #   ##   ##### # #  #  # #   #";
    case 'V': return "#   ##   ##   ##   ##   # # #   #  ";
    default: return "                                   ";
    }
}

// Text of scale-sized dots, its top left at (x, y).
void text(Canvas *c, const char *s, int x, int y, int scale, int r, int g, int b)
{
    for (; *s; s++, x += 6 * scale) {
        const char *dots = glyph(*s);
        for (int row = 0; row < 7; row++)
            for (int col = 0; col < 5; col++)
                if (dots[row * 5 + col] == '#')
                    c->rect(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, r, g, b);
    }
}

int text_width(const char *s, int scale)
{
    return (int)strlen(s) * 6 * scale - scale;
}

int grain(int x, int y, unsigned salt, int amount)
{
    return (int)(track_hash(x, y, salt) * (float)amount) - amount / 2;
}

std::string roost_picture()
{
    Canvas c(16, 16);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            const float dx = ((float)x + 0.5f - 8.0f) / 8.0f, dy = ((float)y + 0.5f - 8.0f) / 8.0f;
            const float d = 1.0f - (dx * dx + dy * dy);
            c.put(x, y, 255, 255, 255, (int)(d > 0 ? d * 255.0f : 0.0f));
        }
    return c.png();
}

// Yellow steel with black bars and a row of holes, the same seen from either end.
std::string start_gate_picture()
{
    Canvas c(128, 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 128; x++) {
            const bool bar = y < 5 || y >= 59 || (y >= 29 && y < 35);
            const int n = grain(x, y, 71u, 16);
            if (bar)
                c.put(x, y, 30 + n, 30 + n, 32 + n);
            else
                c.put(x, y, 228 + n, 186 + n, 28 + n / 2);
        }
    for (int k = 0; k < 8; k++)
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 128; x++) {
                const int cx = 8 + 16 * k, cy = y < 32 ? 17 : 47;
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= 16)
                    c.put(x, y, 60, 52, 20);
            }
    return builder_pnm(c.w, c.h, 3, true, 255, c.rgb());
}

// A fir of four tiers, lit from the left.
std::string tree_picture()
{
    Canvas c(64, 128);
    c.rect(29, 100, 35, 128, 92, 64, 40);
    for (int y = 2; y < 112; y++) {
        const float t = (float)(y - 2) / 110.0f;
        const float tier = t * 4.0f - std::floor(t * 4.0f);
        const float half = (3.0f + 27.0f * t) * (0.55f + 0.45f * tier);
        for (int x = 0; x < 64; x++) {
            const float dx = (float)x + 0.5f - 32.0f;
            const float edge = half - std::fabs(dx) + 2.0f * (track_hash(x, y, 3u) - 0.5f);
            if (edge <= 0.0f)
                continue;
            const int light = (int)(-dx / half * 14.0f) + grain(x, y, 4u, 18) + (int)(tier * 12.0f);
            c.put(x, y, 36 + light / 2, 78 + light, 42 + light / 2, edge >= 1.0f ? 255 : (int)(edge * 255.0f));
        }
    }
    return c.png();
}

// A pennant on a pole, white so that a tint colours it.
std::string flag_picture()
{
    Canvas c(32, 64);
    c.rect(2, 0, 4, 64, 170, 170, 175);
    for (int y = 2; y < 24; y++) {
        const int reach = 30 - std::abs(y - 13) * 2;
        for (int x = 4; x < reach; x++)
            c.put(x, y, 250 + grain(x, y, 8u, 6), 250, 250);
    }
    return c.png();
}

std::string banner_picture()
{
    Canvas c(128, 32);
    c.rect(0, 0, 128, 32, 196, 28, 30);
    c.rect(0, 0, 128, 3, 250, 250, 250);
    c.rect(0, 29, 128, 32, 250, 250, 250);
    const char *words = "KELVARRO";
    text(&c, words, (128 - text_width(words, 2)) / 2, 9, 2, 255, 255, 255);
    return c.png();
}

// A marshal in an orange vest; with alert set the yellow flag is up and waving.
std::string flagger_picture(bool alert)
{
    Canvas c(32, 64);
    c.rect(11, 40, 15, 64, 50, 52, 60);      // legs
    c.rect(17, 40, 21, 64, 50, 52, 60);
    c.rect(10, 18, 22, 41, 240, 120, 20);    // vest
    c.rect(10, 28, 22, 30, 230, 230, 210);   // reflective band
    for (int y = 4; y < 17; y++)             // head
        for (int x = 10; x < 22; x++)
            if ((x - 16) * (x - 16) + (y - 10) * (y - 10) <= 25)
                c.put(x, y, 220, 176, 140);
    c.rect(10, 3, 22, 7, 30, 60, 160);       // cap
    if (alert) {
        c.rect(22, 6, 25, 20, 240, 120, 20);  // arm up
        c.rect(24, 0, 25, 8, 120, 100, 80);   // stick
        c.rect(25, 0, 32, 6, 250, 220, 20);   // flag out
    } else {
        c.rect(22, 19, 25, 36, 240, 120, 20); // arm down
        c.rect(23, 36, 25, 50, 250, 220, 20); // flag furled
    }
    return c.png();
}

// A white board with black digits; sideways, only its edge shows.
std::string board_picture(const char *digits, int r, int g, int b)
{
    Canvas c(64, 48);
    c.rect(0, 0, 64, 48, 20, 20, 20);
    c.rect(3, 3, 61, 45, r, g, b);
    if (digits[0])
        text(&c, digits, (64 - text_width(digits, 5)) / 2, 7, 5, 10, 10, 10);
    return c.png();
}

std::string board_side_picture()
{
    Canvas c(64, 48);
    c.rect(29, 0, 35, 48, 230, 230, 230);
    c.rect(29, 0, 30, 48, 40, 40, 40);
    return c.png();
}

// The board laid down as the gate drops: its face tipped towards the ground, seen foreshortened.
std::string board_drop_picture()
{
    Canvas c(64, 48);
    c.rect(0, 30, 64, 48, 20, 20, 20);
    c.rect(3, 33, 61, 46, 250, 250, 250);
    c.rect(20, 37, 44, 41, 10, 10, 10);
    return c.png();
}

// The title picture, 2:1: a low sun over hills, a dirt track winding up to a jump, a rider in the air
// and the name across the sky.
std::string title_picture()
{
    const int w = 512, h = 256;
    Canvas c(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const float fx = (float)x / w, fy = (float)y / h;
            // Sky from deep blue to a warm horizon, a sun at the upper right.
            const float t = track_smoothstep(fy / 0.62f);
            int r = (int)track_mix(40, 240, t), g = (int)track_mix(90, 196, t), b = (int)track_mix(180, 150, t);
            const float sx = fx - 0.78f, sy = (fy - 0.3f) * 0.5f, sun = sx * sx + sy * sy;
            if (sun < 0.0016f)
                r = g = b = 255;
            else if (sun < 0.01f) {
                const float k = 1.0f - (sun - 0.0016f) / 0.0084f;
                r = (int)track_mix((float)r, 255, k * 0.8f), g = (int)track_mix((float)g, 240, k * 0.7f),
                b = (int)track_mix((float)b, 200, k * 0.5f);
            }
            // Far hills, then the near ground.
            const float far = 0.6f - 0.05f * track_noise((float)x, 0, 90.0f, 41u);
            const float near = 0.72f + 0.04f * track_sin(fx * 9.0f) - 0.03f * track_noise((float)x, 3, 40.0f, 42u);
            if (fy > far) {
                const int n = grain(x, y, 43u, 10);
                r = 96 + n, g = 120 + n, b = 104 + n;
            }
            if (fy > near) {
                const int n = grain(x, y, 44u, 14);
                r = 84 + n, g = 132 + n, b = 56 + n / 2;
                // The track: a band of dirt curving across the foreground up to a kicker on the right.
                const float centre = 0.88f - 0.22f * fx * fx, half = 0.035f + 0.02f * (1.0f - fx);
                if (std::fabs(fy - centre) < half) {
                    r = 150 + n, g = 108 + n, b = 70 + n / 2;
                }
            }
            c.put(x, y, r, g, b);
        }
    // A rider in the air over the jump: wheels, frame and body as dark shapes against the sky.
    auto disc = [&](int cx, int cy, int radius) {
        for (int y = cy - radius; y <= cy + radius; y++)
            for (int x = cx - radius; x <= cx + radius; x++) {
                const int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                if (d <= radius * radius && d >= (radius - 3) * (radius - 3))
                    c.put(x, y, 24, 24, 28);
            }
    };
    disc(330, 118, 13);
    disc(380, 108, 13);
    for (int k = 0; k <= 40; k++) {
        const int x = 335 + k, y = 112 - k / 4;
        c.rect(x, y - 3, x + 2, y + 2, 196, 30, 34);
    }
    c.rect(350, 80, 364, 104, 30, 60, 170);   // the rider's body
    c.rect(352, 68, 364, 80, 245, 245, 245);  // helmet
    const char *name = "KELVARRO";
    text(&c, name, (w - text_width(name, 7)) / 2 + 3, 27, 7, 20, 20, 30); // shadow
    text(&c, name, (w - text_width(name, 7)) / 2, 24, 7, 255, 255, 255);
    return c.png();
}

// A normal map of bumps along the picture's rows (straw, tread): RGB of the unit normal scaled to
// 0..255, mostly facing out (blue).
std::string bumps_normal_picture(int w, int h, int period, unsigned salt)
{
    Canvas c(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const float phase = (float)((x + y / 2) % period) / (float)period;
            const float tilt = 0.45f * track_sin(2.0f * k_track_pi * phase) + 0.15f * (track_hash(x, y, salt) - 0.5f);
            const float nz = std::sqrt(1.0f - tilt * tilt);
            c.put(x, y, (int)(127.5f + 127.5f * tilt), 128, (int)(127.5f + 127.5f * nz));
        }
    return c.png();
}

// A specular map: dull everywhere (low colour, exponent in alpha) but for glossy streaks.
std::string streaks_specular_picture(int w, int h, unsigned salt)
{
    Canvas c(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const bool glossy = track_hash(x / 4, y, salt) > 0.8f;
            const int v = glossy ? 150 : 24;
            c.put(x, y, v, v, v, glossy ? 40 : 10);
        }
    return c.png();
}

std::string checkered_picture(int w, int h, int square, int alpha)
{
    Canvas c(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const int v = ((x / square + y / square) & 1) ? 250 : 15;
            c.put(x, y, v, v, v, alpha);
        }
    return c.png();
}

std::string lap_picture(int kind)
{
    Canvas c(48, 40);
    c.rect(0, 0, 48, 40, 20, 20, 20);
    if (kind == 3) {
        for (int y = 2; y < 38; y++)
            for (int x = 2; x < 46; x++) {
                const int v = (((x - 2) / 6 + (y - 2) / 6) & 1) ? 250 : 15;
                c.put(x, y, v, v, v);
            }
        return c.png();
    }
    const int fill[3][3] = {{240, 130, 20}, {240, 130, 20}, {250, 250, 250}};
    c.rect(2, 2, 46, 38, fill[kind][0], fill[kind][1], fill[kind][2]);
    if (kind == 1)
        text(&c, "1/2", (48 - text_width("1/2", 2)) / 2, 13, 2, 10, 10, 10);
    if (kind == 2)
        text(&c, "1", (48 - text_width("1", 3)) / 2, 9, 3, 10, 10, 10);
    return c.png();
}

// Two dark grooves along the picture's length (its rows), fading in and out at the ends.
std::string ruts_picture()
{
    Canvas c(32, 64);
    for (int y = 0; y < 64; y++) {
        const float end = track_smoothstep((float)std::min(y, 63 - y) / 10.0f);
        for (int x = 0; x < 32; x++) {
            const float a = std::fabs((float)x + 0.5f - 8.5f), b = std::fabs((float)x + 0.5f - 23.5f);
            const float groove = track_smoothstep(1.0f - std::fmin(a, b) / 4.0f);
            const float alpha = 130.0f * groove * end * (0.75f + 0.5f * track_hash(x, y / 3, 21u));
            c.put(x, y, 52, 38, 26, (int)alpha);
        }
    }
    return c.png();
}

std::string scuff_picture()
{
    Canvas c(64, 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            const float dx = ((float)x + 0.5f - 32.0f) / 32.0f, dy = ((float)y + 0.5f - 32.0f) / 32.0f;
            const float fall = track_clamp(1.0f - (dx * dx + dy * dy), 0.0f, 1.0f);
            const float n = track_noise((float)x, (float)y, 7.0f, 22u);
            c.put(x, y, 60, 44, 30, (int)(110.0f * fall * n));
        }
    return c.png();
}

// Lens flare elements: white light whose alpha is the brightness.
std::string flare_picture(int kind)
{
    Canvas c(64, 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            const float dx = ((float)x + 0.5f - 32.0f) / 32.0f, dy = ((float)y + 0.5f - 32.0f) / 32.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            float a;
            if (kind == 0) {
                a = track_clamp(1.0f - r, 0.0f, 1.0f);
                a = a * a;
            } else if (kind == 1) {
                a = track_clamp(1.0f - std::fabs(r - 0.8f) / 0.12f, 0.0f, 1.0f) * 0.8f;
            } else {
                // A soft hexagon: the largest distance along three directions 60 degrees apart.
                const float h = std::fmax(std::fabs(dx), std::fmax(std::fabs(0.5f * dx + 0.8660254f * dy),
                                                                   std::fabs(0.5f * dx - 0.8660254f * dy)));
                a = track_clamp((0.9f - h) / 0.1f, 0.0f, 1.0f) * 0.5f;
            }
            c.put(x, y, 255, 255, 255, (int)(a * 255.0f));
        }
    return c.png();
}

std::string hay_picture()
{
    Canvas c(64, 32);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 64; x++) {
            const int n = grain(x / 3, y, 31u, 40) + grain(x, y, 32u, 12);
            const bool twine = (x >= 14 && x < 16) || (x >= 48 && x < 50);
            if (twine)
                c.put(x, y, 160, 40, 30);
            else
                c.put(x, y, 206 + n, 176 + n, 96 + n / 2);
        }
    return c.png();
}

std::string tyre_picture()
{
    Canvas c(32, 32);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            const int tread = ((x + y / 2) % 6 < 2) ? 14 : 0;
            const int n = grain(x, y, 33u, 8);
            c.put(x, y, 30 + tread + n, 30 + tread + n, 32 + tread + n);
        }
    return c.png();
}

std::string tent_picture()
{
    Canvas c(64, 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            const bool red = (x / 8) % 2 == 0;
            const int n = grain(x, y, 34u, 8);
            if (red)
                c.put(x, y, 200 + n, 36 + n, 36 + n);
            else
                c.put(x, y, 240 + n, 240 + n, 236 + n);
        }
    return c.png();
}

} // namespace

bool track_write_pictures(const BuilderContext &ctx)
{
    const std::string t = TRACKSIDE "/";
    const std::string gate = start_gate_picture();
    struct File {
        std::string name, bytes;
    } files[] = {
        {"roost.png", roost_picture()},
        {t + "tree.png", tree_picture()},
        {t + "flag.png", flag_picture()},
        {t + "banner.png", banner_picture()},
        {t + "flagger.png", flagger_picture(false)},
        {t + "flagger_alert.png", flagger_picture(true)},
        {t + "board_30.png", board_picture("30", 250, 250, 250)},
        {t + "board_5.png", board_picture("5", 250, 250, 250)},
        {t + "board_5_side.png", board_side_picture()},
        {t + "board_drop.png", board_drop_picture()},
        {t + "board_blank.png", board_picture("", 40, 170, 60)},
        {t + "lap_board.png", lap_picture(0)},
        {t + "lap_half.png", lap_picture(1)},
        {t + "lap_last.png", lap_picture(2)},
        {t + "lap_finish.png", lap_picture(3)},
        {t + "finish.png", checkered_picture(16, 64, 8, 235)},
        {t + "ruts.png", ruts_picture()},
        {t + "scuff.png", scuff_picture()},
        {t + "flare_glow.png", flare_picture(0)},
        {t + "flare_ring.png", flare_picture(1)},
        {t + "flare_hex.png", flare_picture(2)},
        {t + "haybale.png", hay_picture()},
        {t + "haybale_norm.png", bumps_normal_picture(64, 32, 3, 35u)},
        {t + "haybale_spec.png", streaks_specular_picture(64, 32, 36u)},
        {t + "tyres.png", tyre_picture()},
        {t + "tyres_norm.png", bumps_normal_picture(32, 32, 6, 37u)},
        {"title.png", title_picture()},
        {t + "tent.png", tent_picture()},
    };
    if (!builder_write_text(ctx, "startgate.ppm", gate))
        return false;
    for (const File &f : files)
        if (f.bytes.empty() || !builder_write_text(ctx, f.name, f.bytes))
            return false;
    return true;
}
