// The engine signal: each sample is the echo of the exhaust pipe (16 taps reading the ring's past)
// plus four voices playing recorded engine cycles from the table cells around the current rpm and
// load. At the start of each engine cycle the target rpm (eased from the last call's rpm, with the
// bias and scale lists applied cycle after cycle) picks the cells and their weights and restarts the
// voices at the recorded cycle to play, resampled to the engine's cycle rate.
#include "render/engine_sound_internal.h"

#include <cmath>
#include <cstring>

namespace {

const int k_cycle = 1 << 24; // one engine cycle of phase

// x within lo .. hi; lo for a value that is not a number.
inline float clampf(float x, float lo, float hi)
{
    return x > lo ? (x < hi ? x : hi) : lo;
}

int phase_step(float cycle_rate)
{
    return (int)std::lround(cycle_rate * (float)k_cycle / (float)ENGINE_SAMPLE_RATE);
}

// The lower and upper index around value among count keys (stride apart), and the weight of the
// upper one.
float bracket(const SoundTableCell *cells, int count, int stride, bool rows, float value, int *lower, int *upper)
{
    int h = 0;
    while (h < count && !((rows ? cells[h * stride].row_key : cells[h * stride].column_key) > value))
        h++;
    *lower = h - 1 < 0 ? 0 : h - 1;
    *upper = h > count - 1 ? count - 1 : h;
    if (*lower == *upper)
        return 1;
    float lo = rows ? cells[*lower * stride].row_key : cells[*lower * stride].column_key;
    float hi = rows ? cells[*upper * stride].row_key : cells[*upper * stride].column_key;
    return clampf((value - lo) / (hi - lo), 0, 1);
}

// Restarts a voice on cell at the recorded cycle to play for cycle count m.
void start_voice(EngineLoopVoice *v, const SoundTableCell *cell, float weight, uint32_t m, float cycle_rate)
{
    uint32_t period = (uint32_t)cell->period;
    uint32_t cycle = cell->remap ? (uint32_t)cell->remap[m % (uint32_t)cell->remap_count] : m;
    float q = (float)cell->sample_count / (float)cell->period;
    uint32_t limit = (uint32_t)(cell->sample_count - 1) * 1024u;
    uint32_t position = (uint32_t)((float)(cycle % period) * q) * 1024u;
    v->samples = cell->samples;
    v->weight = weight;
    v->position = position < limit ? position : limit;
    v->step = (uint32_t)(cycle_rate / (float)ENGINE_SAMPLE_RATE * q * 1024.0f);
    v->limit = limit;
}

// A new engine cycle at sample i of n.
void start_cycle(EngineSound *es, float rpm, float load, int i, int n, int *step)
{
    const EngineParams *p = &es->params;
    const SoundTable *t = p->table;
    uint32_t m = es->cycle_count;
    float eased = es->previous_rpm + (rpm - es->previous_rpm) * (float)i / (float)n;
    float r = (eased + p->bias[m % (uint32_t)p->bias_count]) * p->scale[m % (uint32_t)p->scale_count];
    if (!(r > p->min_rpm))
        r = p->min_rpm;
    int r0, r1, c0, c1;
    float a = bracket(t->cells, t->rows, t->columns, true, r, &r0, &r1);
    float b = bracket(t->cells, t->columns, 1, false, load, &c0, &c1);
    es->phase -= k_cycle;
    es->cycle_count = m + 1;
    es->cycle_rate = clampf(r * p->firings / 60.0f, ENGINE_MIN_CYCLE_RATE, ENGINE_MAX_CYCLE_RATE);
    *step = phase_step(es->cycle_rate);
    const SoundTableCell *cells = t->cells;
    int w = t->columns;
    start_voice(&es->voices[0], &cells[r0 * w + c0], (1 - a) * (1 - b), es->cycle_count, es->cycle_rate);
    start_voice(&es->voices[1], &cells[r1 * w + c0], a * (1 - b), es->cycle_count, es->cycle_rate);
    start_voice(&es->voices[2], &cells[r0 * w + c1], (1 - a) * b, es->cycle_count, es->cycle_rate);
    start_voice(&es->voices[3], &cells[r1 * w + c1], a * b, es->cycle_count, es->cycle_rate);
}

typedef float Float4 __attribute__((vector_size(16)));

// echo[j] = the sum over the taps of gain x the ring sample delay back from w + j, for j < b; the taps
// summed in order, four samples at a time where no read wraps round the ring.
void echo_block(const float *ring, int w, int b, const float *gains, const int *delays, int taps, float *echo)
{
    bool wraps = false;
    for (int k = 0; k < taps; k++)
        wraps = wraps || ((w - delays[k]) & ENGINE_RING_MASK) + b > ENGINE_RING;
    int j = 0;
    if (!wraps) {
        for (; j + 4 <= b; j += 4) {
            Float4 sum = {0, 0, 0, 0};
            for (int k = 0; k < taps; k++) {
                Float4 x;
                memcpy(&x, ring + ((w - delays[k]) & ENGINE_RING_MASK) + j, sizeof x);
                sum += gains[k] * x;
            }
            memcpy(echo + j, &sum, sizeof sum);
        }
    }
    for (; j < b; j++) {
        float sum = 0;
        for (int k = 0; k < taps; k++)
            sum += gains[k] * ring[(w + j - delays[k]) & ENGINE_RING_MASK];
        echo[j] = sum;
    }
}

} // namespace

