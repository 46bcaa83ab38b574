// The builder's picture encoders against the program's readers: what is written reads back the same.
#include "tools/builder/pictures.h"

#include "core/stream.h"
#include "gfx/image.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string write_temp(const char *name, const std::string &bytes)
{
    // All tests here share one folder, made on the first call, so a repeated name replaces the
    // earlier file.
    static std::string dir = test_make_temp_dir("pictures");
    std::string path = dir + "/" + name;
    EXPECT_TRUE(test_write_file(path, bytes.data(), bytes.size()));
    return path;
}

// Repeatable bytes from a linear congruential generator that wraps at 32 bits. Bits 16 to 23 are
// taken because the lowest bits of such a generator repeat quickly. Seed 7 steps to 3429651764,
// whose first byte is 108.
std::vector<unsigned char> noise(size_t n, uint32_t seed)
{
    std::vector<unsigned char> out(n);
    for (unsigned char &b : out) {
        seed = seed * 1103515245u + 12345u;
        b = (unsigned char)(seed >> 16);
    }
    return out;
}

TEST(BuilderPictures, PredictiveEncodingDecodesToTheSameTexels)
{
    for (int channels : {3, 4}) {
        const int w = 13, h = 7;
        std::vector<unsigned char> texels = noise((size_t)w * h * channels, 99u + channels);
        std::string path = write_temp("noise.q", builder_predictive(w, h, channels, texels));
        Stream *s = stream_open(path.c_str(), "rb");
        ASSERT_NE(s, nullptr);
        char word[16];
        // The format word is consumed here and handed over, so the reader starts just after it.
        // The width 15 leaves one byte of word for the terminator.
        ASSERT_EQ(stream_scanf(s, "%15s", word), 1);
        unsigned char *pixels = nullptr;
        int rw, rh;
        ASSERT_EQ(image_read_predictive(word, s, &pixels, &rw, &rh, channels), 1);
        stream_close(s);
        EXPECT_EQ(rw, w);
        EXPECT_EQ(rh, h);
        EXPECT_EQ(0, memcmp(pixels, texels.data(), texels.size())) << channels << " channels";
        free(pixels);
    }
}

TEST(BuilderPictures, PnmAndPngRoundTrips)
{
    std::vector<unsigned char> rgb = noise(5 * 4 * 3, 7);
    // The same texels go through the binary form (P6) and then the text form (P3), each written to
    // the same path.
    for (bool binary : {true, false}) {
        std::string path = write_temp("pic.ppm", builder_pnm(5, 4, 3, binary, 255, rgb, "made by the test"));
        Stream *s = stream_open(path.c_str(), "rb");
        unsigned char *pixels = nullptr;
        int w, h;
        ASSERT_EQ(image_read_rgb_stream(s, &pixels, &w, &h), 1);
        stream_close(s);
        EXPECT_EQ(0, memcmp(pixels, rgb.data(), rgb.size())) << (binary ? "P6" : "P3");
        free(pixels);
    }

    std::vector<unsigned char> rgba = noise(6 * 3 * 4, 11);
    std::string png = builder_png_bytes(6, 3, 4, rgba, {{"Comment", "[mip_max_alpha]"}});
    EXPECT_EQ(png, builder_png_bytes(6, 3, 4, rgba, {{"Comment", "[mip_max_alpha]"}})) << "deterministic";
    std::string path = write_temp("pic.png", png);
    unsigned char *pixels = nullptr;
    int w, h, depth;
    char *info = nullptr;
    ASSERT_EQ(image_read_png(path.c_str(), &pixels, &w, &h, &depth, &info), 1);
    // The depth counts channels, not bits per sample: four bytes per texel, so 6 * 3 * 4 = 72
    // bytes are compared next.
    EXPECT_EQ(depth, 4);
    EXPECT_EQ(0, memcmp(pixels, rgba.data(), rgba.size()));
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info, "[mip_max_alpha]");
    free(pixels);
    free(info);

    // The ends of the range stay the same when their bytes are swapped, but 1000 (0x03E8) would
    // become 59395, so the middle values expose a wrong byte order. 40000 also lies beyond a
    // signed 16-bit range.
    std::vector<int> grey = {0, 1000, 40000, 65535};
    path = write_temp("grey.png", builder_png(2, 2, PNG_COLOR_TYPE_GRAY, 16, grey));
    unsigned short *samples = nullptr;
    ASSERT_EQ(image_read_png_grey16(path.c_str(), &samples, &w, &h), 1);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(samples[i], grey[i]);
    free(samples);
}

} // namespace
