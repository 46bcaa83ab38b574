// PNG through the file layer: 8-bit colour with its info text, 16-bit grey for terrain heights, and
// the two writers. libpng errors come back through the context's jump buffer; the state that has to
// be cleaned up afterwards lives in the caller's record, never in locals of the function holding the
// setjmp.
#include "gfx/image.h"
#include "gfx/image_internal.h"

#include "core/core.h"
#include "core/stream.h"
#include "platform/wexl_base.h"

#include <png.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// --- libpng I/O callbacks: the Stream is the I/O pointer ---

void png_stream_read(png_structp png, png_bytep data, png_size_t n)
{
    Stream *s = (Stream *)png_get_io_ptr(png);
    while (n > 0) {
        int part = n > (png_size_t)INT_MAX ? INT_MAX : (int)n;
        int got = stream_read(s, data, part);
        if (got != part)
            png_error(png, "unexpected end of data");
        data += got;
        n -= (png_size_t)got;
    }
}

void png_stream_write(png_structp png, png_bytep data, png_size_t n)
{
    Stream *s = (Stream *)png_get_io_ptr(png);
    while (n > 0) {
        int part = n > (png_size_t)INT_MAX ? INT_MAX : (int)n;
        if (stream_write(s, data, part) != part)
            png_error(png, "write failed");
        data += part;
        n -= (png_size_t)part;
    }
}

void png_stream_flush(png_structp png)
{
    stream_flush((Stream *)png_get_io_ptr(png));
}

struct PngErrorContext {
    const char *name;
};

static void png_report_error(png_structp png, png_const_charp text)
{
    const PngErrorContext *ctx = (const PngErrorContext *)png_get_error_ptr(png);
    print_messagef("PNG error in '%.900s': %s", ctx && ctx->name ? ctx->name : "?", text);
    png_longjmp(png, 1);
}

static void png_report_warning(png_structp png, png_const_charp text)
{
    const PngErrorContext *ctx = (const PngErrorContext *)png_get_error_ptr(png);
    wexl_log("PNG warning in '%s': %s\n", ctx && ctx->name ? ctx->name : "?", text);
}

// --- Reading ---

// What the rows are turned into: an 8-bit colour chain or 16-bit grey samples.
enum PngTarget { PNG_TARGET_COLOUR, PNG_TARGET_GREY16 };

struct PngRead {
    PngErrorContext errors;
    Stream *stream;
    png_structp png;
    png_infop info;
    png_infop end_info;
    // The rows as they arrive, packed in file order, growing with the data; later the chain (colour)
    // or the samples (grey16).
    ImageBuffer pixels;
    char *text; // info text gathered so far
    size_t text_length;
    int w, h;
    int depth; // bytes per texel of the rows as delivered
    int bits;  // bits per sample in the file
    int interlaced;
    size_t max_bytes;
};

static void append_text(PngRead *r, const char *text, size_t n)
{
    if (n == 0)
        return;
    r->text = (char *)realloc_or_exit(r->text, r->text_length + n + 1);
    memcpy(r->text + r->text_length, text, n);
    r->text_length += n;
    r->text[r->text_length] = 0;
}

static void append_chunk_texts(PngRead *r, png_infop info)
{
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(r->png, info, &texts, &count);
    for (int i = 0; i < count; i++) {
        if (texts[i].text)
            append_text(r, texts[i].text, strlen(texts[i].text));
    }
}

