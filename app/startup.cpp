// Start-up: from nothing to the first pass of the frame loop, in one fixed order. Every lower folder is
// started through its one start-up call, and the hooks of the lower folders are set here.
#include "app/app_internal.h"
#include "app/discovery.h"
#include "app/program.h"
#include "app/run_options.h"
#include "app/video_modes.h"

#include "bike/bike_startup.h"
#include "bike/packed_state.h"
#include "core/core.h"
#include "core/globals.h"
#include "core/stream.h"
#include "editor/editor.h"
#include "game/config.h"
#include "game/demo.h"
#include "game/race_hooks.h"
#include "game/race_start.h"
#include "game/series.h"
#include "game/settings.h"
#include "game/setup.h"
#include "game/shell.h"
#include "gfx/font.h"
#include "gfx/frame_gl.h"
#include "gfx/gfx_startup.h"
#include "gfx/gl_caps.h"
#include "gfx/render_stats.h"
#include "gfx/texture.h"
#include "platform/wexl.h"
#include "render/chase_camera.h"
#include "render/render_startup.h"
#include "track/lighting.h"
#include "track/objects.h"
#include "track/track_load.h"
#include "track/track_startup.h"
#include "ui/menu.h"
#include "ui/net_client.h"

#include <chrono>
#include <cstring>

StartupTimes g_startup_times;
AppSeams g_app_seams = {wexl_begin_frame, wexl_sleep};

namespace {

enum { FIRST_FRAME_TRIES = 162 };

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times the steps of start-up one after the other.
struct StepTimer {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now(), step = start;
    void lap(double *into)
    {
        *into = seconds_since(step);
        step = std::chrono::steady_clock::now();
    }
};

// Steps 1 to 3: the message ring, the home and data folders, the fixed-file check.
int find_data()
{
    message_ring_clear();
    if (!setup_log_and_find_data()) {
        wexl_message_box("Problem starting Kelvarro", "Can't find game data\n");
        wexl_log(nullptr);
        return 0;
    }
    net_check_fixed_files();
    memset(g_server_history, 0, sizeof g_server_history);
    return 1;
}

// Steps 4 to 13: the settings as "@config" and the command line leave them.
int read_settings(int argc, char **argv)
{
    build_video_mode_list();
    apply_stability_preset((int)g_settings.setup.stability.value);
    apply_graphics_presets();
    setup_list_skins();
    g_track_lighting = g_lighting_defaults;
    read_config();
    g_track_path = nullptr;
    derive_run_options();
    int status = parse_command_line(argc, argv, &g_app.switches, stderr);
    if (status >= 0)
        return status;
    const LoopSwitches &sw = g_app.switches;
    g_render_stats.shown = sw.render_stats;
    g_run_options.fugly = sw.fugly;
    for (int i = 0; i < 3; i++)
        g_chase_target[i] = sw.chase_target[i];
    if (sw.connect)
        net_connect(sw.connect);
    if (g_connect_address)
        g_app.switches.track = nullptr;
    return -1;
}

// Steps 14 to 17: the tracks, demos and points series on disk, and the starting track.
int find_files()
{
    if (track_discover() == 0) {
        fprintf(stderr, "No tracks found\n");
        return 0;
    }
    settings_set_track_options();
    find_demos();
    load_points_series();
    select_start_track(g_app.switches.track ? g_app.switches.track : g_default_track);
    return 1;
}

// Steps 18 and 19: the window and the audio output.
int open_window_and_audio()
{
    const LoopSwitches &sw = g_app.switches;
    int mode = g_settings.video_mode.index;
    int w = g_run_options.xres, h = g_run_options.yres, flags = sw.color_bits & WEXL_COLOR_BITS_MASK;
    if (mode != 1) {
        flags |= WEXL_FULLSCREEN;
        w = g_video_mode_sizes ? g_video_mode_sizes[mode][0] : 0;
        h = g_video_mode_sizes ? g_video_mode_sizes[mode][1] : 0;
    }
    g_window = wexl_open_gl_window("Kelvarro", w, h, flags, 0, sw.depth_bits, 0, 0);
    if (!g_window)
        return 0;
    g_video_mode_in_use = mode;
    if (sw.audio_record_name) {
        g_app.audio_record = stream_open(sw.audio_record_name, "wb");
        if (!g_app.audio_record)
            print_messagef("Can't open '%.900s' to record audio", sw.audio_record_name);
        g_audio = wexl_audio_open_readback(g_window, AUDIO_RECORD_RATE, AUDIO_TICK_FRAMES);
    } else if (!sw.no_sound) {
        g_audio = wexl_audio_open(g_window);
    }
    if (sw.video_record)
        g_app.video_out = stdout;
    return 1;
}

// Steps 20 to 22: the first frame, with the driver's capabilities, the shader programs, the GL state,
// the fonts and the pictures.
int first_frame(StepTimer *timer)
{
    FrameInfo *frame = nullptr;
    for (int i = 0; i < FIRST_FRAME_TRIES && !(frame = g_app_seams.begin_frame(g_window)); i++)
        g_app_seams.sleep(0, 62500);
    if (!frame) {
        print_message("The window never gave a frame");
        return 0;
    }
    if (g_settings.use_shader.index != 1)
        g_run_options.shaders_on = 0;
    gfx_startup();
    if (g_settings.ground_mipmaps.index == 0)
        g_run_options.ground_mipmaps = 0;
    g_track_render_mode = track_render_mode_for(g_settings.render_texture.index);
    gl_frame_setup(g_app.switches.fugly);
    timer->lap(&g_startup_times.gl);
    font_load_all();
    render_startup();
    if (!wexl_end_frame(g_window)) {
        print_message("The first frame could not be shown");
        return 0;
    }
    return 1;
}

} // namespace