int engine_samples_due(const EngineSound *es, int play_position)
{
    int n = ((play_position & ENGINE_RING_MASK) + ENGINE_AHEAD - es->write_position) & ENGINE_RING_MASK;
    return n > ENGINE_MAX_SAMPLES_PER_CALL ? ENGINE_MAX_SAMPLES_PER_CALL : n;
}

// Samples are made in blocks no longer than the shortest echo delay, so that every tap of a block
// reads samples written before it: the echo of a whole block is summed tap by tap (in the order of
// the taps, as sample by sample would), and the voices and cycle starts then go sample by sample.
void engine_synthesise(EngineSound *es, float rpm, float torque, int n)
{
    enum { BLOCK = 256 };
    const EngineParams *p = &es->params;
    float load = clampf((torque - p->low_torque) / (p->high_torque - p->low_torque), 0, 1);
    int step = phase_step(es->cycle_rate);
    // Taps of gain 0 add nothing (the ring holds only finite values) and are left out.
    float gains[ENGINE_TAPS];
    int delays[ENGINE_TAPS];
    int taps = 0, shortest = BLOCK;
    for (int k = 0; k < ENGINE_TAPS; k++) {
        if (p->tap_gains[k] == 0)
            continue;
        gains[taps] = p->tap_gains[k];
        delays[taps] = ENGINE_RING - (p->tap_offsets[k] & ENGINE_RING_MASK);
        shortest = delays[taps] < shortest ? delays[taps] : shortest;
        taps++;
    }
    EngineLoopVoice voices[ENGINE_VOICES];
    memcpy(voices, es->voices, sizeof voices);
    int phase = es->phase;
    int w = es->write_position & ENGINE_RING_MASK;
    float *ring = es->ring;
    float echo[BLOCK];
    for (int i = 0; i < n;) {
        int b = n - i < shortest ? n - i : shortest;
        b = ENGINE_RING - w < b ? ENGINE_RING - w : b;
        echo_block(ring, w, b, gains, delays, taps, echo);
        for (int j = 0; j < b; j++) {
            float s = echo[j];
            for (EngineLoopVoice &v : voices) {
                s += v.weight * v.samples[v.position >> 10];
                uint32_t room = v.limit - v.position;
                v.position = v.step < room ? v.position + v.step : v.limit;
            }
            // A sum that overflowed to a non-number is dropped rather than fed back through the echo.
            ring[w + j] = s == s ? clampf(s, -16, 16) : 0;
            phase += step;
            if (phase > k_cycle - 1) {
                es->phase = phase;
                memcpy(es->voices, voices, sizeof voices);
                start_cycle(es, rpm, load, i + j, n, &step);
                memcpy(voices, es->voices, sizeof voices);
                phase = es->phase;
            }
        }
        w = (w + b) & ENGINE_RING_MASK;
        i += b;
    }
    memcpy(es->voices, voices, sizeof voices);
    es->phase = phase;
    es->write_position = w;
    es->previous_rpm = rpm;
}

uint8_t engine_sample_byte(float x)
{
    float v = x * 127.0f + 127.0f;
    if (!(v > 0))
        return 0;
    if (v >= 255)
        return 255;
    return (uint8_t)(int)(v + 0.5f);
}

void engine_ring_bytes(const EngineSound *es, int n, uint8_t *out)
{
    int start = (es->write_position - n) & ENGINE_RING_MASK;
    for (int i = 0; i < n; i++)
        out[i] = engine_sample_byte(es->ring[(start + i) & ENGINE_RING_MASK]);
}
