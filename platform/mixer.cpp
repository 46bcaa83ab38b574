// The software mixer: voices of 8-bit unsigned mono samples scaled by one of 32 levels through tables,
// the loudest mixed first up to a voice limit, level changes held to the next midpoint crossing.
#include "platform/audio_internal.h"
#include "platform/wexl_base.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Turns 8-bit voices into a clamped stereo or mono fragment, using static tables, level buckets
// and a voice list shared by all callers. A created or cloned voice joins s_voices, and playing it
// links its left entry, plus its right one if stereo, into the bucket for that entry's level.
// mixer_render walks the buckets from level 31 down, advances each entry through mixer_mix_voice,
// then settles flags and unlinks finished voices in a second pass. Play, stop and rate calls leave
// state for the next render to act on. Nothing here takes a lock, so calls must not overlap.
enum { LEVELS = 32 };

// Level 0 has no table: it means silence, and mixer_volume_table answers null for it.
static int8_t *s_tables;                  // 31 tables of 256, for levels 1..31
// Only playing voices are linked here; an entry's level field must match the list it sits in.
static MixerEntry *s_buckets[2][LEVELS];  // left and right lists, indexed by level
static SoundTag *s_voices;                // every voice made and not yet freed or retired

// Runs once for the first registered sound. s_tables doubles as the "ready" mark, so it is set
// last and a failed allocation is tried again on the next call.
static bool mixer_init()
{
    if (s_tables)
        return true;
    int8_t *t = (int8_t *)malloc((LEVELS - 1) * 256);
    if (!t)
        return false;
    for (int level = 1; level < LEVELS; level++) {
        int8_t *row = t + (level - 1) * 256;
        row[128] = 0;
        for (int k = 1; k <= 127; k++) {
            // The level scales the distance from the midpoint less one, so 127, 128 and 129 all
            // give 0. At level 16, byte 193 has k = 65 and gives 64 * 16 / 32 = 32, and byte 63
            // gives -32.
            int v = (k - 1) * level / 32;
            row[128 + k] = (int8_t)v;
            row[128 - k] = (int8_t)-v;
        }
        // Byte 0 lies 128 below the midpoint and has no partner above it, so the loop misses it.
        // At level 31 it becomes -(127 * 31 / 32) = -123.
        row[0] = (int8_t)-(127 * level / 32);
    }
    memset(s_buckets, 0, sizeof s_buckets);
    s_tables = t;
    return true;
}

const int8_t *mixer_volume_table(int level)
{
    if (!s_tables || level < 1 || level >= LEVELS)
        return nullptr;
    return s_tables + (level - 1) * 256;
}

MixerEntry *mixer_bucket_head(int side, int level)
{
    if (side < 0 || side > 1 || level < 0 || level >= LEVELS)
        return nullptr;
    return s_buckets[side][level];
}

// Pushes at the head, so among entries of equal level the latest linked is mixed first and gets
// the voice budget first. The entry must not be linked already.
static void bucket_insert(int side, MixerEntry *e)
{
    MixerEntry **head = &s_buckets[side][e->level];
    e->prev = nullptr;
    e->next = *head;
    if (*head)
        (*head)->prev = e;
    *head = e;
}

// Finds the list head through e->level, so the level must still be the one the entry was inserted
// with. An entry that is in no list has null links and is not the head, so removing it changes
// nothing.
static void bucket_remove(int side, MixerEntry *e)
{
    if (e->prev)
        e->prev->next = e->next;
    else if (s_buckets[side][e->level] == e)
        s_buckets[side][e->level] = e->next;
    if (e->next)
        e->next->prev = e->prev;
    e->next = e->prev = nullptr;
}

void mixer_link_voice(MixerVoice *v)
{
    bucket_insert(0, &v->left);
    if (v->flags & VOICE_STEREO)
        bucket_insert(1, &v->right);
}

// Reads VOICE_STEREO to know whether the right entry is linked, so that flag must not change
// between link and unlink.
void mixer_unlink_voice(MixerVoice *v)
{
    bucket_remove(0, &v->left);
    if (v->flags & VOICE_STEREO)
        bucket_remove(1, &v->right);
}