void app_resolve_inputs()
{
    g_app.cursor_axes[0] = wexl_open_axis(g_window, "cursor-x");
    g_app.cursor_axes[1] = wexl_open_axis(g_window, "cursor-y");
    static const int k_direct[] = {BINDING_PAUSE,         BINDING_STEP,      BINDING_REWIND, BINDING_SKIP,
                                   BINDING_NEXT_BIKE,     BINDING_PREVIOUS_BIKE, BINDING_CHAT, BINDING_SCREENSHOT};
    auto resolve = [](ControlBinding *b) {
        b->button_code = 0;
        if (b->key_name)
            wexl_bind_button(g_window, &b->button_code, b->key_name);
        else if (b->axis_name)
            b->axis = wexl_open_axis(g_window, b->axis_name);
    };
    for (ControlMapping *m = g_app.mapping; m->binding; m++) {
        resolve(m->binding);
        m->value = 0;
    }
    for (int which : k_direct)
        resolve(&g_settings.bindings[which]);
    for (int k = 0; k < MENU_KEY_COUNT; k++)
        wexl_bind_button(g_window, &g_key_codes[k], g_menu_key_names[k]);
}

namespace {

// The hooks of the lower folders that are the program's own (the presentation sets its hooks, the
// race start's engine sound and free camera among them, in render_startup).
void set_hooks()
{
    g_track_load_hooks.editor_init = editor_init;
    g_track_load_hooks.editor_free = editor_free;
}

// Steps 27 to 30: the first race when a track or a demo was named, and the loop's first state.
void start_first_race()
{
    int playback = g_demo_arg != nullptr;
    int track = g_app.switches.track != nullptr;
    if (playback && open_demo_playback()) {
        track = 1;
        close_demo_playback();
    }
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        g_race.kinds[slot] = RIDER_REPLAYED;
        g_app.lineup[slot] = LINEUP_EMPTY;
    }
    g_race.running_order_count = 0;
    if (!playback)
        g_app.lineup[0] = LINEUP_ROBOT;
    if (track) {
        g_track_path = nullptr;
        restart_race(g_app.lineup, playback, 0, 0, 1000, g_settings.robot_skill.index);
    }
    g_demo_arg = nullptr;
    g_window_size[0] = g_run_options.xres;
    g_window_size[1] = g_run_options.yres;
    g_menu_screen = g_connect_address ? MENU_NONE : MENU_MAIN;
    g_app.remembered_screen = g_menu_screen;
    g_view_mode = 0;
    g_app.clock.previous_wall = g_app.source.now(g_app.source.context);
}

// Gives back what a start-up that ends before the loop opened.
void close_early()
{
    app_close_audio();
    if (g_window)
        wexl_close_gl_window(g_window);
    g_window = nullptr;
    track_shutdown();
    wexl_log(nullptr);
}

} // namespace

int app_startup(int argc, char **argv)
{
    app_loop_reset();
    g_startup_times = StartupTimes{};
    StepTimer timer;
    app_install_signals();
    if (!find_data())
        return 1;
    timer.lap(&g_startup_times.data);
    int status = read_settings(argc, argv);
    if (status >= 0) {
        wexl_log(nullptr);
        return status;
    }
    timer.lap(&g_startup_times.settings);
    if (!find_files()) {
        close_early();
        return 1;
    }
    track_startup(g_app.switches.no_mmx ? TRACK_STARTUP_NO_MMX : 0);
    timer.lap(&g_startup_times.index);
    if (!open_window_and_audio()) {
        close_early();
        return 1;
    }
    timer.lap(&g_startup_times.window);
    if (!first_frame(&timer)) {
        g_app.swap_failed = 1; // straight to the shutdown, which gives status 1
        return -1;
    }
    timer.lap(&g_startup_times.fonts);
    g_app.first_frame = 1;
    app_resolve_inputs();
    set_hooks();
    bike_startup();
    timer.lap(&g_startup_times.inputs);
    start_first_race();
    timer.lap(&g_startup_times.race);
    g_startup_times.total = seconds_since(timer.start);
    if (g_run_options.verbose > 0) {
        const StartupTimes &t = g_startup_times;
        wexl_log("Start-up took %.1f ms: data %.1f, settings %.1f, index %.1f, window %.1f, GL %.1f, "
                 "fonts %.1f, inputs %.1f, race %.1f\n",
                 t.total * 1e3, t.data * 1e3, t.settings * 1e3, t.index * 1e3, t.window * 1e3, t.gl * 1e3,
                 t.fonts * 1e3, t.inputs * 1e3, t.race * 1e3);
    }
    return -1;
}
