// The formatted input: return values, stored values and the next unread byte, over a plain file and
// over the same text compressed; then the integer and comment helpers built on it.
#include "core/stream.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <zlib.h>

namespace {

// Runs stream_scanf over hand-written and generated inputs and compares the returned count, the
// stored values and the byte left unread with expected ones. The lambdas in cases() turn what they
// stored into text through g, hex and ints, while the random tests work out the expected bits
// themselves, for floats with designed_value. ScanTest::open writes each text to a file, plain or
// gzipped, and all tests but the last repeat their work over both. Streams are read strictly in
// order, so a conversion that takes one byte too many also spoils the checks after it.
std::string g(double v)
{
    char text[64];
    snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// Hexadecimal output shows each bit of the mantissa, so comparing two such texts is an exact
// comparison, which "%.9g" in g is not.
std::string hex(double v)
{
    char text[64];
    snprintf(text, sizeof text, "%a", v);
    return text;
}

// The expected texts begin with a digit from 8 to f, as in "0xa.ad...", because glibc prints the
// 64-bit mantissa of an x87 long double with four bits before the point. A long double of another
// layout would print differently.
std::string hex(long double v)
{
    char text[64];
    snprintf(text, sizeof text, "%La", v);
    return text;
}

// A mantissa of 5,000 digits: accumulation stops near the top of the extended range and counts the
// rest in the exponent, so "e-4990" brings it back to 10^9 instead of infinity times zero.
const char *huge_mantissa()
{
    // The string is static because Case::input keeps only a pointer; a local string would be gone
    // before the case is scanned.
    static const std::string text = "1" + std::string(4999, '0') + "e-4990 7";
    return text.c_str();
}

std::string ints(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += (out.empty() ? "" : " ") + std::to_string(v);
    return out;
}

// One case: the input, a call that scans it and writes what it stored, the return value, the stored
// text, and the next byte the stream gives (-1 at the end).
struct Case {
    const char *input;
    std::function<int(Stream *, std::string *)> scan;
    int result;
    // Left empty where the case checks only the return value and the next byte.
    std::string stored;
    int next;
};

// The return values follow one pattern. A conversion that finds unsuitable text ends the call with
// the count so far, such as 0 for "abc" with "%d". End of input gives -1 if nothing was assigned
// yet, otherwise the count. A literal that does not match gives -1 even after successful
// conversions, where the standard scanf would return the count. Suppressed conversions and "%n"
// are never counted.
std::vector<Case> cases()
{
    return {
        {"  -42abc", [](Stream *s, std::string *o) { int a = 0; int r = stream_scanf(s, "%d", &a); *o = ints({a}); return r; }, 1, "-42", 'a'},
        {"abc", [](Stream *s, std::string *o) { int a = 7; int r = stream_scanf(s, "%d", &a); *o = ints({a}); return r; }, 0, "7", 'a'},
        {"", [](Stream *s, std::string *o) { int a = 7; int r = stream_scanf(s, "%d", &a); *o = ints({a}); return r; }, -1, "7", -1},
        {"  \t\v\f\r\n", [](Stream *s, std::string *) { int a; return stream_scanf(s, "%d", &a); }, -1, "", -1},
        {"[ 1 2 3 ] 4 5", [](Stream *s, std::string *o) {
             float v[5] = {};
             int r = stream_scanf(s, " [ %f %f %f ] %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4]);
             *o = g(v[0]) + " " + g(v[1]) + " " + g(v[2]) + " " + g(v[3]) + " " + g(v[4]);
             return r; }, 5, "1 2 3 4 5", -1},
        {"[ 1 2 ] 4 5", [](Stream *s, std::string *o) {
             float v[5] = {};
             int r = stream_scanf(s, " [ %f %f %f ] %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4]);
             *o = g(v[0]) + " " + g(v[1]) + " " + g(v[2]);
             // The third "%f" meets "]", which is a failed conversion, not a failed literal: the
             // result is the count 2, v[2] keeps its zero and "]" stays unread.
             return r; }, 2, "1 2 0", ']'},
        {"[ 1 2 3 4 5", [](Stream *s, std::string *o) {
             float v[5] = {};
             int r = stream_scanf(s, " [ %f %f %f ] %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4]);
             *o = g(v[0]) + " " + g(v[1]) + " " + g(v[2]);
             // Three floats are stored before the literal "]" meets "4", yet the result is -1. A
             // caller cannot tell from -1 that its variables are untouched.
             return r; }, -1, "1 2 3", '4'},
        {"( 1 2 3 ) 4 5", [](Stream *s, std::string *) {
             float v[5];
             return stream_scanf(s, " [ %f %f %f ] %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4]); }, -1, "", '('},
        // Automatic base, and "%x" that does not skip "0x".
        {"0x1A", [](Stream *s, std::string *o) { int a = 0; int r = stream_scanf(s, "%i", &a); *o = ints({a}); return r; }, 1, "26", -1},
        {"017 0 -0x10", [](Stream *s, std::string *o) { int a = 0, b = 5, c = 0; int r = stream_scanf(s, "%i %i %i", &a, &b, &c); *o = ints({a, b, c}); return r; }, 3, "15 0 -16", -1},
        {"x1", [](Stream *s, std::string *) { int a; return stream_scanf(s, "%i", &a); }, 0, "", 'x'},
        {"0x1A", [](Stream *s, std::string *o) { int a = 9; int r = stream_scanf(s, "%x", &a); *o = ints({a}); return r; }, 1, "0", 'x'},
        {"ff 017 8", [](Stream *s, std::string *o) { int a = 0, b = 0, c = 3; int r = stream_scanf(s, "%X %o %o", &a, &b, &c); *o = ints({a, b, c}); return r; }, 2, "255 15 3", '8'},
        // Integers wrap as unsigned 32-bit values; widths and signs count.
        {"4294967297 -2147483648", [](Stream *s, std::string *o) { int a = 0, b = 0; int r = stream_scanf(s, "%d %d", &a, &b); *o = ints({a, b}); return r; }, 2, ints({1, INT_MIN}), -1},
        {"12345", [](Stream *s, std::string *o) { int a = 0; int r = stream_scanf(s, "%2d", &a); *o = ints({a}); return r; }, 1, "12", '3'},
        {"-", [](Stream *s, std::string *) { int a; return stream_scanf(s, "%d", &a); }, 0, "", -1},
        {"70000 70000", [](Stream *s, std::string *o) {
             // The neighbour h[1] must still be 22 afterwards, which shows that "%hd" writes two
             // bytes only. 70000 - 65536 = 4464 is what fits in them.
             short h[2] = {11, 22};
             // The pattern in the upper half shows whether "%ld" writes four bytes or eight. It
             // must survive, since "%ld" stores a 32-bit int here; that is why the address is
             // passed as an int pointer.
             long l = 0x7777777777777777L;
             int r = stream_scanf(s, "%hd %ld", &h[0], (int *)&l);
             *o = ints({h[0], h[1]}) + " " + std::to_string((long)(int)l) + (l >> 32 == 0x77777777L ? " high kept" : " high changed");
             return r; }, 2, "4464 22 70000 high kept", -1},
        // Floats.
        {"-1.5e2", [](Stream *s, std::string *o) { float a = 0; int r = stream_scanf(s, "%f", &a); *o = g(a); return r; }, 1, "-150", -1},
        {". 1e+x", [](Stream *s, std::string *o) { float a = 5, b = 5; int r = stream_scanf(s, "%f %f", &a, &b); *o = g(a) + " " + g(b); return r; }, 2, "0 1", 'x'},
        {"e5 ", [](Stream *s, std::string *) { float a; return stream_scanf(s, "%f", &a); }, 0, "", ' '},
        {"inf", [](Stream *s, std::string *) { float a; return stream_scanf(s, "%f", &a); }, 0, "", 'i'},
        {"0.1 2.5e-3", [](Stream *s, std::string *o) {
             double d = 0;
             long double e = 0;
             int r = stream_scanf(s, "%lf %Lf", &d, &e);
             *o = (d == 0.1 ? "0.1 " : "off ") + g((double)e);
             return r; }, 2, "0.1 0.0025", -1},
        {"1e999999999999 -1e-99999999999 5", [](Stream *s, std::string *o) {
             float a = 0, b = 1;
             int c = 0;
             int r = stream_scanf(s, "%f %f %d", &a, &b, &c);
             *o = (std::isinf(a) ? "inf " : "finite ") + g(b) + " " + std::to_string(c);
             // The huge exponents give infinity and a negative zero, and c still receives 5, so
             // the surplus exponent digits are consumed with their number.
             return r; }, 3, "inf -0 5", -1},
        {"3.14159265358979323846264338327950288419716939937510", [](Stream *s, std::string *o) {
             double d = 0;
             int r = stream_scanf(s, "%lf", &d);
             *o = std::fabs(d - 3.14159265358979323846) < 1e-15 ? "pi" : g(d);
             return r; }, 1, "pi", -1},
        // More than 37 significant digits: every digit is accumulated in extended precision.
        {"454182980486316117438778014596661156885 454182980486316117438778014596661156885", [](Stream *s, std::string *o) {
             double d = 0;
             long double e = 0;
             int r = stream_scanf(s, "%lf %Lf", &d, &e);
             *o = hex(d) + " " + hex(e);
             // The extended value equals 0x1.55b075d1f566c8p+128, exactly halfway between two
             // doubles, and rounding to even gives the one ending in 66c. The double is thus
             // rounded from the extended result, not from the decimal text.
             return r; }, 2, "0x1.55b075d1f566cp+128 0xa.ad83ae8fab364p+125", -1},
        {"81584816.42077878862178664635704348074757578 81584816.42077878862178664635704348074757578", [](Stream *s, std::string *o) {
             double d = 0;
             long double e = 0;
             int r = stream_scanf(s, "%lf %Lf", &d, &e);
             *o = hex(d) + " " + hex(e);
             // Here the extended value lies above the halfway point between two doubles by its
             // lowest bit alone, so the double rounds up to the one ending in 0a3. Losing that bit
             // during accumulation would change the result.
             return r; }, 2, "0x1.3738ac1aee0a3p+26 0x9.b9c560d77051401p+23", -1},
        {"0.12345678901234567890123456789012345678901234567890", [](Stream *s, std::string *o) {
             long double e = 0;
             int r = stream_scanf(s, "%Lf", &e);
             *o = hex(e);
             return r; }, 1, "0xf.cd6e9ba37b2f8e1p-7", -1},
        {huge_mantissa(), [](Stream *s, std::string *o) {
             double d = 0;
             int n = 0;
             int r = stream_scanf(s, "%lf %d", &d, &n);
             *o = hex(d) + " " + ints({n});
             return r; }, 2, "0x1.dcd65p+29 7", -1},
        // Words, characters and scan sets.
        {"abcdefghijklmnopqrst", [](Stream *s, std::string *o) { char w[16] = {}; int r = stream_scanf(s, "%15s", w); *o = w; return r; }, 1, "abcdefghijklmno", 'p'},
        {"5   ", [](Stream *s, std::string *o) { int a = 0; char w[8] = "keep"; int r = stream_scanf(s, "%d %s", &a, w); *o = ints({a}) + w; return r; }, 1, "5keep", -1},
        {" x", [](Stream *s, std::string *o) { char c[2] = {}; int r = stream_scanf(s, "%c", c); *o = c; return r; }, 1, " ", 'x'},
        {"a", [](Stream *s, std::string *o) { char c[4] = {}; int r = stream_scanf(s, "%3c", c); *o = c; return r; }, -1, "a", -1},
        {"abcd", [](Stream *s, std::string *o) { char w[8] = {}; int r = stream_scanf(s, "%[a-c]", w); *o = w; return r; }, 1, "abc", 'd'},
        {"]a]b", [](Stream *s, std::string *o) { char w[8] = {}; int r = stream_scanf(s, "%[]a]", w); *o = w; return r; }, 1, "]a]", 'b'},
        {"-z", [](Stream *s, std::string *o) { char w[8] = {}; int r = stream_scanf(s, "%[-a]", w); *o = w; return r; }, 1, "-", 'z'},
        {"xyz", [](Stream *s, std::string *) { char w[8]; return stream_scanf(s, "%[a-", w); }, 0, "", 'x'},
        {"\"quoted name\" next", [](Stream *s, std::string *o) { char w[32] = {}; int r = stream_scanf(s, " \"%1023[^\"]\"", w); *o = w; return r; }, 1, "quoted name", ' '},
        {"# comment\nvalue", [](Stream *s, std::string *o) { char h[2] = {}; int r = stream_scanf(s, " %1[#]%*[^\n]", h); *o = h; return r; }, 1, "#", '\n'},
        {"value", [](Stream *s, std::string *) { char h[2]; return stream_scanf(s, " %1[#]%*[^\n]", h); }, 0, "", 'v'},
        {"# x\nnext", [](Stream *s, std::string *o) { int n = -1; int r = stream_scanf(s, " #%*[^\n]%n", &n); *o = ints({n}); return r; }, 0, "3", '\n'},
        // Literals, "%%", suppression, counts and conversions that end the call.
        {"QM2", [](Stream *s, std::string *o) { int a = 0; int r = stream_scanf(s, "QM%d", &a); *o = ints({a}); return r; }, 1, "2", -1},
        {"XM2", [](Stream *s, std::string *) { int a; return stream_scanf(s, "QM%d", &a); }, -1, "", 'X'},
        {"SOUNDTABLE 3 4", [](Stream *s, std::string *o) { int a = 0, b = 0; int r = stream_scanf(s, "SOUNDTABLE %d %d", &a, &b); *o = ints({a, b}); return r; }, 2, "3 4", -1},
        {"5%x", [](Stream *s, std::string *) { int a; return stream_scanf(s, "%d%%", &a); }, 1, "", 'x'},
        {"5x", [](Stream *s, std::string *) { int a; return stream_scanf(s, "%d%%", &a); }, -1, "", 'x'},
        {"1 2", [](Stream *s, std::string *o) { int a = 0; int r = stream_scanf(s, "%*d %d", &a); *o = ints({a}); return r; }, 1, "2", -1},
        {"1 2", [](Stream *s, std::string *) { int a, b; return stream_scanf(s, "%d %u", &a, &b); }, 1, "", '2'},
        {"1 2", [](Stream *s, std::string *) { int a; return stream_scanf(s, "%d %", &a); }, 1, "", '2'},
        {"  12 34", [](Stream *s, std::string *o) {
             int a = 0, b = 0, n1 = -1, n2 = -1;
             short n3 = -1;
             int r = stream_scanf(s, "%d%n", &a, &n1);
             r += stream_scanf(s, "%n %d%hn", &n2, &b, &n3);
             *o = ints({a, n1, n2, b, n3});
             // Each call counts from zero: n1 is 4 for "  12", n2 is 0 at the start of the second
             // call, and n3 is 3 for " 34". The sum of the results is 2 because only the two "%d"
             // count.
             return r; }, 2, "12 4 0 34 3", -1},
    };
}

struct ScanTest : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        dir = test_make_temp_dir("scan");
        setenv("KV_HOME", dir.c_str(), 1);
        setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);
        // The reset comes after both variables are set, so the test starts from its own folders
        // and not from state left by an earlier test.
        vfs_reset_for_tests();
    }
    void TearDown() override { vfs_reset_for_tests(); }
    // Opens the text as a plain file or as a compressed one.
    Stream *open(const std::string &text, bool packed)
    {
        // The counter is shared by all calls, so two streams opened in one test never use the same
        // file name.
        static int counter;
        std::string path = dir + "/t" + std::to_string(++counter);
        std::string bytes = packed ? test_gzip(text) : text;
        // Only the ".gz" file is written for packed text, while the open below asks for the name
        // without it. The stream must therefore find the compressed file by itself.
        if (!test_write_file(packed ? path + ".gz" : path, bytes.data(), bytes.size()))
            return nullptr;
        Stream *s = stream_open(path.c_str(), "rb");
        if (s) {
            // Without this check a packed run could pass while reading plain data. The flag proves
            // that the gzip path is in use.
            EXPECT_EQ(s->gzip, packed ? 1 : 0);
        }
        return s;
    }
};

TEST_F(ScanTest, CaseTableOverPlainAndCompressedData)
{
    for (bool packed : {false, true}) {
        int i = 0;
        for (const Case &c : cases()) {
            // Every case gets a file of its own, so a case that leaves the stream in the wrong
            // place cannot disturb the next one.
            Stream *s = open(c.input, packed);
            ASSERT_NE(s, nullptr);
            std::string stored;
            int r = c.scan(s, &stored);
            EXPECT_EQ(r, c.result) << "case " << i << " \"" << c.input << "\" packed " << packed;
            if (!c.stored.empty()) {
                EXPECT_EQ(stored, c.stored) << "case " << i << " \"" << c.input << "\" packed " << packed;
            }
            // This read comes after the scan because it checks what the scan left behind: a byte
            // looked at but not used must come out again here.
            EXPECT_EQ(stream_getc(s), c.next) << "case " << i << " \"" << c.input << "\" packed " << packed;
            stream_close(s);
            i++;
        }
    }
}

TEST_F(ScanTest, ReadIntAndSkipComments)
{
    for (bool packed : {false, true}) {
        Stream *s = open("# one\n  # two\n\n 12 x # three\n#\n7 #", packed);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(stream_skip_comments(s), 0);
        EXPECT_EQ(stream_read_int(s), 12);
        EXPECT_EQ(stream_read_int(s), INT_MIN); // "x" is no number and stays
        EXPECT_EQ(stream_getc(s), 'x');
        stream_skip_comments(s);
        // "#" straight before its newline ends the skipping with the "#" consumed.
        EXPECT_EQ(stream_getc(s), '\n');
        // The newline left by the skipping is leading white space to stream_read_int, so it goes
        // on to 7.
        EXPECT_EQ(stream_read_int(s), 7);
        stream_skip_comments(s); // a lone "#" at the very end, then the end itself: no endless loop
        EXPECT_EQ(stream_getc(s), -1);
        stream_skip_comments(s);
        // The end of the data gives INT_MIN, the same answer as text that is no number.
        EXPECT_EQ(stream_read_int(s), INT_MIN);
        stream_close(s);
    }
}

// The designed float reading done the plain way, every digit and the scale in extended precision: m
// = m x 10 + digit up to the top of the range (later digits count in the exponent before the point,
// are dropped after it), the exponent clamped to +-20000, the scale a product of binary powers of ten
// and its reciprocal for a negative exponent. The token is known to be a whole number.
long double designed_power_of_ten(long e)
{
    // The order matches the bits tested below, from 2048 down to 1. For e = 10 the bits 8 and 2
    // are set, so p = 1e8 * 1e2. Entries up to 1e16 are exact in a 64-bit mantissa but 1e32 and
    // above are rounded, so multiplying in another order can change the last bit.
    static const long double powers[] = {1e2048L, 1e1024L, 1e512L, 1e256L, 1e128L, 1e64L,
                                         1e32L,   1e16L,   1e8L,   1e4L,   1e2L,   1e1L};
    long double p = 1.0L;
    // The largest exponent, 20000, takes four turns, and 10^8192 after the second is already
    // beyond the range. Infinity is the wanted outcome: a positive exponent then gives infinity
    // and a negative one, through the reciprocal, zero.
    for (; e >= 4096; e -= 4096)
        p *= 1e4096L;
    for (int i = 0; i < 12; i++)
        if (e & (2048 >> i))
            p *= powers[i];
    return p;
}

// For "-1.5e2" the digits give m = 15 with exponent -1, the written exponent raises that to 1, and
// 15 * 10 with the sign restored is -150. Each step rounds in long double, so changing the order
// of operations changes the bits the reader is compared with.
long double designed_value(const std::string &token)
{
    size_t i = 0;
    bool negative = token[i] == '-';
    if (token[i] == '-' || token[i] == '+')
        i++;
    long double m = 0;
    long exponent = 0;
    bool point = false;
    for (; i < token.size() && (isdigit((unsigned char)token[i]) || (token[i] == '.' && !point)); i++) {
        if (token[i] == '.') {
            point = true;
        } else if (m < 1e4931L) {
            // With m below 1e4931 one more digit keeps it under 1e4932, still within the extended
            // range, whose top is about 1.19e4932.
            m = m * 10 + (token[i] - '0');
            // point counts as 1 once the decimal point has been passed, so each fraction digit
            // taken lowers the exponent by one.
            exponent -= point;
        } else if (!point) {
            exponent++;
        }
    }
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        i++;
        // For an empty exponent such as "1e" the index equals the string's length, where
        // std::string gives a null character. No sign is seen and e stays 0.
        bool minus = token[i] == '-';
        if (token[i] == '-' || token[i] == '+')
            i++;
        long e = 0;
        // Digits past the limit are walked over but not added. e stays below 10^9, so adding it to
        // exponent cannot overflow.
        for (; i < token.size(); i++)
            if (e < 100000000L)
                e = e * 10 + (token[i] - '0');
        exponent += minus ? -e : e;
    }
    exponent = exponent > 20000 ? 20000 : exponent < -20000 ? -20000 : exponent;
    long double value = m;
    // A zero mantissa must skip the scaling, because "0e99999" would otherwise compute zero times
    // infinity, which is not a number.
    if (m != 0 && exponent != 0) {
        long double p = designed_power_of_ten(exponent < 0 ? -exponent : exponent);
        // Multiplying by the reciprocal rounds twice and may differ from m / p in the last bit, so
        // a plain division would not be an equal replacement.
        value = exponent < 0 ? m * (1.0L / p) : m * p;
    }
    return negative ? -value : value;
}

// Number texts of every shape the reader meets: short ones of the data files, runs of digits around
// 2^64 and past 10^36, leading and trailing zeros, lone points, exponents small, large and empty.
std::string random_number(std::mt19937_64 &rng)
{
    // The C++ standard fixes the output of mt19937_64 but not that of its distributions, so taking
    // the remainder keeps the tokens the same with every standard library.
    auto pick = [&rng](int n) { return (int)(rng() % (uint64_t)n); };
    auto digits = [&](int n) {
        std::string d;
        for (int k = 0; k < n; k++)
            d += (char)('0' + pick(10));
        return d;
    };
    std::string t;
    int sign = pick(4);
    if (sign == 1)
        t += '-';
    else if (sign == 2)
        t += '+';
    int shape = pick(10);
    // Half of the numbers have up to 7 whole digits, a fifth have 15 to 24 to straddle 2^64, a
    // fifth have 30 to 69, and a tenth have up to 2 and no fraction digits.
    int whole = shape < 5 ? pick(8) : shape < 7 ? 15 + pick(10) : shape < 9 ? 30 + pick(40) : pick(3);
    int fraction = shape < 5 ? pick(8) : shape < 7 ? pick(12) : shape < 9 ? pick(40) : 0;
    if (pick(8) == 0)
        t += std::string(1 + pick(25), '0');
    t += digits(whole);
    // Without whole digits the point is always written, so a token is never just a sign or an
    // exponent.
    if (pick(3) != 0 || whole == 0) {
        t += '.';
        t += digits(fraction);
        if (pick(6) == 0)
            t += std::string(1 + pick(25), '0');
    }
    if (t.find_first_of("0123456789.") == std::string::npos)
        t += '.';
    if (pick(4) == 0) {
        t += pick(2) ? 'e' : 'E';
        int es = pick(3);
        if (es == 1)
            t += '-';
        else if (es == 2)
            t += '+';
        int size = pick(10);
        // One exponent in ten is empty, five are below 40, three are below 400 and one has up to
        // 12 random digits, which goes far beyond the clamp at 20000.
        t += size == 0 ? "" : size < 6 ? std::to_string(pick(40)) : size < 9 ? std::to_string(pick(400)) : digits(1 + pick(12));
    }
    return t;
}

// The reader gives exactly the designed bits for float, double and long double, read through the
// whole formatted input from plain and compressed data (so numbers also straddle the buffer ends).
TEST_F(ScanTest, FloatsMatchTheDesignedExtendedArithmetic)
{
    std::mt19937_64 rng(20240611);
    std::vector<std::string> tokens;
    std::string text;
    const char *separators[] = {" ", "\n", "\t ", "  "};
    for (int i = 0; i < 60000; i++) {
        tokens.push_back(random_number(rng));
        text += tokens.back() + separators[rng() % 4];
    }
    // The first entries surround the limits of a 64-bit accumulator: 2^64 - 1, 2^64, and the
    // quotient 1844674407370955161, after which one more digit may no longer fit. "1.5e-4950"
    // needs 10^4951, which overflows, so its reciprocal and the result are zero.
    const char *edges[] = {"18446744073709551615", "18446744073709551616", "1844674407370955161",
                           "1844674407370955162", "18446744073709551609.5", "9223372036854775808",
                           "99999999999999999999", "0.18446744073709551615", "1e4931", "1.5e-4950",
                           "0x10", "1e+", "-.", "0000000000000000000000000001", "123456789.123456789e-5"};
    for (const char *e : edges) {
        std::string t = e;
        if (t == "0x10")
            t = "0"; // what the reader takes of "0x10": the "x" would end it
        tokens.push_back(t);
        text += t + " ";
    }
    for (bool packed : {false, true}) {
        for (int size : {0, 1, 2}) {
            Stream *s = open(text, packed);
            ASSERT_NE(s, nullptr);
            int mismatches = 0;
            for (size_t i = 0; i < tokens.size(); i++) {
                // Token i must belong to the i-th conversion on the stream, so tokens and text
                // have to be filled in the same order.
                long double want = designed_value(tokens[i]);
                bool same;
                int r;
                if (size == 0) {
                    // The expected float is rounded from the extended value, the same path as the
                    // reader's. Parsing the text directly as a float could round differently.
                    float got = 0, expected = (float)want;
                    r = stream_scanf(s, "%f", &got);
                    // Comparing bytes tells -0 from 0, which == would treat as equal.
                    same = memcmp(&got, &expected, sizeof got) == 0;
                } else if (size == 1) {
                    double got = 0, expected = (double)want;
                    r = stream_scanf(s, "%lf", &got);
                    same = memcmp(&got, &expected, sizeof got) == 0;
                } else {
                    long double got = 0;
                    r = stream_scanf(s, "%Lf", &got);
                    // An x87 long double holds its value in 10 bytes. The rest of the object is
                    // padding with no defined content and must stay out of the comparison.
                    same = memcmp(&got, &want, 10) == 0;
                }
                // The counter rises for each mismatch, but only the first five are printed,
                // because one slip in the stream can make thousands of later tokens fail.
                if ((r != 1 || !same) && mismatches++ < 5)
                    ADD_FAILURE() << "\"" << tokens[i] << "\" size " << size << " packed " << packed << " result " << r;
            }
            EXPECT_EQ(mismatches, 0);
            // All tokens are used up, so the call ends before storing anything and the int passed
            // for "%f" is not written.
            EXPECT_EQ(stream_scanf(s, "%f", &mismatches), -1);
            stream_close(s);
        }
    }
}

// Integers keep their 32-bit wrap-around, sign and 16-bit store on the fast path and across buffer ends.
TEST_F(ScanTest, IntegersMatchDigitByDigitAccumulation)
{
    std::mt19937_64 rng(77);
    std::vector<std::string> tokens;
    std::string text;
    for (int i = 0; i < 60000; i++) {
        // Every fifth token may have up to 25 digits and so wraps around; the others have at most
        // 9 and fit in 32 bits.
        int n = 1 + (int)(rng() % (i % 5 == 0 ? 25 : 9));
        std::string t = rng() % 3 == 0 ? "-" : rng() % 5 == 0 ? "+" : "";
        for (int k = 0; k < n; k++)
            t += (char)('0' + rng() % 10);
        tokens.push_back(t);
        text += t + (rng() % 2 ? " " : "\n");
    }
    for (bool packed : {false, true}) {
        Stream *s = open(text, packed);
        ASSERT_NE(s, nullptr);
        int mismatches = 0;
        for (size_t i = 0; i < tokens.size(); i++) {
            // Unsigned arithmetic wraps modulo 2^32 by definition, so 4294967297 becomes 1. The
            // same sum in an int would be undefined behaviour.
            uint32_t want = 0;
            for (char c : tokens[i])
                if (isdigit((unsigned char)c))
                    want = want * 10 + (uint32_t)(c - '0');
            if (tokens[i][0] == '-')
                want = 0u - want;
            int got = 0;
            short half = 0;
            bool same;
            // Odd tokens are read as 32-bit and even ones as 16-bit values. Since every fifth
            // token may be long, both sizes meet long numbers.
            if (i % 2) {
                same = stream_scanf(s, "%d", &got) == 1 && got == (int)want;
            } else {
                same = stream_scanf(s, "%hd", &half) == 1 && half == (short)(uint16_t)want;
            }
            if (!same && mismatches++ < 5)
                ADD_FAILURE() << "\"" << tokens[i] << "\" packed " << packed;
        }
        EXPECT_EQ(mismatches, 0);
        stream_close(s);
    }
}

// The first byte not consumed stays in the stream as its pushed-back byte, counted in the position, as
// one byte of look-ahead leaves it; a conversion that stopped at its width looked no further.
TEST_F(ScanTest, LookAheadIsLeftAsThePushedBackByte)
{
    struct Look {
        std::string input;
        const char *format;
        // position counts the pushed-back byte as read: "12 x" with "%d" gives position 3 and a
        // pushed-back space, although the number has two characters. A pushback of -1 means that
        // no byte is waiting.
        int result, position, pushback;
    };
    const std::string room(40, '.'); // short numbers with room behind them take the quick way
    const Look looks[] = {
        {"12 x", "%d", 1, 3, ' '},         {"12345", "%2d", 1, 2, -1},        {"1.5e3,", "%f", 1, 6, ','},
        {"  ab", " %n", 0, 3, 'a'},        {"abc", "%c", 1, 1, -1},           {"7", "%d", 1, 1, -1},
        {"-17;" + room, "%d", 1, 4, ';'},  {"2.5 x" + room, "%f", 1, 4, ' '}, {"12345" + room, "%2d", 1, 2, -1},
        {" 8" + room, " %d%n", 1, 3, '.'},
    };
    for (bool packed : {false, true}) {
        for (const Look &l : looks) {
            Stream *s = open(l.input, packed);
            ASSERT_NE(s, nullptr);
            int n[2] = {};
            float f = 0;
            // The format decides the pointer type: one with an "f" gets the float, the others the
            // two ints, of which they use one or both.
            int r = strchr(l.format, 'f') ? stream_scanf(s, l.format, &f) : stream_scanf(s, l.format, &n[0], &n[1]);
            EXPECT_EQ(r, l.result) << l.input;
            EXPECT_EQ(s->position, l.position) << l.input << " packed " << packed;
            EXPECT_EQ(s->pushback, l.pushback) << l.input << " packed " << packed;
            // A second call starts from that byte.
            char rest[8] = {};
            // One byte less than the array is read, so the zeros it began with still end the
            // string.
            stream_read(s, rest, sizeof rest - 1);
            // A waiting byte is already counted in position, so the remaining text starts one
            // earlier. For "12 x" that is index 2, and the rest reads " x".
            EXPECT_EQ(l.input.substr((size_t)l.position - (l.pushback >= 0 ? 1 : 0), 7), rest) << l.input;
            stream_close(s);
        }
    }
}

// The formats of the program's readers, each on one well-formed line.
TEST_F(ScanTest, ProgramFormatsReadTheirLines)
{
    Stream *s = open("ct03 9 \n 1.5 [ 1 2 3 ] [ 4 5 6 ] \n[ 1 2 ] 3 4 5 name_x \n", false);
    ASSERT_NE(s, nullptr);
    int version = 0;
    // The space that ends the format also skips the newline and the blank after it, so the next
    // call starts at 1.5.
    EXPECT_EQ(stream_scanf(s, "ct03 %d ", &version), 1);
    EXPECT_EQ(version, 9);
    float f[7];
    EXPECT_EQ(stream_scanf(s, "%f [ %f %f %f ] [ %f %f %f ] ", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6]), 7);
    EXPECT_EQ(f[6], 6.0f);
    char word[1024];
    // The width 1023 leaves room for the terminating null in word; the two have to change
    // together.
    EXPECT_EQ(stream_scanf(s, "[ %f %f ] %f %f %f %1023s ", &f[0], &f[1], &f[2], &f[3], &f[4], word), 6);
    EXPECT_STREQ(word, "name_x");
    EXPECT_EQ(stream_getc(s), -1);
    stream_close(s);
}

} // namespace
