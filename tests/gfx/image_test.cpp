// Pictures without a display: mip chains and their averaging rules, the PPM, PGM and predictive
// readers, PNG reading with info texts and custom levels, the PNG writers, fitting and border colours.
#include "gfx/image.h"
#include "gfx/texture.h"
#include "platform/wexl_base.h"

#include "core/core.h"
#include "core/stream.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Writes small pictures into a temporary folder, reads them back and compares the texels with
// values worked out by hand. In a colour buffer level 0 comes first and the halved levels follow,
// so offsets past level 0 check the mip chain. The PPM and predictive readers expect the format
// word to be taken from the stream already, while image_read_rgb_stream and image_read_pgm take it
// themselves. Refusals show as a 0 result, often with a null pointer or a line in the shared
// message ring. The memory tests run readers in a forked child, whose outcome reaches the parent
// only as an exit status.
std::string temp_path(const char *name)
{
    // Made on the first call and kept for the whole run, so all tests share one folder and a name
    // used again overwrites the earlier file.
    static std::string dir = test_make_temp_dir("image");
    return dir + "/" + name;
}

// A stream over the given bytes (written to a temporary file).
Stream *stream_of(const std::string &bytes, const char *name = "pic")
{
    std::string path = temp_path(name);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so compile
    // only in functions returning void.
    EXPECT_TRUE(test_write_file(path, bytes.data(), bytes.size()));
    return stream_open(path.c_str(), "rb");
}

std::string last_message()
{
    // next is the slot to be written next, so the newest line lies one before it. Adding
    // MESSAGE_RING_SLOTS - 1 instead of subtracting 1 keeps the index from going negative: next =
    // 0 gives the last slot.
    int slot = (g_message_ring.next + MESSAGE_RING_SLOTS - 1) % MESSAGE_RING_SLOTS;
    return g_message_ring.slots[slot];
}

std::string seed_path(const char *target, const char *name)
{
    // Without KV_BUILD_DIR the path is relative to the working directory, so the tests that read
    // seed files depend on where they are started.
    const char *build = getenv("KV_BUILD_DIR");
    return std::string(build ? build : "build") + "/fuzz-corpus/" + target + "/" + name;
}

// Makes the next allocation of n bytes likely to reuse a block full of 0xAB, so that bytes a reader
// forgets to set show up.
void dirty_heap(size_t n)
{
    void *p = malloc(n);
    memset(p, 0xAB, n);
    free(p);
}

// Owns what a reader hands out and frees it at the end of the scope, also when an ASSERT leaves
// the test early. Fields a reader didn't set stay null, which free accepts. Two copies would free
// the same memory twice, so refer to one instead of copying it.
struct Read {
    unsigned char *pixels = nullptr;
    int w = 0, h = 0, depth = 0;
    char *info = nullptr;
    ~Read()
    {
        free(pixels);
        free(info);
    }
};

// --- Mip chains ---

TEST(MipChain, SizesFollowTheHalvingRule)
{
    // Each side halves rounding down but never below 1, until both are 1. 5 x 3 goes to 2 x 1 and
    // then 1 x 1, which makes 15 + 2 + 1 = 18 texels; a 4 x 1 run keeps its height of 1 and halves
    // only its width.
    struct Case {
        int w, h;
        size_t texels;
    } cases[] = {
        {1, 1, 1}, {4, 1, 4 + 2 + 1}, {1, 4, 4 + 2 + 1}, {2, 2, 4 + 1}, {5, 3, 15 + 2 + 1}, {8, 2, 16 + 4 + 2 + 1},
        {256, 256, 87381},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(image_chain_bytes(c.w, c.h, 3), c.texels * 3) << c.w << "x" << c.h;
        EXPECT_EQ(image_chain_bytes(c.w, c.h, 4), c.texels * 4) << c.w << "x" << c.h;
    }
}

TEST(MipChain, RgbLevelsAreBlockMeansRoundedDownAndIgnoreOddEdges)
{
    // 3 x 3: level 1 is 1 x 1 from the top-left block only.
    unsigned char chain[9 * 3 + 3];
    memset(chain, 0, sizeof chain);
    const unsigned char block[4][3] = {{10, 0, 255}, {11, 1, 255}, {12, 2, 254}, {14, 2, 254}};
    // A row of three RGB texels takes 9 bytes, so offsets 0 and 3 are the first two texels of the
    // top row and 9 and 12 those of the second row.
    memcpy(chain + 0, block[0], 3);
    memcpy(chain + 3, block[1], 3);
    memcpy(chain + 9, block[2], 3);
    memcpy(chain + 12, block[3], 3);
    for (int i = 0; i < 3; i++) {
        chain[(2 * 3 + i) * 3 + 0] = 200; // right column and bottom row: never used
        chain[(i * 3 + 2) * 3 + 0] = 200;
    }
    image_build_mips_rgb(chain, 3, 3);
    // 47 / 4 gives 11, and the other channels give 5 / 4 = 1 and 1018 / 4 = 254. Rounding to
    // nearest would turn 11.75 into 12, and any of the 200s from the odd edges would raise the red
    // mean.
    EXPECT_EQ(chain[27], (10 + 11 + 12 + 14) / 4);
    EXPECT_EQ(chain[28], (0 + 1 + 2 + 2) / 4);
    EXPECT_EQ(chain[29], (255 + 255 + 254 + 254) / 4);
}

TEST(MipChain, RunsHalvePairwiseDownToOneTexel)
{
    // 4 x 1 RGB: levels 4 x 1, 2 x 1, 1 x 1.
    unsigned char chain[7 * 3] = {0, 0, 0, 10, 20, 31, 100, 100, 100, 201, 0, 50};
    // Level 1 starts at byte 12 and level 2 at byte 18. Level 2 is made from level 1: its red is
    // (5 + 150) / 2 = 77, rounded down.
    image_build_mips_rgb(chain, 4, 1);
    const unsigned char level1[6] = {5, 10, 15, 150, 50, 75};
    EXPECT_EQ(0, memcmp(chain + 12, level1, 6));
    const unsigned char level2[3] = {77, 30, 45};
    EXPECT_EQ(0, memcmp(chain + 18, level2, 3));
}

