// RIPEMD-160 against its published test vectors, the block boundaries of finishing, and the
// hexadecimal digest comparison.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/data_marker.h"
#include "core/digest.h"
#include "tests/support/test_util.h"

namespace {

// The buffer holds two digits for each of the 20 bytes plus the terminating zero that
// digest_to_hex writes. Returning a std::string makes the EXPECT_EQ checks below compare text
// rather than pointers.
std::string hex_of(const uint8_t digest[20])
{
    char out[41];
    digest_to_hex(digest, out);
    return out;
}

// The whole input goes in as one update. The length is passed as an int, so the data must stay
// below 2^31 bytes.
std::string digest_whole(const std::string &data)
{
    Ripemd160State st;
    ripemd160_init(&st);
    ripemd160_update(&st, data.data(), (int)data.size());
    ripemd160_final(&st);
    return hex_of(st.digest);
}

// Absorbs the data in pieces of the given size (the last one shorter).
std::string digest_in_pieces(const std::string &data, size_t piece)
{
    Ripemd160State st;
    ripemd160_init(&st);
    // The piece size must not be 0, or the loop would never advance. Empty data gets no update at
    // all, so the digest then comes from init and final alone.
    for (size_t at = 0; at < data.size(); at += piece) {
        // For 80 bytes in pieces of 64, the first pass takes 64 and the second the remaining 16.
        size_t n = data.size() - at < piece ? data.size() - at : piece;
        ripemd160_update(&st, data.data() + at, (int)n);
    }
    ripemd160_final(&st);
    return hex_of(st.digest);
}

// The bytes run 3, 10, 17 and so on, modulo 256. Because 7 is odd, no value repeats within 256
// positions, so a block with lost, doubled or swapped bytes differs from the right one.
std::string pattern_bytes(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = (char)((i * 7 + 3) & 0xff);
    return s;
}

struct Vector {
    std::string input;
    const char *hex;
};

const Vector k_published[] = {
    {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
    {"a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
    {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
    {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
    {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "b0e20b6e3116640286ed3a87a5713079b21f5189"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
};

TEST(Ripemd160, PublishedVectorsWholeBytewiseAndInPieces)
{
    for (const Vector &v : k_published) {
        SCOPED_TRACE("input \"" + v.input + "\"");
        // The piece sizes reach the block buffer in different ways: 1 fills it byte by byte, 5
        // does not divide 64, so in the 80-byte input the piece at offset 60 straddles two blocks,
        // and 64 hands over a full block at once.
        EXPECT_EQ(digest_whole(v.input), v.hex);
        EXPECT_EQ(digest_in_pieces(v.input, 1), v.hex);
        EXPECT_EQ(digest_in_pieces(v.input, 5), v.hex);
        EXPECT_EQ(digest_in_pieces(v.input, 64), v.hex);
    }
}

TEST(Ripemd160, MillionLetterA)
{
    const char *expected = "52783243c1697bdbe16d37f97f68f08325dc1528";
    // A million bytes are exactly 15625 blocks of 64, so the padding gets a block of its own.
    // Pieces of 65537 are 1024 blocks and one byte, so each piece starts one byte further into a
    // block than the one before.
    std::string data(1000000, 'a');
    EXPECT_EQ(digest_whole(data), expected);
    EXPECT_EQ(digest_in_pieces(data, 1), expected);
    EXPECT_EQ(digest_in_pieces(data, 1000), expected);
    EXPECT_EQ(digest_in_pieces(data, 65537), expected);
}

// Lengths around the point where the length no longer fits in the last block (56), and around one
// and two whole blocks. Bytes i = 7i + 3.
TEST(Ripemd160, FinishingBoundaries)
{
    // After 55 bytes, the 0x80 marker and the 8-byte length fill the block exactly: 55 + 1 + 8 =
    // 64. With 56 they spill into a second one. 119 and 120 repeat this pair one block later.
    const struct {
        size_t n;
        const char *hex;
    } cases[] = {
        {55, "ced4a416d2eddc4c54a59c57fa299bc86af70de9"},
        {56, "581330764dcfaa5bbe4de58601aa56a838cc58d7"},
        {63, "f946627df85129e38a6142b694aed087f2f85d71"},
        {64, "6049fc18acb2ba0205d12fbf2ebc57628031d28c"},
        {65, "a03bc7711af42632ce8e675adbdc1d690a850f07"},
        {119, "22d9d4f2a6368b58145202e9ffa1479f0a13fd11"},
        {120, "c7ca324844fcb190fb8a9e7d843251391e2556de"},
        {128, "0612b629dd5aedbd608df63782bac221b62336df"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.n));
        std::string data = pattern_bytes(c.n);
        EXPECT_EQ(digest_whole(data), c.hex);
        EXPECT_EQ(digest_in_pieces(data, 1), c.hex);
        // Every split into two updates.
        for (size_t split = 0; split <= c.n; split++) {
            // Each split needs a fresh state, since final ends the previous run. Splits 0 and c.n
            // also make one of the two updates empty.
            Ripemd160State st;
            ripemd160_init(&st);
            ripemd160_update(&st, data.data(), (int)split);
            ripemd160_update(&st, data.data() + split, (int)(c.n - split));
            ripemd160_final(&st);
            ASSERT_EQ(hex_of(st.digest), c.hex) << "split at " << split;
        }
    }
}

TEST(Ripemd160, NegativeAndZeroLengthsAbsorbNothing)
{
    Ripemd160State st;
    ripemd160_init(&st);
    ripemd160_update(&st, "ab", 2);
    ripemd160_update(&st, "zzzz", -1);
    // The smallest int is written as a subtraction because 2147483648 does not fit an int. The
    // null pointer shows that the data is not read when the length is not positive.
    ripemd160_update(&st, nullptr, -2147483647 - 1);
    ripemd160_update(&st, nullptr, 0);
    ripemd160_update(&st, "c", 1);
    // Only "ab" and "c" count, so the digest below must be that of "abc".
    EXPECT_EQ(st.count_low, 3u);
    EXPECT_EQ(st.count_high, 0u);
    ripemd160_final(&st);
    EXPECT_EQ(hex_of(st.digest), "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc");
}

TEST(Ripemd160, ByteCountCarriesIntoHighWord)
{
    Ripemd160State st;
    ripemd160_init(&st);
    // The count is set to 16 below 2^32, so 40 more bytes give 2^32 + 24: 24 in the low word and 1
    // carried. The block fill is kept separately and still starts at 0, hence 40 afterwards. The
    // state no longer describes a real message, so no digest is taken from it.
    st.count_low = 0xfffffff0u;
    std::string data = pattern_bytes(40);
    ripemd160_update(&st, data.data(), 40);
    EXPECT_EQ(st.count_low, 24u);
    EXPECT_EQ(st.count_high, 1u);
    EXPECT_EQ(st.block_fill, 40);
}

TEST(Ripemd160, MarkerArchiveMatchesBuiltInDigest)
{
    std::string bytes;
    ASSERT_TRUE(test_read_file(test_data_dir() + "/" KV_MARKER_NAME, &bytes));
    // Only the leading KV_MARKER_DIGEST_BYTES of the file are digested, or the whole file if it is
    // shorter.
    size_t n = bytes.size() < (size_t)KV_MARKER_DIGEST_BYTES ? bytes.size() : (size_t)KV_MARKER_DIGEST_BYTES;
    Ripemd160State st;
    ripemd160_init(&st);
    ripemd160_update(&st, bytes.data(), (int)n);
    ripemd160_final(&st);
    EXPECT_EQ(digest_matches_hex(k_marker_digest_hex, st.digest), 1) << hex_of(st.digest);
}

// The digest of "abc": 8eb208f7e05d987a9b044a8e98c6b087f15a0bfc.
const uint8_t k_abc[20] = {0x8e, 0xb2, 0x08, 0xf7, 0xe0, 0x5d, 0x98, 0x7a, 0x9b, 0x04,
                           0x4a, 0x8e, 0x98, 0xc6, 0xb0, 0x87, 0xf1, 0x5a, 0x0b, 0xfc};

// A heap copy of exactly strlen + 1 bytes, so that reading past the terminating zero is caught by
// the address checker.
int matches_exact_copy(const std::string &text, const uint8_t digest[20])
{
    // A std::string may own spare room behind its text, which would hide a read past the end.
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    memcpy(copy.get(), text.c_str(), text.size() + 1);
    return digest_matches_hex(copy.get(), digest);
}

TEST(DigestHex, ToHexAndBack)
{
    char out[41];
    // With the buffer prefilled, a terminating zero can only come from digest_to_hex itself.
    memset(out, 'x', sizeof out);
    digest_to_hex(k_abc, out);
    EXPECT_STREQ(out, "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc");
    EXPECT_EQ(digest_matches_hex(out, k_abc), 1);
}

TEST(DigestHex, Matching)
{
    const std::string lower = "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc";
    // The shortened rows stop at different points of a digit pair: 38 characters end before the
    // last pair, while 39 leave it with one digit followed by the terminating zero.
    const struct {
        std::string text;
        int expected;
    } cases[] = {
        {lower, 1},
        {"8EB208F7E05D987A9B044A8E98C6B087F15A0BFC", 1},
        {"8Eb208f7E05d987a9B044a8e98C6b087f15A0bFc", 1},
        // Only the first 40 characters count.
        {lower + "00 and more", 1},
        // Last byte, first byte, a single digit different.
        {"8eb208f7e05d987a9b044a8e98c6b087f15a0bfd", 0},
        {"8eb208f7e05d987a9b044a8e98c6b087f15a0bcf", 0},
        {"9eb208f7e05d987a9b044a8e98c6b087f15a0bfc", 0},
        {"8eb208f7e05d987a9b044a8e98c6b088f15a0bfc", 0},
        // Short texts end the comparison at their terminating zero.
        {"", 0},
        {"8", 0},
        {lower.substr(0, 38), 0},
        {lower.substr(0, 39), 0},
        // Pairs that are not two hexadecimal digits, even where a lenient number reader would
        // accept them: byte 2 is 0x08, byte 13 is 0xc6.
        {"8eb2 8f7e05d987a9b044a8e98c6b087f15a0bfc", 0},
        {"8eb2+8f7e05d987a9b044a8e98c6b087f15a0bfc", 0},
        {"8eb208f7e05d987a9b044a8e98xcb087f15a0bfc", 0},
        {"8eb208f7e05d987a9b044a8e98c6b087f15a0bgc", 0},
        {"0x8eb208f7e05d987a9b044a8e98c6b087f15a0b", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(matches_exact_copy(c.text, k_abc), c.expected) << "text \"" << c.text << "\"";
    }
    // Null is passed directly, as the copying helper takes a std::string, which cannot be built
    // from a null pointer.
    EXPECT_EQ(digest_matches_hex(nullptr, k_abc), 0);
}

TEST(DigestHex, EveryByteValueRoundTrips)
{
    uint8_t d[20];
    // Thirteen rounds of 20 cover all 256 values. The last starts at 240 and wraps after 255 to 0
    // to 3.
    for (int base = 0; base < 256; base += 20) {
        for (int i = 0; i < 20; i++)
            d[i] = (uint8_t)(base + i);
        char out[41];
        digest_to_hex(d, out);
        // Values below 16 must keep their leading zero: the first round starts "000102", and
        // dropping zeros would make the text shorter than 40.
        ASSERT_EQ(strlen(out), 40u);
        EXPECT_EQ(digest_matches_hex(out, d), 1) << out;
        // Upper case changes just the digits a to f, and the match must hold for both forms.
        std::string upper = out;
        for (char &ch : upper)
            ch = (char)toupper((unsigned char)ch);
        EXPECT_EQ(digest_matches_hex(upper.c_str(), d), 1) << upper;
    }
}

} // namespace
