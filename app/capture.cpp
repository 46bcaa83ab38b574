// Captures: numbered screenshots, raw PPM video frames on standard output, and one tick of mixed audio
// appended to the "--record-audio" file.
#include "app/app_internal.h"

#include "core/core.h"
#include "core/globals.h"
#include "core/stream.h"
#include "gfx/image.h"
#include "platform/wexl_audio.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The largest n of the names "screenshot<n>..." in the file index (what follows the digits is not
// compared), 0 when there is none.
int largest_screenshot_number()
{
    int largest = 0;
    const char *const *names = vfs_list_names();
    for (int i = 0; names && names[i]; i++) {
        unsigned n;
        // Digits above 999999 are passed over, which keeps the cast and the caller's plus one
        // within int. "screenshot012.png" reads as 12.
        if (sscanf(names[i], "screenshot%u", &n) == 1 && n <= 999999 && (int)n > largest)
            largest = (int)n;
    }
    return largest;
}

} // namespace

int screenshot_next_number()
{
    // The counter holds the number to give next, so the index is searched on the first call only:
    // with 12 the largest found, this call returns 13 and stores 14.
    if (g_app.screenshot_counter <= 0) {
        int n = largest_screenshot_number() + 1;
        g_app.screenshot_counter = n + 1;
        return n;
    }
    return g_app.screenshot_counter++;
}

int save_screenshot_pixels(const unsigned char *pixels, int w, int h)
{
    // The number is used up before the write is tried, so a failed save leaves a gap in the
    // numbering.
    int number = screenshot_next_number();
    char name[64];
    snprintf(name, sizeof name, "@screenshot%03d.png", number);
    if (!pixels || !image_write_png_rgb_flipped(name, pixels, w, h)) {
        print_messagef("Could not save \"screenshot%03d.png\"", number);
        return 0;
    }
    print_messagef("Saved \"screenshot%03d.png\"", number);
    return 1;
}

int write_video_frame(const unsigned char *pixels, int w, int h)
{
    FILE *out = g_app.video_out;
    if (!out || !pixels)
        return 0;
    bool ok = fprintf(out, "P6\n%d %d\n255\n", w, h) > 0;
    size_t row = (size_t)w * 3;
    for (int y = h - 1; ok && y >= 0; y--)
        ok = fwrite(pixels + row * (size_t)y, 1, row, out) == row;
    // Flushing every picture brings a write error to light on this frame instead of leaving it
    // behind the stream's buffer.
    ok = ok && fflush(out) == 0;
    if (!ok) {
        print_messagef("Video capture stopped: %s", strerror(errno));
        // With the pointer null, later calls return 0 at the first test. The stream itself is not
        // closed here.
        g_app.video_out = nullptr;
        return 0;
    }
    return 1;
}

void record_audio_tick()
{
    if (!g_audio)
        return;
    const uint8_t *samples = wexl_audio_render(g_audio);
    // A tick is 690 sample frames of 2 bytes, 1380 bytes. A short write closes the file and clears
    // the pointer, so the message appears once and later ticks render without writing.
    if (samples && g_app.audio_record &&
        stream_write(g_app.audio_record, samples, 2 * AUDIO_TICK_FRAMES) != 2 * AUDIO_TICK_FRAMES) {
        print_message("Audio capture stopped: the record file could not be written");
        stream_close(g_app.audio_record);
        g_app.audio_record = nullptr;
    }
}