TEST(MipChain, AlphaWeightingAndMaximumAlpha)
{
    // Colours are weighted by alpha so that invisible texels don't darken the edges of a shape. In
    // "weighted" the alphas add up to 200: red is 100 x 50 / 200 = 25, green 100 x 150 / 200 = 75
    // and alpha the plain mean 200 / 4 = 50. When every alpha is 0 there is no weight to divide by
    // and the plain mean is taken. MIP_MAX_ALPHA changes only the alpha: 255 instead of 255 / 4 =
    // 63.
    struct Case {
        const char *what;
        unsigned char texels[16];
        int flags;
        unsigned char expected[4];
    } cases[] = {
        {"one opaque texel: its colour, mean alpha", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 100, 50, 255}, 0,
         {200, 100, 50, 63}},
        {"one opaque texel, maximum alpha", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 100, 50, 255}, MIP_MAX_ALPHA,
         {200, 100, 50, 255}},
        {"all transparent: plain mean", {10, 20, 30, 0, 20, 30, 40, 0, 30, 40, 50, 0, 41, 51, 61, 0}, 0,
         {25, 35, 45, 0}},
        {"all opaque: plain mean", {10, 20, 30, 255, 20, 30, 40, 255, 30, 40, 50, 255, 41, 51, 61, 255}, 0,
         {25, 35, 45, 255}},
        {"weighted", {100, 0, 0, 50, 0, 100, 0, 150, 0, 0, 0, 0, 0, 0, 0, 0}, 0, {25, 75, 0, 50}},
    };
    for (const Case &c : cases) {
        unsigned char chain[20];
        memcpy(chain, c.texels, 16);
        image_build_mips(chain, 2, 2, 4, c.flags);
        EXPECT_EQ(0, memcmp(chain + 16, c.expected, 4))
            << c.what << ": " << (int)chain[16] << " " << (int)chain[17] << " " << (int)chain[18] << " "
            << (int)chain[19];
    }
    // The same rules on a run (image_halve_row): a pair.
    unsigned char run[12] = {0, 0, 0, 0, 90, 60, 30, 255};
    // The halved run is written straight behind its source, at byte 8. The transparent black texel
    // adds nothing to the colour but halves the alpha: 255 / 2 = 127.
    image_halve_row(run, 2, 0);
    const unsigned char pair[4] = {90, 60, 30, 127};
    EXPECT_EQ(0, memcmp(run + 8, pair, 4));
}

// --- PPM and PGM ---

TEST(Pnm, BinaryAndTextPpmWithCommentsAndScaling)
{
    // Samples are scaled to 0..255 as value x 255 / max, rounded down: with max 100 the byte 0x32
    // is 50 and gives 127, and with max 10 the text sample 3 gives 76. Comments may stand between
    // header fields, after a number on the same line and, in P3, among the samples.
    struct Case {
        const char *what;
        std::string bytes;
        unsigned char expected[6];
    } cases[] = {
        {"P6", std::string("P6\n# a comment\n2 1\n255\n") + std::string("\x01\x02\x03\xfd\xfe\xff", 6),
         {1, 2, 3, 253, 254, 255}},
        {"P6 max 100", std::string("P6 2 1 100\n") + std::string("\x00\x32\x64\x0a\x14\x1e", 6),
         {0, 127, 255, 25, 51, 76}},
        {"P3", "P3\n#c\n 2 # width\n1\n# max next\n255\n1 2 3\n# mid\n253 254 255\n", {1, 2, 3, 253, 254, 255}},
        {"P3 max 10", "P3 2 1 10 0 5 10 1 2 3", {0, 127, 255, 25, 51, 76}},
    };
    for (const Case &c : cases) {
        Stream *s = stream_of(c.bytes);
        ASSERT_NE(s, nullptr);
        char word[16];
        // Takes the format word off the stream first; image_read_ppm gets it as an argument and
        // goes on reading at the width.
        ASSERT_EQ(stream_scanf(s, "%15s", word), 1);
        Read r;
        ASSERT_EQ(image_read_ppm(word, s, &r.pixels, &r.w, &r.h), 1) << c.what;
        stream_close(s);
        EXPECT_EQ(r.w, 2);
        EXPECT_EQ(r.h, 1);
        EXPECT_EQ(0, memcmp(r.pixels, c.expected, 6)) << c.what;
        // The chain is complete: level 1 is the mean of the two texels.
        EXPECT_EQ(r.pixels[6], (c.expected[0] + c.expected[3]) / 2) << c.what;
    }
}

TEST(Pnm, BadHeadersAreRefused)
{
    // Sides must lie in 1..16384 and the maximum in 1..255, so each bound is tested just outside:
    // 0 and 16385, 0 and 256. "P6 4 4" ends before the maximum, and P7 is a format word the reader
    // doesn't know.
    const char *cases[] = {
        "P6 0 4 255\n", "P6 4 0 255\n", "P6 -3 4 255\n", "P6 x 4 255\n", "P6 16385 1 255\n", "P6 1 16385 255\n",
        "P6 4 4 0\n",   "P6 4 4 256\n", "P3 2 2 -1\n",   "P6 4 4",         "P7 1 1 255\n",
    };
    for (const char *text : cases) {
        Stream *s = stream_of(text);
        ASSERT_NE(s, nullptr);
        char word[16];
        ASSERT_EQ(stream_scanf(s, "%15s", word), 1);
        unsigned char *pixels = nullptr;
        int w = -7, h = -7;
        EXPECT_EQ(image_read_ppm(word, s, &pixels, &w, &h), 0) << text;
        // A refusal must leave the caller's pointer null, so there is nothing to free.
        EXPECT_EQ(pixels, nullptr) << text;
        stream_close(s);
    }
}

TEST(Pnm, BodiesThatEndEarlyOrHoldNoNumberAreRefused)
{
    // Each body is short by a little: a 1 x 1 P6 needs three bytes and gets two, a 2 x 1 P3 needs
    // six samples and gets five. The last case has enough text, but "x" is no number, and that
    // gets a message of its own.
    struct Case {
        std::string bytes;
        const char *message; // before the "in '<path>'" part
    } cases[] = {
        {"P6 16 16 255\n" + std::string(10, '\x40'), "Picture data end early (P6, 16 x 16)"},
        {"P6 1 1 255\n\x01\x02", "Picture data end early (P6, 1 x 1)"},
        {"P6 1 1 255", "Picture data end early (P6, 1 x 1)"}, // not even the separator
        {"P5 8 8 255\n\x10\x20", "Picture data end early (P5, 8 x 8)"},
        {"P3 2 1 255 1 2 3 4 5", "Picture data end early (P3, 2 x 1)"},
        {"P2 2 2 255 1 2 # the rest is missing\n", "Picture data end early (P2, 2 x 2)"},
        {"P3 1 1 255 1 x 3", "Bad sample in the 1 x 1 picture (P3)"},
    };
    for (const Case &c : cases) {
        Stream *s = stream_of(c.bytes);
        ASSERT_NE(s, nullptr);
        // Copied while the stream is open, since the expected message is put together only after
        // stream_close.
        std::string path = s->label;
        unsigned char *pixels = nullptr;
        int w, h;
        // The second character of the data picks the reader: '5' and '2' are the grey formats,
        // anything else goes to the RGB dispatcher.
        int ok = c.bytes[1] == '5' || c.bytes[1] == '2' ? image_read_pgm(s, &pixels, &w, &h)
                                                        : image_read_rgb_stream(s, &pixels, &w, &h);
        stream_close(s);
        EXPECT_EQ(ok, 0) << c.bytes;
        EXPECT_EQ(pixels, nullptr) << c.bytes;
        EXPECT_EQ(last_message(), std::string(c.message) + " in '" + path + "'") << c.bytes;
    }
}

