// The setting records with their labels, options and defaults.
#include "game/settings.h"

#include "game/shell.h"
#include "track/track_load.h"

#include "core/core.h"

#include <cstdio>
#include <cstring>

// Builds the one global record of menu settings, each a widget holding its label, options, range
// and current value. A static initializer at the end runs settings_reset before main, and later
// calls restore the same defaults. The track and video mode choices depend on lists known only at
// run time, so two further functions put those in and bring the chosen index back into range.
GameSettings g_settings;

namespace {

const char *const k_no_yes[] = {"No", "Yes"};
const char *const k_skills[] = {"Novice", "Amateur", "Expert"};
// A gate's GATE_ value is used as an index here, so the order must match that enum.
const char *const k_gate_choices[] = {"Empty", "Human", "Robot", "Robot (2 stroke)", "Robot (4 stroke)"};
const char *const k_playback_modes[] = {"Playback Only", "Race Against"};
const char *const k_render_methods[] = {"Software", "Hardware/Copy", "Hardware/Direct", "Shaders/Copy",
                                        "Shaders/Direct"};
const char *const k_compress[] = {"No", "Yes", "Always"};
const char *const k_ground_dims[] = {"32x32", "64x64", "128x128", "256x256", "512x512", "1024x1024"};
const char *const k_fixed_video_modes[] = {"Default Fullscreen", "Windowed"};
enum { VIDEO_MODE_OPTIONS_MAX = 256 };
// Outlives the call that fills it because the video mode widget keeps a pointer to it. The two
// fixed entries repeat k_fixed_video_modes, and the sizes follow from index 2.
const char *s_video_modes[VIDEO_MODE_OPTIONS_MAX + 2] = {"Default Fullscreen", "Windowed"};

const UiRect k_hidden = {-1, -1, -1, -1};

// N is deduced from the array, so the option count follows when an option is added. The index is
// not checked against it.
template <int N> CyclerWidget cycler(const char *label, const char *const (&options)[N], int index)
{
    return CyclerWidget{label, options, N, index, k_hidden};
}

// Arguments come as value, min, max, step, but the widget stores the step before the range.
SliderWidget slider(const char *label, double value, double min, double max, double step)
{
    return SliderWidget{label, value, step, min, max, k_hidden, 0, 0};
}

const char *gate_label(int i)
{
    // One buffer per gate, since each widget keeps the pointer to its label. Eight bytes hold
    // two-digit gates: "Gate 20" is 7 characters and the terminator.
    static char labels[GATE_CYCLERS][8];
    snprintf(labels[i], sizeof labels[i], "Gate %d", i + 1);
    return labels[i];
}

} // namespace

