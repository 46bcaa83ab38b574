// The sample track's objects, written by the program's own writers and read back through its readers:
//   <track>/billboards    tinted and plain signs and flags along the course
//   <track>/statues       rocks and posts beside it, one facing the camera, one upright
//   <track>/timing_gates  an eight-place starting gate, six checkpoints round a loop, both lap lists
// and the seeds of the billboards, statues and timing_gates fuzz targets.
//
// The course is a hexagon of radius about 220 ft about (512, 512), inside the smallest terrain (N = 7)
// at a spacing of 4 ft.
#include "tools/builder/builder.h"

#include "core/core.h"
#include "track/objects.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char k_track_folder[] = "sample";
const int k_checkpoints = 6;
const float k_centre = 512.0f;

// The course: a hexagon of radius about 220 ft about (512, 512), travelled anticlockwise seen from
// above; each corner with its direction of travel (unit length). Literal values, so the files come out
// the same from every C library.
const float k_loop[k_checkpoints][4] = {
    {732.0f, 512.0f, 0.0f, 1.0f},         {622.0f, 702.5f, -0.866f, 0.5f}, {402.0f, 702.5f, -0.866f, -0.5f},
    {292.0f, 512.0f, 0.0f, -1.0f},        {402.0f, 321.5f, 0.866f, -0.5f}, {622.0f, 321.5f, 0.866f, 0.5f},
};

void add_start_gates()
{
    TrackTiming &t = g_track_timing;
    // Eight places side by side 30 ft before the first checkpoint; each statue stands 3 ft from its
    // place, where the reader puts it (sin 0 = 0, cos 0 = 1).
    for (int g = 0; g < 8; g++) {
        float gx = k_loop[0][0] - 21.0f + 6.0f * g, gz = k_loop[0][1] - 30.0f;
        t.start_gate_position[g][0] = gx;
        t.start_gate_position[g][1] = 0.0f;
        t.start_gate_position[g][2] = gz;
        t.start_gate_angle[g] = 0.0f;
        const char *shape = g == 7 ? nullptr : START_GATE_SHAPE; // the last one shows a "null" name
        t.start_gate_statue[g] = statue_create(gx, 0.0f, gz - 3.0f, 0.0f, START_GATE_MODEL, START_GATE_TEXTURE, shape);
    }
    t.start_gate_count = 8;
}

void add_checkpoints()
{
    TrackTiming &t = g_track_timing;
    t.checkpoints = (Checkpoint *)alloc_or_exit(k_checkpoints * sizeof(Checkpoint));
    for (int i = 0; i < k_checkpoints; i++) {
        Checkpoint &c = t.checkpoints[i];
        c = Checkpoint{};
        c.centre[0] = k_loop[i][0];
        c.centre[2] = k_loop[i][1];
        c.radius = 24.0f;
        c.direction[0] = k_loop[i][2] * c.radius; // the editor's convention: as long as the radius, y = 0
        c.direction[2] = k_loop[i][3] * c.radius;
    }
    t.checkpoint_count = k_checkpoints;
    // The first lap passes every checkpoint as a timed gate; later laps time four of them and must
    // still pass the other two.
    const int32_t laps[] = {0, 1, 2, 3, 4, 5, 0, 1, 100002, 3, 100004, 5};
    t.lap_sequence = (int32_t *)alloc_or_exit(sizeof laps);
    for (int i = 0; i < 12; i++)
        t.lap_sequence[i] = laps[i];
    t.first_lap_count = 6;
    t.normal_lap_count = 6;
    t.first_lap_timed = 6;
    t.normal_lap_timed = 4;
}

void add_statues()
{
    first_file_statue = g_statues.count;
    // Rocks outside the loop between the checkpoints, turned half a radian more each.
    for (int i = 0; i < k_checkpoints; i++) {
        const float *a = k_loop[i], *b = k_loop[(i + 1) % k_checkpoints];
        float x = 0.5f * (a[0] + b[0]), z = 0.5f * (a[1] + b[1]);
        float out = 1.25f + 0.0625f * i;
        statue_create(k_centre + (x - k_centre) * out, 0.0f, k_centre + (z - k_centre) * out, 0.5f * i,
                      "@models/sample_rigid.qm", "@textures/checker-repeat.png", "@shapes/rock.shp");
    }
    // One facing the camera (heading 4: facing value 16), one upright whatever the slope.
    statue_create(k_centre, 2.0f, k_centre, 4.0f, "@models/sample_lod.qm", "@textures/sample.ppm", nullptr);
    statue_create(k_centre + 30.0f, 0.0f, k_centre, -7.0f, "@models/sample_chrome.qm", nullptr, "@shapes/post.shp");
}

