// Collision shape files: the ".shp" reader and its refusals, the cache found by name or by file, the
// statues' shared copies and their limits, and the seven shape files every bike uses with their
// built-in digest.
#include "track/shape_file.h"

#include "core/digest.h"
#include "core/stream.h"
#include "tests/support/test_util.h"
#include "track/objects.h"
#include "track/objects_internal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int messages_mark()
{
    return g_message_ring.next;
}

// --- Reading ---

TEST(ShapeRead, TableOfFiles)
{
    std::string many = "4096\n";
    for (int i = 0; i < 4096; i++)
        many += std::to_string(i % 7) + " 0 0 0.5 1 1 1\n";
    struct Case {
        const char *what;
        std::string text;
        int count;    // -1: refused
        float radius; // when read
    } cases[] = {
        {"two points", "2\n0 0 0 0.5 1 1000 100\n0 1 0 0.25 0.8 2000 50\n", 2, 1.25f},
        {"any white space", "1 3\t4\n\n0   1 0.5 0.5 0.5", 1, 6.0f},
        {"no points", "0\n", 0, 0.0f},
        {"trailing text is not read", "1\n0 0 0 2 1 1 1\nrubbish 1 2", 1, 2.0f},
        {"the largest count", many, 4096, 6.5f},
        {"empty file", "", -1, 0},
        {"no count", "points 2\n", -1, 0},
        {"negative count", "-1\n0 0 0 1 1 1 1\n", -1, 0},
        {"count beyond the limit", "4097\n0 0 0 1 1 1 1\n", -1, 0},
        {"count that overflows", "99999999999\n", -1, 0},
        {"ends after six values", "1\n0 0 0 0.5 1 1000", -1, 0},
        {"ends after two values", "2\n0 0 0 1 1 1 1\n5 5", -1, 0},
        {"declares more than it holds", "4096\n0 0 0 1 1 1 1\n", -1, 0},
        {"not a number", "1\n0 0 zero 1 1 1 1\n", -1, 0},
        {"overflows to infinity", "1\n1e99 0 0 1 1 1 1\n", -1, 0},
        {"coordinate beyond the limit", "1\n0 2e6 0 1 1 1 1\n", -1, 0},
        {"negative radius", "1\n0 0 0 -1 1 1 1\n", -1, 0},
        {"negative friction", "1\n0 0 0 1 -0.5 1 1\n", -1, 0},
        {"negative spring", "1\n0 0 0 1 1 -1 1\n", -1, 0},
        {"damping beyond the limit", "1\n0 0 0 1 1 1 2e9\n", -1, 0},
    };
    for (const Case &c : cases) {
        int mark = messages_mark();
        CollisionShape *s = shape_read(test_shape_file(c.text).c_str());
        if (c.count < 0) {
            EXPECT_EQ(s, nullptr) << c.what;
            EXPECT_NE(messages_mark(), mark) << c.what << ": a refused file says why";
            shape_free_copy(s);
            continue;
        }
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(s->count, c.count) << c.what;
        EXPECT_FLOAT_EQ(s->radius, c.radius) << c.what;
        EXPECT_EQ(s->source, nullptr);
        shape_free_copy(s);
    }
}

TEST(ShapeRead, PointsInFileOrderAndGzip)
{
    const std::string text = "2\n0 0 0 0.5 1 1000 100\n0 1 0 0.25 0.8 2000 50\n";
    // Plain, and gzip-compressed under the name with ".gz" added (found when the plain one is absent).
    for (bool gzip : {false, true}) {
        std::string path = test_shape_file(text);
        if (gzip) {
            std::string bytes = test_gzip(text);
            ASSERT_TRUE(test_write_file(path + ".gz", bytes.data(), bytes.size()));
            ASSERT_EQ(remove(path.c_str()), 0);
        }
        CollisionShape *s = shape_read(path.c_str());
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(shape_name(s), path.c_str());
        EXPECT_EQ(shape_radius(s), 1.25f);
        const ShapePoint &b = s->points[1];
        EXPECT_EQ(s->points[0].spring, 1000.0f);
        EXPECT_EQ(b.y, 1.0f);
        EXPECT_EQ(b.radius, 0.25f);
        EXPECT_EQ(b.friction, 0.8f);
        EXPECT_EQ(b.spring, 2000.0f);
        EXPECT_EQ(b.damping, 50.0f);
        shape_free_copy(s);
    }
}

