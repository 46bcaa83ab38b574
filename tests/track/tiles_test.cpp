// Ground tiles: the "tileinfo" and "texturelist" readers, tile words from names, and the friction
// and rolling-resistance lookups.
#include "core/stream.h"
#include "tests/support/test_util.h"
#include "tests/track/terrain_fixture.h"
#include "track/terrain_internal.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_loaded; // every name the loaders were asked for, in order
unsigned char g_picture[16 * 16 * 4];

// The name is recorded before the id is worked out, so the first request after a clear gets 101
// and the next 102. The ids within one read are distinct, and 0 plays the failed load.
unsigned fake_texture(const char *name)
{
    g_loaded.push_back(name);
    if (strstr(name, "missing"))
        return 0;
    return 100 + (unsigned)g_loaded.size();
}

int fake_image(const char *name, unsigned char **pixels, int *w, int *h)
{
    // The "image:" prefix keeps picture requests apart from texture requests, since both go into
    // the same list.
    g_loaded.push_back(std::string("image:") + name);
    *pixels = g_picture;
    *w = 16;
    *h = 8;
    return 1;
}

// Swaps the global tile loaders for the fakes above, so the readers run without GL or picture
// files. What a test reads ends up in t, g_loaded and the message ring.
struct TilesTest : TerrainTest {
    TileTextureLoaders saved;
    int mark = 0;
    void SetUp() override
    {
        TerrainTest::SetUp();
        // The real loaders are saved before the fakes go in, because TearDown has to put them back
        // for the tests that follow.
        saved = g_tile_loaders;
        g_tile_loaders = {fake_texture, fake_image};
        g_loaded.clear();
    }
    void TearDown() override
    {
        g_tile_loaders = saved;
        TerrainTest::TearDown();
    }
    // Writes text to a temporary file and runs the reader picked by the file name; a name other
    // than "tileinfo" goes to the texturelist reader. A failed ASSERT here leaves only this
    // helper, so the calling test still runs on.
    void read(const char *file, const std::string &text)
    {
        std::string path = test_make_temp_dir("tiles") + "/" + file;
        ASSERT_TRUE(test_write_text(path, text));
        Stream *s = stream_open(path.c_str(), "rb");
        ASSERT_NE(s, nullptr);
        // The name list is cleared and the message position taken just before parsing, so g_loaded
        // and warnings() cover this read alone. The next read discards both.
        g_loaded.clear();
        mark = g_message_ring.next;
        if (!strcmp(file, "tileinfo"))
            tileinfo_read(t, s);
        else
            texturelist_read(t, s);
        stream_close(s);
    }
    std::string warnings() const { return messages_since(mark); }
};

TEST_F(TilesTest, TileinfoWarnings)
{
    // One row is also used by position below: cases[13], the nine friction lines. A row inserted
    // above it would shift that index.
    struct Case {
        const char *lines;
        const char *warning;
    } cases[] = {
        {"friction 1\n", "tileinfo warning: bad friction parameters\n"},
        {"friction x 2\n", "tileinfo warning: bad friction parameters\n"},
        {"friction nan 2\n", "tileinfo warning: bad friction parameters\n"},
        {"roll_resist 1 2\n", "tileinfo warning: bad roll_resist parameters\n"},
        {"roll_resist 1 2 inf\n", "tileinfo warning: bad roll_resist parameters\n"},
        {"erode_radius abc\n", "tileinfo warning: bad erode_radius\n"},
        {"erode_on_speed\n", "tileinfo warning: bad erode_on_speed\n"},
        {"bogus 1 2\n", "tileinfo warning: Unknown identifier 'bogus'\n"},
        {"Friction 1 1\n", "tileinfo warning: Unknown identifier 'Friction'\n"},
        {"roost count=abc\n", "tileinfo warning: bad count\n"},
        {"roost r= g=1e40\n", "tileinfo warning: bad r\ntileinfo warning: bad g\n"},
        {"roost wobble=3 fade_a=\n", "tileinfo warning: unknown roost parameter 'wobble=3'\n"
                                     "tileinfo warning: bad fade_a\n"},
        {"roost splash=maybe\n", ""},
        {"friction 1 1\nfriction 1 2\nfriction 1 3\nfriction 1 4\nfriction 1 5\nfriction 1 6\n"
         "friction 1 7\nfriction 1 8\nfriction 9 9\n",
         "tileinfo warning: too many friction points\n"},
        {"roll_resist 1 1 1\nroll_resist 1 1 2\nroll_resist 1 1 3\nroll_resist 1 1 4\nroll_resist 1 1 5\n"
         "roll_resist 1 1 6\nroll_resist 1 1 7\nroll_resist 1 1 8\nroll_resist 1\n",
         "tileinfo warning: too many roll_resist points\n"},
        {"roost\nroost\nroost\nroost\nroost count=1\n", "tileinfo warning: too many roost types\n"},
        {"\n   \n\t\r\n  addtile\n", ""},
    };
    for (const Case &c : cases) {
        // The added addtile closes a tile in each case, which keeps the "no tiles" warning out of
        // the compared text.
        read("tileinfo", std::string(c.lines) + "addtile\n");
        // The whole message text is compared, so an extra or repeated warning fails the row just
        // as a missing one does.
        EXPECT_EQ(warnings(), c.warning) << c.lines;
    }
    // The ninth friction point is dropped, the first eight stay.
    read("tileinfo", cases[13].lines + std::string("addtile\n"));
    // A friction line gives the value first and the speed key second: "friction 1 8" is the eighth
    // point, so slot 7 holds value 1 and key 8, and "friction 9 9" leaves no trace.
    EXPECT_EQ(t->friction_value[0][7], 1.0f);
    EXPECT_EQ(t->friction_key[0][7], 8.0f);
}