void add_billboards()
{
    first_file_billboard = g_billboards.count;
    // A flag on either side of every checkpoint, tinted round the colour wheel (the last two white).
    static const char *const k_tints[] = {"#ff8000#", "#20c020#", "#2040ff#", "#ffff00#", "#ffffff#", ""};
    for (int i = 0; i < k_checkpoints; i++) {
        const float *p = k_loop[i];
        std::string flag = std::string(k_tints[i]) + "@textures/flag.seq";
        billboard_create(p[0] + p[3] * 30.0f, 0.0f, p[1] - p[2] * 30.0f, 6.0f, 0.5f, flag.c_str());
        billboard_create(p[0] - p[3] * 30.0f, 0.0f, p[1] + p[2] * 30.0f, 6.0f, 0.5f, flag.c_str());
    }
    billboard_create(k_centre, 8.0f, k_centre - 60.0f, 10.0f, 4.0f, "#c0c0c0#@textures/fence-hrepeat.png");
    billboard_create(k_centre, 0.0f, k_centre + 60.0f, 3.0f, 1.0f, "@colors/white.png");
}

bool read_file(const std::string &path, std::string *out)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buffer[4096];
    size_t n;
    out->clear();
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        out->append(buffer, n);
    fclose(f);
    return true;
}

// Writes the three files with the program's writers; true when each reads back as written.
bool write_objects(const std::string &folder)
{
    track_objects_init();
    add_start_gates();
    add_checkpoints();
    add_statues();
    add_billboards();
    const std::string billboards = folder + "/billboards", statues = folder + "/statues",
                      gates = folder + "/timing_gates";
    bool ok = track_write_billboards_to(billboards.c_str()) && track_write_statues_to(statues.c_str()) &&
              track_write_timing_gates_to(gates.c_str());
    int billboard_count = g_billboards.count - first_file_billboard;
    int statue_count = g_statues.count - first_file_statue;
    track_objects_init();
    if (ok) {
        track_read_timing_gates(gates.c_str());
        ok = g_track_timing.start_gate_count == 8 && g_track_timing.checkpoint_count == k_checkpoints &&
             track_timed_segment_count() == 10;
        ok = ok && track_read_statues(statues.c_str()) == statue_count;
        ok = ok && track_read_billboards(billboards.c_str()) == billboard_count;
    }
    track_objects_free();
    if (!ok)
        fprintf(stderr, "kv_build_data: the sample track objects do not read back\n");
    return ok;
}

bool seed(const BuilderContext &ctx, const char *target, const char *name, const std::string &bytes)
{
    return builder_write_seed(ctx, target, name, bytes.data(), bytes.size());
}

bool write_seeds(const BuilderContext &ctx, const std::string &folder)
{
    std::string billboards, statues, gates;
    if (!read_file(folder + "/billboards", &billboards) || !read_file(folder + "/statues", &statues) ||
        !read_file(folder + "/timing_gates", &gates))
        return false;
    std::string many_gates = "startinggate:\n";
    for (int i = 0; i < TRACK_MAX_START_GATES + 1; i++)
        many_gates += "[" + std::to_string(i) + " 0 0] " + std::to_string(i % 9 - 4) + "\n";
    many_gates += "checkpoints:\n10 [0 0 0] [1 0 0]\nfirstlap:\n0\nnormallap:\n0\n";
    return seed(ctx, "billboards", "sample", billboards) &&
           seed(ctx, "billboards", "tints", "[1 0 1] 2 1 #ff80zz#a.png\n[2 0 2] 2 1 #ff8000b.png\n"
                                            "[3 0 3] 2 1 #ffffff##123456#c.png\n[4 0 4] 2 1 #000000#\n") &&
           seed(ctx, "billboards", "bad", "[1e999 0 1] 2 1 a.png\n[1 0 1] 2 1\n") &&
           seed(ctx, "statues", "sample", statues) &&
           seed(ctx, "statues", "names", "[1 0 1] 0 null null null\n[2 0 2] 200 a.qm b.png c.shp\n"
                                         "[3 0 3] -7 a.qm b.png\n") &&
           seed(ctx, "timing_gates", "sample", gates) &&
           seed(ctx, "timing_gates", "many_gates", many_gates) &&
           seed(ctx, "timing_gates", "laps", "checkpoints:\n5 [0 0 0] [1 0 0]\n5 [9 0 9] [0 0 1]\n"
                                             "firstlap:\n-5 7 100007 2147483647\nnormallap:\n1 100000\n") &&
           seed(ctx, "timing_gates", "no_laps", "startinggate:\n[1 2 3] 4.0 a.qm\n  checkpoints:\t\n"
                                                "1 [0 0 0] [0 0 1]\nfirstlap:\n100000\nnormallap:\n0\n");
}

} // namespace

bool build_track_objects(const BuilderContext &ctx)
{
    const std::string folder = ctx.game_dir + "/" + k_track_folder;
    if (!builder_make_dirs(folder))
        return false;
    return write_objects(folder) && write_seeds(ctx, folder);
}