TEST(ShapeRead, MissingFileIsNullWithoutMessage)
{
    int mark = messages_mark();
    EXPECT_EQ(shape_read((test_make_temp_dir("shapes") + "/absent.shp").c_str()), nullptr);
    EXPECT_EQ(shape_load("@no_such_shape.shp"), nullptr);
    EXPECT_EQ(shape_load_copy(nullptr), nullptr);
    EXPECT_EQ(messages_mark(), mark);
}

// --- Cache ---

TEST(ShapeCache, FailedLoadIsNotCachedAndIsTriedAgain)
{
    std::string path = test_shape_file("1\n0 0 0 0.5 1 1000");
    EXPECT_EQ(shape_load(path.c_str()), nullptr);
    EXPECT_EQ(shape_load_copy(path.c_str()), nullptr);
    ASSERT_TRUE(test_write_text(path, "1\n0 0 0 0.5 1 1000 100\n"));
    CollisionShape *s = shape_load(path.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, 1);
}

TEST(ShapeCache, ManyNamesGrowTheCache)
{
    std::vector<CollisionShape *> shapes;
    for (int i = 0; i < 40; i++)
        shapes.push_back(shape_load(test_shape_file("1\n" + std::to_string(i) + " 0 0 1 1 1 1\n").c_str()));
    for (int i = 0; i < 40; i++) {
        ASSERT_NE(shapes[(size_t)i], nullptr);
        EXPECT_EQ(shapes[(size_t)i]->points[0].x, (float)i);
        EXPECT_EQ(shape_load(shape_name(shapes[(size_t)i])), shapes[(size_t)i]);
    }
}

// Statues share one copy of each shape (their points are only written for the length of one
// collision call, and statues never meet each other); a bike's parts take copies of their own.
TEST(ShapeCache, StatuesShareOneCopyOfEachShape)
{
    std::string path = test_shape_file("1\n0 1 0 0.5 1 1000 100\n");
    track_objects_init();
    int with = statue_create(5, 0, 5, 0, nullptr, nullptr, path.c_str());
    int also = statue_create(6, 0, 6, 0, nullptr, nullptr, path.c_str());
    int mark = messages_mark();
    int without = statue_create(9, 0, 9, 0, nullptr, nullptr, (test_make_temp_dir("shapes") + "/absent.shp").c_str());
    EXPECT_NE(messages_mark(), mark);
    const Statue *s = (const Statue *)grow_array_at(&g_statues, with);
    ASSERT_NE(s->shape, nullptr);
    EXPECT_EQ(s->shape->source, shape_load(path.c_str()));
    EXPECT_EQ(shape_radius(s->shape), 1.5f);
    EXPECT_EQ(((const Statue *)grow_array_at(&g_statues, also))->shape, s->shape);
    EXPECT_EQ(((const Statue *)grow_array_at(&g_statues, without))->shape, nullptr);
    CollisionShape *own = shape_load_copy(path.c_str());
    EXPECT_NE(own, s->shape);
    EXPECT_EQ(own->source, s->shape->source);
    shape_free_copy(own);
    track_objects_free(); // the shared copy stays with the cache; the leak check sees it go with it
}

