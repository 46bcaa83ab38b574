// Pictures of the sample data folder: the white placeholder, tiled RGB and RGBA textures with their
// ".info" texts, a picture holding its own mip levels, samples of every other picture format, a link
// file and an animated texture; and the seeds of the picture fuzz targets.
#include "tools/builder/builder.h"
#include "tools/builder/pictures.h"

#include "gfx/image.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace {

// Paints small test pictures in memory, encodes them as PNG, PNM, predictive Q6/Q7 or ANIM1 text,
// and writes them as sample files or fuzz seeds. Painters return interleaved rows from the top
// down, encoders turn these into a std::string, and write or seed stores the string. An empty
// string means that encoding failed, so no encoder may return one for a valid picture. PNG output
// goes through builder_png, which packs the samples into rows and hands them to libpng in run_png.
// The samples are written before the seeds, and the first failure stops the rest.
struct PngOut {
    std::string bytes;
};

// The io pointer is the PngOut that run_png registers with png_set_write_fn. libpng delivers the
// file in pieces, so each call must append.
void png_out_write(png_structp png, png_bytep data, png_size_t n)
{
    ((PngOut *)png_get_io_ptr(png))->bytes.append((const char *)data, n);
}

// Nothing to flush in memory, but the function must exist: given a null one, libpng falls back to
// its stdio flush, which takes the io pointer for a FILE.
void png_out_flush(png_structp) {}

// libpng requires that an error handler never returns, so this one jumps back to the setjmp in
// run_png, which frees the structs and returns false.
void png_out_error(png_structp png, png_const_charp text)
{
    fprintf(stderr, "kv_build_data: PNG: %s\n", text);
    png_longjmp(png, 1);
}

// Everything one encode needs. rows and texts hold bare pointers into the pixel buffer and strings
// of builder_png, so those must outlive run_png. Palette pictures carry transparency in
// trns_alpha, one alpha per entry; other types use the single trns_colour, which counts only when
// has_trns_colour is set.
struct PngJob {
    int w, h, colour_type, bits;
    bool interlaced;
    std::vector<png_bytep> rows;
    std::vector<png_text> texts;
    std::vector<png_color> palette;
    std::vector<png_byte> trns_alpha;
    png_color_16 trns_colour;
    bool has_trns_colour;
    PngOut out;
};

bool run_png(PngJob *job)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_out_error, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // Errors raised by the calls below land here a second time, with setjmp returning non-zero.
    // The jump skips destructors, so keep objects that own memory out of this function; the
    // vectors belong to the caller's PngJob. If info is null the test short-circuits, and only the
    // png struct is freed.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &job->out, png_out_write, png_out_flush);
    png_set_IHDR(png, info, (png_uint_32)job->w, (png_uint_32)job->h, job->bits, job->colour_type,
                 job->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!job->palette.empty())
        png_set_PLTE(png, info, job->palette.data(), (int)job->palette.size());
    if (!job->trns_alpha.empty())
        png_set_tRNS(png, info, job->trns_alpha.data(), (int)job->trns_alpha.size(), nullptr);
    if (job->has_trns_colour)
        png_set_tRNS(png, info, nullptr, 0, &job->trns_colour);
    if (!job->texts.empty())
        png_set_text(png, info, job->texts.data(), (int)job->texts.size());
    png_set_rows(png, info, job->rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Samples per pixel for a PNG colour type. A palette pixel is one index, hence 1; RGB with alpha
// takes the default.
int channels_of(int colour_type)
{
    switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    default:
        return 4;
    }
}

} // namespace

