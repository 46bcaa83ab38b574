// The game window over SDL2: records, opening and closing, the GL context and the frame bracket.
#include "platform/window_internal.h"

#include <SDL.h>
#include <cstdlib>
#include <cstring>
#include <pthread.h>

// Opens a window in two stages: video is started and a record is allocated and filled, then SDL
// makes the system window and the two are tied together by a pointer stored under this key. The
// OpenGL route wraps the plain one, setting its attributes before the window exists and adding the
// context afterwards. Closing runs the other way: context, record parts, system window, record,
// then the video start. In between, a frame begins by locking the window mutex and ends by
// swapping buffers and unlocking it, so the two frame calls must be paired.
static const char *const kWindowDataKey = "wexl-window";

// Reads and logs the "threaded" setting once per process. The window always runs on the calling thread.
static void log_window_options()
{
    static bool logged;
    if (logged)
        return;
    logged = true;
    int threaded = wexl_option_bool("threaded", 0);
    wexl_log("Options:\n");
    wexl_log("%10s [%s]\n", "threaded:", threaded ? "on" : "off");
}

WexlWindow *window_record_create(const char *title, int width, int height, int flags)
{
    if (!title)
        title = "";
    // The title shares the record's allocation and starts right after it, so one free releases
    // both and w->title must not be freed or replaced by a pointer that needs freeing.
    size_t title_size = strlen(title) + 1;
    WexlWindow *w = (WexlWindow *)calloc(1, sizeof(WexlWindow) + title_size);
    if (!w)
        return nullptr;
    char *copy = (char *)(w + 1);
    memcpy(copy, title, title_size);
    w->title = copy;
    log_window_options();
    w->client_width = width > 0 ? width : 0;
    w->client_height = height > 0 ? height : 0;
    w->color_bits = flags & WEXL_COLOR_BITS_MASK;
    // Library clock minus SDL ticks, taken once. With the library clock at 5000 and SDL at 1200
    // the offset is 3800, so an SDL tick of 1300 becomes 5100.
    w->sdl_tick_offset = wexl_time_ms() - (int64_t)SDL_GetTicks64();
    w->creator_thread = (unsigned long)pthread_self();
    w->owner_thread = w->creator_thread;
    if (flags & WEXL_FULLSCREEN)
        w->mode_flags |= WINDOW_MODE_FULLSCREEN;
    w->window_mutex = mutex_create();
    w->queue_mutex = mutex_create();
    if (!w->window_mutex || !w->queue_mutex) {
        mutex_close(w->window_mutex);
        mutex_close(w->queue_mutex);
        free(w);
        return nullptr;
    }
    return w;
}

int window_open_input(WexlWindow *w)
{
    WexlArray names = {nullptr, 0, 0, (int)sizeof(const char *)};
    // The record borrows a stack array here while the devices register their axis names. The
    // pointer is cleared below, before the array goes out of scope.
    w->opening_axis_names = &names;
    open_dinput_devices(w);
    open_cursor_device(w);
    w->opening_axis_names = nullptr;
    // The null entry ends the list, so readers can walk it without a count.
    int ok = array_append(&names, nullptr);
    const char **list = nullptr;
    if (ok) {
        // Trims the block to the entries in use. A failed realloc leaves the old block valid, so
        // that one is kept; either way the record owns the list from here on.
        list = (const char **)realloc(names.data, (size_t)names.count * sizeof(const char *));
        if (!list)
            list = (const char **)names.data;
    } else {
        // The list stays null in this case, and wexl_axis_names then answers with its empty list.
        free(names.data);
    }
    w->axis_names = list;
    wexl_add_alias("cursor-left", "Mouse Left");
    wexl_add_alias("cursor-middle", "Mouse Middle");
    wexl_add_alias("cursor-right", "Mouse Right");
    return ok;
}

// Closes the mutexes, the axis-name array (the interned names stay) and the input devices.
static void release_record_parts(WexlWindow *w)
{
    // No frame may be open at this point, because an open frame still holds window_mutex.
    mutex_close(w->window_mutex);
    mutex_close(w->queue_mutex);
    w->window_mutex = nullptr;
    w->queue_mutex = nullptr;
    free(w->axis_names);
    w->axis_names = nullptr;
    if (w->devices) {
        wexl_log("Closing input devices\n");
        close_input_devices(w);
    }
}

void window_record_free(WexlWindow *w)
{
    release_record_parts(w);
    free(w);
}

