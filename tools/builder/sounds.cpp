// The engine sounds of every bike class: the class default engine files "@default<class>.braap", one
// "SOUNDTABLE" file per class over a few rpm rows and three load columns, and one raw signed 16-bit
// sample file per cell holding a few recorded engine cycles. A cell at r rpm holds cycles of
// round(44100 * 60 / (r * firings)) samples: the four-stroke or two-stroke wave of the built-in
// sounds with a pipe resonance rung by each firing and a burst of exhaust noise, louder and brighter
// with load, and each cycle a little different in strength and timing, played in a shuffled order,
// so the engine runs rough rather than buzzing. Everything is drawn from fixed seeds.
// Seeds: the engine files and tables for the "braap" and "soundtable" fuzz targets.
#include "tools/builder/builder.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const double k_pi = 3.14159265358979323846;
const int k_rate = 44100;
const int k_period = 6;  // cycles recorded per cell
const int k_remap = 16;  // entries of a cell's play order
const float k_loads[3] = {0, 0.5f, 1};

struct EngineClass {
    const char *name;
    bool four_stroke;
    std::vector<float> rows; // rpm
    float min_rpm, low_torque, high_torque;
    double resonance;        // Hz of the pipe ringing at the row's own rpm
    const char *pipe;        // the ".braap" pipe line
};

const EngineClass k_classes[] = {
    {"50", false, {2000, 4500, 7500, 10500, 14000}, 1400, -1, 4, 520, "pipe 1.1 0.2 -0.65"},
    {"125", false, {2000, 4500, 7500, 10500, 14000}, 1300, -1, 9.5f, 430, "pipe 1.5 0.25 -0.7"},
    {"250", false, {1500, 3500, 6000, 8500, 11500}, 1200, -1, 19, 340, "pipe 1.75 0.3 -0.7"},
    {"250f", true, {1500, 3500, 6500, 9500, 13500}, 1300, -1, 16, 260, "pipe 4.2 0.8 -0.6"},
    {"450f", true, {1500, 3000, 5500, 8500, 12500}, 1200, -1.5f, 29, 210, "pipe 4.6 0.9 -0.6"},
};

// A fixed-seed generator: uniform in [0, 1).
struct Noise {
    uint32_t state;
    double next()
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) * (1.0 / 16777216.0);
    }
    double signed_next() { return next() * 2 - 1; }
};

// The built-in waves at x in [0, 1] of the engine cycle.
double four_stroke_wave(double x)
{
    double b = (std::fabs(std::sin(3 * k_pi * x + 0.5246)) - 0.5) * 0.5;
    return x < 0.25 ? b + std::sin(16 * k_pi * x) * (1 - 4 * x) : b;
}
double two_stroke_wave(double x) { return x < 0.25 ? (1 - 4 * x) * std::sin(8 * k_pi * x) : 0; }

int cycle_samples(const EngineClass &e, float rpm)
{
    return (int)std::lround(k_rate * 60.0 / (rpm * (e.four_stroke ? 0.5 : 1.0)));
}

// The samples of one cell: k_period cycles of c samples each.
std::vector<int16_t> cell_samples(const EngineClass &e, float rpm, float load, uint32_t seed)
{
    const int c = cycle_samples(e, rpm);
    Noise rnd{seed};
    std::vector<int16_t> out;
    out.reserve((size_t)c * k_period);
    double smooth = 0;
    const double bright = 0.05 + 0.25 * load;   // noise low-pass: opens up with load
    const double ring = 2 * k_pi * e.resonance / k_rate;
    for (int j = 0; j < k_period; j++) {
        // Each cycle its own strength and a small shift of the firing; a closed throttle runs rougher.
        double strength = (0.3 + 0.6 * load) * (1 + (0.25 - 0.1 * load) * rnd.signed_next());
        double shift = 0.015 * rnd.signed_next();
        double ring_gain = (0.15 + 0.25 * load) * (1 + 0.2 * rnd.signed_next());
        for (int t = 0; t < c; t++) {
            double x = (double)t / c - shift;
            x = x < 0 ? x + 1 : x >= 1 ? x - 1 : x;
            double wave = e.four_stroke ? four_stroke_wave(x) : two_stroke_wave(x);
            double since = x * c; // samples since the firing
            double ringing = ring_gain * std::exp(-since / (0.18 * c + 40)) * std::sin(ring * since);
            smooth += bright * (rnd.signed_next() - smooth);
            double roar = smooth * (0.12 + (0.7 + 0.9 * load) * std::exp(-x * 5));
            double v = 0.7 * (strength * wave + ringing + roar);
            long s = std::lround(v * 32767);
            out.push_back((int16_t)(s > 32767 ? 32767 : s < -32767 ? -32767 : s));
        }
    }
    return out;
}