// Samples come one int per channel, row by row, and must number exactly w * h * channels, or the
// result is empty. The bytes are packed here and not by libpng, because run_png writes the rows
// with the identity transform.
std::string builder_png(int w, int h, int colour_type, int bits, const std::vector<int> &samples,
                        const std::vector<BuilderPngText> &texts, const std::vector<unsigned char> &palette,
                        const std::vector<int> &trns, bool interlaced)
{
    int channels = channels_of(colour_type);
    if ((size_t)w * h * channels != samples.size())
        return std::string();
    // Rows packed the way PNG stores them: big-endian 16-bit samples, sub-byte samples from the high bits.
    size_t row_bytes = ((size_t)w * channels * bits + 7) / 8;
    // The zero fill matters: samples below 8 bits are OR-ed into their byte, and padding bits at
    // the end of a row stay 0.
    std::vector<unsigned char> data(row_bytes * h, 0);
    for (int y = 0; y < h; y++) {
        unsigned char *row = &data[row_bytes * y];
        for (int i = 0; i < w * channels; i++) {
            unsigned v = (unsigned)samples[(size_t)y * w * channels + i];
            if (bits == 16) {
                row[i * 2] = (unsigned char)(v >> 8);
                row[i * 2 + 1] = (unsigned char)v;
            } else if (bits == 8) {
                row[i] = (unsigned char)v;
            } else {
                int bit = i * bits;
                // Four 2-bit samples 0, 1, 2, 3 are shifted left by 6, 4, 2 and 0 and give the
                // byte 0x1B. The mask keeps an oversized sample from spilling into its neighbours.
                row[bit / 8] |= (unsigned char)((v & ((1u << bits) - 1)) << (8 - bits - bit % 8));
            }
        }
    }
    PngJob job{};
    job.w = w;
    job.h = h;
    job.colour_type = colour_type;
    job.bits = bits;
    job.interlaced = interlaced;
    // Pointers into data, which must not be resized from here until run_png returns.
    for (int y = 0; y < h; y++)
        job.rows.push_back(&data[row_bytes * y]);
    for (const BuilderPngText &t : texts) {
        png_text chunk{};
        chunk.compression = PNG_TEXT_COMPRESSION_NONE;
        chunk.key = (png_charp)t.key.c_str();
        chunk.text = (png_charp)t.text.c_str();
        chunk.text_length = t.text.size();
        job.texts.push_back(chunk);
    }
    for (size_t i = 0; i + 2 < palette.size(); i += 3)
        job.palette.push_back(png_color{palette[i], palette[i + 1], palette[i + 2]});
    // For a palette, trns lists alphas from entry 0 on and may be shorter than the palette; PNG
    // treats the remaining entries as opaque. For other types it names one transparent colour: one
    // value for grey, three for RGB.
    if (colour_type == PNG_COLOR_TYPE_PALETTE) {
        for (int a : trns)
            job.trns_alpha.push_back((png_byte)a);
    } else if (!trns.empty()) {
        job.has_trns_colour = true;
        job.trns_colour.gray = (png_uint_16)trns[0];
        if (trns.size() >= 3) {
            job.trns_colour.red = (png_uint_16)trns[0];
            job.trns_colour.green = (png_uint_16)trns[1];
            job.trns_colour.blue = (png_uint_16)trns[2];
        }
    }
    if (!run_png(&job))
        return std::string();
    return job.out.bytes;
}

// Shorthand for 8-bit pictures. Any channel count but 4 is taken as RGB, so grey bytes fail the
// size check in builder_png; pass those to builder_png directly.
std::string builder_png_bytes(int w, int h, int channels, const std::vector<unsigned char> &bytes,
                              const std::vector<BuilderPngText> &texts)
{
    std::vector<int> samples(bytes.begin(), bytes.end());
    return builder_png(w, h, channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, 8, samples, texts);
}

// Writes P6 or P3 for three channels and P5 or P2 otherwise, the first of each pair being binary.
// The input is always 0 to 255 and is rescaled to maximum. Binary samples take one byte each, so
// maximum must not exceed 255 there.
std::string builder_pnm(int w, int h, int channels, bool binary, int maximum, const std::vector<unsigned char> &bytes,
                        const std::string &comment)
{
    const char *word = channels == 3 ? (binary ? "P6" : "P3") : (binary ? "P5" : "P2");
    std::string out = word;
    out += "\n";
    if (!comment.empty())
        out += "# " + comment + "\n";
    out += std::to_string(w) + " " + std::to_string(h) + "\n" + std::to_string(maximum) + "\n";
    for (size_t i = 0; i < bytes.size(); i++) {
        // Integer division rounds down: with maximum 100, byte 180 becomes 70, while 255 always
        // maps to maximum itself.
        int v = bytes[i] * maximum / 255;
        if (binary) {
            out += (char)v;
        } else {
            out += std::to_string(v);
            out += (i + 1) % 12 == 0 ? "\n" : " ";
        }
    }
    if (!binary)
        out += "\n";
    return out;
}

