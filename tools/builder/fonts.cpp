// The three font pictures, rasterised with FreeType from the DejaVu fonts: "font.png" (the 94
// printable ASCII characters, white ink, power-of-two sides), "numbers.png" and
// "numbers-condensed.png" (the ten digits, black ink, for number plates).
//
// Layout as the font reader cuts it: the marker colour sits at (0, 0); every cell row has a marker in
// column 0 at its top line, and the top line holds a marker where each cell starts. A row's last cell
// runs to the right edge, so each row is filled exactly: the spare pixels of a row are spread over
// its cells. A marker in column 0 below the last row ends it. The glyphs are drawn below the top line.
#include "tools/builder/builder.h"
#include "tools/builder/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef KV_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

namespace {

const char *const k_font_dir = "/usr/share/fonts/truetype/dejavu/";
const unsigned char k_marker[4] = {255, 0, 255, 255};

struct Rgba {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    void make(int w, int h, const unsigned char fill[4])
    {
        width = w;
        height = h;
        pixels.resize((size_t)w * h * 4);
        for (size_t i = 0; i < (size_t)w * h; i++)
            memcpy(&pixels[i * 4], fill, 4);
    }
    unsigned char *at(int x, int y) { return &pixels[((size_t)y * width + x) * 4]; }
};

bool write_png(const BuilderContext &ctx, const char *name, const Rgba &image)
{
    const std::string bytes = builder_png_bytes(image.width, image.height, 4, image.pixels);
    if (bytes.empty()) {
        fprintf(stderr, "kv_build_data: cannot encode %s\n", name);
        return false;
    }
    return builder_write_file(ctx, name, bytes.data(), bytes.size());
}

// Splits the cell widths, in order, into rows of at most width pixels, as few rows as a greedy fill
// takes, placing the breaks so that the spare pixels per cell stay small and even. Returns the index
// of the first cell of each row.
std::vector<int> break_rows(const std::vector<int> &cells, int width)
{
    const int n = (int)cells.size();
    int rows = 0;
    for (int i = 0; i < n; rows++) {
        int sum = 0;
        while (i < n && sum + cells[(size_t)i] <= width)
            sum += cells[(size_t)i++];
    }
    // best[r][i]: the least cost of laying cells 0..i-1 into r rows.
    const double inf = 1e300;
    std::vector<std::vector<double>> best((size_t)rows + 1, std::vector<double>((size_t)n + 1, inf));
    std::vector<std::vector<int>> from((size_t)rows + 1, std::vector<int>((size_t)n + 1, -1));
    best[0][0] = 0;
    for (int r = 1; r <= rows; r++)
        for (int i = 1; i <= n; i++) {
            int sum = 0;
            for (int j = i - 1; j >= 0; j--) {
                sum += cells[(size_t)j];
                if (sum > width)
                    break;
                if (best[(size_t)r - 1][(size_t)j] >= inf)
                    continue;
                double spare = (double)(width - sum) / (i - j);
                double cost = best[(size_t)r - 1][(size_t)j] + spare * spare;
                if (cost < best[(size_t)r][(size_t)i]) {
                    best[(size_t)r][(size_t)i] = cost;
                    from[(size_t)r][(size_t)i] = j;
                }
            }
        }
    std::vector<int> starts((size_t)rows);
    for (int r = rows, i = n; r > 0; r--) {
        i = from[(size_t)r][(size_t)i];
        starts[(size_t)r - 1] = i;
    }
    return starts;
}

int next_power_of_two(int n)
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

#ifdef KV_HAVE_FREETYPE

struct Glyph {
    int cell_width;         // pixels the cell takes before any spare pixels are added
    int ink_x;              // ink offset from the cell's left edge
    int top;                // rows from the baseline up to the ink's top
    int width, rows, pitch; // the ink bitmap
    std::vector<unsigned char> coverage;
};

struct Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Face()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
    bool open(const char *file)
    {
        std::string path = std::string(k_font_dir) + file;
        if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, path.c_str(), 0, &face) != 0) {
            fprintf(stderr, "kv_build_data: cannot open the font %s (package fonts-dejavu-core)\n", path.c_str());
            return false;
        }
        return true;
    }
    // The glyph of c at the current size, horizontally scaled by x_scale.
    bool render(int c, double x_scale, Glyph *g)
    {
        FT_Matrix m = {(FT_Fixed)std::lround(x_scale * 65536.0), 0, 0, 0x10000};
        FT_Set_Transform(face, &m, nullptr);
        if (FT_Load_Char(face, (FT_ULong)c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
            return false;
        FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap &bm = slot->bitmap;
        int advance = (int)((slot->advance.x + 32) >> 6);
        int left = std::min(0, (int)slot->bitmap_left);
        int right = std::max(advance, (int)slot->bitmap_left + (int)bm.width);
        g->cell_width = right - left;
        g->ink_x = slot->bitmap_left - left;
        g->top = slot->bitmap_top;
        g->width = (int)bm.width;
        g->rows = (int)bm.rows;
        g->pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
        g->coverage.assign(bm.buffer, bm.buffer + (size_t)g->pitch * g->rows);
        return true;
    }
};

// Draws the glyphs into cells of rows row_height tall (the top line holding the markers), the
// baseline at baseline rows below each row's top; the last row is closed by a marker.
Rgba lay_out(const std::vector<Glyph> &glyphs, int width, int height, int row_height, int baseline,
             const unsigned char ink[3])
{
    const unsigned char clear[4] = {255, 255, 255, 0};
    Rgba image;
    image.make(width, height, clear);
    std::vector<int> cells;
    for (const Glyph &g : glyphs)
        cells.push_back(g.cell_width);
    std::vector<int> starts = break_rows(cells, width);
    starts.push_back((int)glyphs.size());
    for (size_t r = 0; r + 1 < starts.size(); r++) {
        const int top = (int)r * row_height;
        const int first = starts[r], end = starts[r + 1], count = end - first;
        int used = 0;
        for (int i = first; i < end; i++)
            used += cells[(size_t)i];
        const int spare = width - used;
        int x = 0;
        for (int i = first; i < end; i++) {
            const Glyph &g = glyphs[(size_t)i];
            memcpy(image.at(x, top), k_marker, 4);
            const int k = i - first;
            const int cell = g.cell_width + spare * (k + 1) / count - spare * k / count;
            const int y0 = top + baseline - g.top;
            for (int gy = 0; gy < g.rows; gy++) {
                int y = y0 + gy;
                if (y <= top || y >= top + row_height || y >= height)
                    continue;
                for (int gx = 0; gx < g.width; gx++) {
                    int px = x + g.ink_x + gx;
                    if (px < x || px >= x + cell)
                        continue;
                    unsigned char a = g.coverage[(size_t)gy * g.pitch + gx];
                    unsigned char *p = image.at(px, y);
                    p[0] = ink[0];
                    p[1] = ink[1];
                    p[2] = ink[2];
                    p[3] = a;
                }
            }
            x += cell;
        }
    }
    const int rows_end = (int)(starts.size() - 1) * row_height;
    if (rows_end < height)
        memcpy(image.at(0, rows_end), k_marker, 4);
    return image;
}

// The main font: DejaVu Sans at the largest size whose line fits 63 rows, in cells 64 rows tall on a
// picture 1024 wide.
bool build_main_font(const BuilderContext &ctx)
{
    Face f;
    if (!f.open("DejaVuSans.ttf"))
        return false;
    const int row_height = 64, width = 1024;
    const double line_em = (double)(f.face->ascender - f.face->descender) / f.face->units_per_EM;
    const int pixels = (int)std::floor((row_height - 2) / line_em);
    FT_Set_Pixel_Sizes(f.face, 0, (FT_UInt)pixels);
    const int ascender = (int)((f.face->size->metrics.ascender + 63) >> 6);
    std::vector<Glyph> glyphs(94);
    for (int c = 33; c <= 126; c++)
        if (!f.render(c, 1.0, &glyphs[(size_t)c - 33]))
            return false;
    std::vector<int> cells;
    for (const Glyph &g : glyphs)
        cells.push_back(g.cell_width);
    const int rows = (int)break_rows(cells, width).size();
    const int height = next_power_of_two(rows * row_height + 1);
    const unsigned char white[3] = {255, 255, 255};
    Rgba image = lay_out(glyphs, width, height, row_height, 1 + ascender, white);
    return write_png(ctx, "font.png", image);
}

// Ten digits in one row of equal cells of cell_width pixels.
bool build_digits(const BuilderContext &ctx, const char *file, const char *name, int cell_width)
{
    Face f;
    if (!f.open(file))
        return false;
    // Both digit fonts at one size; each is squeezed sideways to its cell width: two normal digits
    // fill most of a 128-texel plate, three condensed ones fit it.
    FT_Set_Pixel_Sizes(f.face, 0, 90);
    Glyph probe;
    if (!f.render('0', 1.0, &probe))
        return false;
    const double x_scale = (double)cell_width / probe.cell_width;
    std::vector<Glyph> glyphs(10);
    int ink_top = 0, ink_bottom = 0;
    for (int d = 0; d < 10; d++) {
        Glyph &g = glyphs[(size_t)d];
        if (!f.render('0' + d, x_scale, &g))
            return false;
        ink_top = std::max(ink_top, g.top);
        ink_bottom = std::max(ink_bottom, g.rows - g.top);
        // Equal cells, the ink centred in each.
        g.ink_x += (cell_width - g.cell_width) / 2;
        g.cell_width = cell_width;
    }
    const int margin = 4;
    const int row_height = 1 + margin + ink_top + ink_bottom + margin;
    const unsigned char black[3] = {0, 0, 0};
    Rgba image = lay_out(glyphs, cell_width * 10, row_height, row_height, 1 + margin + ink_top, black);
    return write_png(ctx, name, image);
}

#endif

} // namespace

bool build_fonts(const BuilderContext &ctx)
{
#ifdef KV_HAVE_FREETYPE
    return build_main_font(ctx) && build_digits(ctx, "DejaVuSans-Bold.ttf", "numbers.png", 60) &&
           build_digits(ctx, "DejaVuSansCondensed-Bold.ttf", "numbers-condensed.png", 41);
#else
    (void)ctx;
    fprintf(stderr, "kv_build_data: the fonts need FreeType (package libfreetype-dev)\n");
    return false;
#endif
}
