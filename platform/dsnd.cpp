// The "dsnd" driver: every sound is a static buffer of the sound-buffer device, with volume and pan
// mapped to the device's attenuation and pan. No software mixer, no thread, no lock: it is used from
// the game's thread only.
#include "platform/audio_internal.h"
#include "platform/sound_device_internal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Plays each sound through a device buffer of its own. dsnd_open makes the record that the other
// calls receive as WexlAudio, and g_dsnd_driver is the table through which they are reached.
// dsnd_create_sound keeps its own copy of the samples in a counted block, which clones share and
// from which dsnd_play refills a lost buffer. Live sounds hang on the record's list; dsnd_close
// empties them but leaves their memory, so each one still has to go through dsnd_free.
WexlAudio *dsnd_open(WexlWindow *)
{
    DsndRecord *r = (DsndRecord *)calloc(1, sizeof(DsndRecord));
    if (!r)
        return nullptr;
    r->device = snd_device_create();
    if (!r->device) {
        free(r);
        return nullptr;
    }
    return (WexlAudio *)r;
}

// Releases the buffer and the driver's copy of the samples; the record stays, empty.
static void retire_voice(DsndVoice *v)
{
    // Null once the driver has been closed, so freeing a sound afterwards does not touch the list
    // of a record that is gone.
    if (v->record)
        sound_list_remove(&v->record->sounds, &v->tag);
    snd_buffer_release(v->buffer);
    // The last user frees the samples: with a sound and one clone the count is 2, and the first to
    // go leaves it at 1.
    if (v->block && --v->block->refcount <= 0)
        free(v->block);
    v->record = nullptr;
    v->buffer = nullptr;
    v->block = nullptr;
}

void dsnd_close(WexlAudio *audio)
{
    DsndRecord *r = (DsndRecord *)audio;
    if (!r)
        return;
    // Each call takes the sound off the list, which ends the loop. The buffers must go before the
    // device that made them.
    while (r->sounds)
        retire_voice((DsndVoice *)r->sounds);
    snd_device_release(r->device);
    free(r);
}

// ---- Volume and pan ----

static int s_attenuation[1025];
static bool s_attenuation_ready;

// Maps 0 to 0x7FFF onto hundredths of a decibel, from -10000 for silence up towards 0. A table of
// 1025 steps, built on first use, is interpolated over the low 5 bits. For 16400, k is 512 and f
// is 16; the entries are -603 and -601, so the result is -602.
int volume_to_attenuation(int x)
{
    if (x < 0)
        return -10000;
    if (x > 0x7FFF)
        return 0;
    if (!s_attenuation_ready) {
        s_attenuation[0] = -10000;
        for (int k = 1; k < 1024; k++)
            s_attenuation[k] = (int)std::trunc(2000.0 * std::log10(100000.0 * k / 1024.0)) - 10000;
        // Never selected as k, which ends at 1023, but needed as the upper neighbour of that last
        // step.
        s_attenuation[1024] = 0;
        s_attenuation_ready = true;
    }
    int k = x >> 5, f = x & 31;
    int e0 = s_attenuation[k], e1 = s_attenuation[k + 1];
    return e0 + (int)std::floor((double)(e1 - e0) * f / 32.0);
}

// Full right gives a buffer pan of 10000, full left -10000. The volume is halved at the centre and
// rises to nearly its whole value at either side: 0x7FFF with pan 0 becomes 16383, an attenuation
// of -604.
void dsnd_volume_pan(int volume, int pan, int *attenuation, int *buffer_pan)
{
    // Both are clamped before the product, so no setting can overflow it.
    volume = volume < 0 ? 0 : volume > 0x7FFF ? 0x7FFF : volume;
    pan = pan < -0x7FFF ? -0x7FFF : pan > 0x7FFF ? 0x7FFF : pan;
    *buffer_pan = pan >= 0 ? -volume_to_attenuation(0x7FFF - pan) : volume_to_attenuation(0x7FFF + pan);
    int magnitude = pan < 0 ? -pan : pan;
    *attenuation = volume_to_attenuation(volume * (0x4000 + magnitude / 2) / 0x8000);
}