TEST_F(TilesTest, NoTilesGivesTheDefaultTile)
{
    // Neither line is followed by addtile, so no tile is ever completed and the 0.2 must not show
    // up in the default tile.
    read("tileinfo", "texture @dirt.png\nfriction 0.2 1\n");
    EXPECT_EQ(t->tile_count, 1);
    EXPECT_EQ(warnings(), "tileinfo warning: no tiles, using the default tile\n");
    EXPECT_EQ(t->friction_value[0][0], 1.0f) << "the unfinished tile is dropped";
    EXPECT_EQ(t->tile_words[0], 0);
    EXPECT_EQ(t->tile_textures[0], 0u);
    read("texturelist", "\n \n");
    EXPECT_EQ(t->tile_count, 1);
    EXPECT_EQ(warnings(), "texturelist warning: no tiles, using the default tile\n");
}

TEST_F(TilesTest, PointsSortedAndClamped)
{
    // The points are given out of key order, with two at key 20 and with a negative key and value,
    // to exercise sorting and clamping together.
    read("tileinfo",
         "friction 0.5 30\nfriction 0.9 10\nfriction 0.3 -4\nfriction -2 20\nfriction 0.7 20\n"
         "roll_resist 2 6 11\nroll_resist -1 3 0\naddtile\n"
         "addtile\n");
    EXPECT_EQ(warnings(), "");
    // This is 2 to the power -20. Keys of 0 or less are raised to it because a key of 0 marks the
    // end of a list; a stored 0 would hide the points after it.
    const float key_floor = 9.5367431640625e-7f;
    const float keys[8] = {key_floor, 10, 20, 20, 30, 0, 0, 0};
    // The value -2 at key 20 is held at 0 and stays ahead of 0.7, which came later in the file.
    // The three unused slots keep value 1 and key 0.
    const float values[8] = {0.3f, 0.9f, 0.0f, 0.7f, 0.5f, 1, 1, 1};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(t->friction_key[0][i], keys[i]) << i;
        EXPECT_EQ(t->friction_value[0][i], values[i]) << i << ": equal keys keep their order";
    }
    // A roll_resist line holds two resistances and then the key. "-1 3 0" therefore sorts ahead of
    // "2 6 11", with its key raised to the floor and its -1 held at 0.
    EXPECT_EQ(t->roll_resist_key[0][0], key_floor);
    EXPECT_EQ(t->roll_resist[0][0][0], 0.0f);
    EXPECT_EQ(t->roll_resist[0][0][1], 3.0f);
    EXPECT_EQ(t->roll_resist_key[0][1], 11.0f);
    EXPECT_EQ(t->roll_resist_key[0][2], 0.0f);
    EXPECT_EQ(t->roll_resist[0][2][1], 15.0f);
    // The second tile has every default.
    EXPECT_EQ(t->tile_count, 2);
    EXPECT_EQ(t->friction_key[1][0], 1.0f);
    EXPECT_EQ(t->friction_key[1][1], 0.0f);
    EXPECT_EQ(t->roll_resist[1][0][0], 5.0f);
    // The defaults are compared by index, so this list must follow the order of the ERODE_
    // constants.
    const float erode[8] = {1, 50, 150, 2, 4, 0.25f, 10, 15};
    for (int e = 0; e < 8; e++)
        EXPECT_EQ(t->erode[1][e], erode[e]);
    for (int r = 0; r < 4; r++)
        EXPECT_EQ(t->roost_types[1][r].kind, 0);
}

