// The picture registry without a display: a file named in several ways is decoded once, and an open
// budget refuses a picture that would pass it at the picture's header, naming the limit.
#include "gfx/image.h"
#include "gfx/texture.h"

#include "core/core.h"
#include "core/stream.h"
#include "tests/support/child_probe.h"
#include "tests/support/folders.h"
#include "tests/support/repeated_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool ring_has(const char *text)
{
    for (const auto &slot : g_message_ring.slots)
        if (strstr(slot, text))
            return true;
    return false;
}

// A w x h grey P6 picture.
std::string ppm(int w, int h)
{
    return "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + std::string((size_t)w * h * 3, '\x50');
}

struct PictureRegistry : FreshFoldersTest {
    void SetUp() override
    {
        FreshFoldersTest::SetUp();
        mkdir((data + "p").c_str(), 0755);
        g_texture_memory.generation++; // what earlier tests registered is collected
        texture_collect_old();
    }
    void TearDown() override
    {
        picture_budget_close();
        g_texture_memory.generation++;
        texture_collect_old();
        FreshFoldersTest::TearDown();
    }
    void put(const char *name, const std::string &bytes) { ASSERT_TRUE(test_write_file(data + name, bytes.data(), bytes.size())); }
};

// Three tiles naming one picture in three spellings, and a link to it, keep one decoded copy.
TEST_F(PictureRegistry, SpellingsOfOneFileShareOnePicture)
{
    put("p/pic.ppm", ppm(8, 8));
    ASSERT_EQ(symlink((data + "p/pic.ppm").c_str(), (data + "p/link.ppm").c_str()), 0);
    const int before = g_texture_registry.images.count;
    unsigned char *first = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(image_load("@p/pic.ppm", &first, &w, &h), 1);
    for (const char *other : {"@p/./pic.ppm", "@p//pic.ppm", "@P/PIC.PPM", "@p/link.ppm"}) {
        unsigned char *again = nullptr;
        ASSERT_EQ(image_load(other, &again, &w, &h), 1) << other;
        EXPECT_EQ(again, first) << other;
    }
    EXPECT_EQ(g_texture_registry.images.count, before + 1);
    // Another file with the same bytes is another picture.
    put("p/twin.ppm", ppm(8, 8));
    unsigned char *twin = nullptr;
    ASSERT_EQ(image_load("@p/twin.ppm", &twin, &w, &h), 1);
    EXPECT_NE(twin, first);
}

// A 16384 x 16384 picture of 783 KB is refused at its header in an open budget: it costs neither the
// gigabyte it would decode to nor the time; pictures that fit are counted, and one more that does not
// fit is refused with the limit named.
TEST_F(PictureRegistry, ABudgetRefusesAPictureAtItsHeaderAndNamesTheLimit)
{
    put("p/bomb.png", repeated::png_black(16384, 16384, 2, 8));
    put("p/small.ppm", ppm(256, 256));
    put("p/other.ppm", ppm(255, 256));
    ChildReport r = child_probe(
        [](std::string *text) {
            picture_budget_open(512 << 10);
            unsigned char *pixels = nullptr;
            int w = 0, h = 0;
            bool refused = image_load("@p/bomb.png", &pixels, &w, &h) == 0 &&
                           ring_has("'@p/bomb.png' passes the 0.5 MB of pictures a track may use");
            bool small = image_load("@p/small.ppm", &pixels, &w, &h) == 1;
            size_t kept = image_chain_bytes(256, 256, 4);
            // 255 wide would be kept fitted to 256, which does not fit beside the first.
            bool second = image_load("@p/other.ppm", &pixels, &w, &h) == 0 &&
                          ring_has("'@p/other.ppm' passes the 0.5 MB");
            size_t used = picture_budget_close();
            *text = std::to_string(refused) + std::to_string(small) + std::to_string(second) + " used " +
                    std::to_string(used);
            return refused && small && second && used == kept;
        },
        20000, 0);
    EXPECT_TRUE(r.passed) << r.text;
    EXPECT_LT(r.seconds, 1.0 * (CHILD_PROBE_SANITIZED ? 10 : 1));
    EXPECT_LT(r.peak_bytes, 16LL << 20);
    // Outside a budget the same picture fits (only the readers' own sizes hold it).
    unsigned char *pixels = nullptr;
    int w = 0, h = 0;
    EXPECT_EQ(image_load("@p/other.ppm", &pixels, &w, &h), 1);
    EXPECT_EQ(w, 256);
}

// A picture whose header or body runs on in two gigabytes of blanks (a gzip copy of a few kilobytes),
// or a PNG followed by two gigabytes of small chunks, costs what a picture of its size can take, not the
// gigabytes: each number of a text header is read within STREAM_RECORD_BYTES, and a PNG no further
// than its size allows.
TEST_F(PictureRegistry, PicturesThatRunOnAreReadOnlyAsFarAsTheyCanUse)
{
    const long long two_gb = 2048LL << 20;
    std::string png = repeated::png_black(4, 4, 2, 8);
    png = png.substr(0, png.size() - 12); // without IEND, then small chunks that never end
    const std::string chunk = repeated::png_chunk("zzZz", std::string(20, 'x'));
    struct Case {
        const char *name;
        std::string file;
        bool loads;
    } cases[] = {
        {"@p/header.ppm", repeated::gzip_repeated("P6\n", " ", two_gb), false},
        {"@p/body.ppm", repeated::gzip_repeated("P3\n2 2\n255\n1 2 3", " ", two_gb), false},
        {"@p/header.q7", repeated::gzip_repeated("Q7 4", "\n", two_gb), false},
        {"@p/tail.png", repeated::gzip_repeated(png, chunk, two_gb / (long long)chunk.size()), false},
        {"@p/plain.ppm", repeated::gzip_repeated(ppm(4, 4), " ", 1000), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        put((std::string(c.name + 1) + ".gz").c_str(), c.file);
        ChildReport r = child_probe(
            [&](std::string *) {
                unsigned char *pixels = nullptr;
                int w = 0, h = 0;
                return image_load(c.name, &pixels, &w, &h) == (c.loads ? 1 : 0);
            },
            20000, 0);
        EXPECT_TRUE(r.passed);
        EXPECT_LT(r.seconds, 0.5 * (CHILD_PROBE_SANITIZED ? 10 : 1));
    }
}

} // namespace