TEST(Pnm, PgmGivesOneGreyByteATexelWithoutAChain)
{
    // Grey samples are scaled like colour ones: with maximum 15 the sample 7 gives 7 x 255 / 15 =
    // 119.
    struct Case {
        std::string bytes;
        unsigned char expected[3];
    } cases[] = {
        {std::string("P5\n3 1\n255\n") + "\x05\x80\xff", {5, 128, 255}},
        {"P2 3 1 # max\n 15 0 15 7", {0, 255, 119}},
    };
    for (const Case &c : cases) {
        Stream *s = stream_of(c.bytes);
        Read r;
        ASSERT_EQ(image_read_pgm(s, &r.pixels, &r.w, &r.h), 1);
        stream_close(s);
        EXPECT_EQ(r.w, 3);
        EXPECT_EQ(r.h, 1);
        EXPECT_EQ(0, memcmp(r.pixels, c.expected, 3));
    }
    // A colour picture isn't turned into grey: the PGM reader refuses the P6 word.
    Stream *s = stream_of("P6 1 1 255\n\x01\x02\x03");
    Read r;
    EXPECT_EQ(image_read_pgm(s, &r.pixels, &r.w, &r.h), 0);
    stream_close(s);
}

// --- Predictive formats ---

Read decode_predictive(const std::string &bytes, int depth)
{
    Read r;
    Stream *s = stream_of(bytes);
    char word[16];
    // The word decides how many channels the file stores, while depth says how many the caller
    // wants back; the two may differ.
    EXPECT_EQ(stream_scanf(s, "%15s", word), 1);
    EXPECT_EQ(image_read_predictive(word, s, &r.pixels, &r.w, &r.h, depth), 1);
    stream_close(s);
    return r;
}

TEST(Predictive, KnownTwoByTwoPictures)
{
    Read black = decode_predictive("Q6\n2 2\n" + std::string(12, '\0'), 3);
    ASSERT_NE(black.pixels, nullptr);
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(black.pixels[i], 0);

    // Only the first texel carries a colour. Zero differences make each later texel equal to its
    // prediction, so the colour spreads over the whole picture.
    Read flat = decode_predictive("Q6\n2 2\n" + std::string("\x0a\x14\x1e", 3) + std::string(9, '\0'), 3);
    ASSERT_NE(flat.pixels, nullptr);
    for (int t = 0; t < 5; t++) { // four texels of level 0 and the 1 x 1 level
        EXPECT_EQ(flat.pixels[t * 3 + 0], 10);
        EXPECT_EQ(flat.pixels[t * 3 + 1], 20);
        EXPECT_EQ(flat.pixels[t * 3 + 2], 30);
    }

    // Left, above and the clamped gradient prediction: the bottom-right texel predicts
    // left + above - above-left = 250 + 250 - 0 -> 255, plus 3 -> 2 (mod 256).
    std::string q = "Q6 # comment\n2\n2\n";
    // 0xfa is 250: the second texel adds it to its left neighbour 0 and the third to the texel
    // above it, also 0. Without the clamp the last one would come out as 500 + 3 = 503, which is
    // 247 mod 256, instead of 2.
    q += std::string("\x00\x00\x00", 3) + std::string("\xfa\x00\x00", 3) + std::string("\xfa\x00\x00", 3) +
         std::string("\x03\x00\x00", 3);
    Read grad = decode_predictive(q, 3);
    EXPECT_EQ(grad.pixels[0], 0);
    EXPECT_EQ(grad.pixels[3], 250);
    EXPECT_EQ(grad.pixels[6], 250);
    EXPECT_EQ(grad.pixels[9], 2);
}

TEST(Predictive, ChannelsBetweenQ6AndQ7AndTheEndOfTheData)
{
    // Q7 stores four channels and Q6 three. Asked for three, the reader drops the alpha of a Q7
    // file but still has to decode past it; asked for four, it fills the missing alpha of a Q6
    // file with 255.
    std::string q7 = "Q7 1 1\n" + std::string("\x01\x02\x03\x04", 4);
    Read rgba = decode_predictive(q7, 4);
    const unsigned char with_alpha[4] = {1, 2, 3, 4};
    EXPECT_EQ(0, memcmp(rgba.pixels, with_alpha, 4));
    Read rgb = decode_predictive(q7, 3);
    EXPECT_EQ(0, memcmp(rgb.pixels, with_alpha, 3));

    Read opaque = decode_predictive("Q6 1 1\n" + std::string("\x05\x06\x07", 3), 4);
    const unsigned char five[4] = {5, 6, 7, 255};
    EXPECT_EQ(0, memcmp(opaque.pixels, five, 4));

}

TEST(Predictive, BadSizesWordsAndShortDataAreRefused)
{
    // Covers sides of 0, below 0 and over 16384, a word in place of a number and an unknown
    // format. The last three have a good header and too little data: none at all, not even the
    // line end after the height, and 15 of the 16 bytes that a 2 x 2 Q7 needs.
    std::string cases[] = {"Q6 0 1\n",   "Q6 1 -1\n", "Q7 16385 2\n", "Q6 two 2\n", "Q8 1 1\n",
                           "Q6 2 1\n",   "Q6 2 1",     "Q7 2 2\n" + std::string(15, '\x01')};
    for (const std::string &text : cases) {
        Stream *s = stream_of(text);
        char word[16];
        ASSERT_EQ(stream_scanf(s, "%15s", word), 1);
        unsigned char *pixels = nullptr;
        int w, h;
        EXPECT_EQ(image_read_predictive(word, s, &pixels, &w, &h, 3), 0) << text;
        EXPECT_EQ(pixels, nullptr);
        stream_close(s);
    }
}

TEST(Predictive, StreamDispatchReadsRgbFromEveryRgbFormat)
{
    // The dispatcher reads the format word itself and gives RGB for all four colour formats,
    // dropping Q7's alpha. Grey P5, an unknown word and an empty stream are refused.
    struct Case {
        std::string bytes;
        int ok;
    } cases[] = {
        {"P6 1 1 255\n\x09\x08\x07", 1},
        {"P3 1 1 255 9 8 7", 1},
        {"Q6 1 1\n\x09\x08\x07", 1},
        {"Q7 1 1\n\x09\x08\x07\x01", 1},
        {"P5 1 1 255\n\x09", 0},
        {"GIF89a", 0},
        {"", 0},
    };
    for (const Case &c : cases) {
        Stream *s = stream_of(c.bytes);
        Read r;
        EXPECT_EQ(image_read_rgb_stream(s, &r.pixels, &r.w, &r.h), c.ok) << c.bytes;
        stream_close(s);
        // Only a successful read leaves pixels to compare; after a refusal there may be none.
        if (c.ok) {
            const unsigned char expected[3] = {9, 8, 7};
            EXPECT_EQ(0, memcmp(r.pixels, expected, 3)) << c.bytes;
        }
    }
}

// --- PNG ---