// Other spellings of one file, and a link to it, find the shape read for the first name.
TEST(ShapeCache, SpellingsOfOneFileFindOneShape)
{
    std::string path = test_shape_file("1\n0 0 0 1 1 1 1\n");
    const std::string folder = path.substr(0, path.rfind('/')), file = path.substr(path.rfind('/') + 1);
    const std::string link = folder + "/link-" + file;
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    CollisionShape *first = shape_load(path.c_str());
    ASSERT_NE(first, nullptr);
    for (const std::string &other : {folder + "/./" + file, folder + "//" + file, link})
        EXPECT_EQ(shape_load(other.c_str()), first) << other;
    EXPECT_EQ(shape_load_shared(link.c_str()), shape_load_shared(path.c_str()));
}

// A track holds at most TRACK_MAX_STATUES statues, and their shapes TRACK_MAX_STATUE_POINTS points
// together (a shape counted for each statue that uses it); each limit is named once.
TEST(ShapeCache, StatuesAndTheirPointsAreBounded)
{
    std::string big = "4096\n";
    for (int i = 0; i < 4096; i++)
        big += std::to_string(i % 64) + " 0 " + std::to_string(i / 64) + " 0.25 1 1 1\n";
    std::string path = test_shape_file(big);
    track_objects_init();
    const int fit = TRACK_MAX_STATUE_POINTS / 4096;
    int mark = messages_mark();
    for (int i = 0; i < fit + 3; i++)
        statue_create(1, 0, 1, 0, nullptr, nullptr, path.c_str());
    int shaped = 0;
    for (int i = 0; i < g_statues.count; i++)
        shaped += ((const Statue *)grow_array_at(&g_statues, i))->shape != nullptr;
    EXPECT_EQ(shaped, fit);
    EXPECT_EQ(g_message_ring.next - mark, 1) << "said once";
    EXPECT_NE(std::string(g_message_ring.slots[mark]).find("pass the 65536 points a track may use"), std::string::npos);
    // A statue without a shape still fits.
    while (g_statues.count < TRACK_MAX_STATUES)
        statue_create(2, 0, 2, 0, nullptr, nullptr, nullptr);
    mark = messages_mark();
    EXPECT_EQ(statue_create(3, 0, 3, 0, nullptr, nullptr, nullptr), TRACK_MAX_STATUES - 1);
    statue_create(3, 0, 3, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(g_statues.count, TRACK_MAX_STATUES);
    EXPECT_EQ(g_message_ring.next - mark, 1);
    EXPECT_STREQ(g_message_ring.slots[mark], "A track holds at most 8192 statues: the rest are not made");
    // A new list starts the totals again.
    track_objects_init();
    statue_create(1, 0, 1, 0, nullptr, nullptr, path.c_str());
    EXPECT_NE(((const Statue *)grow_array_at(&g_statues, 0))->shape, nullptr);
    track_objects_free();
}

// --- The shipped shapes ---

std::string plain_data_file(const char *game_name)
{
    std::string bytes;
    EXPECT_TRUE(test_read_file(std::string(getenv("KV_TEST_DATA")) + "/" + (game_name + 1), &bytes)) << game_name;
    return bytes;
}

TEST(ShippedShapes, BuiltInDigestMatchesTheBuildersFiles)
{
    ASSERT_NE(getenv("KV_TEST_DATA"), nullptr);
    Ripemd160State state;
    ripemd160_init(&state);
    for (const char *name : g_fixed_shape_names) {
        std::string bytes = plain_data_file(name);
        EXPECT_FALSE(bytes.empty()) << name;
        ripemd160_update(&state, bytes.data(), (int)bytes.size());
    }
    ripemd160_final(&state);
    char hex[41];
    digest_to_hex(state.digest, hex);
    EXPECT_STREQ(hex, k_fixed_shapes_digest_hex);
    // The same through the file layer's game names, as the network client takes it.
    char through_layer[41];
    shape_fixed_files_digest(through_layer);
    EXPECT_STREQ(through_layer, k_fixed_shapes_digest_hex);
}

} // namespace