// Both levels from volume and pan, in unsigned 32-bit arithmetic; each 0..31.
static void compute_levels(MixerVoice *v)
{
    uint32_t vol = (uint32_t)v->volume;
    // Full volume panned hard left gives 0xFFFF * 0x7FFF >> 26 = 31 on the left and 0 on the
    // right. At centre pan both sides get 15, so a centred voice plays at about half the top
    // level.
    v->left.level = (uint8_t)(((uint32_t)(0x7FFF - v->pan) * vol) >> 26);
    v->right.level = (uint8_t)((vol * (uint32_t)(v->pan + 0x8000)) >> 26);
}

// cur_level is the level last mixed, as against the level asked for. Starting it at 0 lets the
// first render take up the new level at once, without waiting for a crossing.
static void init_entry(MixerEntry *e, MixerVoice *owner, uint8_t *start)
{
    e->owner = owner;
    e->next = e->prev = nullptr;
    e->pos = start;
    e->frac = 0;
    e->cur_level = 0;
}

// Copies the samples into a new block at the output rate, so playback at the default rate takes
// the plain one-for-one path in mix_run. The voice returned is stopped, at full volume, and not
// yet in s_voices; mixer_add_sound does that. A rate of 0 or less means the samples are already at
// the output rate.
MixerVoice *mixer_build_sound(const MixerOutput *out, int length, const uint8_t *samples, int rate)
{
    if (!out || length <= 0 || !samples || out->rate <= 0)
        return nullptr;
    // Length at the output rate, in 64 bits: the readback rate times a long sound overflows 32.
    int64_t n64 = rate > 0 ? (int64_t)length * out->rate / rate : length;
    // A short sound at a high rate can round down to nothing: one sample at 44100 for a 22050
    // output gives 0 and is refused.
    if (n64 <= 0 || n64 > 0x7FFFFF00)
        return nullptr;
    int n = (int)n64;
    SampleBlock *block = (SampleBlock *)malloc(sizeof(SampleBlock) + (size_t)n + 3);
    if (!block)
        return nullptr;
    MixerVoice *v = (MixerVoice *)calloc(1, sizeof(MixerVoice));
    if (!v) {
        free(block);
        return nullptr;
    }
    // Conversion by picking samples, no interpolation.
    uint8_t *dst = sample_block_data(block);
    // Whole and remainder parts of length / n, so that output k reads source sample k * length / n
    // and never passes the end. With 3 samples stretched to 12, step is 0 and rem is 3, and the
    // source moves on after every fourth output.
    int step = length / n, rem = length % n;
    int64_t acc = 0; // below 2n, which can pass the int range for the longest sounds
    const uint8_t *src = samples;
    for (int k = 0; k < n; k++) {
        dst[k] = *src;
        src += step;
        acc += rem;
        if (acc >= n) {
            acc -= n;
            src++;
        }
    }
    // Three midpoint bytes, which every table maps to 0, follow the data; length does not count
    // them.
    memset(dst + n, 128, 3);
    block->refcount = 1;
    block->length = n;

    init_entry(&v->left, v, dst);
    init_entry(&v->right, v, dst);
    v->output_rate = out->rate;
    v->rate = out->rate;
    v->flags = out->stereo ? VOICE_STEREO : 0;
    v->volume = 0x7FFF;
    // The lowest pan sends a mono voice wholly to the left side, the one buffer a mono output
    // uses.
    v->pan = out->stereo ? 0 : -0x8000;
    v->block = block;
    compute_levels(v);
    return v;
}

// Takes ownership either way: on a 0 return the block and the voice are already freed and must not
// be touched. It expects a fresh voice that holds the sole reference to its block.
int mixer_add_sound(MixerVoice *v)
{
    if (!mixer_init()) {
        free(v->block);
        free(v);
        return 0;
    }
    sound_list_add(&s_voices, &v->tag);
    return 1;
}

