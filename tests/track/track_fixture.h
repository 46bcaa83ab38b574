// Small track folders for the loader tests, written through the program's own writers: the ground by
// terrain_save_to, the tiles and the other text files as plain text. The data folder and home folder
// are fresh for every test (FreshFoldersTest); tile and decal pictures are read as CPU pictures and no
// GL texture is asked for.
#pragma once
#include "core/globals.h"
#include "gfx/image.h"
#include "gfx/texture.h"
#include "tests/support/folders.h"
#include "tests/track/terrain_fixture.h"
#include "track/ground_files.h"
#include "track/lighting.h"
#include "track/terrain_internal.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

inline unsigned fixture_no_texture(const char *) { return 0; }

struct TrackFixture : FreshFoldersTest {
    std::unique_ptr<Terrain> owner{new Terrain()};
    Terrain *t = owner.get(); // what the tests load into
    TileTextureLoaders saved_loaders;
    RunOptions saved_options;
    TrackLighting saved_lighting;

    void SetUp() override
    {
        FreshFoldersTest::SetUp();
        saved_loaders = g_tile_loaders;
        saved_options = g_run_options;
        saved_lighting = g_track_lighting;
        g_tile_loaders = {fixture_no_texture, image_load};
        terrain_reset(t);
    }
    void TearDown() override
    {
        terrain_free(t);
        if (g_terrain == t)
            g_terrain = nullptr;
        g_tile_loaders = saved_loaders;
        g_run_options = saved_options;
        g_track_lighting = saved_lighting;
        FreshFoldersTest::TearDown();
    }

    static float height_at(int i, int k) { return 20.0f + 8.0f * sinf(i * 0.05f) * cosf(k * 0.07f) + 0.01f * i; }

    // A terrain of level N with rolling heights, patterned shading and tilemap (tiles 0 and 1) and,
    // when asked, two decals named after "<folder>/decal.png".
    static void fill_source(Terrain *src, int level, float spacing, const std::string &folder, bool decals)
    {
        terrain_reset(src);
        ASSERT_TRUE(terrain_set_dimensions(src, level, spacing));
        terrain_allocate_grids(src);
        for (int k = 0; k < src->size; k++)
            for (int i = 0; i < src->size; i++) {
                size_t at = (size_t)i + (size_t)src->size * k;
                src->heights[at] = height_at(i, k);
                for (int c = 0; c < 3; c++)
                    src->shading[3 * at + c] = (uint8_t)((i * 3 + k * 5 + c * 7) % 129);
            }
        int side = terrain_tiles_side(level);
        for (int k = 0; k < side; k++)
            for (int i = 0; i < side; i++)
                src->tilemap[i + side * k] = (uint8_t)((i ^ k) & 1);
        if (decals) {
            decal_bins_setup(src);
            const float values[2][5] = {{100.5f, 200.25f, 0.5f, 12.0f, 1.5f}, {300.0f, 50.0f, -1.25f, 6.0f, 0.5f}};
            for (const auto &v : values) {
                Decal d;
                memset(&d, 0, sizeof d);
                d.x = v[0];
                d.z = v[1];
                d.angle = v[2];
                d.size = v[3];
                d.aspect = v[4];
                d.name = pool_string(("@" + folder + "/decal.png").c_str());
                grow_array_append(&src->decals, &d);
            }
        }
    }

    // Writes a whole ground folder data/<folder> (returns the plain path): terrain files through
    // terrain_save_to, a two-tile "texturelist" and the decal picture.
    std::string write_ground(const std::string &folder, int level = 7, float spacing = 2.0f, bool decals = true)
    {
        std::string dir = data + folder;
        mkdir(dir.c_str(), 0755);
        std::unique_ptr<Terrain> src(new Terrain());
        fill_source(src.get(), level, spacing, folder, decals);
        EXPECT_TRUE(terrain_save_to(src.get(), dir.c_str()));
        terrain_free(src.get());
        test_write_text(dir + "/texturelist", "0.9 5 15 dirt.png\n1.1 6 16 grass.png\n");
        unsigned char pixels[4 * 4 * 3];
        for (int n = 0; n < 48; n++)
            pixels[n] = (unsigned char)(n * 5);
        image_write_png_rgb_flipped((dir + "/decal.png").c_str(), pixels, 4, 4);
        return dir;
    }

    std::string file(const std::string &path)
    {
        std::string s;
        test_read_file(path, &s);
        return s;
    }
};
