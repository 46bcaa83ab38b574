// The "waveout" driver: the software mixer's output played through the wave device. A thread of its
// own keeps a ring of 64 fragments queued a fixed number of fragments ahead, mixing each fragment
// under the audio mutex, which every sound call takes as well.
#include "platform/audio_internal.h"
#include "platform/sound_device_internal.h"
#include "platform/wexl_base.h"

#include <atomic>
#include <cstdlib>
#include <pthread.h>

enum {
    STATE_ERROR = 0x01,   // a prepare or write failed; recorded only
    STATE_CLOSE = 0x02,   // close request to the audio thread
};

struct WaveoutRecord {
    WaveDevice *device;
    std::atomic<int> fragment_count;
    int mixahead;
    std::atomic<int> state;
    void *block;           // the fragment block: 64 headers, then 64 fragment buffers
    WaveHeader *headers;
    uint8_t *fragments;
    int thread_running;
    pthread_t thread;
    WexlMutex *mutex;
    MixerOutput output;
    void *mix_buffers;
};

static WaveoutRecord s_wo;
static std::atomic<int> s_poll_sleep_ms{15};

void waveout_set_poll_sleep_for_tests(int ms) { s_poll_sleep_ms.store(ms > 0 ? ms : 15); }

static int fragment_bytes() { return s_wo.output.samples * (s_wo.output.stereo ? 2 : 1); }

static void *audio_thread_main(void *)
{
    wexl_log("Audio thread begin\n");
    int bytes = fragment_bytes();
    for (int i = 0; i < WAVEOUT_FRAGMENTS; i++) {
        WaveHeader *h = &s_wo.headers[i];
        h->data = s_wo.fragments + (size_t)i * bytes;
        h->length = bytes;
        h->flags.store(0);
        if (!wave_prepare(s_wo.device, h)) {
            wexl_log("Audio thread: Can't prepare header\n");
            s_wo.state.fetch_or(STATE_ERROR);
        }
    }

    int b = 0;
    while (!(s_wo.state.load() & STATE_CLOSE)) {
        int count = s_wo.fragment_count.fetch_add(1) + 1;
        s_wo.output.output = s_wo.headers[b].data;
        mutex_lock(s_wo.mutex);
        mixer_render(&s_wo.output);
        mutex_unlock(s_wo.mutex);
        if (!wave_write(s_wo.device, &s_wo.headers[b])) {
            wexl_log("Audio thread: Write error\n");
            s_wo.state.fetch_or(STATE_ERROR);
        }
        b = (b + 1) % WAVEOUT_FRAGMENTS;

        // Keep at most mix-ahead fragments queued: wait for the one written mix-ahead ago.
        if (count >= s_wo.mixahead) {
            WaveHeader *h = &s_wo.headers[(b - s_wo.mixahead + WAVEOUT_FRAGMENTS) % WAVEOUT_FRAGMENTS];
            // The clock measures the wait: on a loaded machine each sleep may last well past its 15 ms.
            int64_t waiting_since = wexl_time_ms();
            while (!(h->flags.load() & WAVE_DONE) && !(s_wo.state.load() & STATE_CLOSE)) {
                wexl_sleep(0, s_poll_sleep_ms.load() * 1000);
                if (wexl_time_ms() - waiting_since > 1000) {
                    wave_reset(s_wo.device);
                    wexl_log("Audio thread: Timeout on fragment %d\n", s_wo.fragment_count.load());
                    waiting_since = wexl_time_ms();
                }
            }
        }
    }

    wave_reset(s_wo.device);
    for (int i = 0; i < WAVEOUT_FRAGMENTS; i++)
        wave_unprepare(s_wo.device, &s_wo.headers[i]);
    wexl_log("Audio thread end\n");
    s_wo.state.fetch_and(~STATE_CLOSE);
    return nullptr;
}