// Tears the system window down and frees the record.
static void destroy_game_window(WexlWindow *w)
{
    release_record_parts(w);
    SDL_Window *native = (SDL_Window *)w->native;
    // Read now because the record is freed before video is given back. A nonzero id shows that a
    // system window was made, and with it that video was started for this record.
    bool had_video = w->native_id != 0;
    if (native) {
        SDL_StopTextInput();
        wexl_log("Destroying window\n");
        // Leaving fullscreen first gives the desktop its own mode back.
        if (w->mode_flags & WINDOW_MODE_FULLSCREEN)
            SDL_SetWindowFullscreen(native, 0);
        SDL_DestroyWindow(native);
        w->native = nullptr;
    }
    free(w);
    wexl_log("Window shutdown complete\n");
    if (had_video)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Starts SDL's video for one window; each window gives it back when it closes.
static bool start_video()
{
    // Without this hint SDL queues a quit event when the last window closes. The next one lets
    // joystick events arrive while the window has no focus.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // SDL counts these starts, so each success needs one matching SDL_QuitSubSystem and other open
    // windows keep video running.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        wexl_log("%s\n", SDL_GetError());
        wexl_error("Can't register window class\n");
        return false;
    }
    return true;
}

// Opens the window once video is started; with gl, the SDL window is made for OpenGL with the
// attributes already set. On failure video is still started.
static WexlWindow *open_window_common(const char *title, int width, int height, int flags, bool gl)
{
    wexl_list_display_modes();
    WexlWindow *w = window_record_create(title, width, height, flags);
    if (!w)
        return nullptr;
    w->native_id = 0;

    int desktop_w, desktop_h;
    desktop_mode_size(&desktop_w, &desktop_h);
    int outer_w = width, outer_h = height;
    // One missing dimension replaces both: 800 x 0 opens at the full desktop size, not 800 wide.
    if (width <= 0 || height <= 0) {
        outer_w = desktop_w;
        outer_h = desktop_h;
        w->client_width = outer_w;
        w->client_height = outer_h;
    }
    // With high DPI allowed, the drawable can have more pixels than the window size says, which is
    // why wexl_begin_frame asks for both.
    Uint32 sdl_flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (gl)
        sdl_flags |= SDL_WINDOW_OPENGL;
    wexl_log("Creating window\n");
    SDL_Window *native = SDL_CreateWindow(w->title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, outer_w,
                                          outer_h, sdl_flags);
    if (!native) {
        wexl_log("%s\n", SDL_GetError());
        wexl_error("Can't create window!\n");
        window_record_free(w);
        return nullptr;
    }
    w->native = native;
    w->native_id = SDL_GetWindowID(native);

    if (w->mode_flags & WINDOW_MODE_FULLSCREEN) {
        // Up to here the bit only records what the caller asked for; the window itself was created
        // windowed.
        w->mode_flags &= ~WINDOW_MODE_FULLSCREEN;
        enter_fullscreen(w, w->client_width, w->client_height);
    }
    SDL_SetWindowData(native, kWindowDataKey, w);
    // SDL_SetWindowData returns the previous value rather than a status, so reading the pointer
    // back is how a failure is noticed.
    if (SDL_GetWindowData(native, kWindowDataKey) != w) {
        wexl_error("Can't set window user data\n");
        destroy_game_window(w);
        return nullptr;
    }
    SDL_RaiseWindow(native);
    int cw = 0, ch = 0;
    // The system may give another size than the one asked for. A zero or negative answer is
    // ignored and the earlier size stays.
    SDL_GetWindowSize(native, &cw, &ch);
    if (cw > 0 && ch > 0) {
        w->client_width = cw;
        w->client_height = ch;
    }
    window_open_input(w);
    SDL_StartTextInput();
    return w;
}

WexlWindow *wexl_open_window(const char *title, int width, int height, int flags)
{
    if (!start_video())
        return nullptr;
    WexlWindow *w = open_window_common(title, width, height, flags, false);
    if (!w)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return w;
}