TEST(Png, PaletteWithTransparencyReadsAsRgbaAndGreyAsRgb)
{
    Read pal;
    ASSERT_EQ(image_read_png(seed_path("png", "palette_trns.png").c_str(), &pal.pixels, &pal.w, &pal.h, &pal.depth,
                             &pal.info),
              1);
    // The transparency entries make the palette picture four channels deep. A picture without
    // them, like the grey one below, comes back with three.
    EXPECT_EQ(pal.depth, 4);
    EXPECT_EQ(pal.w, 4);
    // Indices 0, 1, 2, 3 with alphas 255, 128, 0 and (past the tRNS entries) 255.
    const unsigned char first[16] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255};
    EXPECT_EQ(0, memcmp(pal.pixels, first, 16));

    Read grey;
    ASSERT_EQ(image_read_png(seed_path("png", "grey2.png").c_str(), &grey.pixels, &grey.w, &grey.h, &grey.depth,
                             &grey.info),
              1);
    EXPECT_EQ(grey.depth, 3);
    for (int i = 0; i < 4; i++) {
        // Two bits hold 0 to 3, and a step of 85 spreads them over the full range: 0, 85, 170,
        // 255.
        unsigned char v = (unsigned char)(i * 85); // 2-bit samples widened to 8 bits
        EXPECT_EQ(grey.pixels[i * 3 + 0], v);
        EXPECT_EQ(grey.pixels[i * 3 + 1], v);
        EXPECT_EQ(grey.pixels[i * 3 + 2], v);
    }
    // Null, not an empty string, when a picture has no info text.
    EXPECT_EQ(grey.info, nullptr);

    Read sixteen;
    ASSERT_EQ(image_read_png(seed_path("png", "rgb16_interlaced.png").c_str(), &sixteen.pixels, &sixteen.w,
                             &sixteen.h, &sixteen.depth, &sixteen.info),
              1);
    EXPECT_EQ(sixteen.depth, 3);
    // 3000 is 11 x 256 + 184, so the high byte is 11; the low byte is cut off without rounding.
    EXPECT_EQ(sixteen.pixels[3], 3000 >> 8); // texel 1, red: 16 bits stripped to the high byte
    ASSERT_NE(sixteen.info, nullptr);
    EXPECT_STREQ(sixteen.info, "[mip_max_alpha]");
}

TEST(Png, InfoTextJoinsChunksAndTheCompanionFile)
{
    std::string path = temp_path("info.png");
    const unsigned char rows[2 * 3] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(image_write_png_rgb_flipped(path.c_str(), rows, 2, 1), 1);
    // The companion's name is the whole picture path with ".info" added, here info.png.info, not
    // the name with its ending replaced.
    ASSERT_TRUE(test_write_text(path + ".info", "[compress] plate 1 2 3"));
    Read r;
    ASSERT_EQ(image_read_png(path.c_str(), &r.pixels, &r.w, &r.h, &r.depth, &r.info), 1);
    ASSERT_NE(r.info, nullptr);
    EXPECT_STREQ(r.info, "[compress] plate 1 2 3");

    Read chunk;
    ASSERT_EQ(image_read_png(seed_path("png", "rgb16_interlaced.png").c_str(), &chunk.pixels, &chunk.w, &chunk.h,
                             &chunk.depth, &chunk.info),
              1);
    EXPECT_STREQ(chunk.info, "[mip_max_alpha]");
}

TEST(Png, CustomLevelsAreCutOutOfThePicture)
{
    std::string levels = test_data_dir() + "/textures/levels.png";
    Read r;
    ASSERT_EQ(image_read_png(levels.c_str(), &r.pixels, &r.w, &r.h, &r.depth, &r.info), 1);
    EXPECT_EQ(r.w, 64);
    EXPECT_EQ(r.h, 64);
    ASSERT_EQ(r.depth, 4);
    // The builder paints level L with red = 36 L; the chain must hold them in order.
    size_t offset = 0;
    int w = 64, h = 64;
    // Ends inside the body, after 1 x 1 is checked: 64 x 64 has seven levels, so the last red is 6
    // x 36 = 216 and still fits a byte.
    for (int level = 0;; level++) {
        EXPECT_EQ(r.pixels[offset], level * 36) << "level " << level;
        // The last texel is checked as well as the first, so a level cut from a wrong row or
        // column shows up at one of its ends.
        EXPECT_EQ(r.pixels[offset + ((size_t)w * h - 1) * 4], level * 36) << "level " << level;
        if (w == 1 && h == 1)
            break;
        offset += (size_t)w * h * 4;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
}

TEST(Png, CustomLevelsWithABadHeightWarnAndBuildTheLevels)
{
    std::string path = temp_path("custom100.png");
    // One value throughout, so each averaged level must be 80 again. A byte the reader forgot
    // would instead show whatever the heap held, which dirty_heap makes 0xAB.
    std::vector<unsigned char> rgb(64 * 100 * 3, 80);
    ASSERT_EQ(image_write_png_rgb_flipped(path.c_str(), rgb.data(), 64, 100), 1);
    ASSERT_TRUE(test_write_text(path + ".info", "[mip_custom]"));
    dirty_heap(image_chain_bytes(64, 100, 3));
    Read r;
    // A wrong height isn't an error: the read succeeds with the full 64 x 100 picture, logs a
    // warning and builds the levels by halving.
    ASSERT_EQ(image_read_png(path.c_str(), &r.pixels, &r.w, &r.h, &r.depth, &r.info), 1);
    EXPECT_EQ(r.w, 64);
    EXPECT_EQ(r.h, 100);
    EXPECT_EQ(last_message(), "Warning: Invalid height for custom MIP map in '" + path + "'");
    size_t bytes = image_chain_bytes(64, 100, 3);
    // Starts behind level 0, at byte 64 x 100 x 3 = 19200, because only the built levels are in
    // question here.
    for (size_t i = (size_t)64 * 100 * 3; i < bytes; i++)
        ASSERT_EQ(r.pixels[i], 80) << "byte " << i << " of the built levels";
}

TEST(Png, DamagedFilesFailCleanly)
{
    // A real PNG, which the cases below cut or overwrite. Its closing IEND chunk takes 12 bytes,
    // so cutting 20 also reaches into the chunk before it.
    std::string good;
    ASSERT_TRUE(test_read_file(seed_path("png", "palette_trns.png"), &good));
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"signature only", good.substr(0, 8)},
        {"cut in the data", good.substr(0, good.size() - 20)},
        {"not a PNG", "P6 1 1 255\n\x01\x02\x03"},
        {"damaged data", good.substr(0, 60) + std::string(good.size() - 60, '\x55')},
    };
    for (const Case &c : cases) {
        std::string path = temp_path("bad.png");
        ASSERT_TRUE(test_write_file(path, c.bytes.data(), c.bytes.size()));
        Read r;
        EXPECT_EQ(image_read_png(path.c_str(), &r.pixels, &r.w, &r.h, &r.depth, &r.info), 0) << c.what;
        unsigned short *samples = nullptr;
        int w, h;
        // The same bytes go to the 16-bit reader as well, so that both PNG readers are known to
        // return on each kind of damage.
        EXPECT_EQ(image_read_png_grey16(path.c_str(), &samples, &w, &h), 0) << c.what;
    }
    // A text chunk that claims 1.8 GB: refused at its header, not allocated and read (that took
    // seconds and gigabytes).
    std::string huge = good.substr(0, 33) + std::string("\x6d\x6d\x65\x18tEXtComment", 15) + std::string(64, 'x');
    std::string path = temp_path("huge-chunk.png");
    ASSERT_TRUE(test_write_file(path, huge.data(), huge.size()));
    Read r;
    int64_t start = wexl_time_ms();
    EXPECT_EQ(image_read_png(path.c_str(), &r.pixels, &r.w, &r.h, &r.depth, &r.info), 0);
    // Bounds the time to one second, since reading the claimed length would also end in a refusal,
    // only much later.
    EXPECT_LT(wexl_time_ms() - start, 1000);

    Read missing;
    EXPECT_EQ(image_read_png(temp_path("no-such.png").c_str(), &missing.pixels, &missing.w, &missing.h,
                             &missing.depth, &missing.info),
              0);
}