MixerVoice *mixer_create_sound(MixerOutput *out, int length, const uint8_t *samples, int rate)
{
    MixerVoice *v = mixer_build_sound(out, length, samples, rate);
    return v && mixer_add_sound(v) ? v : nullptr;
}

// Shares the sample block instead of copying it, so a later mixer_write through either voice is
// heard in both. Rate, volume, pan and looping carry over, but the clone starts stopped and at the
// beginning.
MixerVoice *mixer_clone_sound(MixerVoice *src)
{
    if (!src || !src->block)
        return nullptr;
    MixerVoice *v = (MixerVoice *)calloc(1, sizeof(MixerVoice));
    if (!v)
        return nullptr;
    uint8_t *start = sample_block_data(src->block);
    init_entry(&v->left, v, start);
    init_entry(&v->right, v, start);
    v->left.level = src->left.level;
    v->right.level = src->right.level;
    v->output_rate = src->output_rate;
    v->rate = src->rate;
    v->volume = src->volume;
    v->pan = src->pan;
    v->flags = src->flags & (VOICE_LOOP | VOICE_STEREO);
    v->block = src->block;
    v->block->refcount++;
    sound_list_add(&s_voices, &v->tag);
    return v;
}

// Stops the voice and drops its share of the samples; the record stays, empty.
static void retire_voice(MixerVoice *v)
{
    if (!v->block)
        return;
    // Unlink before the flags are cleared, since both the playing test and the stereo test read
    // them.
    if (v->flags & VOICE_PLAYING)
        mixer_unlink_voice(v);
    v->flags = 0;
    if (--v->block->refcount <= 0)
        free(v->block);
    v->block = nullptr;
    sound_list_remove(&s_voices, &v->tag);
}

// Also right for a voice that mixer_retire_voices has already emptied: its block is null, so only
// the record is left to free.
void mixer_free_sound(MixerVoice *v)
{
    if (!v)
        return;
    retire_voice(v);
    free(v);
}

void mixer_retire_voices()
{
    // The cast relies on the tag being the first thing in a voice. The loop ends because a listed
    // voice still holds a block, so each pass takes one off the list.
    while (s_voices)
        retire_voice((MixerVoice *)s_voices);
}

// The limit counts entries mixed per render, not sounds, and values outside 1..256 fall back to
// 16.
int mixer_voice_limit_setting()
{
    int limit = wexl_option_int("sound-channels", 16);
    if (limit < 1 || limit > 256) {
        wexl_log("unrecognized setting for %s\n", "sound-channels");
        limit = 16;
    }
    return limit;
}

int mixer_play(MixerVoice *v)
{
    v->flags |= VOICE_RESTART;
    // Clearing the finished mark lets a play that follows a stop, with no render between, cancel
    // the stop.
    v->flags &= ~VOICE_FINISHED;
    // A voice already playing is only restarted; linking it a second time would corrupt its bucket
    // list.
    if (!(v->flags & VOICE_PLAYING)) {
        v->flags |= VOICE_PLAYING;
        mixer_link_voice(v);
    }
    return 1;
}

// The voice stays linked until the next render, which fades it out at a midpoint crossing and then
// unlinks it.
int mixer_stop(MixerVoice *v)
{
    v->flags |= VOICE_FINISHED;
    return 1;
}

// No check is needed here: make_step treats a negative rate as 0, and voice_step notices the
// change at the next render.
int mixer_set_rate(MixerVoice *v, int rate)
{
    v->rate = rate;
    return 1;
}

int mixer_set_volume(MixerVoice *v, int volume)
{
    bool playing = (v->flags & VOICE_PLAYING) != 0;
    // compute_levels changes the level that bucket_remove searches by, so a linked voice has to
    // leave its lists first and rejoin them at the new level.
    if (playing)
        mixer_unlink_voice(v);
    v->volume = volume < 0 ? 0 : volume > 0x7FFF ? 0x7FFF : volume;
    compute_levels(v);
    if (playing)
        mixer_link_voice(v);
    return 1;
}