// The output rate setting; a value no device would take keeps the default.
static int read_rate()
{
    int rate = wexl_option_int("sound-rate", 22050);
    if (rate < 8000 || rate > 192000) {
        wexl_log("unrecognized setting for %s\n", "sound-rate");
        rate = 22050;
    }
    return rate;
}

WexlAudio *waveout_open(WexlWindow *)
{
    wexl_log("Opening waveOut audio...\n");
    if (s_wo.device) {
        wexl_log("Audio already open\n");
        return nullptr;
    }
    s_wo.fragment_count.store(0);
    s_wo.mixahead = 0;
    s_wo.state.store(0);
    s_wo.block = nullptr;
    s_wo.headers = nullptr;
    s_wo.fragments = nullptr;
    s_wo.thread_running = 0;
    s_wo.mutex = nullptr;
    s_wo.output = MixerOutput();
    s_wo.mix_buffers = nullptr;

    WaveCaps caps;
    if (!wave_get_caps(&caps)) {
        wexl_log("No audio device\n");
        return nullptr;
    }
    wexl_log("Found a %s\n", caps.name);

    MixerOutput &out = s_wo.output;
    out.voice_limit = mixer_voice_limit_setting();
    out.rate = read_rate();
    out.samples = out.rate / 64;
    int64_t ahead = (int64_t)wexl_option_int("sound-mixahead", 125) * 64 / 1000;
    s_wo.mixahead = ahead < 1 ? 1 : ahead > WAVEOUT_MAX_MIXAHEAD ? WAVEOUT_MAX_MIXAHEAD : (int)ahead;
    out.stereo = caps.channels == 2;
    out.bits16 = 0;
    int channels = out.stereo ? 2 : 1;

    wexl_log("Waveout rate: %d\n", out.rate);
    wexl_log("Waveout channels: %d\n", out.voice_limit);
    wexl_log("Waveout mixahead: %d\n", s_wo.mixahead * 1000 / 64);

    s_wo.device = wave_open(out.rate, channels);
    if (!s_wo.device) {
        wexl_log("Can't open waveOut\n");
        return nullptr;
    }

    size_t bytes = (size_t)fragment_bytes();
    s_wo.block = calloc(1, sizeof(WaveHeader) * WAVEOUT_FRAGMENTS + bytes * WAVEOUT_FRAGMENTS);
    if (!s_wo.block) {
        wexl_log("GlobalAlloc() failed\n");
        waveout_close((WexlAudio *)&s_wo);
        return nullptr;
    }
    s_wo.headers = (WaveHeader *)s_wo.block;
    s_wo.fragments = (uint8_t *)(s_wo.headers + WAVEOUT_FRAGMENTS);
    for (int i = 0; i < WAVEOUT_FRAGMENTS; i++)
        s_wo.headers[i].flags.store(0);

    s_wo.mix_buffers = malloc((size_t)out.samples * 4 * channels);
    if (!s_wo.mix_buffers) {
        wexl_log("malloc() failed\n");
        waveout_close((WexlAudio *)&s_wo);
        return nullptr;
    }
    out.left = (int32_t *)s_wo.mix_buffers;
    out.right = out.stereo ? out.left + out.samples : nullptr;
    out.output = s_wo.fragments;

    s_wo.mutex = mutex_create();
    if (!s_wo.mutex) {
        wexl_log("Can't create mutex\n");
        waveout_close((WexlAudio *)&s_wo);
        return nullptr;
    }
    if (pthread_create(&s_wo.thread, nullptr, audio_thread_main, nullptr) != 0) {
        wexl_log("Can't create thread\n");
        waveout_close((WexlAudio *)&s_wo);
        return nullptr;
    }
    s_wo.thread_running = 1;
    wexl_log("Audio opened!\n");
    return (WexlAudio *)&s_wo;
}

