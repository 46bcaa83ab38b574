// What the race start asks of the presentation: the engine sound of each rider slot (its set-up, its
// release and a demo rider's gain) and the broadcast view's free camera. The presentation sets the
// hooks at its start-up; until then they do nothing. The race start's loading texts go to the track
// loader's loading screen (g_track_load_hooks, track/track_load.h), the same target, and to the log
// without one. Main thread only.
#pragma once

struct Bike;

struct RaceHooks {
    // Sets up slot's engine sound for its new bike from the bike-graphics skin (null: the model's).
    void (*engine_sound_setup)(int slot, Bike *bike, const char *bike_graphics);
    // Gives back slot's engine sound when its rider is freed.
    void (*engine_sound_free)(int slot);
    // Puts the free camera at a world point (5 ft above the viewed rider).
    void (*free_camera_reset)(const float position[3]);
    // A demo rider's engine sound: gain 1 while its frames are read, 0 once one is missing.
    void (*engine_sound_gain)(int slot, float gain);
};
extern RaceHooks g_race_hooks;

// One step of a loading screen with its text.
void race_loading_screen(const char *text);
// The slot's engine sound set up, and given back, through the hooks.
void race_engine_sound_setup(int slot, Bike *bike, const char *bike_graphics);
void race_engine_sound_free(int slot);
// The slot's engine gain through the hook.
void race_engine_sound_gain(int slot, float gain);