// Opens the file, checks the signature and makes the reading context. 1 when reading can start.
static int png_begin_read(PngRead *r, const char *name, size_t max_bytes)
{
    memset(r, 0, sizeof *r);
    r->errors.name = name;
    r->max_bytes = max_bytes;
    r->stream = stream_open(name, "rb");
    if (!r->stream)
        return 0;
    if (max_bytes != SIZE_MAX)
        stream_bound(r->stream, (long long)image_png_file_bytes(max_bytes));
    unsigned char signature[8];
    if (stream_read(r->stream, signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        return 0;
    r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r->errors, png_report_error, png_report_warning);
    if (!r->png)
        return 0;
    r->info = png_create_info_struct(r->png);
    r->end_info = png_create_info_struct(r->png);
    return r->info && r->end_info;
}

static void png_end_read(PngRead *r)
{
    if (r->png)
        png_destroy_read_struct(&r->png, r->info ? &r->info : nullptr, r->end_info ? &r->end_info : nullptr);
    if (r->stream)
        stream_close(r->stream);
    r->stream = nullptr;
}

static void png_fail_read(PngRead *r)
{
    png_end_read(r);
    image_buffer_free(&r->pixels);
    free(r->text);
    r->text = nullptr;
}

enum { PNG_CHUNK_BYTES_MAX = 8 << 20 };

// The header: size limits and IHDR. Inside the jump buffer.
static void read_header(PngRead *r)
{
    png_set_read_fn(r->png, r->stream, png_stream_read);
    png_set_sig_bytes(r->png, 8);
    png_set_user_limits(r->png, (png_uint_32)IMAGE_MAX_SIDE, (png_uint_32)IMAGE_MAX_SIDE);
    // A damaged file can claim a chunk of gigabytes; no chunk of a picture we read is that large. The
    // library only warns about such a chunk (and then allocates it) unless its "benign" errors are
    // errors, so they are: the file is refused instead.
    png_set_chunk_malloc_max(r->png, PNG_CHUNK_BYTES_MAX);
    png_set_chunk_cache_max(r->png, 1000);
    png_set_benign_errors(r->png, 0);
    png_read_info(r->png, r->info);
    png_uint_32 w, h;
    int bits, colour_type, interlace;
    png_get_IHDR(r->png, r->info, &w, &h, &bits, &colour_type, &interlace, nullptr, nullptr);
    if (!image_size_ok((int)w, (int)h))
        png_error(r->png, "picture size out of range");
    r->w = (int)w;
    r->h = (int)h;
    r->bits = bits;
    r->interlaced = interlace == PNG_INTERLACE_ADAM7;
}

// The transforms that turn every kind of PNG into the target's rows; sets the bytes per texel that
// the rows then deliver. Inside the jump buffer.
static void set_transforms(PngRead *r, int target)
{
    int colour_type = png_get_color_type(r->png, r->info);
    bool transparency = png_get_valid(r->png, r->info, PNG_INFO_tRNS) != 0;
    bool alpha = (colour_type & PNG_COLOR_MASK_ALPHA) != 0;
    bool grey = colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA;
    if (colour_type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(r->png);
    if (colour_type == PNG_COLOR_TYPE_GRAY && r->bits < 8)
        png_set_expand_gray_1_2_4_to_8(r->png);
    if (target == PNG_TARGET_COLOUR) {
        if (transparency)
            png_set_tRNS_to_alpha(r->png);
        if (r->bits == 16)
            png_set_strip_16(r->png);
        if (grey)
            png_set_gray_to_rgb(r->png);
        r->depth = alpha || transparency ? 4 : 3;
    } else {
        if (r->bits == 16)
            png_set_swap(r->png);
        if (alpha || transparency)
            png_set_strip_alpha(r->png);
        if (!grey)
            png_set_rgb_to_gray_fixed(r->png, 1, -1, -1);
        r->depth = r->bits == 16 ? 2 : 1;
    }
    // The passes of an interlaced picture are read as they are stored and put in place afterwards.
    png_read_update_info(r->png, r->info);
    if (png_get_rowbytes(r->png, r->info) != (size_t)r->w * r->depth)
        png_error(r->png, "unsupported pixel layout");
}

// Texels and rows of one stored pass (the whole picture when it is not interlaced).
static void pass_size(const PngRead *r, int pass, int *cols, int *rows)
{
    *cols = r->interlaced ? (int)PNG_PASS_COLS(r->w, pass) : r->w;
    *rows = r->interlaced ? (int)PNG_PASS_ROWS(r->h, pass) : r->h;
}

// Reads the rows in the order the file stores them, packed one after another into a buffer that grows
// with them, so that a header claiming a huge picture costs only the rows that really arrive.
// Inside the jump buffer.
static void read_rows(PngRead *r, size_t complete)
{
    image_buffer_begin(&r->pixels, complete);
    size_t filled = 0;
    for (int pass = 0; pass < (r->interlaced ? 7 : 1); pass++) {
        int cols, rows;
        pass_size(r, pass, &cols, &rows);
        if (cols == 0 || rows == 0)
            continue; // the library skips empty passes
        size_t row_bytes = (size_t)cols * r->depth;
        for (int y = 0; y < rows; y++) {
            image_buffer_reserve(&r->pixels, filled + row_bytes);
            png_read_row(r->png, r->pixels.bytes + filled, nullptr);
            filled += row_bytes;
        }
    }
}

// An interlaced picture's packed passes spread to their places, in a new buffer of the complete size.
static void place_passes(PngRead *r)
{
    ImageBuffer placed;
    image_buffer_begin(&placed, r->pixels.complete);
    image_buffer_reserve(&placed, placed.complete);
    const unsigned char *in = r->pixels.bytes;
    int d = r->depth;
    for (int pass = 0; pass < 7; pass++) {
        int cols, rows;
        pass_size(r, pass, &cols, &rows);
        if (cols == 0)
            continue;
        for (int py = 0; py < rows; py++) {
            size_t y = PNG_ROW_FROM_PASS_ROW(py, pass);
            for (int px = 0; px < cols; px++, in += d)
                memcpy(placed.bytes + (y * r->w + PNG_COL_FROM_PASS_COL(px, pass)) * d, in, (size_t)d);
        }
    }
    image_buffer_free(&r->pixels);
    r->pixels = placed;
}

// The whole picture for the target: header, transforms, rows, the text chunks. 1 when read.
static int read_picture(PngRead *r, int target)
{
    if (setjmp(png_jmpbuf(r->png)))
        return 0;
    read_header(r);
    set_transforms(r, target);
    size_t complete =
        target == PNG_TARGET_COLOUR ? image_chain_bytes(r->w, r->h, r->depth) : (size_t)r->w * r->h * 2;
    if (complete > r->max_bytes) {
        print_messagef("Picture too large (PNG, %d x %d) in '%.900s'", r->w, r->h, r->stream->label);
        image_note_size_refusal();
        return 0;
    }
    // Nothing a picture of this size needs lies further on: a file that runs on past it is not read.
    stream_bound(r->stream, (long long)image_png_file_bytes(complete));
    read_rows(r, complete);
    png_read_end(r->png, r->end_info);
    append_chunk_texts(r, r->info);
    append_chunk_texts(r, r->end_info);
    return 1;
}

// Reads the file for the target; the rows in place and the buffer at its complete size. 1 when read.
static int read_png(PngRead *r, const char *name, int target, size_t max_bytes)
{
    if (!png_begin_read(r, name, max_bytes) || !read_picture(r, target)) {
        png_fail_read(r);
        return 0;
    }
    png_end_read(r);
    if (r->interlaced)
        place_passes(r);
    image_buffer_reserve(&r->pixels, r->pixels.complete);
    return 1;
}

// Appends the bytes of the companion file name + ".info", when it opens.
static void append_companion(PngRead *r, const char *name)
{
    size_t n = strlen(name);
    char *companion = (char *)alloc_or_exit(n + 6);
    memcpy(companion, name, n);
    memcpy(companion + n, ".info", 6);
    Stream *s = stream_open(companion, "rb");
    free(companion);
    if (!s)
        return;
    char block[4096];
    int got;
    while ((got = stream_read(s, block, sizeof block)) > 0)
        append_text(r, block, (size_t)got);
    stream_close(s);
}

// "[mip_custom]": level 0 at the top, level 1 below it at the left, the smaller levels stacked
// downwards to the right of level 1. Returns the new chain of w x (2H / 3); frees the picture.
static unsigned char *unpack_custom_levels(unsigned char *picture, int w, int H, int depth, int *h0_out)
{
    int h0 = H * 2 / 3;
    unsigned char *chain = image_alloc_chain(w, h0, depth);
    memset(chain, 0, image_chain_bytes(w, h0, depth));
    unsigned char *level = chain;
    int lw = w, lh = h0, x = 0, y = 0;
    for (;;) {
        for (int row = 0; row < lh; row++) {
            int sy = y + row;
            if (sy >= H)
                break;
            int n = x < w ? (lw < w - x ? lw : w - x) : 0;
            memcpy(level + (size_t)row * lw * depth, picture + ((size_t)sy * w + x) * depth, (size_t)n * depth);
        }
        level += (size_t)lw * lh * depth;
        if (lw == 1 && lh == 1)
            break;
        if (y + lh < H)
            y += lh;
        else
            x += lw;
        lw = lw > 1 ? lw / 2 : 1;
        lh = lh > 1 ? lh / 2 : 1;
    }
    free(picture);
    *h0_out = h0;
    return chain;
}

int image_read_png_within(const char *name, unsigned char **pixels, int *w, int *h, int *depth, char **info,
                          size_t max_bytes)
{
    PngRead r;
    if (!read_png(&r, name, PNG_TARGET_COLOUR, max_bytes))
        return 0;
    append_companion(&r, name);

    int mip_flags = 0;
    if (r.text && strstr(r.text, "[mip_max_alpha]"))
        mip_flags |= MIP_MAX_ALPHA;
    if (r.text && strstr(r.text, "[mip_custom]"))
        mip_flags |= MIP_CUSTOM;
    unsigned char *chain = r.pixels.bytes;
    int height = r.h;
    if (!(mip_flags & MIP_CUSTOM)) {
        image_build_mips(chain, r.w, r.h, r.depth, mip_flags);
    } else if ((r.h * 2) % 3 != 0) {
        print_messagef("Warning: Invalid height for custom MIP map in '%.950s'", name);
        image_build_mips(chain, r.w, r.h, r.depth, mip_flags & MIP_MAX_ALPHA);
    } else {
        chain = unpack_custom_levels(chain, r.w, r.h, r.depth, &height);
    }
    *pixels = chain;
    *w = r.w;
    *h = height;
    *depth = r.depth;
    *info = r.text;
    return 1;
}

int image_read_png(const char *name, unsigned char **pixels, int *w, int *h, int *depth, char **info)
{
    return image_read_png_within(name, pixels, w, h, depth, info, SIZE_MAX);
}

int image_read_rgba(const char *name, unsigned char **pixels, int *w, int *h)
{
    unsigned char *chain;
    int width, height, depth;
    char *info;
    if (image_read_png(name, &chain, &width, &height, &depth, &info)) {
        free(info);
        if (depth == 3) {
            // Level 0 widened to RGBA, in a buffer with room for the whole chain.
            unsigned char *rgba = image_alloc_chain(width, height, 4);
            size_t n = (size_t)width * height;
            for (size_t i = 0; i < n; i++) {
                rgba[i * 4 + 0] = chain[i * 3 + 0];
                rgba[i * 4 + 1] = chain[i * 3 + 1];
                rgba[i * 4 + 2] = chain[i * 3 + 2];
                rgba[i * 4 + 3] = 255;
            }
            image_build_mips(rgba, width, height, 4, 0);
            free(chain);
            chain = rgba;
        }
        *pixels = chain;
        *w = width;
        *h = height;
        return 1;
    }
    Stream *s = stream_open(name, "rb");
    if (!s)
        return 0;
    char word[16];
    int ok = 0;
    if (stream_scanf(s, "%15s", word) == 1 && (!strcmp(word, "Q6") || !strcmp(word, "Q7")))
        ok = image_read_predictive(word, s, pixels, w, h, 4);
    stream_close(s);
    return ok;
}

size_t image_png_file_bytes(size_t decoded_bytes)
{
    if (decoded_bytes > SIZE_MAX / 4)
        return SIZE_MAX;
    return 2 * decoded_bytes + (size_t)PNG_CHUNK_BYTES_MAX;
}

int image_read_png_grey16(const char *name, unsigned short **samples, int *w, int *h)
{
    return image_read_png_grey16_within(name, samples, w, h, SIZE_MAX);
}

int image_read_png_grey16_within(const char *name, unsigned short **samples, int *w, int *h, size_t max_bytes)
{
    PngRead r;
    if (!read_png(&r, name, PNG_TARGET_GREY16, max_bytes)) {
        *w = r.w;
        *h = r.h;
        return 0;
    }
    free(r.text);
    unsigned char *bytes = r.pixels.bytes;
    size_t n = (size_t)r.w * r.h;
    if (r.depth == 1) {
        // Widened in place from the end: v becomes v x 257.
        for (size_t i = n; i-- > 0;) {
            unsigned char v = bytes[i];
            bytes[i * 2] = v;
            bytes[i * 2 + 1] = v;
        }
    }
    // The bytes are little-endian pairs; turned into host-order samples in place.
    unsigned short *out = (unsigned short *)(void *)bytes;
    for (size_t i = 0; i < n; i++)
        out[i] = (unsigned short)(bytes[i * 2] | (bytes[i * 2 + 1] << 8));
    *samples = out;
    *w = r.w;
    *h = r.h;
    return 1;
}

// --- Writing ---

struct PngWrite {
    PngErrorContext errors;
    Stream *stream;
    png_structp png;
    png_infop info;
    png_bytep *rows;
};

static int write_rows(PngWrite *wr, int w, int h, int grey16)
{
    if (setjmp(png_jmpbuf(wr->png)))
        return 0;
    png_set_write_fn(wr->png, wr->stream, png_stream_write, png_stream_flush);
    png_set_IHDR(wr->png, wr->info, (png_uint_32)w, (png_uint_32)h, grey16 ? 16 : 8,
                 grey16 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(wr->png, wr->info, wr->rows);
    png_write_png(wr->png, wr->info, grey16 ? PNG_TRANSFORM_SWAP_ENDIAN : PNG_TRANSFORM_IDENTITY, nullptr);
    return 1;
}

// Writes the rows into name + ".tmp" beside the target, made afresh (never through a link planted
// under that name), and renames it over the target when complete; a failed write removes the
// temporary file and leaves the old one.
static int write_png(const char *name, int w, int h, png_bytep *rows, int grey16)
{
    if (w < 1 || h < 1 || w > IMAGE_MAX_SIDE || h > IMAGE_MAX_SIDE)
        return 0;
    size_t n = strlen(name);
    char *temp = (char *)alloc_or_exit(n + 5);
    memcpy(temp, name, n);
    memcpy(temp + n, ".tmp", 5);
    PngWrite wr;
    memset(&wr, 0, sizeof wr);
    wr.errors.name = name;
    wr.rows = rows;
    char plain[VFS_NAME_BYTES];
    wr.stream = vfs_write_path(temp, plain) ? stream_create_fresh(plain) : nullptr;
    if (!wr.stream) {
        print_messagef("Can't write '%.900s'", name);
        free(temp);
        return 0;
    }
    char written[sizeof wr.stream->label];
    memcpy(written, wr.stream->label, sizeof written);
    int ok = 0;
    wr.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &wr.errors, png_report_error, png_report_warning);
    if (wr.png) {
        wr.info = png_create_info_struct(wr.png);
        if (wr.info)
            ok = write_rows(&wr, w, h, grey16);
        png_destroy_write_struct(&wr.png, wr.info ? &wr.info : nullptr);
    }
    if (stream_close(wr.stream) != 0)
        ok = 0;
    if (ok && !vfs_rename(temp, name))
        ok = 0;
    if (!ok) {
        if (strlen(written) + 1 < sizeof written)
            remove(written);
        print_messagef("Can't write '%.900s'", name);
    }
    free(temp);
    return ok;
}

int image_write_png_grey16(const char *name, const unsigned short *samples, int w, int h)
{
    if (w < 1 || h < 1 || w > IMAGE_MAX_SIDE || h > IMAGE_MAX_SIDE)
        return 0;
    // Little-endian bytes whatever the host order; libpng swaps them into PNG's big-endian order.
    size_t count = (size_t)w * h;
    unsigned char *bytes = (unsigned char *)alloc_or_exit(count * 2);
    for (size_t i = 0; i < count; i++) {
        bytes[i * 2] = (unsigned char)(samples[i] & 255);
        bytes[i * 2 + 1] = (unsigned char)(samples[i] >> 8);
    }
    png_bytep *rows = (png_bytep *)alloc_or_exit(sizeof(png_bytep) * (size_t)h);
    for (int y = 0; y < h; y++)
        rows[y] = bytes + (size_t)y * w * 2;
    int ok = write_png(name, w, h, rows, 1);
    free(rows);
    free(bytes);
    return ok;
}

int image_write_png_rgb_flipped(const char *name, const unsigned char *pixels, int w, int h)
{
    if (w < 1 || h < 1 || w > IMAGE_MAX_SIDE || h > IMAGE_MAX_SIDE)
        return 0;
    png_bytep *rows = (png_bytep *)alloc_or_exit(sizeof(png_bytep) * (size_t)h);
    for (int i = 0; i < h; i++)
        rows[i] = (png_bytep)(pixels + (size_t)(h - 1 - i) * w * 3);
    int ok = write_png(name, w, h, rows, 0);
    free(rows);
    return ok;
}