int mixer_set_pan(MixerVoice *v, int pan)
{
    // A mono voice ignores the request and keeps the hard-left pan that gives it its full level.
    if (!(v->flags & VOICE_STEREO))
        pan = -0x8000;
    else if (pan < -0x8000)
        pan = -0x8000;
    else if (pan > 0x7FFF)
        pan = 0x7FFF;
    bool playing = (v->flags & VOICE_PLAYING) != 0;
    if (playing)
        mixer_unlink_voice(v);
    v->pan = pan;
    compute_levels(v);
    if (playing)
        mixer_link_voice(v);
    return 1;
}

int mixer_set_loop(MixerVoice *v, int loop)
{
    if (loop & 1)
        v->flags |= VOICE_LOOP;
    else
        v->flags &= ~VOICE_LOOP;
    return 1;
}

// Counted in samples of the converted block, not of the caller's original data. A restart still
// waiting for its render reads as 0.
int mixer_position(MixerVoice *v)
{
    if ((v->flags & (VOICE_PLAYING | VOICE_RESTART)) != VOICE_PLAYING)
        return 0;
    return (int)(v->left.pos - sample_block_data(v->block));
}

// Writes into the block as a ring and returns the start index used, or -1 if there was nothing to
// write. It also updates the caller's samples and n to the part really stored.
int sample_ring_write(SampleBlock *block, const uint8_t **samples, int *n, int offset)
{
    int m = block->length;
    if (m <= 0 || *n <= 0 || !*samples)
        return -1;
    int64_t at = offset;
    // More data than the ring holds keeps only the tail, placed where a full write would have left
    // it. With 4 in the ring, 6 samples at offset 1 become the last 4 starting at index 3.
    if (*n > m) {
        *samples += *n - m;
        at += (int64_t)*n - m;
        *n = m;
    }
    // The offset wraps inside the ring whatever the caller passed.
    at %= m;
    // The remainder of a negative number is negative: offset -1 in a ring of 4 gives -1, then 3.
    if (at < 0)
        at += m;
    uint8_t *data = sample_block_data(block);
    // The first copy stops at the end of the ring and the second carries on from its start.
    int first = m - (int)at < *n ? m - (int)at : *n;
    memcpy(data + at, *samples, (size_t)first);
    if (first < *n)
        memcpy(data, *samples + first, (size_t)(*n - first));
    return (int)at;
}

int mixer_write(MixerVoice *v, int n, const uint8_t *samples, int offset)
{
    sample_ring_write(v->block, &samples, &n, offset);
    return 1;
}

// ---- Mixing ----

static MixerStep make_step(int rate, int out)
{
    MixerStep s;
    s.rate = rate > 0 ? rate : 0;
    s.out = out > 0 ? out : 1;
    s.whole = (uint32_t)(s.rate / s.out);
    // The fraction of a sample per output, in units of 2^-32. Rate 3 to output 2 gives whole 1 and
    // 1 * 0x40000000 * 2 = 0x80000000, one half.
    s.frac = (uint32_t)((uint64_t)(s.rate % s.out) * (0x80000000u / (uint64_t)s.out) * 2);
    return s;
}

// The voice's step, made again only when its rate or the output rate has changed since the last one.
static const MixerStep &voice_step(MixerVoice *v)
{
    if (!v->step_made || v->step_rate != v->rate || v->step_output != v->output_rate) {
        v->step = make_step(v->rate, v->output_rate);
        v->step_rate = v->rate;
        v->step_output = v->output_rate;
        v->step_made = 1;
    }
    return v->step;
}

// Output samples available from pos before it would pass the second-to-last sample.
static int64_t available(const uint8_t *pos, const uint8_t *end, const MixerStep &s)
{
    int64_t d = end - pos - 1;
    if (d <= 0)
        return 0;
    // At rate 0 the position never moves, so the data cannot run out and the fragment size is the
    // limit.
    if (s.rate == 0)
        return INT64_MAX;
    // At equal rates, ten bytes left allow nine outputs. Rounding down keeps each step inside the
    // data.
    return d * s.out / s.rate;
}