TEST_F(TilesTest, RoostParameters)
{
    read("tileinfo",
         "roost splash=0 count=5\n"
         "roost splash=1 r=300 g=-1 b=255.9 a=0 fade_r=256 fade_g=-1000 fade_b=-256 fade_a=-256\n"
         "roost texture=\"@my spray.png\" slow_angle=0.5\tfast_angle=2 size=3 size=4 randomize=1.5\n"
         "roost dig=2 slip_threshold=3 slow_speed=1 fast_speed=2 grow=3 drag=4 vscale=5\n"
         "erode_depth 3\nerode_max_slope 0.75\naddtile\n");
    EXPECT_EQ(warnings(), "");
    const RoostType *r = t->roost_types[0];
    // Kind 0 is a slot with no roost line, 1 a roost with splash=0 or no splash word, and 2 one
    // with splash=1.
    EXPECT_EQ(r[0].kind, 1);
    EXPECT_EQ(r[0].count, 5.0f);
    EXPECT_EQ(r[0].slow_angle, 1.57079632679489662f) << "defaults stay";
    EXPECT_EQ(r[0].fade[3], -2);
    EXPECT_EQ(r[1].kind, 2);
    EXPECT_EQ(r[1].colour[0], 44) << "300 keeps its low 8 bits";
    // Colours lose their fraction and then keep the low 8 bits: -1 becomes 255, and 255.9 also
    // becomes 255.
    EXPECT_EQ(r[1].colour[1], 255);
    EXPECT_EQ(r[1].colour[2], 255);
    EXPECT_EQ(r[1].colour[3], 0);
    // The stored fades match the written number divided by 128 and cut toward zero: 256 gives 2,
    // and -1000 gives -7.8, stored as -7 rather than -8.
    EXPECT_EQ(r[1].fade[0], 2);
    EXPECT_EQ(r[1].fade[1], -7);
    EXPECT_EQ(r[1].fade[2], -2);
    EXPECT_EQ(r[1].fade[3], -2);
    EXPECT_EQ(r[2].kind, 1);
    EXPECT_EQ(r[2].slow_angle, 0.5f) << "radians, as written";
    EXPECT_EQ(r[2].fast_angle, 2.0f);
    EXPECT_EQ(r[2].size, 4.0f) << "later words win";
    EXPECT_EQ(r[2].randomize, 1.5f);
    EXPECT_EQ(r[3].dig, 2.0f);
    EXPECT_EQ(r[3].slip_threshold, 3.0f);
    EXPECT_EQ(r[3].slow_speed, 1.0f);
    EXPECT_EQ(r[3].fast_speed, 2.0f);
    EXPECT_EQ(r[3].grow, 3.0f);
    EXPECT_EQ(r[3].drag, 4.0f);
    EXPECT_EQ(r[3].vscale, 5.0f);
    EXPECT_EQ(t->erode[0][ERODE_DEPTH], 3.0f);
    EXPECT_EQ(t->erode[0][ERODE_MAX_SLOPE], 0.75f);
    // The spray texture by its quoted name with the blank; every type starts with "@roost.png".
    bool quoted = false;
    for (const std::string &n : g_loaded)
        quoted = quoted || n == "@my spray.png";
    EXPECT_TRUE(quoted);
    EXPECT_EQ(g_loaded.front(), "@roost.png");
    EXPECT_NE(r[2].texture, r[0].texture);
}

