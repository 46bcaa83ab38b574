// The data builder's picture encoders: every picture format the program reads, in memory.
#pragma once
#include <string>
#include <vector>

struct BuilderPngText {
    std::string key;
    std::string text;
};

// A PNG of w x h samples. colour_type is libpng's (0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA);
// bits 1..16 as the type allows; samples hold one value per channel in row order (0..2^bits - 1; for
// palette pictures the indices). palette: RGB triples; trns: the palette alphas, or for grey and RGB
// pictures one transparent colour (1 or 3 values). Deterministic: no time chunk. Empty on failure.
std::string builder_png(int w, int h, int colour_type, int bits, const std::vector<int> &samples,
                        const std::vector<BuilderPngText> &texts = {}, const std::vector<unsigned char> &palette = {},
                        const std::vector<int> &trns = {}, bool interlaced = false);
// 8-bit RGB or RGBA PNG from bytes.
std::string builder_png_bytes(int w, int h, int channels, const std::vector<unsigned char> &bytes,
                              const std::vector<BuilderPngText> &texts = {});
// "P6" / "P3" (channels 3) or "P5" / "P2" (channels 1) with the maximum value given; bytes 0..255 are
// scaled to it. comment, when not empty, goes on a "#" line after the word.
std::string builder_pnm(int w, int h, int channels, bool binary, int maximum, const std::vector<unsigned char> &bytes,
                        const std::string &comment = "");
// "Q6" (channels 3) or "Q7" (channels 4): the predictive-delta encoding of the bytes.
std::string builder_predictive(int w, int h, int channels, const std::vector<unsigned char> &bytes);
