// Ground files: save and reload, inline and picture heights, the shading files, the failure table,
// short tilemaps, decals, the atomic save and the atlas and placeholder sizes.
#include "track/ground_files_internal.h"
#include "track/objects.h"
#include "tests/track/track_fixture.h"

#include <cstdio>
#include <vector>

namespace {

// Adds the save hooks to what the base fixture cleans up. They are global, so a failing rename
// left in place would break the saves of later tests.
struct GroundFilesTest : TrackFixture {
    void TearDown() override
    {
        // The real rename, and -1 for no limit on the bytes written.
        g_ground_save_hooks = {rename, -1};
        TrackFixture::TearDown();
    }
    // Heights lie row by row: i runs along a row and k selects the row.
    float h(int i, int k) const { return t->heights[(size_t)i + (size_t)t->size * k]; }
};

TEST_F(GroundFilesTest, SaveReloadKeepsHeightsShadingTilesAndDecals)
{
    write_ground("t7");
    ASSERT_TRUE(terrain_load(t, "@t7", 1));
    EXPECT_EQ(t->detail_level, 7);
    EXPECT_EQ(t->size, 257);
    EXPECT_EQ(t->render_mode, 1);
    EXPECT_EQ(t->tile_count, 2);
    // Heights are stored in 16 bits, so one step is the range divided by 65535. A full step of
    // tolerance leaves room for rounding to the nearest sample and for float error.
    float step = (t->max_height - t->min_height) / 65535.0f;
    for (int k = 0; k < t->size; k += 7)
        for (int i = 0; i < t->size; i += 5)
            ASSERT_NEAR(h(i, k), height_at(i, k), step) << i << "," << k;
    // Checks the second of the three channels against the pattern: i = 3, k = 0 gives 9 + 7 = 16.
    // The remainder keeps values at 128 or below.
    for (int k = 0; k < t->size; k += 3)
        for (int i = 0; i < t->size; i += 3)
            ASSERT_EQ(t->shading[3 * ((size_t)i + (size_t)t->size * k) + 1], (uint8_t)((i * 3 + k * 5 + 7) % 129));
    // Column 3 of row 5 in a map 128 cells wide: 3 ^ 5 is 6, whose lowest bit is 0, so tile 0.
    EXPECT_EQ(t->tilemap[3 + 128 * 5], (3 ^ 5) & 1);
    ASSERT_EQ(t->decals.count, 2);
    const Decal *d = (const Decal *)grow_array_at(&t->decals, 1);
    EXPECT_FLOAT_EQ(d->x, 300.0f);
    EXPECT_FLOAT_EQ(d->angle, -1.25f);
    EXPECT_FLOAT_EQ(d->sin_angle, sinf(-1.25f));
    EXPECT_EQ(d->width, 4);
    EXPECT_NE(d->image, nullptr);
    EXPECT_STREQ(d->name, "@t7/decal.png");
    EXPECT_GT(t->decal_bins[0][4].count + t->decal_bins[1][4].count, 0); // (300, 50) lies in column 4
    EXPECT_EQ(t->atlas_textures, nullptr); // no atlas in software mode

    // Saved again (into the home folder) the pictures, tilemap and decals come out bit for bit the
    // same; from then on every save and reload gives back the same bytes and heights, the header too.
    g_track_path = "t7";
    // terrain_save takes its folder from g_track_path, and the results are looked for under home,
    // leaving the files under data as the reference.
    ASSERT_TRUE(terrain_save(t));
    const char *files[] = {"terrain.hf", "terrain.png", "shading.ppm", "shadingx2.ppm", "tilemap", "decals"};
    for (const char *f : files) {
        // The text header is left out of this first comparison, as its numbers may be written
        // differently from the original. It is compared from the second save on.
        if (strcmp(f, "terrain.hf")) {
            EXPECT_EQ(file(home + "t7/" + f), file(data + "t7/" + f)) << f;
        }
    }
    // Taken before the next save overwrites the same files.
    std::vector<std::string> second;
    for (const char *f : files)
        second.push_back(file(home + "t7/" + f));
    ASSERT_TRUE(terrain_load(t, "@t7", 1));
    // A copy is needed because the load below replaces the heights of the record.
    std::vector<float> first(t->heights, t->heights + 257 * 257);
    ASSERT_TRUE(terrain_save(t));
    for (size_t n = 0; n < second.size(); n++)
        EXPECT_EQ(file(home + "t7/" + files[n]), second[n]) << files[n];
    ASSERT_TRUE(terrain_load(t, "@t7", 1));
    // Compares the bits, so even a rounding drift of one unit per save and reload would show.
    EXPECT_EQ(0, memcmp(first.data(), t->heights, first.size() * sizeof(float)));
    g_track_path = nullptr;
}

TEST_F(GroundFilesTest, InlineSamplesAndPictureGiveTheSameHeights)
{
    std::string dir = write_ground("pic");
    ASSERT_TRUE(terrain_load(t, "@pic", 1));
    // Kept as a copy, the reference for both inline forms below.
    std::vector<float> from_picture(t->heights, t->heights + 257 * 257);
    std::vector<uint16_t> samples(257 * 257);
    // The samples are relative to this range, so the header below has to carry the same minimum
    // and maximum for them to mean the same heights.
    ground_quantise_heights(t, samples.data(), t->min_height, t->max_height);

    // The same samples inline after ":"; without "terrain.png" the folder still loads.
    char header[128];
    // Level, spacing, lowest and highest height; the colon at the start of the next line announces
    // inline samples.
    snprintf(header, sizeof header, "7 2.000000 %f %f\n:", (double)t->min_height, (double)t->max_height);
    std::string hf = header;
    for (uint16_t v : samples) {
        // Low byte first: 0x1234 is stored as 0x34, 0x12.
        hf += (char)(v & 255);
        hf += (char)(v >> 8);
    }
    test_write_text(dir + "/terrain.hf", hf);
    // With the picture gone, the heights can come from nowhere but the inline samples.
    remove((dir + "/terrain.png").c_str());
    // The folder has been loaded once already, so the file system layer is reset before its
    // changed contents are read again.
    vfs_reset_for_tests();
    ASSERT_TRUE(terrain_load(t, "@pic", 1));
    EXPECT_EQ(0, memcmp(from_picture.data(), t->heights, from_picture.size() * sizeof(float)));

    // A gzip copy of the header and samples reads the same.
    test_write_text(dir + "/terrain.hf.gz", test_gzip(hf));
    // Only the gzip copy is left, so a successful load proves that it was found and unpacked.
    remove((dir + "/terrain.hf").c_str());
    vfs_reset_for_tests();
    ASSERT_TRUE(terrain_load(t, "@pic", 1));
    EXPECT_EQ(0, memcmp(from_picture.data(), t->heights, from_picture.size() * sizeof(float)));
}

TEST_F(GroundFilesTest, ShadingX2WinsAndPlainShadingIsHalved)
{
    std::string dir = write_ground("sh");
    std::string x2 = file(dir + "/shadingx2.ppm");
    // A plain "shading.ppm" of all 255 is halved to 127 when it is the only one.
    std::string plain = "P6\n257 257\n255\n" + std::string(257 * 257 * 3, (char)255);
    // Both pictures are present for the first load, and their values differ, so the result tells
    // which one was used.
    test_write_text(dir + "/shading.ppm", plain);
    ASSERT_TRUE(terrain_load(t, "@sh", 1));
    // The plain picture would have given 127 here.
    EXPECT_EQ(t->shading[0], 0); // from shadingx2.ppm: (0 + 0 + 0) % 129
    // Point 10 of the first row: 30 + 7 = 37.
    EXPECT_EQ(t->shading[3 * 10 + 1], (10 * 3 + 7) % 129);
    remove((dir + "/shadingx2.ppm").c_str());
    vfs_reset_for_tests();
    ASSERT_TRUE(terrain_load(t, "@sh", 1));
    // 255 / 2 rounds down to 127. The check of the very last byte below shows that the whole
    // picture was halved, not just its start.
    EXPECT_EQ(t->shading[0], 127);
    EXPECT_EQ(t->shading[3 * 257 * 257 - 1], 127);
}

// Every failure of the table: the exact message, a failed load and a freed record.
TEST_F(GroundFilesTest, FailuresAreReportedAndLeaveTheRecordFreed)
{
    std::string dir = write_ground("bad");
    std::string hf = file(dir + "/terrain.hf"), png = file(dir + "/terrain.png");
    std::string x2 = file(dir + "/shadingx2.ppm"), tilemap = file(dir + "/tilemap");
    struct Case {
        const char *what;
        std::string name, bytes; // the file to change ("" bytes: remove it)
        const char *message;
    };
    // Complete for its size, 4 * 4 * 3 = 48 bytes, so only the dimensions can be refused.
    std::string small_ppm = "P6\n4 4\n255\n" + std::string(48, 'a');
    std::string small_pgm = "P5\n4 4\n255\n" + std::string(16, 'a');
    // The header is right but promises 257 * 257 * 3 = 198147 bytes where 1000 follow.
    std::string cut_ppm = "P6\n257 257\n255\n" + std::string(1000, 'a');
    // Each case changes one file of a good folder. The message is a fragment that has to appear in
    // the output, whatever else the load reports.
    const Case cases[] = {
        {"no terrain.hf", "terrain.hf", "", "Can't open '@bad/terrain.hf'"},
        {"three header fields", "terrain.hf", "7 2 0\n", "Bad height field parameters"},
        {"level out of range", "terrain.hf", "3 2 0 10\n", "Bad height field parameters"},
        {"zero spacing", "terrain.hf", "7 0 0 10\n", "Bad height field parameters"},
        {"huge spacing", "terrain.hf", "7 1e30 0 10\n", "Bad height field parameters"},
        {"heights beyond any ground", "terrain.hf", "7 2 -1e30 1e30\n", "Bad height field parameters"},
        {"heights not a number", "terrain.hf", "7 2 nan 10\n", "Bad height field parameters"},
        {"inline samples cut short", "terrain.hf", "7 2 0 10\n:" + std::string(1000, 'x'), "Error reading heights: '@bad/terrain.hf'"},
        {"no terrain.png", "terrain.png", "", "Error reading heights from '@bad/terrain.png'"},
        {"terrain.png not a picture", "terrain.png", "not a png", "Error reading heights from '@bad/terrain.png'"},
        {"no shading at all", "shadingx2.ppm", "", "Can't open '@bad/shading.ppm'"},
        {"shading of another size", "shadingx2.ppm", small_ppm, "Bad shading dimensions (4x4)"},
        {"shading cut short", "shadingx2.ppm", cut_ppm, "Error reading shading"},
        {"shadows unreadable", "shadows.pgm", "P5\n257 257\n255\nab", "Error reading shadows"},
        {"shadows of another size", "shadows.pgm", small_pgm, "Bad shadow dimensions (4x4)"},
        {"no texturelist", "texturelist", "", "Can't open '@bad/texturelist'"},
        {"no tilemap", "tilemap", "", "Can't open '@bad/tilemap'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir + "/" + c.name, old;
        // Remembers whether the file was there, so that one added by a case is removed afterwards
        // and cannot disturb the next.
        bool existed = test_read_file(path, &old);
        if (c.bytes.empty())
            remove(path.c_str());
        else
            test_write_text(path, c.bytes);
        // Shading falls back to the plain picture, so both have to be gone before the load fails
        // for want of shading.
        if (c.name == "shadingx2.ppm" && c.bytes.empty())
            remove((dir + "/shading.ppm").c_str());
        vfs_reset_for_tests();
        // Marks the place in the message ring, so that messages of earlier cases cannot satisfy
        // the check.
        int mark = g_message_ring.next;
        EXPECT_EQ(terrain_load(t, "@bad", 1), 0);
        EXPECT_NE(messages_since(mark).find(c.message), std::string::npos) << messages_since(mark);
        // Null pointers show that the failed load left nothing half built, however far it had got.
        EXPECT_EQ(t->heights, nullptr);
        EXPECT_EQ(t->shading, nullptr);
        EXPECT_EQ(t->decals.data, nullptr);
        if (existed)
            test_write_text(path, old);
        else
            remove(path.c_str());
    }
    vfs_reset_for_tests();
    // Also shows that the same record can be loaded again after a row of failures.
    EXPECT_TRUE(terrain_load(t, "@bad", 1)); // the folder was put back whole
}

TEST_F(GroundFilesTest, ShortTilemapIsZeroFilledAndLargeTilesClamped)
{
    std::string dir = write_ground("tm");
    // 100 cells of the 128 * 128 = 16384 that level 7 needs.
    std::string map(100, (char)7);
    test_write_text(dir + "/tilemap", map);
    int mark = g_message_ring.next;
    ASSERT_TRUE(terrain_load(t, "@tm", 1));
    EXPECT_NE(messages_since(mark).find("Short tilemap in '@tm': 100 of 16384 cells"), std::string::npos);
    EXPECT_EQ(t->tilemap[0], 1);  // tile 7 of two tiles becomes the last
    EXPECT_EQ(t->tilemap[99], 1);
    // The first cell beyond the file; the last one is checked below, so the fill reaches the end.
    EXPECT_EQ(t->tilemap[100], 0);
    EXPECT_EQ(t->tilemap[16383], 0);
}

TEST_F(GroundFilesTest, DecalsRefusedDroppedOrAbsent)
{
    std::string dir = write_ground("dc");
    // Of the seven lines only the fifth survives. A refused or dropped decal does not stop the
    // reading, but a line of another form does, so the valid seventh line is never reached.
    test_write_text(dir + "/decals", "[10 10] 0 0 1 @dc/decal.png\n"   // size 0: refused
                                     "[10 10] 0 4 0 @dc/decal.png\n"   // aspect 0: refused
                                     "[10 10] 0 1e7 1 @dc/decal.png\n"  // out of range: refused
                                     "[20 30] 0 4 1 @dc/missing.png\n" // no picture: dropped
                                     "[40 50] 0.25 4 2 @dc/decal.png\n"
                                     "[ 1 2 3 ] what\n"                // does not match: the end
                                     "[60 70] 0 4 1 @dc/decal.png\n");
    int mark = g_message_ring.next;
    ASSERT_TRUE(terrain_load(t, "@dc", 1));
    ASSERT_EQ(t->decals.count, 1);
    EXPECT_FLOAT_EQ(((Decal *)grow_array_at(&t->decals, 0))->x, 40.0f);
    std::string m = messages_since(mark);
    // Refused decals are reported by number, counted from 1.
    EXPECT_NE(m.find("Bad decal 1"), std::string::npos);
    EXPECT_NE(m.find("Bad decal 2"), std::string::npos);
    EXPECT_NE(m.find("Bad decal 3"), std::string::npos);

    // Without a "decals" file there is no decal array, and a save leaves a "decals" file alone.
    remove((dir + "/decals").c_str());
    vfs_reset_for_tests();
    ASSERT_TRUE(terrain_load(t, "@dc", 1));
    EXPECT_EQ(t->decals.data, nullptr);
    // No valid decal list, so any rewriting by the save would show.
    test_write_text(dir + "/decals", "keep me");
    ASSERT_TRUE(terrain_save_to(t, dir.c_str()));
    EXPECT_EQ(file(dir + "/decals"), "keep me");
}

TEST_F(GroundFilesTest, FlatTerrainSavesZeroSamples)
{
    std::string dir = write_ground("flat");
    ASSERT_TRUE(terrain_load(t, "@flat", 1));
    // Equal heights make the range zero, so quantising must not divide by it.
    for (size_t n = 0; n < 257 * 257; n++)
        t->heights[n] = 3.5f;
    ASSERT_TRUE(terrain_save_to(t, dir.c_str()));
    // Lowest and highest are both 3.5, which lets every sample be 0.
    EXPECT_EQ(file(dir + "/terrain.hf"), "7 2.000000 3.500000 3.500000\n");
    vfs_reset_for_tests();
    ASSERT_TRUE(terrain_load(t, "@flat", 1));
    // The reader allocates the samples and the caller releases them with free.
    unsigned short *samples = nullptr;
    int w = 0, hgt = 0;
    ASSERT_TRUE(image_read_png_grey16((dir + "/terrain.png").c_str(), &samples, &w, &hgt));
    for (int n = 0; n < w * hgt; n++)
        ASSERT_EQ(samples[n], 0);
    free(samples);
    // A zero sample gives back the minimum, so the height is exact and needs no tolerance.
    EXPECT_EQ(h(100, 100), 3.5f);
}

// A save that fails part way - a write or any one replacement - leaves the old files, all of them, and
// no new copies behind.
TEST_F(GroundFilesTest, FailedSaveKeepsTheOldFiles)
{
    std::string dir = write_ground("atomic");
    ASSERT_TRUE(terrain_load(t, "@atomic", 1));
    const char *names[] = {"terrain.hf", "terrain.png", "shading.ppm", "shadingx2.ppm", "tilemap", "decals"};
    // The bytes that every failed save below has to leave in place.
    std::vector<std::string> before;
    for (const char *n : names)
        before.push_back(file(dir + "/" + n));
    for (int i = 0; i < 257 * 257; i++)
        t->heights[i] += 50.0f; // changes terrain.hf (the header) and nothing in terrain.png
    // Moving all heights alike only shifts the range in the header. Moving one against the rest
    // changes the samples as well.
    t->heights[5] = 0.0f;       // and now the picture too

    // Static, because the lambda has to convert to a plain function pointer and so cannot capture
    // a local.
    static int renames_left;
    // With 1 left the first call renames for real; the second and every later one return -1.
    auto failing_rename = [](const char *from, const char *to) { return renames_left-- > 0 ? rename(from, to) : -1; };
    // renames is how many replacements may succeed and budget how many bytes may be written before
    // a write fails, with -1 for no limit.
    struct Way {
        const char *what;
        int renames;
        long long budget;
    };
    // Six files are replaced, so 5 successes leave the last to fail. For write failures 1000
    // renames are more than enough, and the budget picks the place: 10 bytes end inside the
    // header, while 400000 outlast the two shading pictures of 198147 bytes of samples each and
    // end in the 16384 bytes of the tilemap.
    const Way ways[] = {{"first replacement", 0, -1}, {"second replacement (terrain.png)", 1, -1},
                        {"last replacement", 5, -1},   {"header write", 1000, 10},
                        {"shading write", 1000, 100},  {"tilemap write", 1000, 400000}};
    for (const Way &w : ways) {
        SCOPED_TRACE(w.what);
        renames_left = w.renames;
        g_ground_save_hooks = {failing_rename, w.budget};
        int mark = g_message_ring.next;
        EXPECT_EQ(terrain_save_to(t, dir.c_str()), 0);
        EXPECT_NE(messages_since(mark).find("the old files are kept"), std::string::npos);
        for (size_t n = 0; n < before.size(); n++) {
            // All six are compared, since a mix of old and new files would no longer belong
            // together.
            EXPECT_EQ(file(dir + "/" + names[n]), before[n]) << names[n];
            std::string ignored;
            // Neither the new copies nor the set-aside old ones may stay behind.
            EXPECT_FALSE(test_read_file(dir + "/" + names[n] + ".new", &ignored)) << names[n];
            EXPECT_FALSE(test_read_file(dir + "/" + names[n] + ".old", &ignored)) << names[n];
        }
    }
    g_ground_save_hooks = {rename, -1};
    // The terrain in memory has come through the failures and can still be saved.
    EXPECT_TRUE(terrain_save_to(t, dir.c_str()));
    // Shows that the save really had something to change, without which the comparisons above
    // would pass for nothing.
    EXPECT_NE(file(dir + "/terrain.hf"), before[0]);
    EXPECT_NE(file(dir + "/terrain.png"), before[1]);
    std::string ignored;
    EXPECT_FALSE(test_read_file(dir + "/terrain.hf.old", &ignored));
}

TEST_F(GroundFilesTest, SaveWithoutTrackFolderOrIntoRefusedFolder)
{
    write_ground("nf");
    ASSERT_TRUE(terrain_load(t, "@nf", 1));
    // Without a track folder the name has no directory in front, which is why the message quotes
    // the bare 'terrain.hf'.
    g_track_path = nullptr;
    int mark = g_message_ring.next;
    EXPECT_EQ(terrain_save(t), 0);
    EXPECT_NE(messages_since(mark).find("Can't open 'terrain.hf'"), std::string::npos);
    // A path that climbs out with ".." is refused.
    EXPECT_EQ(terrain_save_to(t, "@../outside"), 0);
    // A record that was reset but never loaded has no ground to write, so saving it fails too.
    Terrain *empty = new Terrain();
    terrain_reset(empty);
    EXPECT_EQ(terrain_save_to(empty, data.c_str()), 0);
    delete empty;
}

TEST_F(GroundFilesTest, ModesAtlasAndPlaceholders)
{
    write_ground("m");
    // Without a GL context mode 3 cannot be had and falls back to software; mode 2 makes the atlas
    // table (no textures yet) with its marks cleared.
    for (int mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        int mark = g_message_ring.next;
        ASSERT_TRUE(terrain_load(t, "@m", mode));
        int expect = mode == 2 ? 2 : 1;
        EXPECT_EQ(t->render_mode, expect);
        // The two fragments cannot be confused: "with " stands directly before the name, so "with
        // TexSubImage" does not occur in the other message.
        EXPECT_NE(messages_since(mark).find(expect == 1 ? "with TexSubImage" : "with CopyTexSubImage"), std::string::npos);
        EXPECT_EQ(t->atlas_textures != nullptr, expect == 2);
        // 0 is no texture, -1 a block not yet built, and the ring centre lies nowhere: after a
        // load everything still waits for its first update.
        EXPECT_EQ(t->block_textures[0], 0u);
        EXPECT_EQ(t->block_stamps[3], -1);
        EXPECT_EQ(t->ring_centre_x, TERRAIN_RING_NOWHERE);
        if (expect == 2) {
            EXPECT_EQ(t->atlas_count, 1);
            EXPECT_EQ(t->atlas_dirty[0], 0);
            EXPECT_FLOAT_EQ(t->atlas_scale, 1.0f / 512.0f);
        }
    }
    // Normal map only with dynamic lighting, normal mapping and a GL mode.
    g_track_lighting.dynamic_lighting = 1;
    ASSERT_TRUE(terrain_load(t, "@m", 2));
    EXPECT_TRUE(t->has_normal_map);
    ASSERT_NE(t->normal_map, nullptr);
    EXPECT_NE(t->block_normal_textures, nullptr);
    EXPECT_EQ(t->normal_map[1], 255); // green: no shadow
    // The lighting settings are unchanged, so software mode alone is what rules out the normal
    // map, and the one from the load before has to be gone.
    ASSERT_TRUE(terrain_load(t, "@m", 1));
    EXPECT_FALSE(t->has_normal_map);
    EXPECT_EQ(t->normal_map, nullptr);
    terrain_free(t);
    terrain_free(t); // a freed record frees nothing
    EXPECT_EQ(t->block_textures, nullptr);
}

TEST(GroundSizes, AtlasBlockSizeAndChecker)
{
    // The side does not simply double with the level and the scale changes between 1/512 and
    // 1/256, so each level is pinned by its own row.
    struct {
        int level, v;
        float scale;
    } atlas[] = {{7, 1, 1 / 512.0f}, {8, 2, 1 / 256.0f}, {9, 3, 1 / 512.0f}, {10, 6, 1 / 256.0f}, {11, 11, 1 / 512.0f}};
    for (auto &a : atlas) {
        EXPECT_EQ(terrain_atlas_side(a.level), a.v) << a.level;
        EXPECT_FLOAT_EQ(terrain_atlas_scale_for(a.level), a.scale) << a.level;
    }
    // Sizes run from 128 up to 256 in modes 1 and 2 and up to 1024 in mode 3. Settings outside are
    // clamped, zero and negative ones included: 4096 becomes 1024 and -64 becomes 128.
    struct {
        int mode, setting, size;
    } blocks[] = {{1, 128, 128}, {1, 512, 256}, {2, 1024, 256}, {3, 512, 512}, {3, 4096, 1024}, {3, 100, 128}, {1, 0, 128}, {3, -64, 128}};
    for (auto &b : blocks)
        EXPECT_EQ(terrain_block_size_for(b.mode, b.setting), b.size) << b.mode << " " << b.setting;
    // Checker: white where (x / cell) XOR (y / cell) is odd, scaled by brightness / 255.
    std::vector<uint8_t> px(8 * 8 * 3);
    terrain_checker_pixels(8, 2, 212, px.data());
    // Reads the first channel of pixel (x, y) in a picture 8 wide.
    auto at = [&](int x, int y) { return px[3 * (x + 8 * y)]; };
    EXPECT_EQ(at(0, 0), 0);
    // Cells are 2 wide, so (2, 0) is in cell (1, 0): 1 ^ 0 is odd and white is scaled to 255 * 212
    // / 255 = 212. At (2, 2) the cell is (1, 1) and the result is black.
    EXPECT_EQ(at(2, 0), 212);
    EXPECT_EQ(at(2, 2), 0);
    EXPECT_EQ(at(1, 3), 212);
    EXPECT_EQ(at(7, 7), 0);
}

} // namespace