TEST_F(TilesTest, TexturesNamesAndWords)
{
    read("tileinfo",
         "texture @textures/grass.png\naddtile\n"
         "texture @missing.png\ntexture @dirt.png\naddtile\n"
         "  texture @dirt-grass-0101.png   \naddtile\n"
         "texture @dirt-alt1.png\naddtile\n"
         "addtile\n");
    // An assertion that stops the test, since the checks below index tiles up to 4.
    ASSERT_EQ(t->tile_count, 5);
    EXPECT_NE(t->tile_textures[0], 0u);
    EXPECT_NE(t->tile_textures[1], 0u) << "the second texture line replaces the first";
    EXPECT_EQ(t->tile_words[0], 0);
    // A tile word is one type times 65536, plus a second type times 256, plus four corner bits. A
    // plain tile has its own number in both places, so dirt, tile 1, gives 65536 + 256 = 65792.
    EXPECT_EQ(t->tile_words[1], 1 * 65536 + 1 * 256);
    // The name parts resolve to tile numbers: dirt is tile 1, grass is tile 0 despite its folder
    // prefix, and the digits 0101 read as binary give 5.
    EXPECT_EQ(t->tile_words[2], 1 * 65536 + 0 * 256 + 5);
    EXPECT_EQ(t->tile_words[3], 1 * 65536 + 1 * 256) << "an alternative texture of dirt";
    EXPECT_EQ(t->tile_words[4], 4 * 65536 + 4 * 256) << "no texture: a plain tile";
    bool trailing = false;
    for (const std::string &n : g_loaded)
        trailing = trailing || n == "@dirt-grass-0101.png   ";
    EXPECT_TRUE(trailing) << "trailing blanks belong to the value";

    // Render mode 1 loads CPU pictures.
    t->render_mode = 1;
    read("tileinfo", "texture @dirt.png\naddtile\n");
    // The pointer itself is compared: the tile holds the very buffer the loader handed out.
    EXPECT_EQ(t->tile_images[0], g_picture);
    EXPECT_EQ(t->tile_image_width[0], 16);
    EXPECT_EQ(t->tile_image_height[0], 8);
    EXPECT_EQ(t->tile_textures[0], 0u);
}

TEST_F(TilesTest, ReadingStopsAt256Tiles)
{
    std::string text;
    // One tile more than fits, followed by a bogus line that would raise a warning if the reader
    // got that far.
    for (int n = 0; n < 257; n++)
        text += "friction 0.5 1\naddtile\n";
    text += "bogus\n";
    read("tileinfo", text);
    EXPECT_EQ(t->tile_count, 256);
    EXPECT_EQ(warnings(), "") << "lines after the 256th tile are not read";
    EXPECT_EQ(t->tile_words[255], 255 * 65536 + 255 * 256);
}