WexlWindow *wexl_open_gl_window(const char *title, int width, int height, int flags, int alpha_bits,
                                int depth_bits, int stencil_bits, int accum_bits)
{
    GlRecord asked = {};
    int color = flags & WEXL_COLOR_BITS_MASK;
    // Alpha is asked for separately, so 32 counts as 24 colour bits. 24 matches none of the
    // branches below and keeps 8 bits per channel, as does 0.
    asked.color_bits = color == 32 ? 24 : color;
    asked.alpha_bits = alpha_bits;
    asked.depth_bits = depth_bits;
    asked.stencil_bits = stencil_bits;
    asked.accum_bits = accum_bits;

    // SDL picks the visual when the window is made, so the format is asked for before the window opens
    // (and after video starts, which resets the attributes).
    if (!start_video())
        return nullptr;
    wexl_log("Choosing pixel format\n");
    SDL_GL_ResetAttributes();
    int r = 8, g = 8, b = 8;
    // 16 bits split as 5-6-5 and 15 as 5-5-5. Smaller depths are divided evenly, rounding down: 12
    // gives 4 per channel and 8 gives 2.
    if (asked.color_bits == 16) {
        r = 5, g = 6, b = 5;
    } else if (asked.color_bits == 15) {
        r = g = b = 5;
    } else if (asked.color_bits > 0 && asked.color_bits < 15) {
        r = g = b = asked.color_bits / 3;
    }
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, r);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, g);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, b);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, alpha_bits > 0 ? alpha_bits : 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth_bits > 0 ? depth_bits : 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencil_bits > 0 ? stencil_bits : 0);
    // The total is shared by four channels, so 64 asks for 16 each and anything below 4 asks for
    // none.
    int accum = accum_bits > 0 ? accum_bits / 4 : 0;
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accum);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The compatibility profile keeps the fixed-function calls, such as the matrix stack and
    // quads, that a core profile drops.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);

    WexlWindow *w = open_window_common(title, width, height, flags, true);
    if (!w) {
        wexl_log("No suitable pixel formats found\n");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    GlRecord *gl = (GlRecord *)calloc(1, sizeof(GlRecord));
    if (!gl) {
        // Closing the window also gives back the video start, so this path has no
        // SDL_QuitSubSystem of its own.
        wexl_close_window(w);
        return nullptr;
    }
    *gl = asked;
    SDL_Window *native = (SDL_Window *)w->native;
    // Only the pixel format is read back from SDL. The bit counts in the record remain the ones
    // asked for, which may differ from what the driver gave.
    gl->pixel_format = (int)SDL_GetWindowPixelFormat(native);
    wexl_log("Setting pixel format %d\n", gl->pixel_format);
    wexl_log("Creating OpenGL context\n");
    SDL_GLContext context = SDL_GL_CreateContext(native);
    if (!context) {
        wexl_log("%s\n", SDL_GetError());
        wexl_log("Couldn't create OpenGL context\n");
        free(gl);
        wexl_close_window(w);
        return nullptr;
    }
    gl->context = context;
    w->gl = gl;
    if (SDL_GL_MakeCurrent(native, context) != 0)
        wexl_log("%s\n", SDL_GetError());
    return w;
}

// Frees the record, so w is dead afterwards. It leaves w->gl alone; a window with a context goes
// through wexl_close_gl_window, which ends up here.
void wexl_close_window(WexlWindow *w)
{
    if (!w)
        return;
    w->close_flag = 1;
    destroy_game_window(w);
}

void wexl_close_gl_window(WexlWindow *w)
{
    if (!w)
        return;
    if (w->gl) {
        wexl_log("Deleting OpenGL context\n");
        if (w->gl->context) {
            // The context is released from the thread and deleted while its window still exists.
            SDL_GL_MakeCurrent((SDL_Window *)w->native, nullptr);
            SDL_GL_DeleteContext((SDL_GLContext)w->gl->context);
        }
        free(w->gl);
        w->gl = nullptr;
    }
    wexl_close_window(w);
}

void *wexl_gl_proc_address(const char *name)
{
    return name ? SDL_GL_GetProcAddress(name) : nullptr;
}

void *wexl_window_handle(WexlWindow *w)
{
    return w ? w->native : nullptr;
}

// A non-null result means window_mutex is now held and wexl_end_frame must follow. After null
// nothing is locked and wexl_end_frame must not be called.
FrameInfo *wexl_begin_frame(WexlWindow *w)
{
    if (!w || !w->gl || !w->native)
        return nullptr;
    SDL_Window *native = (SDL_Window *)w->native;
    if (SDL_GetWindowFlags(native) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED))
        return nullptr;
    // Taken before suspended and the client size are read, since both change under this mutex;
    // they then hold still until the frame ends.
    mutex_lock(w->window_mutex);
    if (w->suspended) {
        mutex_unlock(w->window_mutex);
        return nullptr;
    }
    w->frame.pixels = nullptr;
    w->frame.width = w->client_width;
    w->frame.height = w->client_height;
    w->frame.pitch = 0;
    w->frame.spare = 0;
    int pw = 0, ph = 0;
    SDL_GL_GetDrawableSize(native, &pw, &ph);
    // The frame is measured in pixels when SDL can tell: an 800 x 600 window on a display scaled
    // by two gives 1600 x 1200. Otherwise the client size set above stands.
    if (pw > 0 && ph > 0) {
        w->frame.width = pw;
        w->frame.height = ph;
    }
    // Points into the record, so the next frame overwrites it and closing the window invalidates
    // it.
    return &w->frame;
}

int wexl_end_frame(WexlWindow *w)
{
    if (!w || !w->gl)
        return 0;
    // Swapping comes before the unlock, so the client size cannot change between drawing and
    // presenting.
    SDL_GL_SwapWindow((SDL_Window *)w->native);
    mutex_unlock(w->window_mutex);
    return 1;
}

const char *const *wexl_axis_names(WexlWindow *w)
{
    // Callers get a list that is already at its end instead of null, so they can loop without a
    // check.
    static const char *const empty[1] = {nullptr};
    if (!w || !w->axis_names)
        return empty;
    return w->axis_names;
}
