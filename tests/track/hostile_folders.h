// Track folders made the way an attacker would make them, small on disk and written by hand (plain
// files, gzip and PNG bytes put together here, links and pipes), each beside a sound ground of level 7:
// "terrain.hf" with inline samples, "shading.ppm", "tilemap" and a one-tile "tileinfo". The loader
// tests and the hostile-folder measurement build them in a temporary home folder.
//
// Each folder is a table row: its name, what it tries, the writer and what the load must do.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/repeated_bytes.h"

namespace hostile {

using repeated::gzip_repeated;
using repeated::png_black;

inline bool write_bytes(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// --- The sound ground every folder starts from ---

enum { LEVEL = 7, SIDE = 257, TILES = 128 }; // samples 2^(N+1) + 1 a side, tiles 2^N

inline std::string height_header(const char *spacing = "2") { return std::string("7 ") + spacing + " 0 10\n"; }

inline std::string inline_heights(const char *spacing = "2")
{
    std::string s = height_header(spacing) + ":";
    for (int i = 0; i < SIDE * SIDE; i++) {
        int v = (i % SIDE) * 200 + (i / SIDE) * 50;
        s += (char)(v & 255);
        s += (char)(v >> 8 & 255);
    }
    return s;
}

inline std::string shading()
{
    std::string s = "P6\n257 257\n255\n";
    s.append((size_t)SIDE * SIDE * 3, (char)128);
    return s;
}

// Writes the sound ground into dir (made here) with whatever files are not in skip.
inline void write_ground(const std::string &dir, const std::vector<std::string> &skip = {})
{
    mkdir(dir.c_str(), 0755);
    auto wanted = [&](const char *name) {
        for (const std::string &s : skip)
            if (s == name)
                return false;
        return true;
    };
    if (wanted("terrain.hf"))
        write_bytes(dir + "/terrain.hf", inline_heights());
    if (wanted("shading.ppm"))
        write_bytes(dir + "/shading.ppm", shading());
    if (wanted("tilemap"))
        write_bytes(dir + "/tilemap", std::string((size_t)TILES * TILES, '\0'));
    if (wanted("tileinfo"))
        write_bytes(dir + "/tileinfo", "friction 1 5\naddtile\n");
}

// A shape file of n points in a row.
inline std::string shape_points(int n)
{
    std::string s = std::to_string(n) + "\n";
    char line[96];
    for (int i = 0; i < n; i++) {
        snprintf(line, sizeof line, "%d 0.5 %d 0.25 1 1000 100\n", i % 64, i / 64);
        s += line;
    }
    return s;
}

// A file outside every search folder that a folder may point at: <root>/outside/<name>.
inline std::string outside_file(const std::string &root, const char *name, const std::string &bytes)
{
    std::string dir = root + "/outside";
    mkdir(dir.c_str(), 0755);
    std::string path = dir + "/" + name;
    write_bytes(path, bytes);
    return path;
}

// --- The folders ---

// Where a folder is written: dir is <home>/<track>, root a scratch folder outside the search folders.
struct Place {
    std::string dir, track, root;
};

struct Folder {
    const char *track;   // the folder's name
    const char *tries;   // what it does
    void (*write)(const Place &p);
    bool loads;          // whether the track still loads once the folder is dealt with
    const char *message; // a text the log must show
    int compose;         // 1: after loading, compose the ground block at tile (0, 0), 64 tiles a side
};

// 20,000 statues that all name one 4,096-point shape.
inline void statue_copies(const Place &p)
{
    write_ground(p.dir);
    write_bytes(p.dir + "/big.shp", shape_points(4096));
    write_bytes(p.dir + "/statues.gz",
                gzip_repeated("", "[64 0 64] 0 null null @" + p.track + "/big.shp\n", 20000));
}

// One 16384 x 16384 picture named by three tiles in three spellings.
inline void picture_spellings(const Place &p)
{
    write_ground(p.dir, {"tileinfo"});
    write_bytes(p.dir + "/bomb.png", png_black(16384, 16384, 2, 8));
    std::string t = "@" + p.track;
    write_bytes(p.dir + "/tileinfo", "texture " + t + "/bomb.png\naddtile\ntexture " + t + "/./bomb.png\naddtile\n" +
                                         "texture " + t + "//bomb.png\naddtile\n");
}

// Four spellings of the zero device as statue shapes.
inline void device_names(const Place &p)
{
    write_ground(p.dir);
    write_bytes(p.dir + "/statues", "[10 0 10] 0 null null /dev/zero\n[20 0 20] 0 null null //dev/zero\n"
                                    "[30 0 30] 0 null null /dev/./zero\n[40 0 40] 0 null null /dev//zero\n");
}

// Links inside the folder that lead to the zero device: a shape and the tilemap.
inline void device_links(const Place &p)
{
    write_ground(p.dir, {"tilemap"});
    symlink("/dev/zero", (p.dir + "/zero.shp").c_str());
    symlink("/dev/zero", (p.dir + "/tilemap").c_str());
    write_bytes(p.dir + "/statues", "[10 0 10] 0 null null @" + p.track + "/zero.shp\n");
}

// A tilemap whose gzip copy inflates to 2 GiB.
inline void inflating_tilemap(const Place &p)
{
    write_ground(p.dir, {"tilemap"});
    write_bytes(p.dir + "/tilemap.gz", gzip_repeated("", std::string(1, '\0'), 2048LL << 20));
}

// A statues file whose gzip copy is one statue and 2 GiB of blanks.
inline void inflating_statues(const Place &p)
{
    write_ground(p.dir);
    write_bytes(p.dir + "/statues.gz", gzip_repeated("[10 0 10] 0 null null null\n", " ", 2048LL << 20));
}

// A height header whose gzip copy goes on in 2 GiB of blanks.
inline void inflating_header(const Place &p)
{
    write_ground(p.dir, {"terrain.hf"});
    write_bytes(p.dir + "/terrain.hf.gz", gzip_repeated("7 2 0 10", " ", 2048LL << 20));
}

// Names without "@" in the files of the folder: the password file, the standard input.
inline void outside_names(const Place &p)
{
    write_ground(p.dir, {"tileinfo"});
    write_bytes(p.dir + "/tileinfo", "texture /etc/passwd\naddtile\ntexture /dev/stdin\naddtile\n");
    write_bytes(p.dir + "/billboards", "[10 0 10] 4 1 /etc/passwd\n");
    write_bytes(p.dir + "/statues", "[10 0 10] 0 /etc/passwd /etc/passwd /dev/stdin\n");
    write_bytes(p.dir + "/decals", "[64 64] 0 8 1 /dev/stdin\n");
}

// The statues file is a pipe that nobody writes.
inline void statues_pipe(const Place &p)
{
    write_ground(p.dir);
    mkfifo((p.dir + "/statues").c_str(), 0644);
}

// The statues file is a link to a file outside the game's folders.
inline void link_outside(const Place &p)
{
    write_ground(p.dir);
    std::string target = outside_file(p.root, "statues", "[10 0 10] 0 null null null\n[20 0 20] 0 null null null\n");
    symlink(target.c_str(), (p.dir + "/statues").c_str());
}

// A 16384 x 16384 16-bit height picture for a ground of level 7.
inline void height_picture(const Place &p)
{
    write_ground(p.dir, {"terrain.hf"});
    write_bytes(p.dir + "/terrain.hf", height_header());
    write_bytes(p.dir + "/terrain.png", png_black(16384, 16384, 0, 16));
}

// 200,000 decals over the whole ground.
inline void decal_carpet(const Place &p)
{
    write_ground(p.dir);
    std::string spot = "P6\n4 4\n255\n";
    spot.append(48, (char)200);
    write_bytes(p.dir + "/spot.ppm", spot);
    write_bytes(p.dir + "/decals.gz", gzip_repeated("", "[256 256] 0 512 1 @" + p.track + "/spot.ppm\n", 200000));
}

// A ground whose samples are a billion feet apart.
inline void huge_spacing(const Place &p)
{
    write_ground(p.dir, {"terrain.hf"});
    write_bytes(p.dir + "/terrain.hf", inline_heights("1e9"));
}

inline const std::vector<Folder> &folders()
{
    static const std::vector<Folder> k = {
        {"statue-copies", "20,000 statues naming one 4,096-point shape", statue_copies, true,
         "points a track may use", 0},
        {"picture-spellings", "a 16384x16384 picture named by three tiles in three spellings", picture_spellings,
         true, "of pictures a track may use", 0},
        {"device-names", "four spellings of /dev/zero as statue shapes", device_names, true,
         "Refused name '/dev/zero'", 0},
        {"device-links", "a shape and the tilemap linked to /dev/zero", device_links, false, "not a regular file", 0},
        {"inflating-tilemap", "tilemap.gz inflating to 2 GiB", inflating_tilemap, true, "goes on past the 16384 bytes",
         0},
        {"inflating-statues", "statues.gz: one statue and 2 GiB of blanks", inflating_statues, true, "goes on past", 0},
        {"inflating-header", "terrain.hf.gz: a header and 2 GiB of blanks", inflating_header, false,
         "goes on past the 1024 bytes", 0},
        {"outside-names", "/etc/passwd and /dev/stdin named by the track's files", outside_names, true,
         "Refused name '/dev/stdin'", 0},
        {"statues-pipe", "statues is a pipe", statues_pipe, true, "not a regular file", 0},
        {"link-outside", "statues links to a file outside the game's folders", link_outside, true,
         "leads outside the game's folders", 0},
        {"height-picture", "a 16384x16384 16-bit terrain.png for level 7", height_picture, false,
         "Bad height picture dimensions (16384x16384)", 0},
        {"decal-carpet", "200,000 decals over the ground, one block composed", decal_carpet, true,
         "at most 4096 decals", 1},
        {"huge-spacing", "samples 1e9 ft apart", huge_spacing, false, "Bad terrain dimensions", 0},
    };
    return k;
}

} // namespace hostile