// Adds count scaled samples into out and advances the entry by count steps.
static void mix_run(MixerEntry *e, const int8_t *table, int32_t *out, int count, const MixerStep &s)
{
    uint8_t *p = e->pos;
    // One sample per output leaves the fraction unchanged, so it need not be written back.
    if (s.whole == 1 && s.frac == 0) {
        if (table)
            for (int i = 0; i < count; i++)
                out[i] += table[p[i]];
        e->pos = p + count;
        return;
    }
    uint32_t f = e->frac;
    for (int i = 0; i < count; i++) {
        if (table)
            out[i] += table[*p];
        uint32_t nf = f + s.frac;
        // The 32-bit sum wraps when the fraction passes a whole sample; a result below the old
        // value is that carry.
        p += s.whole + (nf < f ? 1 : 0);
        f = nf;
    }
    e->pos = p;
    e->frac = f;
}

// Mixes one side of a voice for one fragment, in two stages: the old level until it can change
// without a click, then the target level for the rest. An entry over the budget or at level 0
// still advances, so it comes back at the right place.
static void mixer_mix_voice(MixerEntry *e, int32_t *buf, int count, bool audible)
{
    MixerVoice *v = e->owner;
    uint8_t *start = sample_block_data(v->block);
    uint8_t *end = start + v->block->length;
    const MixerStep &s = voice_step(v);

    int target = audible && !(v->flags & VOICE_FINISHED) ? e->level : 0;
    int old = e->cur_level;
    // A restart counts as a change even at the same level, because the jump back to the start
    // would click too.
    bool pending = target != old || (v->flags & VOICE_RESTART);
    int n = 0;

    // Finish the old level up to the next crossing of the midpoint, or the end of the data.
    if (old != 0 && pending) {
        const int8_t *table = mixer_volume_table(old);
        int64_t avail = available(e->pos, end, s);
        int limit = avail < count ? (int)avail : count;
        e->frac &= ~1u;
        uint8_t top = *e->pos & 0x80;
        uint8_t *p = e->pos;
        uint32_t f = e->frac;
        // The top bit tells which side of the midpoint a sample lies on, so the loop ends at the
        // first sample on the other side.
        while (n < limit && (*p & 0x80) == top) {
            buf[n++] += table[*p];
            uint32_t nf = f + s.frac;
            p += s.whole + (nf < f ? 1 : 0);
            f = nf;
        }
        e->pos = p;
        e->frac = f;
        if (n == avail) {
            e->pos = start;
            e->frac = 0;
            if (!(v->flags & VOICE_LOOP))
                v->flags |= VOICE_FINISHED;
        }
    }

    // The target is taken up even if no crossing came, so a change waits at most until the end of
    // this fragment.
    e->cur_level = (uint8_t)target;
    if (v->flags & VOICE_RESTART) {
        e->pos = start;
        e->frac = 0;
    }
    // The buffer was zeroed beforehand, so leaving early makes the rest of the fragment silent.
    if ((v->flags & VOICE_FINISHED) || n == count)
        return;

    int remaining = count - n;
    if (target > 0) {
        const int8_t *table = mixer_volume_table(target);
        int32_t *out = buf + n;
        // Each pass plays up to the end of the data; a looping voice goes back to the start, so a
        // short sound may go round many times in one fragment.
        for (;;) {
            int64_t avail = available(e->pos, end, s);
            int run = avail < remaining ? (int)avail : remaining;
            mix_run(e, table, out, run, s);
            out += run;
            remaining -= run;
            if (remaining == 0)
                break;
            // The data ran out before the fragment ended.
            if (!(v->flags & VOICE_LOOP)) {
                v->flags |= VOICE_FINISHED;
                e->pos = start;
                e->frac = 0;
                return;
            }
            // A sound too short to give even one sample per pass stays silent for the rest.
            if (run == 0 && e->pos == start)
                break;
            e->pos = start;
            e->frac = 0;
        }
        if (e->pos >= end) {
            e->pos = start;
            e->frac = 0;
        }
        return;
    }

    // Silent: advance by whole samples only.
    int64_t length = v->block->length;
    // At rate 33075 and output 22050, 100 remaining outputs move the position by 150 samples.
    int64_t off = (e->pos - start) + (int64_t)remaining * s.rate / s.out;
    e->frac = 0;
    if (off >= length) {
        if (v->flags & VOICE_LOOP) {
            off %= length;
        } else {
            v->flags |= VOICE_FINISHED;
            off = 0;
        }
    }
    e->pos = start + off;
}

