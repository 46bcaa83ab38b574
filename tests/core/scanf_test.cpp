// The formatted input: return values, stored values and the next unread byte, over a plain file and
// over the same text compressed; then the integer and comment helpers built on it.
#include "core/stream.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <zlib.h>

namespace {

std::string g(double v)
{
    char text[64];
    snprintf(text, sizeof text, "%.9g", v);
    return text;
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
    std::string stored;
    int next;
};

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
             return r; }, 2, "1 2 0", ']'},
        {"[ 1 2 3 4 5", [](Stream *s, std::string *o) {
             float v[5] = {};
             int r = stream_scanf(s, " [ %f %f %f ] %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4]);
             *o = g(v[0]) + " " + g(v[1]) + " " + g(v[2]);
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
             short h[2] = {11, 22};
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
             return r; }, 3, "inf -0 5", -1},
        {"3.14159265358979323846264338327950288419716939937510", [](Stream *s, std::string *o) {
             double d = 0;
             int r = stream_scanf(s, "%lf", &d);
             *o = std::fabs(d - 3.14159265358979323846) < 1e-15 ? "pi" : g(d);
             return r; }, 1, "pi", -1},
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
        vfs_reset_for_tests();
    }
    void TearDown() override { vfs_reset_for_tests(); }
    // Opens the text as a plain file or as a compressed one.
    Stream *open(const std::string &text, bool packed)
    {
        static int counter;
        std::string path = dir + "/t" + std::to_string(++counter);
        std::string bytes = packed ? test_gzip(text) : text;
        if (!test_write_file(packed ? path + ".gz" : path, bytes.data(), bytes.size()))
            return nullptr;
        Stream *s = stream_open(path.c_str(), "rb");
        if (s) {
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
            Stream *s = open(c.input, packed);
            ASSERT_NE(s, nullptr);
            std::string stored;
            int r = c.scan(s, &stored);
            EXPECT_EQ(r, c.result) << "case " << i << " \"" << c.input << "\" packed " << packed;
            if (!c.stored.empty()) {
                EXPECT_EQ(stored, c.stored) << "case " << i << " \"" << c.input << "\" packed " << packed;
            }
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
        EXPECT_EQ(stream_read_int(s), 7);
        stream_skip_comments(s); // a lone "#" at the very end, then the end itself: no endless loop
        EXPECT_EQ(stream_getc(s), -1);
        stream_skip_comments(s);
        EXPECT_EQ(stream_read_int(s), INT_MIN);
        stream_close(s);
    }
}

// The formats of the program's readers, each on one well-formed line.
TEST_F(ScanTest, ProgramFormatsReadTheirLines)
{
    Stream *s = open("ct03 9 \n 1.5 [ 1 2 3 ] [ 4 5 6 ] \n[ 1 2 ] 3 4 5 name_x \n", false);
    ASSERT_NE(s, nullptr);
    int version = 0;
    EXPECT_EQ(stream_scanf(s, "ct03 %d ", &version), 1);
    EXPECT_EQ(version, 9);
    float f[7];
    EXPECT_EQ(stream_scanf(s, "%f [ %f %f %f ] [ %f %f %f ] ", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6]), 7);
    EXPECT_EQ(f[6], 6.0f);
    char word[1024];
    EXPECT_EQ(stream_scanf(s, "[ %f %f ] %f %f %f %1023s ", &f[0], &f[1], &f[2], &f[3], &f[4], word), 6);
    EXPECT_STREQ(word, "name_x");
    EXPECT_EQ(stream_getc(s), -1);
    stream_close(s);
}

} // namespace