// Stores each channel as its difference from a prediction made from the left, upper and upper-left
// neighbours. The first texel is predicted as 0, the rest of the top row from the left, and the
// rest of the left column from above. A decoder must visit texels in this same order, since each
// prediction needs neighbours already restored.
std::string builder_predictive(int w, int h, int channels, const std::vector<unsigned char> &bytes)
{
    std::string out = channels == 4 ? "Q7\n" : "Q6\n";
    out += std::to_string(w) + " " + std::to_string(h) + "\n";
    auto at = [&](int x, int y, int c) { return (int)bytes[((size_t)y * w + x) * channels + c]; };
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            for (int c = 0; c < channels; c++) {
                int prediction;
                if (x == 0 && y == 0)
                    prediction = 0;
                else if (y == 0)
                    prediction = at(x - 1, y, c);
                else if (x == 0)
                    prediction = at(x, y - 1, c);
                else {
                    prediction = at(x - 1, y, c) + at(x, y - 1, c) - at(x - 1, y - 1, c);
                    // Left 200, up 200 and upper-left 100 predict 300, which is clamped to 255. A
                    // decoder has to clamp the same way or its values drift from here on.
                    prediction = prediction < 0 ? 0 : prediction > 255 ? 255 : prediction;
                }
                // The difference wraps modulo 256 and so always fits one byte. A step from 180 to
                // 111 is -69, stored as 187; adding back gives 180 + 187 = 367, which is 111
                // modulo 256.
                out += (char)(unsigned char)(at(x, y, c) - prediction);
            }
        }
    }
    return out;
}

namespace {

// A w x h picture of channels bytes per texel from a function of (x, y, channel).
template <typename F> std::vector<unsigned char> paint(int w, int h, int channels, F f)
{
    std::vector<unsigned char> out((size_t)w * h * channels);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < channels; c++)
                out[((size_t)y * w + x) * channels + c] = (unsigned char)f(x, y, c);
    // Results of f outside 0 to 255 have wrapped modulo 256 in the cast, so a function that must
    // saturate has to clamp for itself, as checker does.
    return out;
}

// A tiling checkerboard of 8 x 8 squares in two tones of a ground colour, with a soft diagonal.
std::vector<unsigned char> checker(int size, int channels)
{
    return paint(size, size, channels, [&](int x, int y, int c) {
        if (c == 3)
            return ((x / 4 + y / 4) % 2) ? 255 : 96; // fence-like alpha pattern
        bool dark = ((x / 8) + (y / 8)) % 2;
        static const int base[3] = {150, 120, 80};
        // The modulo lets the diagonal ramp continue across the picture's edges. With size 64 it
        // adds 0 to 7, so red at the origin is 150 + 30 + 0 = 180 and at x = 8, in a dark square,
        // 150 - 40 + 1 = 111. Sizes up to 8 hold a single light square.
        int v = base[c] + (dark ? -40 : 30) + ((x + y) % size) / 8;
        return v < 0 ? 0 : v > 255 ? 255 : v;
    });
}

// A flag frame: horizontal stripes shifted by phase, RGBA.
std::vector<unsigned char> flag_frame(int size, int phase)
{
    return paint(size, size, 4, [&](int x, int y, int c) {
        // Stripes are 4 texels high and move up one texel every 4 columns. The pattern repeats
        // after a phase of 8, and a phase of 4 swaps the two colours.
        int stripe = ((y + phase + (x / 4)) / 4) % 2;
        static const int colours[2][4] = {{220, 30, 30, 255}, {240, 240, 240, 255}};
        return colours[stripe][c];
    });
}

// A 64 x 96 RGBA picture holding its own levels: 64 x 64 on top, then the smaller levels below,
// each in a colour of its own.
std::vector<unsigned char> custom_mip_layout()
{
    const int w = 64, H = 96;
    std::vector<unsigned char> out((size_t)w * H * 4, 0);
    int lw = 64, lh = 64, x = 0, y = 0, level = 0;
    for (;;) {
        for (int j = 0; j < lh; j++)
            for (int i = 0; i < lw; i++) {
                unsigned char *t = &out[((size_t)(y + j) * w + x + i) * 4];
                t[0] = (unsigned char)(level * 36);
                t[1] = (unsigned char)(255 - level * 36);
                t[2] = (unsigned char)((i + j) % 2 ? 200 : 100);
                t[3] = 255;
            }
        if (lw == 1 && lh == 1)
            break;
        // Levels go downwards while rows remain below, otherwise to the right at the same y. Level
        // 0 fills (0, 0) and level 1 sits at (0, 64); its bottom reaches 96, so level 2 goes to
        // (32, 64). Levels 3 to 6 then stack below it at y = 80, 88, 92 and 94. Texels outside
        // every level stay transparent black.
        if (y + lh < H)
            y += lh;
        else
            x += lw;
        lw = lw > 1 ? lw / 2 : 1;
        lh = lh > 1 ? lh / 2 : 1;
        level++;
    }
    return out;
}

bool write(const BuilderContext &ctx, const std::string &relative, const std::string &bytes)
{
    if (bytes.empty()) {
        fprintf(stderr, "kv_build_data: could not encode %s\n", relative.c_str());
        return false;
    }
    return builder_write_file(ctx, relative, bytes.data(), bytes.size());
}

