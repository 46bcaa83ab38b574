// Setting up a slot's engine sound: the looping sound, the synthesis state, the parameter block of
// the bike's class and the bike's engine description.
#include "render/engine_sound_internal.h"

#include "bike/assembly.h"
#include "bike/bike_controls.h"
#include "core/core.h"
#include "core/globals.h"
#include "core/stream.h"
#include "platform/wexl_audio.h"

#include <cstring>

EngineSound g_engine_sounds[ENGINE_SLOTS];

namespace {

// The engine description for the bike: after its graphics name, else the class default.
Stream *open_engine_file(const Bike *bike, const char *graphics)
{
    // A name from outside (a lineup, a server, a demo) is a game-file name or nothing: a plain path
    // could name a device or a pipe that blocks the game.
    if (graphics && !bike_skin_name_allowed(graphics)) {
        print_messagef("Bike graphics name '%.100s' refused for the engine sound", graphics);
        graphics = nullptr;
    }
    if (!graphics && bike) {
        graphics = bike_get_bike_skin(bike);
        if (graphics && !bike_skin_name_allowed(graphics))
            graphics = nullptr;
    }
    Stream *s = graphics ? engine_open_braap(graphics) : nullptr;
    return s ? s : default_engine_file(bike);
}

void start_sound(EngineSound *es)
{
    static uint8_t silence[ENGINE_RING];
    if (silence[0] != 128)
        memset(silence, 128, sizeof silence);
    es->sound = g_audio ? wexl_sound_create(g_audio, ENGINE_RING, silence, 0) : nullptr;
    if (!es->sound)
        return;
    wexl_sound_set_loop(es->sound, 1);
    wexl_sound_set_volume(es->sound, 0);
    wexl_sound_play(es->sound);
}

} // namespace

void engine_params_read_file(EngineParams *p, Stream *file, const char *label)
{
    set_pipe_taps(p, 1.0, 1.0, 0.0, 0, ENGINE_TAPS - 1);
    engine_read_braap(p, file, label);
    if (p->scale_count == 0) {
        p->scale[0] = 1;
        p->scale_count = 1;
    }
    if (p->bias_count == 0) {
        p->bias[0] = 0;
        p->bias_count = 1;
    }
}

void engine_sound_init(EngineSound *es, const EngineParams *params)
{
    es->params = *params;
    memset(es->ring, 0, sizeof es->ring);
    es->cycle_rate = 10;
    es->gain = 1;
    es->previous_rpm = 1000;
    es->write_position = ENGINE_START_WRITE_POSITION;
    es->phase = 0;
    es->cycle_count = 0;
    const SoundTableCell *first = &params->table->cells[0];
    for (EngineLoopVoice &v : es->voices)
        v = EngineLoopVoice{first->samples, 0, 0, 0, (uint32_t)(first->sample_count - 1) * 1024u};
}

void setup_engine_sound(EngineSound *es, Bike *bike, const char *graphics)
{
    engine_builtin_make();
    if (es->sound)
        wexl_sound_free(es->sound);
    start_sound(es);
    EngineParams p = *engine_block_for_class(bike ? bike_get_class(bike) : nullptr);
    Stream *file = open_engine_file(bike, graphics);
    if (file) {
        engine_params_read_file(&p, file, file->label);
        stream_close(file);
    }
    engine_sound_init(es, &p);
}

void engine_sound_setup_slot(int slot, Bike *bike, const char *graphics)
{
    if (slot >= 0 && slot < ENGINE_SLOTS)
        setup_engine_sound(&g_engine_sounds[slot], bike, graphics);
}

void engine_sound_set_gain(int slot, float gain)
{
    if (slot >= 0 && slot < ENGINE_SLOTS)
        g_engine_sounds[slot].gain = gain;
}

void engine_sound_free_slot(int slot)
{
    if (slot < 0 || slot >= ENGINE_SLOTS)
        return;
    EngineSound *es = &g_engine_sounds[slot];
    if (es->sound)
        wexl_sound_free(es->sound);
    es->sound = nullptr;
}