static int dsnd_apply_volume_pan(DsndVoice *v)
{
    int attenuation, pan;
    dsnd_volume_pan(v->volume, v->pan, &attenuation, &pan);
    int ok = snd_buffer_set_volume(v->buffer, attenuation) == SND_OK;
    // The call stands before "&& ok", so the pan is still set when setting the volume failed.
    ok = snd_buffer_set_pan(v->buffer, pan) == SND_OK && ok;
    return ok ? 1 : 0;
}

// ---- Sounds ----

// Copies n samples into a locked span of the buffer; a lost buffer is restored and gives 0.
static int copy_to_buffer(SndBuffer *buffer, int offset, int n, const uint8_t *src)
{
    uint8_t *p1, *p2;
    int n1, n2;
    int r = snd_buffer_lock(buffer, offset, n, &p1, &n1, &p2, &n2);
    if (r == SND_LOST) {
        snd_buffer_restore(buffer);
        return 0;
    }
    if (r != SND_OK)
        return 0;
    memcpy(p1, src, (size_t)n1);
    // The lock can hand out the range in two pieces; the second takes the samples from n1 on.
    if (p2 && n2 > 0)
        memcpy(p2, src + n1, (size_t)n2);
    snd_buffer_unlock(buffer);
    return 1;
}

static int dsnd_fill_buffer(DsndVoice *v)
{
    return copy_to_buffer(v->buffer, 0, v->block->length, sample_block_data(v->block));
}

// The samples are copied, so the caller may release its own at once. Returns null for a length
// outside 1 to SND_MAX_LENGTH, for null samples and when a step fails.
static WexlSound *dsnd_create_sound(WexlAudio *audio, int length, const uint8_t *samples, int rate)
{
    DsndRecord *r = (DsndRecord *)audio;
    if (!r || !r->device || length <= 0 || length > SND_MAX_LENGTH || !samples)
        return nullptr;
    DsndVoice *v = (DsndVoice *)calloc(1, sizeof(DsndVoice));
    if (!v)
        return nullptr;
    v->record = r;
    v->block = (SampleBlock *)malloc(sizeof(SampleBlock) + (size_t)length);
    if (!v->block) {
        free(v);
        return nullptr;
    }
    v->block->refcount = 1;
    v->block->length = length;
    memcpy(sample_block_data(v->block), samples, (size_t)length);
    v->volume = 0x7FFF;
    v->pan = 0;
    unsigned flags = SND_STATIC | SND_CTRL_VOLUME | SND_CTRL_PAN;
    // Rate 0 asks for a sound whose rate can be changed later; it starts at 22050. Any other rate
    // creates the buffer without frequency control.
    if (rate == 0)
        flags |= SND_CTRL_FREQUENCY;
    v->buffer = snd_buffer_create(r->device, rate == 0 ? 22050 : rate, length, flags);
    // The sound joins the list only after this, so the cleanup has no list entry to undo.
    if (!v->buffer || !dsnd_fill_buffer(v)) {
        snd_buffer_release(v->buffer);
        free(v->block);
        free(v);
        return nullptr;
    }
    sound_list_add(&r->sounds, &v->tag);
    return (WexlSound *)v;
}

// Makes a second voice with its own device buffer but the same sample block. Returns null if the
// source was emptied by dsnd_close, since there is no device left to duplicate on.
static WexlSound *dsnd_clone(WexlSound *s)
{
    DsndVoice *src = (DsndVoice *)s;
    if (!src->record)
        return nullptr;
    DsndVoice *v = (DsndVoice *)calloc(1, sizeof(DsndVoice));
    if (!v)
        return nullptr;
    v->buffer = snd_buffer_duplicate(src->record->device, src->buffer);
    if (!v->buffer) {
        free(v);
        return nullptr;
    }
    v->record = src->record;
    v->block = src->block;
    // Counted only after the duplicate succeeded, so the failure paths above leave the count
    // alone.
    v->block->refcount++;
    v->volume = src->volume;
    v->pan = src->pan;
    v->loop = src->loop;
    sound_list_add(&v->record->sounds, &v->tag);
    return (WexlSound *)v;
}