bool seed(const BuilderContext &ctx, const char *target, const char *name, const std::string &bytes)
{
    return !bytes.empty() && builder_write_seed(ctx, target, name, bytes.data(), bytes.size());
}

std::string anim1_text(const std::string &png_frame_name)
{
    // The first two header numbers match the four entries of the next line and the three pictures
    // that follow. The entries index those pictures from 0, so picture 1 appears twice. Two
    // pictures are embedded as Q7 data and the third is named on a PNG line.
    std::string out = "ANIM1\n4 3 8 1\n0 1 2 1\n";
    out += builder_predictive(16, 16, 4, flag_frame(16, 0));
    out += "\n";
    out += builder_predictive(16, 16, 4, flag_frame(16, 2));
    out += "\nPNG " + png_frame_name + "\n";
    return out;
}

bool write_samples(const BuilderContext &ctx)
{
    // Each step below is guarded by ok, so after a failure later pictures are neither encoded nor
    // written.
    bool ok = true;
    std::vector<unsigned char> white(4 * 4 * 3, 255);
    ok = ok && write(ctx, "colors/white.png", builder_png_bytes(4, 4, 3, white));

    ok = ok && write(ctx, "textures/checker-repeat.png",
                     builder_png_bytes(64, 64, 3, checker(64, 3), {{"Comment", "tiled ground sample "}}));
    ok = ok && builder_write_text(ctx, "textures/checker-repeat.png.info", "[compress]\n");
    // The reverse of the checker above: here the bracketed tag is in the PNG's own comment and the
    // .info file holds plain words.
    ok = ok && write(ctx, "textures/fence-hrepeat.png",
                     builder_png_bytes(64, 64, 4, checker(64, 4), {{"Comment", "[mip_max_alpha]"}}));
    ok = ok && builder_write_text(ctx, "textures/fence-hrepeat.png.info", "tiled fence sample\n");
    ok = ok && write(ctx, "textures/levels.png",
                     builder_png_bytes(64, 96, 4, custom_mip_layout(), {{"Comment", "[mip_custom]"}}));

    std::vector<unsigned char> rgb = checker(32, 3);
    std::vector<unsigned char> rgba = checker(32, 4);
    std::vector<unsigned char> grey = paint(32, 32, 1, [](int x, int y, int) { return (x * 8 + y * 3) & 255; });
    ok = ok && write(ctx, "textures/sample.q6", builder_predictive(32, 32, 3, rgb));
    ok = ok && write(ctx, "textures/sample.q7", builder_predictive(32, 32, 4, rgba));
    ok = ok && write(ctx, "textures/sample.ppm", builder_pnm(32, 32, 3, true, 255, rgb));
    ok = ok && write(ctx, "textures/sample-text.ppm", builder_pnm(32, 32, 3, false, 255, rgb, "text sample"));
    ok = ok && write(ctx, "textures/sample.pgm", builder_pnm(32, 32, 1, true, 255, grey));
    ok = ok && write(ctx, "textures/sample-text.pgm", builder_pnm(32, 32, 1, false, 100, grey));

    // The program's own writers: 16-bit grey heights and a bottom-up RGB picture.
    std::vector<unsigned short> heights(64 * 64);
    // The largest height is 63 * 1000 + 63 * 17 = 64071, which still fits 16 bits.
    for (int i = 0; i < 64 * 64; i++)
        heights[i] = (unsigned short)((i % 64) * 1000 + (i / 64) * 17);
    // These writers take a full path and not a context, so the game folder is prepended here.
    ok = ok && image_write_png_grey16((ctx.game_dir + "/textures/heights16.png").c_str(), heights.data(), 64, 64);
    ok = ok && image_write_png_rgb_flipped((ctx.game_dir + "/textures/flipped.png").c_str(), rgb.data(), 32, 32);

    ok = ok && builder_write_text(ctx, "textures/checker.link", "LINK @textures/checker-repeat.png\n");
    // Must keep the name that flag.seq refers to below; its phase of 4 continues the 0 and 2 of
    // the embedded frames.
    ok = ok && write(ctx, "textures/flag_frame.png", builder_png_bytes(16, 16, 4, flag_frame(16, 4)));
    ok = ok && write(ctx, "textures/flag.seq", anim1_text("@textures/flag_frame.png"));
    return ok;
}