void waveout_close(WexlAudio *)
{
    if (!s_wo.device) {
        wexl_log("Can't close audio, not open\n");
        return;
    }
    wexl_log("Closing audio\n");
    if (s_wo.thread_running) {
        // The thread clears the request as it ends; joining makes sure it has.
        s_wo.state.fetch_or(STATE_CLOSE);
        pthread_join(s_wo.thread, nullptr);
        s_wo.thread_running = 0;
    }
    // The thread has ended, so the voices are freed without the lock.
    mixer_retire_voices();
    mutex_close(s_wo.mutex);
    s_wo.mutex = nullptr;
    wave_reset(s_wo.device);
    wave_close(s_wo.device);
    free(s_wo.block);
    s_wo.block = nullptr;
    s_wo.headers = nullptr;
    s_wo.fragments = nullptr;
    free(s_wo.mix_buffers);
    s_wo.mix_buffers = nullptr;
    s_wo.output.left = s_wo.output.right = nullptr;
    s_wo.output.output = nullptr;
    s_wo.device = nullptr;
}

const MixerOutput *waveout_mixer_output() { return s_wo.device ? &s_wo.output : nullptr; }
int waveout_mixahead() { return s_wo.device ? s_wo.mixahead : 0; }
int waveout_fragment_count() { return s_wo.fragment_count.load(); }

static WexlAudio *wo_open_readback(WexlWindow *, int, int) { return nullptr; }
static int wo_update(WexlAudio *) { return 1; }
static const uint8_t *wo_render(WexlAudio *) { return nullptr; }

// Sound calls hold the audio mutex for their duration; creating a sound, only while it is added.
struct AudioLock {
    AudioLock() { mutex_lock(s_wo.mutex); }
    ~AudioLock() { mutex_unlock(s_wo.mutex); }
};

// The samples are copied and converted before the lock is taken, so that making a long sound never
// holds up a mix; the lock only covers adding the voice to the mixer.
static WexlSound *wo_create(WexlAudio *, int length, const uint8_t *samples, int rate)
{
    MixerVoice *v = mixer_build_sound(&s_wo.output, length, samples, rate);
    if (!v)
        return nullptr;
    AudioLock lock;
    return mixer_add_sound(v) ? (WexlSound *)v : nullptr;
}
static WexlSound *wo_clone(WexlSound *s)
{
    AudioLock lock;
    return (WexlSound *)mixer_clone_sound((MixerVoice *)s);
}
static void wo_free(WexlSound *s)
{
    AudioLock lock;
    mixer_free_sound((MixerVoice *)s);
}
static int wo_play(WexlSound *s)
{
    AudioLock lock;
    return mixer_play((MixerVoice *)s);
}
static int wo_stop(WexlSound *s)
{
    AudioLock lock;
    return mixer_stop((MixerVoice *)s);
}
static int wo_set_rate(WexlSound *s, int rate)
{
    AudioLock lock;
    return mixer_set_rate((MixerVoice *)s, rate);
}
static int wo_set_volume(WexlSound *s, int volume)
{
    AudioLock lock;
    return mixer_set_volume((MixerVoice *)s, volume);
}
static int wo_set_pan(WexlSound *s, int pan)
{
    AudioLock lock;
    return mixer_set_pan((MixerVoice *)s, pan);
}
static int wo_set_loop(WexlSound *s, int loop)
{
    AudioLock lock;
    return mixer_set_loop((MixerVoice *)s, loop);
}
static int wo_position(WexlSound *s)
{
    AudioLock lock;
    return mixer_position((MixerVoice *)s);
}
static int wo_write(WexlSound *s, int length, const uint8_t *samples, int offset)
{
    AudioLock lock;
    return mixer_write((MixerVoice *)s, length, samples, offset);
}

const AudioDriver g_waveout_driver = {
    waveout_open, wo_open_readback, waveout_close, wo_update, wo_render,
    wo_create, wo_clone, wo_free, wo_play, wo_stop, wo_set_rate, wo_set_volume, wo_set_pan,
    wo_set_loop, wo_position, wo_write,
};