TEST_F(TilesTest, Texturelist)
{
    // A line is friction, two resistances and a picture name, or the name alone, which takes the
    // defaults. The blank line adds no tile, and the carriage return does not end up in the name.
    read("texturelist", "0.8 4 12 dirt.png\n\n  grass.png\n0.5 -1 2   dirt-grass-1000.png\r\n"
                        "nan 1 1 mud.png\n");
    ASSERT_EQ(t->tile_count, 4);
    const std::vector<std::string> want = {"@dirt.png", "@grass.png", "@dirt-grass-1000.png", "@mud.png"};
    std::vector<std::string> textures;
    // Roost textures are requested through the same loader, so they are filtered out before the
    // tile names are compared.
    for (const std::string &n : g_loaded)
        if (n != "@roost.png")
            textures.push_back(n);
    EXPECT_EQ(textures, want);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(t->friction_value[0][i], 0.8f);
        EXPECT_EQ(t->friction_value[1][i], 1.0f);
        EXPECT_EQ(t->roll_resist[0][i][0], 4.0f);
        EXPECT_EQ(t->roll_resist[0][i][1], 12.0f);
        EXPECT_EQ(t->roll_resist[2][i][0], 0.0f) << "negative resistance held at 0";
        // The single friction value fills all eight slots, but only the first has a key, so the
        // list counts as one point.
        EXPECT_EQ(t->friction_key[0][i], i == 0 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(t->friction_value[3][0], 1.0f) << "a number that is not finite: the defaults";
    EXPECT_EQ(t->roost_types[0][0].kind, 1);
    EXPECT_EQ(t->roost_types[0][1].kind, 0);
    EXPECT_EQ(t->erode[0][ERODE_UPPER], 150.0f);
    // Type numbers follow the order in this file, where dirt is tile 0 and grass tile 1: 0 + 256 +
    // 8 = 264.
    EXPECT_EQ(t->tile_words[2], 0 * 65536 + 1 * 256 + 8);
}

TEST(TileNames, WordsFromNames)
{
    // The position in this list is the type number: grass 0, dirt 1.
    const char *names[] = {"grass.png", "dirt.png", "mud-x.png"};
    // The result is -1 when the name has no dash or its first part matches no listed name in full,
    // and -256 when the first part is found but the rest does not resolve. Corner digits that are
    // short or not binary leave the bits at 0.
    struct Case {
        const char *name;
        int word;
    } cases[] = {
        {"dirt.png", -1},
        {"dirt-alt2.png", 1 * 65536 + 1 * 256},
        {"dirt-grass-0101.png", 1 * 65536 + 0 * 256 + 5},
        {"grass-dirt-1000.png", 0 * 65536 + 1 * 256 + 8},
        {"dirt-grass-1111.png", 1 * 65536 + 15},
        {"dirt-grass-01x1.png", 1 * 65536},
        {"dirt-grass-01", 1 * 65536},
        {"dirt-grass-", 1 * 65536},
        {"dirt-mud-0101.png", -256},
        {"dirt-grass.png", -256},
        {"dirt-alt.png", -256},
        {"dirt-altX-grass-0101.png", -256},
        {"mud-grass-0101.png", -1},
        {"dir-grass-0101.png", -1},
        {"dirtx-grass-0101.png", -1},
        {"", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tile_parse_name(c.name, names, 3), c.word) << c.name;
    int types[4];
    tile_word_corners(2 * 65536 + 7 * 256 + 5, types);
    // The bits of 5 are 0101, so the corners alternate between types 2 and 7.
    EXPECT_EQ(std::vector<int>(types, types + 4), (std::vector<int>{2, 7, 2, 7}));
    // As a 32-bit pattern -256 is FFFFFF00, so both type fields read 255 and the corners agree
    // whatever the bits.
    tile_word_corners(-256, types);
    EXPECT_EQ(std::vector<int>(types, types + 4), (std::vector<int>{255, 255, 255, 255}));
}

TEST_F(TerrainTest, SpeedLookups)
{
    t->friction_value[3][0] = 1.0f;
    t->friction_key[3][0] = 10.0f;
    t->friction_value[3][1] = 0.5f;
    t->friction_key[3][1] = 30.0f;
    // Key 0 ends the list, so this 0.25 must never be returned; speeds above 30 stay at 0.5.
    t->friction_value[3][2] = 0.25f;
    t->friction_key[3][2] = 0.0f;
    struct Case {
        float speed, want;
    } friction[] = {{0, 1.0f}, {5, 1.0f}, {10, 1.0f}, {20, 0.8125f}, {30, 0.5f}, {40, 0.5f}, {1e30f, 0.5f}};
    // The friction lookup takes the squared speed and interpolates on squares. Speed 20 between
    // keys 10 and 30 is (400 - 100) / (900 - 100) = 0.375 of the way from 1 to 0.5, giving 0.8125.
    // The square of 1e30 exceeds the float range and must still give the last value.
    for (const Case &c : friction)
        EXPECT_FLOAT_EQ(tile_friction_at(t, 3, c.speed * c.speed), c.want) << c.speed;

    // A full list of eight: past the last key the last value.
    for (int i = 0; i < 8; i++) {
        t->friction_value[4][i] = (float)i;
        t->friction_key[4][i] = (float)(i + 1);
    }
    EXPECT_EQ(tile_friction_at(t, 4, 100.0f), 7.0f);
    // (6.25 - 4) / (9 - 4) = 0.45 of the way from value 1 to value 2.
    EXPECT_FLOAT_EQ(tile_friction_at(t, 4, 6.25f), 1.45f) << "speed 2.5 between keys 2 and 3, on squares";
    // An empty list (first key 0): the first value.
    t->friction_value[5][0] = 0.6f;
    EXPECT_EQ(tile_friction_at(t, 5, 50.0f), 0.6f);
    EXPECT_EQ(tile_friction_at(t, 999, 1.0f), tile_friction_at(t, 255, 1.0f)) << "tile numbers clamp";

    t->roll_resist[3][0][0] = 5.0f;
    t->roll_resist[3][0][1] = 15.0f;
    t->roll_resist_key[3][0] = 1.0f;
    t->roll_resist[3][1][0] = 2.0f;
    t->roll_resist[3][1][1] = 6.0f;
    t->roll_resist_key[3][1] = 11.0f;
    struct RollCase {
        float speed, a, b;
    } roll[] = {{0, 5, 15}, {1, 5, 15}, {6, 3.5f, 10.5f}, {11, 2, 6}, {50, 2, 6}};
    for (const RollCase &c : roll) {
        float out[2];
        // Unlike friction, this lookup takes the plain speed and interpolates linearly: 6 is
        // halfway between keys 1 and 11, so 5 and 2 give 3.5, and 15 and 6 give 10.5.
        tile_roll_resist_at(t, 3, c.speed, out);
        EXPECT_FLOAT_EQ(out[0], c.a) << c.speed;
        EXPECT_FLOAT_EQ(out[1], c.b) << c.speed;
    }
}

} // namespace