bool write_png_seeds(const BuilderContext &ctx)
{
    std::vector<int> index4 = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2, 0, 3, 0, 3};
    std::vector<unsigned char> palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    std::vector<int> grey2(16), grey16(16), ga(32), rgb16(48);
    // The peaks stay within their sample sizes: 60000 for grey16, 240 for ga and 17 * 3000 = 51000
    // for rgb16.
    for (int i = 0; i < 16; i++) {
        grey2[i] = i % 4;
        grey16[i] = i * 4000;
        ga[i * 2] = i * 16;
        ga[i * 2 + 1] = 255 - i * 16;
        for (int c = 0; c < 3; c++)
            rgb16[i * 3 + c] = (i + c) * 3000;
    }
    bool ok = true;
    // Three alphas for four palette entries: red is opaque, green half transparent, blue clear,
    // and white opaque by default.
    ok = ok && seed(ctx, "png", "palette_trns.png",
                    builder_png(4, 4, PNG_COLOR_TYPE_PALETTE, 8, index4, {}, palette, {255, 128, 0}));
    ok = ok && seed(ctx, "png", "palette2.png", builder_png(4, 4, PNG_COLOR_TYPE_PALETTE, 2, index4, {}, palette));
    ok = ok && seed(ctx, "png", "grey2.png", builder_png(4, 4, PNG_COLOR_TYPE_GRAY, 2, grey2));
    ok = ok && seed(ctx, "png", "grey16.png", builder_png(4, 4, PNG_COLOR_TYPE_GRAY, 16, grey16));
    ok = ok && seed(ctx, "png", "grey_alpha.png", builder_png(4, 4, PNG_COLOR_TYPE_GRAY_ALPHA, 8, ga));
    ok = ok && seed(ctx, "png", "rgb16_interlaced.png",
                    builder_png(4, 4, PNG_COLOR_TYPE_RGB, 16, rgb16, {{"Title", "[mip_max_alpha]"}}, {}, {}, true));
    ok = ok && seed(ctx, "png", "rgba_text.png",
                    builder_png_bytes(8, 12, 4, paint(8, 12, 4, [](int x, int y, int c) { return x * 30 + y * 5 + c; }),
                                      {{"Comment", "[mip_custom]"}}));
    return ok;
}

bool write_format_seeds(const BuilderContext &ctx)
{
    std::vector<unsigned char> rgb = checker(4, 3), rgba = checker(4, 4);
    std::vector<unsigned char> grey = paint(4, 3, 1, [](int x, int y, int) { return x * 60 + y * 20; });
    bool ok = true;
    ok = ok && seed(ctx, "ppm", "p6.ppm", builder_pnm(4, 4, 3, true, 255, rgb));
    ok = ok && seed(ctx, "ppm", "p6_max100.ppm", builder_pnm(4, 4, 3, true, 100, rgb, "scaled"));
    ok = ok && seed(ctx, "ppm", "p3.ppm", builder_pnm(4, 4, 3, false, 255, rgb, "comment line"));
    ok = ok && seed(ctx, "ppm", "p5.pgm", builder_pnm(4, 3, 1, true, 255, grey));
    ok = ok && seed(ctx, "ppm", "p2.pgm", builder_pnm(4, 3, 1, false, 15, grey));
    ok = ok && seed(ctx, "qimage", "q6.q6", builder_predictive(4, 4, 3, rgb));
    ok = ok && seed(ctx, "qimage", "q7.q7", builder_predictive(4, 4, 4, rgba));
    // A 2 x 2 picture needs 12 bytes: the first texel 10, 20, 30 and nine zero differences, which
    // repeat it in all four texels. The zeros come from a counted std::string because a literal
    // would end at its first NUL.
    ok = ok && seed(ctx, "qimage", "q6_comment.q6", "Q6\n# made by hand\n2 2\n\x0a\x14\x1e" + std::string(9, '\0'));
    ok = ok && seed(ctx, "anim1", "flag.seq", anim1_text("@textures/flag_frame.png"));
    std::string still = "ANIM1\n1 1 4 0\n0\n" + builder_predictive(2, 2, 4, checker(2, 4));
    ok = ok && seed(ctx, "anim1", "still.seq", still);
    // Headers whose sizes outrun their data: each must cost only its few bytes.
    ok = ok && seed(ctx, "ppm", "claims.ppm", "P6 16384 16384 255\n");
    ok = ok && seed(ctx, "ppm", "claims.pgm", "P5 16384 16384 255\n\x10");
    // At four bytes a texel this header claims 1 GiB with no picture data behind it.
    ok = ok && seed(ctx, "qimage", "claims.q7", "Q7 16384 16384\n");
    ok = ok && seed(ctx, "anim1", "claims.seq", "ANIM1\n1 1 4 0\n0\nQ7 8192 8192\n");
    return ok;
}

} // namespace

bool build_pictures(const BuilderContext &ctx)
{
    return write_samples(ctx) && write_png_seeds(ctx) && write_format_seeds(ctx);
}