TEST(Png, RgbaReaderWidensRgbAndFallsBackToPredictive)
{
    std::string path = temp_path("rgb.png");
    const unsigned char rows[4 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_EQ(image_write_png_rgb_flipped(path.c_str(), rows, 2, 2), 1);
    Read r;
    ASSERT_EQ(image_read_rgba(path.c_str(), &r.pixels, &r.w, &r.h), 1);
    // Rows were given bottom-up: the file's top row is the buffer's second row.
    const unsigned char top[8] = {7, 8, 9, 255, 10, 11, 12, 255};
    EXPECT_EQ(0, memcmp(r.pixels, top, 8));

    std::string q6 = temp_path("pic.q6");
    // The name's ending plays no part here: the file isn't a PNG, so the reader tries the
    // predictive formats, and a Q6 file gets alpha 255.
    ASSERT_TRUE(test_write_text(q6, "Q6 1 1\n" + std::string("\x07\x08\x09", 3)));
    Read q;
    ASSERT_EQ(image_read_rgba(q6.c_str(), &q.pixels, &q.w, &q.h), 1);
    const unsigned char seven[4] = {7, 8, 9, 255};
    EXPECT_EQ(0, memcmp(q.pixels, seven, 4));

    std::string ppm = temp_path("pic.ppm");
    ASSERT_TRUE(test_write_text(ppm, "P6 1 1 255\n\x07\x08\x09"));
    Read p;
    // The fallback covers only the predictive formats, so a good PPM is still refused here.
    EXPECT_EQ(image_read_rgba(ppm.c_str(), &p.pixels, &p.w, &p.h), 0);
}

TEST(Png, Grey16WritesAndReadsBackAndEightBitGreyWidens)
{
    std::string path = temp_path("heights.png");
    std::vector<unsigned short> samples(5 * 3);
    // Step 4099 changes both bytes of the samples and the largest, 14 x 4099 + 1 = 57387, still
    // fits 16 bits. Swapped bytes would show at once: the first sample 1 would read as 256.
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = (unsigned short)(i * 4099 + 1);
    samples[7] = 65535;
    ASSERT_EQ(image_write_png_grey16(path.c_str(), samples.data(), 5, 3), 1);
    unsigned short *back = nullptr;
    int w, h;
    ASSERT_EQ(image_read_png_grey16(path.c_str(), &back, &w, &h), 1);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    for (size_t i = 0; i < samples.size(); i++)
        EXPECT_EQ(back[i], samples[i]) << i;
    free(back);

    // An RGB picture of grey texels reads as 8-bit grey widened: v x 257.
    std::string rgb = temp_path("grey8.png");
    const unsigned char rows[3 * 3] = {0, 0, 0, 100, 100, 100, 255, 255, 255};
    ASSERT_EQ(image_write_png_rgb_flipped(rgb.c_str(), rows, 3, 1), 1);
    ASSERT_EQ(image_read_png_grey16(rgb.c_str(), &back, &w, &h), 1);
    EXPECT_EQ(back[0], 0);
    // 257 is 65535 / 255, so 255 reaches exactly 65535 and 100 becomes 25700. Multiplying by 256
    // would stop at 65280.
    EXPECT_EQ(back[1], 100 * 257);
    EXPECT_EQ(back[2], 65535);
    free(back);

    ASSERT_EQ(image_read_png_grey16(seed_path("png", "grey16.png").c_str(), &back, &w, &h), 1);
    EXPECT_EQ(back[3], 12000);
    free(back);
}

TEST(Png, AFailedWriteLeavesTheOldFileAndNoTemporary)
{
    std::string dir = temp_path("target.png");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0); // renaming a file over a folder fails
    const unsigned short samples[4] = {1, 2, 3, 4};
    // The picture is written to the name with ".tmp" and then renamed, so the failure comes at the
    // last step, when the temporary file already exists and has to be removed.
    EXPECT_EQ(image_write_png_grey16(dir.c_str(), samples, 2, 2), 0);
    struct stat st;
    EXPECT_EQ(stat((dir + ".tmp").c_str(), &st), -1);
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    std::string old = temp_path("old.png");
    ASSERT_TRUE(test_write_text(old, "old contents"));
    // A width of 0 is refused without touching the file already there; the text read back below
    // proves it.
    EXPECT_EQ(image_write_png_grey16(old.c_str(), samples, 0, 2), 0);
    std::string text;
    ASSERT_TRUE(test_read_file(old, &text));
    EXPECT_EQ(text, "old contents");
    EXPECT_EQ(image_write_png_grey16(old.c_str(), samples, 2, 2), 1);
    // The successful write leaves no temporary either, because the rename moves it into place.
    EXPECT_EQ(stat((old + ".tmp").c_str(), &st), -1);
}

// --- Fitting and border colours ---

TEST(Fit, OtherSizesAreResampledToPowersOfTwo)
{
    unsigned char *chain = image_alloc_chain(300, 200, 3);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 300; x++) {
            // Each texel records its own position, so a resampled texel tells where it came from.
            // x runs to 299 and needs two bytes: 299 is stored as 43 in the first channel and 1 in
            // the third.
            unsigned char *t = chain + ((size_t)y * 300 + x) * 3;
            t[0] = (unsigned char)x;
            t[1] = (unsigned char)y;
            t[2] = (unsigned char)(x >> 8);
        }
    image_build_mips_rgb(chain, 300, 200);
    int w = 300, h = 200;
    // Takes over the chain and returns the one to use, so only the result is freed. The sides come
    // back through w and h, raised to the next power of two: 300 to 512 and 200 to 256.
    unsigned char *fitted = image_fit_chain(chain, &w, &h, 3, 0);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 256);
    // Nearest texel: target (x, y) takes source (x * 300 / 512, y * 200 / 256).
    for (int y : {0, 100, 255})
        for (int x : {0, 311, 511}) {
            const unsigned char *t = fitted + ((size_t)y * 512 + x) * 3;
            // For the far corner, x = 511 gives 511 x 300 / 512 = 299 and y = 255 gives 199, the
            // last source column and row, so the division never reaches past the picture.
            int sx = x * 300 / 512, sy = y * 200 / 256;
            EXPECT_EQ(t[0], (unsigned char)sx);
            EXPECT_EQ(t[1], (unsigned char)sy);
            EXPECT_EQ(t[2], sx >> 8);
        }
    free(fitted);
}