static void dsnd_free(WexlSound *s)
{
    DsndVoice *v = (DsndVoice *)s;
    retire_voice(v);
    free(v);
}

// Starts from the beginning, even if the sound is already playing. A lost buffer gets one more
// attempt; any other error ends at once with 0.
static int dsnd_play(WexlSound *s)
{
    DsndVoice *v = (DsndVoice *)s;
    for (int attempt = 0; attempt < 2; attempt++) {
        int r = snd_buffer_set_position(v->buffer, 0);
        if (r == SND_OK)
            r = snd_buffer_play(v->buffer, v->loop);
        if (r == SND_OK)
            return 1;
        if (r != SND_LOST)
            return 0;
        // Lost: restore and refill from our own copy, then try once more.
        snd_buffer_restore(v->buffer);
        dsnd_fill_buffer(v);
    }
    return 0;
}

static int dsnd_stop(WexlSound *s)
{
    return snd_buffer_stop(((DsndVoice *)s)->buffer) == SND_OK ? 1 : 0;
}

static int dsnd_set_rate(WexlSound *s, int rate)
{
    return snd_buffer_set_frequency(((DsndVoice *)s)->buffer, rate) == SND_OK ? 1 : 0;
}

static int dsnd_set_volume(WexlSound *s, int volume)
{
    DsndVoice *v = (DsndVoice *)s;
    // Kept because the attenuation depends on volume and pan together, so a change of one needs
    // the other again.
    v->volume = volume;
    return dsnd_apply_volume_pan(v);
}

static int dsnd_set_pan(WexlSound *s, int pan)
{
    DsndVoice *v = (DsndVoice *)s;
    v->pan = pan < -0x7FFF ? -0x7FFF : pan > 0x7FFF ? 0x7FFF : pan;
    return dsnd_apply_volume_pan(v);
}

// Only bit 0 counts, and the setting reaches the device with the next dsnd_play.
static int dsnd_set_loop(WexlSound *s, int loop)
{
    ((DsndVoice *)s)->loop = (uint8_t)(loop & 1);
    return 1;
}

static int dsnd_position(WexlSound *s)
{
    int play = 0;
    if (snd_buffer_get_position(((DsndVoice *)s)->buffer, &play) != SND_OK)
        return 0;
    return play;
}

static int dsnd_write(WexlSound *s, int n, const uint8_t *samples, int offset)
{
    DsndVoice *v = (DsndVoice *)s;
    // Receives the addresses of samples and n, so the copy below must use them as they stand after
    // this call. A negative position means there is nothing to copy, which counts as success.
    int at = sample_ring_write(v->block, &samples, &n, offset);
    if (at < 0)
        return 1;
    return copy_to_buffer(v->buffer, at, n, samples);
}

static WexlAudio *dsnd_open_readback(WexlWindow *, int, int) { return nullptr; }
static int dsnd_update(WexlAudio *) { return 1; }
static const uint8_t *dsnd_render(WexlAudio *) { return nullptr; }

// The entries are matched by position, so their order has to follow the fields of AudioDriver.
const AudioDriver g_dsnd_driver = {
    dsnd_open, dsnd_open_readback, dsnd_close, dsnd_update, dsnd_render,
    dsnd_create_sound, dsnd_clone, dsnd_free, dsnd_play, dsnd_stop, dsnd_set_rate, dsnd_set_volume,
    dsnd_set_pan, dsnd_set_loop, dsnd_position, dsnd_write,
};