// The side buffers are 32-bit, so many voices can add up before the one clamp at the end.
void mixer_render(MixerOutput *out)
{
    int count = out->samples;
    if (count <= 0)
        return;
    memset(out->left, 0, (size_t)count * sizeof(int32_t));
    if (out->stereo)
        memset(out->right, 0, (size_t)count * sizeof(int32_t));
    int budget = out->voice_limit;

    for (int level = LEVELS - 1; level >= 0; level--) {
        MixerEntry *l = s_buckets[0][level];
        MixerEntry *r = s_buckets[1][level];
        while (l || r) {
            if (l) {
                // The budget is spent per entry: a stereo voice heard on both sides uses two.
                // Level 0 is still visited so that silent voices keep time.
                bool audible = budget > 0 && level >= 1;
                if (audible)
                    budget--;
                mixer_mix_voice(l, out->left, count, audible);
                l = l->next;
            }
            if (r) {
                bool audible = budget > 0 && level >= 1;
                if (audible)
                    budget--;
                mixer_mix_voice(r, out->right, count, audible);
                r = r->next;
            }
        }
    }

    // Keep both sides in step: the audible side governs, so a voice heard on one side only keeps its
    // exact position; a voice heard on both or neither follows its left side.
    for (int level = 0; level < LEVELS; level++) {
        // Every playing voice has a left entry, so the left lists alone reach each one once.
        MixerEntry *e = s_buckets[0][level];
        while (e) {
            // Unlinking clears the entry's links, so the next one has to be saved first.
            MixerEntry *next = e->next;
            MixerVoice *v = e->owner;
            // Cleared only now because the left and right entries were mixed apart and both had to
            // see it.
            v->flags &= ~VOICE_RESTART;
            if ((v->flags & VOICE_STEREO) && v->left.cur_level == 0 && v->right.cur_level != 0) {
                v->left.pos = v->right.pos;
                v->left.frac = v->right.frac;
            } else {
                v->right.pos = v->left.pos;
                v->right.frac = v->left.frac;
            }
            if (v->flags & VOICE_FINISHED) {
                v->flags &= ~(VOICE_FINISHED | VOICE_PLAYING);
                mixer_unlink_voice(v);
            }
            e = next;
        }
    }

    if (out->bits16) {
        int16_t *o = (int16_t *)out->output;
        for (int i = 0; i < count; i++) {
            int32_t a = out->left[i];
            // Clamping to 127 before scaling keeps the peak at 127 * 256 = 32512, inside 16 bits.
            a = a < -127 ? -127 : a > 127 ? 127 : a;
            if (out->stereo) {
                int32_t b = out->right[i];
                b = b < -127 ? -127 : b > 127 ? 127 : b;
                o[2 * i] = (int16_t)(a * 256);
                o[2 * i + 1] = (int16_t)(b * 256);
            } else {
                o[i] = (int16_t)(a * 256);
            }
        }
    } else {
        uint8_t *o = (uint8_t *)out->output;
        for (int i = 0; i < count; i++) {
            // Silence is 128 in the unsigned output: a sum of -200 becomes -72 and is clamped to
            // 0.
            int32_t a = out->left[i] + 128;
            a = a < 0 ? 0 : a > 255 ? 255 : a;
            if (out->stereo) {
                int32_t b = out->right[i] + 128;
                b = b < 0 ? 0 : b > 255 ? 255 : b;
                o[2 * i] = (uint8_t)a;
                o[2 * i + 1] = (uint8_t)b;
            } else {
                o[i] = (uint8_t)a;
            }
        }
    }
}