TEST(Fit, DroppingStopsAtSidesOf128)
{
    struct Case {
        // Up to drop levels are left out, but none that would bring either side below 128. 1024 x
        // 128 loses nothing because of its height, 256 x 256 asked for two loses one, and 64 x 64,
        // already smaller, stays as it is.
        int w, h, drop, fw, fh;
    } cases[] = {
        {1024, 1024, 2, 256, 256}, {1024, 128, 2, 1024, 128}, {256, 256, 2, 128, 128},
        {512, 256, 4, 256, 128},   {64, 64, 3, 64, 64},
    };
    for (const Case &c : cases) {
        unsigned char *chain = image_alloc_chain(c.w, c.h, 3);
        memset(chain, 0, image_chain_bytes(c.w, c.h, 3));
        // Mark the level that should become level 0.
        size_t offset = 0;
        int w = c.w, h = c.h;
        // Adds up the bytes of the levels to be dropped. For 1024 to 256 these are the 1024 and
        // 512 levels, 3145728 + 786432 bytes. Testing the width alone is enough because in these
        // cases both sides halve together.
        while (w != c.fw) {
            offset += (size_t)w * h * 3;
            w /= 2;
            h /= 2;
        }
        // The rest of the chain is 0, so 77 in the first byte of the result shows that exactly
        // this level came to the front.
        chain[offset] = 77;
        int fw = c.w, fh = c.h;
        unsigned char *fitted = image_fit_chain(chain, &fw, &fh, 3, c.drop);
        EXPECT_EQ(fw, c.fw);
        EXPECT_EQ(fh, c.fh);
        EXPECT_EQ(fitted[0], 77) << c.w << "x" << c.h;
        if (offset == 0) {
            // When nothing is dropped the same pointer comes back, so freeing both chain and
            // fitted would free it twice.
            EXPECT_EQ(fitted, chain) << "nothing dropped: the same chain";
        }
        free(fitted);
    }
}

TEST(Fit, BorderColourIsTheMostFrequentEdgeBin)
{
    const int n = 8;
    std::vector<unsigned char> pic(n * n * 3, 0);
    auto set = [&](int x, int y, int r, int g, int b) {
        unsigned char *t = &pic[((size_t)y * n + x) * 3];
        t[0] = (unsigned char)r;
        t[1] = (unsigned char)g;
        t[2] = (unsigned char)b;
    };
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++)
            set(x, y, 255, 30, 20); // pure red after quantising: bin (7, 0, 0)
    // Five of the 28 edge texels turn green, which leaves red with 23. Red wins by count although
    // its 30 and 20 aren't 0: they fall into the lowest bins and come out as 0.
    for (int x = 0; x < 5; x++)
        set(x, 0, 0, 255, 0);
    set(3, 3, 0, 0, 255); // inside: never counted
    float c[4];
    image_border_colour(pic.data(), n, n, 3, c);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], 0.0f);
    EXPECT_FLOAT_EQ(c[2], 0.0f);
    EXPECT_FLOAT_EQ(c[3], 0.0f);

    // A tie goes to the first bin in the order red fastest, blue slowest: (7, 7, 0) before (0, 0, 7).
    std::vector<unsigned char> two(2 * 1 * 3);
    two[0] = 0, two[1] = 0, two[2] = 255;
    two[3] = 255, two[4] = 255, two[5] = 0;
    image_border_colour(two.data(), 2, 1, 3, c);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], 1.0f);
    EXPECT_FLOAT_EQ(c[2], 0.0f);

    image_border_colour(pic.data(), 2, 2, 4, c);
    // A four-channel picture gets an all-zero border colour: the bytes read here include several
    // of 255, so the zeros don't come from the data.
    EXPECT_FLOAT_EQ(c[0] + c[1] + c[2] + c[3], 0.0f);
}


// --- Memory follows the data, not the header ---