void settings_reset()
{
    GameSettings &s = g_settings;
    s.robot_skill = cycler("Robot Skill", k_skills, 0);
    s.laps = slider("Laps", 5, 0, 50, 1);
    s.minutes = slider("Minutes", 0, 0, 60, 1);
    s.record_demo = cycler("Record Demo", k_no_yes, 0);
    s.time_trial_abort = cycler("Backing Up Aborts Attempt", k_no_yes, 1);
    for (int i = 0; i < GATE_CYCLERS; i++) {
        int gate = i + 1;
        // Gate 20 lies inside the robot range, so it is tested first: 20 is the human, 18, 19, 21,
        // 22 and 23 are robots, the others empty.
        int choice = gate == 20 ? GATE_HUMAN : (gate >= 18 && gate <= 23) ? GATE_ROBOT : GATE_EMPTY;
        s.gates[i] = cycler(gate_label(i), k_gate_choices, choice);
    }
    // Has no options until settings_set_track_options is called, and a reset empties it again.
    s.track = CyclerWidget{"Track", nullptr, 0, 0, k_hidden};
    s.playback_mode = cycler("Playback Mode", k_playback_modes, 0);
    s.ghost_fade_distance = slider("Ghost Fade Distance", 10, 0, 40, 1);
    s.fov = slider("Field Of View", 110, 10, 170, 1);
    s.rigid_camera = cycler("Rigid 3rd person camera", k_no_yes, 0);
    s.third_person_distance = slider("3rd Person Distance", 10, 5, 40, 1);
    s.third_person_height = slider("3rd Person Height", 5, 0, 20, 1);
    s.first_person_angle = slider("1st Person Angle", 0, 0, 40, 1);
    // The step is 1/32, exact in binary, so 32 steps make exactly 1.
    s.first_person_height = slider("1st Person Height", 0, 0, 1, 0.03125);
    s.hide_rider = cycler("Hide 1st Person Rider", k_no_yes, 0);
    s.volume = slider("Volume", 10, 0, 10, 1);
    // A reset returns to the two fixed modes; sizes added earlier are offered again only after
    // another settings_set_video_mode_options.
    s.video_mode = cycler("Video Mode", k_fixed_video_modes, 0);
    s.render_texture = cycler("Terrain Rendering Method", k_render_methods, RENDER_SOFTWARE);
    s.use_shader = cycler("Use Shader Programs", k_no_yes, 1);
    s.ground_mipmaps = cycler("Enable Ground Mipmaps", k_no_yes, 1);
    s.texture_compress = cycler("Compress Textures", k_compress, 0);
    s.ground_texture_dim = cycler("Ground Texture Resolution", k_ground_dims, 1);
    s.ground_texture_levels = slider("Ground Texture Levels", 9, 0, 10, 1);
    s.ground_detail = slider("Ground Geometric Detail", 70, 0, 100, 1);
    s.model_texture_detail = slider("Model Texture Detail", 9, 0, 10, 1);
    s.model_detail = slider("Model Geometric Detail", 50, 0, 100, 1);
    s.roost_density = slider("Roost Density", 1000, 0, 1000, 10);
    s.reflections = cycler("Enable Reflections", k_no_yes, 1);
    s.lens_flares = cycler("Enable Lens Flares", k_no_yes, 1);
    s.use_fbo = cycler("Use Framebuffer Objects", k_no_yes, 1);
    memset(s.server_text, 0, sizeof s.server_text);
    // The widget points into the record's own buffer, so a plain copy of g_settings would still
    // refer to the original's text.
    s.server = TextFieldWidget{"Server", SERVER_NAME_CAPACITY, s.server_text, 0, 1, k_hidden};
    ui_text_field_set(&s.server, "localhost");
    for (int i = 0; i < BINDING_COUNT; i++)
        binding_reset(&s.bindings[i], i);
    setup_reset(&s.setup);
    setup_sync();
}

void settings_set_track_options()
{
    g_settings.track.options = g_track_names;
    g_settings.track.count = g_track_names ? g_track_count : 0;
    // The index is kept by number, not by track name. With no tracks the count is 0 and the index
    // always ends at 0.
    if (g_settings.track.index < 0 || g_settings.track.index >= g_settings.track.count)
        g_settings.track.index = 0;
}

void settings_set_video_mode_options(const char *const *sizes, int count)
{
    if (count < 0)
        count = 0;
    if (count > VIDEO_MODE_OPTIONS_MAX)
        count = VIDEO_MODE_OPTIONS_MAX;
    // Only the pointers are copied, so the caller's strings must live as long as the options are
    // in use.
    for (int i = 0; i < count; i++)
        s_video_modes[2 + i] = sizes[i];
    g_settings.video_mode.options = s_video_modes;
    g_settings.video_mode.count = 2 + count;
    // The fixed modes 0 and 1 survive any list. With 3 sizes the count is 5, so an old index of 6
    // falls back to 0.
    if (g_settings.video_mode.index >= g_settings.video_mode.count)
        g_settings.video_mode.index = 0;
}

// The records hold their defaults from the start of the run.
static const int s_settings_ready = (settings_reset(), 1);
