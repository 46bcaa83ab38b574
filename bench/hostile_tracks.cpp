// What loading a stranger's track folder costs: every hostile folder of tests/track/hostile_folders.h
// and the two sample tracks, each loaded headless (render mode 1) in a child process of its own, side by
// side in one run. For each: the wall time of the load (the median of five loads for the sample tracks,
// each after a track change), the peak of the resident memory above what the child held before it, and
// how it ended. A child that passes the address-space ceiling ends in the out-of-memory exit; one that
// passes the deadline is killed. The standard input is a pipe nobody writes, as a terminal nobody types
// into would be.
//
// Usage: bench_hostile_tracks [--timeout seconds] [--ceiling megabytes] [name ...]
// The sample tracks come from KV_HOME, else the build's game folder; the hostile folders are made in a
// temporary home folder.
#include "bench/bench_home.h"
#include "core/globals.h"
#include "core/stream.h"
#include "gfx/texture.h"
#include "tests/support/child_probe.h"
#include "tests/support/temp_folder.h"
#include "tests/track/hostile_folders.h"
#include "track/ground_compose_internal.h"
#include "track/objects.h"
#include "track/terrain.h"
#include "track/track_load.h"
#include "track/track_startup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void change_track()
{
    track_free();
    g_texture_memory.generation++;
    g_texture_memory.bytes = 0;
    texture_collect_old();
}

// The newest messages, oldest first, on one line.
std::string last_messages(int n)
{
    std::string out;
    for (int k = n; k >= 1; k--) {
        const char *m = g_message_ring.slots[(g_message_ring.next - k + 2 * MESSAGE_RING_SLOTS) % MESSAGE_RING_SLOTS];
        if (!*m)
            continue;
        std::string line(m);
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (!out.empty())
            out += " | ";
        out += line.substr(0, 90);
    }
    return out;
}

bool load_once(const char *track, int compose, std::string *text)
{
    g_terrain = &g_terrain_record;
    g_track_render_mode = 1;
    g_track_path = track;
    int ok = track_load();
    char line[160];
    snprintf(line, sizeof line, "%s, %d statues, %d decals", ok ? "loaded" : "refused", g_statues.count,
             ok && g_terrain->decals.data ? g_terrain->decals.count : 0);
    *text = line;
    if (ok && compose)
        ground_compose_block(g_terrain, 0, 0, 0, 64);
    return ok != 0;
}

struct Row {
    std::string name, tries;
    ChildReport r;
};

void print_row(const Row &row, long long ceiling_mb)
{
    std::string end;
    if (row.r.timed_out)
        end = "killed at the deadline";
    else if (!row.r.finished)
        end = row.r.exit_status == 1 ? "out-of-memory exit at the " + std::to_string(ceiling_mb) + " MB ceiling"
                                     : "died (status " + std::to_string(row.r.exit_status) + ")";
    else
        end = row.r.text;
    char mem[32];
    if (row.r.finished)
        snprintf(mem, sizeof mem, "%9.1f MB", (double)row.r.peak_bytes / 1048576.0);
    else
        snprintf(mem, sizeof mem, "%12s", "-");
    printf("%-18s %9.3f s %s  %s\n", row.name.c_str(), row.r.seconds, mem, end.c_str());
    if (!row.tries.empty())
        printf("%-18s   (%s)\n", "", row.tries.c_str());
    fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    int timeout_s = 60;
    long long ceiling_mb = 6144;
    std::vector<std::string> only;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--timeout" && i + 1 < argc)
            timeout_s = atoi(argv[++i]);
        else if (a == "--ceiling" && i + 1 < argc)
            ceiling_mb = atoll(argv[++i]);
        else
            only.push_back(a);
    }
    auto wanted = [&](const std::string &n) { return only.empty() || std::find(only.begin(), only.end(), n) != only.end(); };

    bench_find_data_folder();
    const std::string root = temp_folder("bench-hostile");
    const std::string xdg = root + "/xdg", home = xdg + "/Kelvarro";
    mkdir(xdg.c_str(), 0755);
    mkdir(home.c_str(), 0755);
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    setenv("WEXL_LOGFILE", (root + "/log.txt").c_str(), 1);
    g_run_options = run_options_defaults();
    track_startup(0);
    g_texture_memory.generation = 1;
    int never[2];
    if (pipe(never) == 0)
        dup2(never[0], 0);

    for (const hostile::Folder &f : hostile::folders())
        if (wanted(f.track))
            f.write(hostile::Place{home + "/" + f.track, f.track, root});
    vfs_build_index(); // every child starts with the index built

    printf("%-18s %11s %12s  %s\n", "folder", "load", "peak memory", "how it ended");
    for (const char *sample : {"practice", "valley"}) {
        if (!wanted(sample))
            continue;
        Row row{sample, "", {}};
        row.r = child_probe(
            [&](std::string *text) {
                std::vector<double> times;
                bool ok = true;
                for (int i = 0; i < 5 && ok; i++) {
                    auto start = std::chrono::steady_clock::now();
                    ok = load_once(sample, 0, text);
                    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
                    change_track();
                }
                std::sort(times.begin(), times.end());
                char line[96];
                snprintf(line, sizeof line, "%s; median of %zu loads %.4f s", text->c_str(), times.size(),
                         times[times.size() / 2]);
                *text = line;
                return ok;
            },
            timeout_s * 1000, ceiling_mb << 20);
        print_row(row, ceiling_mb);
    }
    for (const hostile::Folder &f : hostile::folders()) {
        if (!wanted(f.track))
            continue;
        Row row{f.track, f.tries, {}};
        row.r = child_probe(
            [&](std::string *text) {
                bool ok = load_once(f.track, f.compose, text);
                *text += "; " + last_messages(3);
                return ok;
            },
            timeout_s * 1000, ceiling_mb << 20);
        print_row(row, ceiling_mb);
    }
    return 0;
}