// Runs fn in a child whose address space may grow by at most 8 MiB past what it holds at the start
// (a header's claim of a gigabyte cannot be met there). True when the child ended normally within
// 60 s and fn returned true.
bool runs_in_little_memory(const std::function<bool()> &fn)
{
    // Buffered output would otherwise be copied into the child by fork and could be written twice.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // The alarm signal ends a child that hangs, so the waitpid below can't block for good; the
        // parent then sees a signal and returns false.
        alarm(60);
        long pages = 0;
        FILE *f = fopen("/proc/self/statm", "r");
        // The first number in statm is the size of the whole address space in pages, the same
        // quantity that RLIMIT_AS limits.
        if (!f || fscanf(f, "%ld", &pages) != 1)
            _exit(5);
        fclose(f);
        struct rlimit limit;
        // Measured in the child at run time, because the test program's own size differs between
        // builds. Past this limit an allocation fails instead of the machine running short.
        limit.rlim_cur = limit.rlim_max = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + ((rlim_t)8 << 20);
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(6);
        // _exit skips the exit handlers and buffers inherited from the parent. Status 3 means that
        // fn returned false, while 5 and 6 mean that the limit couldn't be set up. A gtest failure
        // recorded in the child would be lost, which is why fn answers with a bool.
        _exit(fn() ? 0 : 3);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    if (WIFSIGNALED(status))
        fprintf(stderr, "the child ended by signal %d\n", WTERMSIG(status));
    else if (WEXITSTATUS(status) != 0)
        fprintf(stderr, "the child ended with status %d\n", WEXITSTATUS(status));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The CRC-32 that PNG chunks carry, computed bit by bit: it starts from all ones and is inverted
// at the end, so no bytes at all give 0.
uint32_t crc32_of(const unsigned char *p, size_t n)
{
    uint32_t c = 0xffffffffu;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        // 0u - (c & 1u) is all ones when the lowest bit is set and 0 otherwise, so the polynomial
        // is XORed in only for a set bit, without a branch.
        for (int k = 0; k < 8; k++)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A small real PNG whose header is changed to claim w x h (and Adam7 interlacing when asked), its
// data cut short: what a damaged or hostile file looks like.
std::string png_claiming(int w, int h, bool interlaced)
{
    std::string path = temp_path("claim-source.png");
    std::vector<unsigned char> rgb(8 * 8 * 3, 77);
    EXPECT_EQ(image_write_png_rgb_flipped(path.c_str(), rgb.data(), 8, 8), 1);
    std::string bytes;
    EXPECT_TRUE(test_read_file(path, &bytes));
    // Bytes 0 to 7 are the signature and 8 to 11 the chunk length. Counted from "IHDR", the width
    // is at 4, the height at 8, the interlace byte at 16 and the checksum at 17.
    unsigned char *ihdr = (unsigned char *)&bytes[12]; // "IHDR" and its 13 bytes
    for (int i = 0; i < 4; i++) {
        // PNG numbers have their highest byte first: 16384 is written as 00 00 40 00.
        ihdr[4 + i] = (unsigned char)((unsigned)w >> (24 - 8 * i));
        ihdr[8 + i] = (unsigned char)((unsigned)h >> (24 - 8 * i));
    }
    ihdr[16] = interlaced ? 1 : 0;
    // The checksum covers the type and the 13 data bytes, 17 in all. With the old value the reader
    // would stop at a damaged header and never get to act on the claimed size.
    uint32_t crc = crc32_of(ihdr, 17);
    for (int i = 0; i < 4; i++)
        ihdr[17 + i] = (unsigned char)(crc >> (24 - 8 * i));
    return bytes.substr(0, bytes.size() - 12); // without IEND
}

// A line of the message ring begins with prefix.
bool message_written(const std::string &prefix)
{
    // Looks through the whole ring and not just the newest line, since other messages may follow
    // the one wanted. An old line would match too, so is_refused clears the ring first.
    for (const char *slot : g_message_ring.slots)
        if (strncmp(slot, prefix.c_str(), prefix.size()) == 0)
            return true;
    return false;
}

// Which reader is_refused gives the file to. The two PNG readers open the path themselves and the
// others read from a stream; Q7_RGBA and ANIM also need the format word taken off first.
enum Reader { RGB_STREAM, PGM, Q7_RGBA, PNG_COLOUR, PNG_GREY16, ANIM };

// Reads the file with the reader; true when it is refused with a message beginning with message.
bool is_refused(Reader reader, const std::string &path, const char *message)
{
    message_ring_clear();
    unsigned char *pixels = nullptr;
    unsigned short *samples = nullptr;
    int w, h, depth;
    char *info = nullptr;
    TextureAnim *anim = nullptr;
    int ok = 0;
    if (reader == PNG_COLOUR) {
        ok = image_read_png(path.c_str(), &pixels, &w, &h, &depth, &info);
    } else if (reader == PNG_GREY16) {
        ok = image_read_png_grey16(path.c_str(), &samples, &w, &h);
    } else {
        Stream *s = stream_open(path.c_str(), "rb");
        if (!s)
            return false;
        char word[16];
        if (reader == RGB_STREAM)
            ok = image_read_rgb_stream(s, &pixels, &w, &h);
        else if (reader == PGM)
            ok = image_read_pgm(s, &pixels, &w, &h);
        else if (stream_scanf(s, "%15s", word) == 1)
            ok = reader == Q7_RGBA ? image_read_predictive(word, s, &pixels, &w, &h, 4)
                                   : texture_parse_animation(s, &anim);
        stream_close(s);
    }
    // Both parts count: a refusal with some other message, such as one about memory, is a failure
    // too.
    if (ok == 0 && message_written(message))
        return true;
    // Runs in the child, where stderr is the way to tell a person what went wrong; the parent
    // learns just the status.
    fprintf(stderr, "result %d, last message \"%s\"\n", ok, last_message().c_str());
    return false;
}

TEST(Memory, AHeaderClaimingAHugePictureCostsOnlyItsData)
{
    // 16384 x 16384 RGB texels take 805306368 bytes in level 0 alone, while the child may grow by
    // 8 MiB. A reader that allocates by the header therefore fails with a different message, and
    // only one that allocates as data arrive gets to the expected one.
    struct Case {
        const char *what;
        std::string bytes;
        bool gzip;
        Reader reader;
        const char *message; // the start of the refusal's message
    } cases[] = {
        {"binary PPM", "P6 16384 16384 255\n", false, RGB_STREAM, "Picture data end early (P6, 16384 x 16384)"},
        {"Q7", "Q7 16384 16384\n", false, Q7_RGBA, "Picture data end early (Q7, 16384 x 16384)"},
        {"Q6 as RGB", "Q6 16384 16384\n" + std::string(1000, '\x05'), false, RGB_STREAM,
         "Picture data end early (Q6, 16384 x 16384)"},
        {"binary PGM", "P5 16384 16384 255\n" + std::string(100, '\x10'), false, PGM,
         "Picture data end early (P5, 16384 x 16384)"},
        {"text PPM", "P3 16384 16384 255\n1 2 3 4 5 6\n", false, RGB_STREAM,
         "Picture data end early (P3, 16384 x 16384)"},
        {"gzip binary PPM", "P6 16384 16384 255\n" + std::string(300000, '\x40'), true, RGB_STREAM,
         "Picture data end early (P6, 16384 x 16384)"},
        {"gzip Q7", "Q7 16384 16384\n" + std::string(300000, '\x01'), true, Q7_RGBA,
         "Picture data end early (Q7, 16384 x 16384)"},
        {"PNG", png_claiming(16384, 16384, false), false, PNG_COLOUR, "PNG error"},
        {"interlaced PNG", png_claiming(16384, 16384, true), false, PNG_COLOUR, "PNG error"},
        {"PNG as heights", png_claiming(16384, 16384, false), false, PNG_GREY16, "PNG error"},
        {"gzip PNG", png_claiming(16384, 16384, false), true, PNG_COLOUR, "PNG error"},
        // gzip data cannot tell their length: the animation's total refuses the frame at its header.
        {"animation frame over the total", "ANIM1 1 1 10 0\n0\nQ7 8192 8192\n" + std::string(5000, '\x01'), true,
         ANIM, "Picture too large (Q7, 8192 x 8192)"},
        {"animation of many frames", "ANIM1 65536 4096 10 0\n0 0 0", false, ANIM, "EOF while reading .seq"},
    };
    int n = 0;
    for (const Case &c : cases) {
        // A fresh name for each case, so that a plain file left by an earlier one isn't opened in
        // place of the gzip file.
        std::string path = temp_path(("claim" + std::to_string(n++) + ".pic").c_str());
        std::string bytes = c.gzip ? test_gzip(c.bytes) : c.bytes;
        // The packed data are stored under the name with ".gz", but the readers are given the path
        // without it, so opening has to find the packed file.
        ASSERT_TRUE(test_write_file(path + (c.gzip ? ".gz" : ""), bytes.data(), bytes.size()));
        EXPECT_TRUE(runs_in_little_memory([&] { return is_refused(c.reader, path, c.message); })) << c.what;
    }
}

TEST(Memory, PicturesReadFromGzipDataEqualThePlainFile)
{
    // Large enough that the gzip reading grows its buffer several times as the rows arrive.
    const int W = 211, H = 157;
    std::string binary;
    uint32_t x = 12345;
    for (int i = 0; i < W * H * 4; i++) {
        // A fixed seed gives the same bytes on each run. The top byte is used because the low bits
        // of such a generator repeat after a short cycle.
        x = x * 1103515245u + 12345u;
        binary += (char)(x >> 24);
    }
    std::string text;
    // The same values as in the binary bodies, written as decimal text. A comment line follows
    // every seventeenth number, starting with the first, so comments also fall among the samples.
    for (int i = 0; i < W * H * 3; i++)
        text += std::to_string((unsigned char)binary[i]) + (i % 17 ? " " : "\n# a comment\n");
    std::string size = std::to_string(W) + " " + std::to_string(H);
    struct Case {
        const char *what;
        std::string bytes;
        int depth; // 1 for PGM
    } cases[] = {
        {"P6", "P6 " + size + " 255\n" + binary.substr(0, (size_t)W * H * 3), 3},
        {"P6 max 200", "P6 " + size + " 200\n" + binary.substr(0, (size_t)W * H * 3), 3},
        {"P3", "P3 " + size + " 255\n" + text, 3},
        {"P5", "P5 " + size + " 255\n" + binary.substr(0, (size_t)W * H), 1},
        {"Q6", "Q6 " + size + "\n" + binary.substr(0, (size_t)W * H * 3), 3},
        {"Q7", "Q7 " + size + "\n" + binary, 4},
    };
    for (const Case &c : cases) {
        Read plain, packed;
        for (int gz = 0; gz < 2; gz++) {
            // The two versions have different base names; with one name the plain file would lie
            // beside the packed one and could be read in both rounds.
            std::string path = temp_path(gz ? "same-gz.pic" : "same.pic");
            std::string bytes = gz ? test_gzip(c.bytes) : c.bytes;
            ASSERT_TRUE(test_write_file(path + (gz ? ".gz" : ""), bytes.data(), bytes.size()));
            Stream *s = stream_open(path.c_str(), "rb");
            ASSERT_NE(s, nullptr);
            // A reference, so that the picture stays in the struct that frees it and both are
            // still there for the comparison after the loop.
            Read &r = gz ? packed : plain;
            int ok;
            if (c.depth == 1) {
                ok = image_read_pgm(s, &r.pixels, &r.w, &r.h);
            } else {
                char word[16];
                ASSERT_EQ(stream_scanf(s, "%15s", word), 1);
                ok = c.what[0] == 'P' ? image_read_ppm(word, s, &r.pixels, &r.w, &r.h)
                                      : image_read_predictive(word, s, &r.pixels, &r.w, &r.h, c.depth);
            }
            stream_close(s);
            ASSERT_EQ(ok, 1) << c.what << (gz ? " gzip" : "");
        }
        ASSERT_EQ(packed.w, W);
        ASSERT_EQ(packed.h, H);
        // PGM gives one byte a texel and no further levels; the colour readers return the full
        // chain, and the built levels are compared too.
        size_t bytes = c.depth == 1 ? (size_t)W * H : image_chain_bytes(W, H, c.depth);
        EXPECT_EQ(0, memcmp(plain.pixels, packed.pixels, bytes)) << c.what;
    }
    // The plain reading decodes what the file holds: the first texel of the Q7 file is its bytes.
    Read q7 = decode_predictive("Q7 " + size + "\n" + binary, 4);
    // The first texel has no neighbours to predict from, so its decoded bytes equal the stored
    // ones. This keeps two readings that are wrong in the same way from passing.
    EXPECT_EQ(0, memcmp(q7.pixels, binary.data(), 4));
}

TEST(Memory, ReadersRefuseAChainOverTheirCeilingAtTheHeader)
{
    std::string png = temp_path("ceiling.png");
    std::vector<unsigned char> rgb(16 * 16 * 3, 9);
    ASSERT_EQ(image_write_png_rgb_flipped(png.c_str(), rgb.data(), 16, 16), 1);
    std::string q7 = "Q7 16 16\n" + std::string(16 * 16 * 4, '\x02');
    // A 16 x 16 chain has 256 + 64 + 16 + 4 + 1 = 341 texels: 1023 bytes with three channels and
    // 1364 with four.
    size_t png_bytes = image_chain_bytes(16, 16, 3), q7_bytes = image_chain_bytes(16, 16, 4);
    // Slack 0 sets the ceiling to exactly the chain's size, which must still pass; slack 1 makes
    // it one byte too small, which must be refused. The whole chain counts, not just level 0.
    for (size_t slack = 0; slack < 2; slack++) {
        Read r;
        EXPECT_EQ(image_read_png_within(png.c_str(), &r.pixels, &r.w, &r.h, &r.depth, &r.info, png_bytes - slack),
                  slack ? 0 : 1);
        Stream *s = stream_of(q7);
        char word[16];
        ASSERT_EQ(stream_scanf(s, "%15s", word), 1);
        Read q;
        EXPECT_EQ(image_read_predictive_within(word, s, &q.pixels, &q.w, &q.h, 4, q7_bytes - slack), slack ? 0 : 1);
        if (slack) {
            // Uses the stream's label, so the stream is closed only afterwards.
            EXPECT_EQ(last_message(), "Picture too large (Q7, 16 x 16) in '" + std::string(s->label) + "'");
            EXPECT_EQ(q.pixels, nullptr);
        }
        stream_close(s);
    }
}

// --- Interlaced PNG ---

// Writes an 8-bit picture (colour type 2 or 0) with or without Adam7 interlacing.
void write_png(const std::string &path, int w, int h, int colour_type, bool interlaced,
               const std::vector<unsigned char> &texels)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)w, (png_uint_32)h, 8, colour_type,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    int channels = colour_type == PNG_COLOR_TYPE_RGB ? 3 : 1;
    std::vector<png_bytep> rows((size_t)h);
    // libpng wants a pointer to the start of each row. png_write_image takes them all at once and
    // goes through the seven passes itself when the header asks for Adam7.
    for (int y = 0; y < h; y++)
        rows[(size_t)y] = (png_bytep)&texels[(size_t)y * w * channels];
    // The order is fixed by libpng: the header fields are set first, then the info is written,
    // then the image and the end. The file is closed last because the writes go to it.
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

TEST(Png, InterlacedPicturesReadAsTheirPlainTwins)
{
    // Sizes where some of the seven passes are empty, and one where every pass has texels.
    const int sizes[][2] = {{1, 1}, {2, 3}, {7, 5}, {9, 1}, {33, 17}, {64, 40}};
    // Adam7 takes texels from an 8 x 8 pattern, so small pictures leave passes empty: 1 x 1 has
    // texels in the first pass alone. An empty pass has no rows in the file, and a reader
    // expecting some would lose its place.
    for (const auto &size : sizes) {
        int w = size[0], h = size[1];
        for (int colour_type : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_GRAY}) {
            int channels = colour_type == PNG_COLOR_TYPE_RGB ? 3 : 1;
            std::vector<unsigned char> texels((size_t)w * h * channels);
            for (size_t i = 0; i < texels.size(); i++)
                texels[i] = (unsigned char)(i * 37 + i / 5);
            std::string plain = temp_path("plain.png"), laced = temp_path("laced.png");
            write_png(plain, w, h, colour_type, false, texels);
            write_png(laced, w, h, colour_type, true, texels);
            std::string what = std::to_string(w) + " x " + std::to_string(h) + (channels == 3 ? " RGB" : " grey");
            Read a, b;
            ASSERT_EQ(image_read_png(plain.c_str(), &a.pixels, &a.w, &a.h, &a.depth, &a.info), 1) << what;
            ASSERT_EQ(image_read_png(laced.c_str(), &b.pixels, &b.w, &b.h, &b.depth, &b.info), 1) << what;
            ASSERT_EQ(a.depth, 3);
            ASSERT_EQ(b.depth, 3);
            EXPECT_EQ(0, memcmp(a.pixels, b.pixels, image_chain_bytes(w, h, 3))) << what;
            // The twins could agree and both be wrong, so the last texel is also compared with the
            // source. For grey the three channels repeat the one sample, so red can stand for it.
            EXPECT_EQ(a.pixels[(size_t)(w * h - 1) * 3], texels[(size_t)(w * h - 1) * channels]) << what;
            unsigned short *sa = nullptr, *sb = nullptr;
            int sw, sh;
            ASSERT_EQ(image_read_png_grey16(plain.c_str(), &sa, &sw, &sh), 1) << what;
            ASSERT_EQ(image_read_png_grey16(laced.c_str(), &sb, &sw, &sh), 1) << what;
            EXPECT_EQ(0, memcmp(sa, sb, (size_t)w * h * 2)) << what;
            // Only grey has a value known in advance, v x 257. For RGB the conversion to grey is
            // left open, and just the equality of the twins is tested.
            if (channels == 1) {
                EXPECT_EQ(sb[w * h - 1], texels[(size_t)(w * h - 1)] * 257) << what;
            }
            free(sa);
            free(sb);
        }
    }
}

} // namespace
