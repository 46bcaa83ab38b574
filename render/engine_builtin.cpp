// The built-in engine sounds: two synthetic 1024-sample waves (four-stroke and two-stroke) with their
// quarter-amplitude copies as one-row, two-column tables (load 0 and load 1), the three parameter
// blocks, and the exhaust-pipe echo taps.
#include "render/engine_sound_internal.h"

#include <cmath>
#include <cstring>

namespace {

enum { N = ENGINE_BUILTIN_WAVE_SAMPLES };

float s_four[N], s_four_quarter[N], s_two[N], s_two_quarter[N];
SoundTableCell s_four_cells[2], s_two_cells[2];
char s_four_name[] = "default_four_stroke";
char s_two_name[] = "default_two_stroke";
SoundTable s_four_table, s_two_table;
EngineParams s_blocks[3];
bool s_made;

const float k_pi = 3.14159265358979f;

void make_waves()
{
    for (int i = 0; i < N; i++) {
        float x = (float)i * 0.000977517106549f; // 1/1023
        float b = (std::fabs(std::sin(3 * k_pi * x + 0.5246f)) - 0.5f) * 0.5f;
        float early = x < 0.25f ? 1 - 4 * x : 0;
        s_four[i] = x < 0.25f ? b + std::sin(16 * k_pi * x) * early : b;
        s_two[i] = x < 0.25f ? early * std::sin(8 * k_pi * x) : 0;
        s_four_quarter[i] = s_four[i] * 0.25f;
        s_two_quarter[i] = s_two[i] * 0.25f;
    }
}

void make_table(SoundTable *t, char *name, SoundTableCell cells[2], const float *quarter, const float *full)
{
    cells[0] = SoundTableCell{quarter, N, 1, nullptr, 0, 0, 0};
    cells[1] = SoundTableCell{full, N, 1, nullptr, 0, 0, 1};
    *t = SoundTable{nullptr, name, cells, 1, 2};
}

void make_block(EngineParams *p, SoundTable *table, float firings, float torque)
{
    memset(p, 0, sizeof *p);
    p->table = table;
    p->firings = firings;
    p->low_torque = -torque;
    p->high_torque = torque;
    p->min_rpm = 1000;
    p->bias[0] = 0;
    p->scale[0] = 1;
    p->bias_count = 1;
    p->scale_count = 1;
}

} // namespace

void engine_builtin_make()
{
    if (s_made)
        return;
    s_made = true;
    make_waves();
    make_table(&s_four_table, s_four_name, s_four_cells, s_four_quarter, s_four);
    make_table(&s_two_table, s_two_name, s_two_cells, s_two_quarter, s_two);
    EngineParams *four = &s_blocks[ENGINE_BLOCK_FOUR_STROKE], *two = &s_blocks[ENGINE_BLOCK_TWO_STROKE];
    make_block(four, &s_four_table, 0.5f, 2.5f);
    set_pipe_taps(four, 5.0, 0.918207, -0.85, 0, 15);
    make_block(two, &s_two_table, 1.0f, 3.5f);
    set_pipe_taps(two, 1.75, 0.3, -0.75, 0, 15);
    s_blocks[ENGINE_BLOCK_50CC] = *two;
    s_blocks[ENGINE_BLOCK_50CC].high_torque = 1.5f;
}

const EngineParams *engine_builtin_block(EngineBlock block)
{
    engine_builtin_make();
    return &s_blocks[block];
}

const float *engine_builtin_wave(EngineBlock block)
{
    engine_builtin_make();
    return block == ENGINE_BLOCK_FOUR_STROKE ? s_four : s_two;
}

const EngineParams *engine_block_for_class(const char *class_name)
{
    if (!class_name)
        return engine_builtin_block(ENGINE_BLOCK_FOUR_STROKE);
    if (strcmp(class_name, "50") == 0)
        return engine_builtin_block(ENGINE_BLOCK_50CC);
    size_t n = strlen(class_name);
    if (n > 0 && class_name[n - 1] == 'f')
        return engine_builtin_block(ENGINE_BLOCK_FOUR_STROKE);
    return engine_builtin_block(ENGINE_BLOCK_TWO_STROKE);
}

// The exhaust echo: a wave runs to the pipe's end and back at the speed of sound, at 44100 samples a
// second. One tap takes the whole length and the whole gain; several share the gain and spread their
// delays over the last `spread` feet of the pipe, closer together towards the end. A delay is kept
// within 1 .. 32767 samples so that every tap reads an older sample of the ring, whatever the
// length (the console can set any).
void set_pipe_taps(EngineParams *p, double length, double spread, double gain, int first, int last)
{
    int s = first < 0 ? 0 : first > ENGINE_TAPS - 1 ? ENGINE_TAPS - 1 : first;
    int e = last < s ? s : last > ENGINE_TAPS - 1 ? ENGINE_TAPS - 1 : last;
    int n = e - s + 1;
    double sp = spread < length ? spread : length;
    double g = std::isfinite(gain) ? gain : 0.0;
    for (int i = s; i <= e; i++) {
        double delay;
        if (s == e) {
            delay = std::trunc(2.0 * ENGINE_SAMPLE_RATE * length / ENGINE_SPEED_OF_SOUND);
        } else {
            double k = i - s, d = e - s;
            delay = std::trunc(2.0 * ENGINE_SAMPLE_RATE * (length - sp * (k + k * k / (d * d)) / n) /
                               ENGINE_SPEED_OF_SOUND);
        }
        int D = !(delay >= 1) ? 1 : delay > ENGINE_RING_MASK ? ENGINE_RING_MASK : (int)delay;
        p->tap_offsets[i] = ENGINE_RING - D;
        p->tap_gains[i] = (float)(s == e ? g : g / n);
    }
}
