// The presentation's hooks of the race start, and their calls.
#include "game/race_hooks.h"

#include "platform/wexl_base.h"
#include "track/track_load.h"

// Each sound call passes its arguments on unchanged when its hook is set and does nothing
// otherwise, so the race start also runs without a presentation. Only the loading text has a
// fallback: without a loading screen it goes to the log.
RaceHooks g_race_hooks = {nullptr, nullptr, nullptr, nullptr};

void race_loading_screen(const char *text)
{
    if (g_track_load_hooks.loading_screen)
        g_track_load_hooks.loading_screen(text);
    else
        wexl_log("%s\n", text);
}

void race_engine_sound_setup(int slot, Bike *bike, const char *bike_graphics)
{
    if (g_race_hooks.engine_sound_setup)
        g_race_hooks.engine_sound_setup(slot, bike, bike_graphics);
}

void race_engine_sound_free(int slot)
{
    if (g_race_hooks.engine_sound_free)
        g_race_hooks.engine_sound_free(slot);
}

void race_engine_sound_gain(int slot, float gain)
{
    if (g_race_hooks.engine_sound_gain)
        g_race_hooks.engine_sound_gain(slot, gain);
}
