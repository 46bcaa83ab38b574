// Pictures: mip chains, the PNG, PPM, PGM and predictive-delta ("Q6", "Q7") readers, the PNG writers,
// the fitting of pictures to power-of-two sizes, and the upload of chains as OpenGL textures.
//
// Texels run row by row from the top row, left to right, with depth bytes per texel: 1 (8-bit grey),
// 2 (16-bit grey, little-endian), 3 (R, G, B) or 4 (R, G, B, A).
//
// A mip chain is level 0 (w x h) followed directly by each smaller level, sides halved with integer
// division and never below 1, down to the 1 x 1 level, all in one allocation. Every picture buffer
// handed out is allocated with alloc_or_exit and belongs to the caller. A reader allocates as the data
// arrive, not as a header claims: a body that ends before its declared size is refused with a message.
//
// Main thread only; the uploads need the GL context current.
#pragma once
#include <cstddef>

struct Stream;

enum {
    IMAGE_MAX_SIDE = 16384, // the largest side any reader accepts

    // Mip flags.
    MIP_MAX_ALPHA = 1, // a level's alpha is the maximum of its block instead of the mean
    MIP_CUSTOM = 2,    // the picture holds its own levels (the "[mip_custom]" layout)

    // Upload flags of texture_upload_chain.
    UPLOAD_REPEAT_S = 1,   // wrap horizontally
    UPLOAD_REPEAT_T = 2,   // wrap vertically
    UPLOAD_COMPRESS = 4,   // let the driver compress the texture
    UPLOAD_BASE_ONLY = 8,  // level 0 alone, no mip levels
};

// --- Mip chains ---

// 1 when w x h is a picture size the readers accept (both sides 1 .. IMAGE_MAX_SIDE).
int image_size_ok(int w, int h);
// Bytes of a chain of w x h texels at depth: depth x (S + 1), S the area of every level above 1 x 1.
size_t image_chain_bytes(int w, int h, int depth);
// A new chain buffer for w x h at depth (level 0 unfilled); the size must be valid.
unsigned char *image_alloc_chain(int w, int h, int depth);
// Averages an RGBA run of n texels pairwise; the n / 2 texels go right after the run.
void image_halve_row(unsigned char *texels, int n, int mip_flags);
// Builds the level after the w x h level at pixels, written right after it.
void image_build_mip_level(unsigned char *pixels, int w, int h, int depth, int mip_flags);
// Fills every level after level 0.
void image_build_mips(unsigned char *pixels, int w, int h, int depth, int mip_flags);
void image_build_mips_rgb(unsigned char *pixels, int w, int h);
void image_build_mips_rgba(unsigned char *pixels, int w, int h);

// --- Readers ---

// A PPM body after its header word ("P6" or "P3"): 1 with an RGB chain, 0 on failure.
int image_read_ppm(const char *word, Stream *stream, unsigned char **pixels, int *w, int *h);
// The same with a ceiling on the chain's bytes, checked at the header.
int image_read_ppm_within(const char *word, Stream *stream, unsigned char **pixels, int *w, int *h,
                          size_t max_bytes);
// A whole PGM stream ("P5" or "P2"): 1 with an 8-bit grey picture (no chain), 0 on failure.
int image_read_pgm(Stream *stream, unsigned char **pixels, int *w, int *h);
// A predictive picture after its header word ("Q6" or "Q7"), decoded at depth 3 or 4 into a chain.
int image_read_predictive(const char *word, Stream *stream, unsigned char **pixels, int *w, int *h,
                          int depth);
// The same with a ceiling on the chain's bytes: a larger picture is refused, with a message, before
// anything is allocated for it or decoded.
int image_read_predictive_within(const char *word, Stream *stream, unsigned char **pixels, int *w, int *h,
                                 int depth, size_t max_bytes);
// Reads the header word and decodes PPM or predictive data into an RGB chain; 0 for other words.
int image_read_rgb_stream(Stream *stream, unsigned char **pixels, int *w, int *h);
// An 8-bit PNG through the file layer: 1 with a chain of depth 3 or 4 and the info text (the text
// chunks, then the companion file name + ".info"; null when there is none; the caller frees it).
// The readers with a ceiling refuse a larger picture at its header with "Picture too large (PNG, w x h)
// in '<file>'" and read no more of the file than image_png_file_bytes of the ceiling.
int image_read_png(const char *name, unsigned char **pixels, int *w, int *h, int *depth, char **info);
// The same with a ceiling on the chain's bytes, checked at the header before anything is decoded.
int image_read_png_within(const char *name, unsigned char **pixels, int *w, int *h, int *depth, char **info,
                          size_t max_bytes);
// The most a PNG file of a picture of decoded_bytes can take: its rows stored without compression with
// every overhead of the format, twice over, and one of the largest chunks the reader takes (8 MiB) for
// the rest. No reader reads further, once the picture's header gave its size.
size_t image_png_file_bytes(size_t decoded_bytes);
// An RGBA picture: PNG first, then a predictive file. Depth-3 PNGs give level 0 alone with alpha 255.
int image_read_rgba(const char *name, unsigned char **pixels, int *w, int *h);
// A PNG as 16-bit grey samples (little-endian); 8-bit samples v become v x 257. No chain.
int image_read_png_grey16(const char *name, unsigned short **samples, int *w, int *h);
// The same with a ceiling on the samples' bytes, checked at the header before anything is decoded. A
// picture refused for its size still gives its size in *w and *h (0 when the header was not read).
int image_read_png_grey16_within(const char *name, unsigned short **samples, int *w, int *h, size_t max_bytes);

// --- Writers (the file is written beside the old one and renamed over it only when complete) ---

// 16-bit grey PNG from little-endian samples, rows top-down. 1 when written.
int image_write_png_grey16(const char *name, const unsigned short *samples, int w, int h);
// 8-bit RGB PNG from rows given bottom row first (as frame-buffer read-backs deliver them).
int image_write_png_rgb_flipped(const char *name, const unsigned char *pixels, int w, int h);

// --- Fitting and uploads ---

// 1 when n is a power of two (n >= 1).
int image_is_power_of_two(int n);
// The border colour of a chain's level 0: (0, 0, 0, 0) at depth 4; at depth 3 the most frequent edge
// colour quantised to 3 bits per channel.
void image_border_colour(const unsigned char *pixels, int w, int h, int depth, float rgba[4]);
// A new chain of W x H resampled by nearest texel from level 0 of a w x h picture, levels built.
unsigned char *image_resample_chain(const unsigned char *pixels, int w, int h, int depth, int W, int H);
// Drops up to drop top levels (while both sides are above 128) and resamples to power-of-two sides.
// Consumes the input; returns the fitted chain with its size in *w, *h.
unsigned char *image_fit_chain(unsigned char *pixels, int *w, int *h, int depth, int drop);
// The size image_fit_chain gives a w x h picture, without fitting it.
void image_fit_size(int w, int h, int drop, int *fitted_w, int *fitted_h);

// A new GL texture from a chain with power-of-two sides at depth 3 or 4; adds its bytes to the
// texture-memory count.
unsigned texture_upload_chain(const unsigned char *pixels, int w, int h, int depth, int upload_flags);
unsigned texture_upload(const unsigned char *pixels, int w, int h, int depth);
unsigned texture_upload_single_level(const unsigned char *pixels, int w, int h, int depth);
// Drops levels and fits the chain of any size to powers of two, then uploads; the input stays with
// the caller.
unsigned texture_upload_fitted(const unsigned char *pixels, int w, int h, int depth, int drop, int upload_flags);