std::string little_endian(const std::vector<int16_t> &samples)
{
    std::string bytes;
    bytes.reserve(samples.size() * 2);
    for (int16_t s : samples) {
        uint16_t u = (uint16_t)s;
        bytes += (char)(u & 0xFF);
        bytes += (char)(u >> 8);
    }
    return bytes;
}

std::string number(double v)
{
    char b[32];
    snprintf(b, sizeof b, "%g", v);
    return b;
}

std::string table_name(const EngineClass &e) { return std::string("sounds/") + e.name + "/engine.table"; }

// Writes the class's sample files and returns its table text.
bool write_table(const BuilderContext &ctx, const EngineClass &e, uint32_t seed, std::string *table)
{
    std::string t = "SOUNDTABLE " + std::to_string(e.rows.size()) + " 3\n";
    for (float r : e.rows)
        t += number(r) + " ";
    t += "\n";
    for (float l : k_loads)
        t += number(l) + " ";
    t += "\n";
    Noise order{seed ^ 0x5eed};
    for (size_t r = 0; r < e.rows.size(); r++)
        for (int l = 0; l < 3; l++) {
            char file[64];
            snprintf(file, sizeof file, "sounds/%s/r%d_l%d.raw", e.name, (int)e.rows[r], (int)(k_loads[l] * 100));
            uint32_t cell_seed = seed + (uint32_t)(r * 3 + l) * 7919u;
            std::string bytes = little_endian(cell_samples(e, e.rows[r], k_loads[l], cell_seed));
            if (!builder_write_file(ctx, file, bytes.data(), bytes.size()))
                return false;
            for (int k = 0; k < k_remap; k++)
                t += std::to_string((int)(order.next() * k_period)) + " ";
            t += "-1 " + std::to_string(k_period) + " @" + file + "\n";
        }
    *table = t;
    return true;
}

std::string engine_file(const EngineClass &e)
{
    return std::string("# Engine sound of the ") + e.name + " class\n" + e.pipe + "\nminrpm " + number(e.min_rpm) +
           "\nlowtorque " + number(e.low_torque) + "\nhightorque " + number(e.high_torque) +
           "\nbias 0 35 -25 10 -40 20 -5 30 -15 0 25 -30\nscale 1 1.004 0.997 1.002 0.995 1.003 0.998\n" +
           "soundtable @" + table_name(e) + "\n";
}

// Seeds beyond the shipped files: partial pipe lines, long lists, comments, odd words and damaged
// tables for the readers' refusals.
bool write_extra_seeds(const BuilderContext &ctx)
{
    const std::string braap = "pipe 3\npipe 2 0 -0.5 4 4 # tap 4 only\n  bias 100 -50 0\nscale\nminrpm 900\n"
                              "lowtorque 2\nhightorque 2\nsoundtable  @sounds/250/engine.table  \nsoundtable @none\n";
    const std::string table = "SOUNDTABLE 2 2\n1000 5000\n0 1\n"
                              "0 1 -1 2 @sounds/450f/r1500_l0.raw\n-1 1 @sounds/450f/r1500_l100.raw\n"
                              "3 -1 6 @sounds/450f/r3000_l0.raw\n-1 1 @sounds/450f/r3000_l100.raw\n";
    const std::string bad = "SOUNDTABLE 1 2\n1000\n0.5 0.5\n-1 0 @sounds/450f/r1500_l0.raw\n";
    return builder_write_seed(ctx, "braap", "lines", braap.data(), braap.size()) &&
           builder_write_seed(ctx, "soundtable", "remap", table.data(), table.size()) &&
           builder_write_seed(ctx, "soundtable", "equal_keys", bad.data(), bad.size());
}

} // namespace

bool build_sounds(const BuilderContext &ctx)
{
    uint32_t seed = 1;
    for (const EngineClass &e : k_classes) {
        std::string table, braap = engine_file(e);
        std::string name = std::string("default") + e.name + ".braap";
        if (!write_table(ctx, e, seed, &table) || !builder_write_text(ctx, table_name(e), table) ||
            !builder_write_text(ctx, name, braap) ||
            !builder_write_seed(ctx, "braap", name, braap.data(), braap.size()) ||
            !builder_write_seed(ctx, "soundtable", e.name, table.data(), table.size()))
            return false;
        seed += 100003;
    }
    return write_extra_seeds(ctx);
}
