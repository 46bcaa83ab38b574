// Shutdown, in order: the network, the series result and the racing lines, the riders with their
// engine sounds, the demos, the presentation (its hooks, the camera keyframes and the engine sound
// tables) and the physics, the inputs and the audio output,
// "@config", the track folder, GL and the window, then the log.
#include "app/app_internal.h"
#include "app/program.h"

#include "bike/bike_startup.h"
#include "core/core.h"
#include "core/globals.h"
#include "core/stream.h"
#include "game/config.h"
#include "game/demo.h"
#include "game/race.h"
#include "game/race_start.h"
#include "game/racing_lines.h"
#include "game/series.h"
#include "game/settings.h"
#include "gfx/gfx_startup.h"
#include "platform/wexl.h"
#include "render/render_startup.h"
#include "track/objects.h"
#include "track/track_startup.h"
#include "ui/net_client.h"
#include "ui/udp.h"

#include <ode/ode.h>

namespace {

void close_axis(AxisHandle **axis)
{
    if (*axis)
        wexl_close_axis(*axis);
    *axis = nullptr;
}

// "--debug": where the race stood, a line per rider of the running order.
void log_running_order()
{
    for (int i = 0; i < g_race.running_order_count; i++) {
        const RunningOrderEntry &e = g_race.running_order[i];
        wexl_log("Running order %d: rider %d, %d positions passed, the last at tick %d\n", i + 1, e.slot, e.passed,
                 e.tick);
    }
}

} // namespace

void app_close_audio()
{
    if (g_audio)
        wexl_audio_close(g_audio);
    g_audio = nullptr;
    if (g_app.audio_record)
        stream_close(g_app.audio_record);
    g_app.audio_record = nullptr;
}

int app_shutdown()
{
    int asked_to_connect = g_connect_address != nullptr;
    net_disconnect_now();
    record_series_result();
    if (g_track_path && g_lines_skill >= 0 && g_lines_skill < LINE_SKILLS)
        write_lines_file(g_lines_file_names[g_lines_skill]);
    line_store_clear();
    if (g_run_options.verbose > 0)
        log_running_order();
    race_free_riders();
    close_demo_playback();
    stop_demo_recording();
    free_points_series();
    render_shutdown(); // the presentation's hooks, keyframes and the engine sound tables
    bike_shutdown();
    binding_capture_end();
    for (AxisHandle *&axis : g_app.cursor_axes)
        close_axis(&axis);
    for (ControlBinding &binding : g_settings.bindings)
        close_axis(&binding.axis);
    app_close_audio();
    // "@config" names the track by its folder, so it is written while the track list is kept.
    write_config();
    track_shutdown();
    gfx_shutdown();
    if (g_window)
        wexl_close_gl_window(g_window);
    g_window = nullptr;
    wexl_log(nullptr);
    udp_cleanup();
    // A disconnect datagram gets a moment to leave before the process ends.
    if (asked_to_connect)
        wexl_sleep(1, 0);
    return g_app.first_frame ? 0 : 1;
}

int app_main(int argc, char **argv)
{
    dInitODE2(0);
    int status = app_startup(argc, argv);
    if (status < 0) {
        while (app_frame()) {
        }
        status = app_shutdown();
    }
    dCloseODE();
    return status;
}
