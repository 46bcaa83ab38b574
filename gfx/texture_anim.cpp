// Animated textures ("ANIM1"): frames read from predictive data or PNG files, a step table, and the
// per-tick re-upload of the frame that is due.
//
// After the word: "S F T loop", S frame indices, then F frames, each "Q7" followed directly by a
// predictive picture or "PNG" followed by the rest of the line naming a PNG file.
#include "gfx/texture.h"
#include "gfx/texture_internal.h"

#include "core/stream.h"
#include "gfx/gl_funcs_internal.h"
#include "gfx/image.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

enum {
    ANIM_MAX_STEPS = 65536,
    ANIM_MAX_FRAMES = 4096,
};
// All frames of one animation together may hold at most this many bytes.
static const size_t k_anim_max_bytes = (size_t)256 << 20;

static TextureAnim *alloc_anim(int steps, int frames)
{
    size_t bytes = sizeof(TextureAnim) + sizeof(TextureFrame) * (size_t)frames + sizeof(int) * (size_t)steps;
    TextureAnim *a = (TextureAnim *)alloc_or_exit(bytes);
    memset(a, 0, bytes);
    a->frames = (TextureFrame *)(a + 1);
    a->steps = (int *)(a->frames + frames);
    a->step_count = steps;
    a->frame_count = frames;
    return a;
}

void texture_free_animation(TextureAnim *a)
{
    for (int f = 0; f < a->frame_count; f++)
        free(a->frames[f].pixels);
    free(a);
}


// One frame whose chain may hold at most max_bytes (checked before it is decoded); 1 when read.
// Writes the message of a failure.
static int read_frame(Stream *s, int index, TextureFrame *frame, size_t max_bytes)
{
    char word[16];
    const int32_t limit = stream_bound_next(s, STREAM_RECORD_BYTES);
    const int got = stream_scanf(s, "%15s", word);
    stream_bound_restore(s, limit);
    if (got != 1) {
        print_message("EOF while reading .seq");
        return 0;
    }
    if (!strcmp(word, "Q7")) {
        frame->depth = 4;
        if (!image_read_predictive_within(word, s, &frame->pixels, &frame->width, &frame->height, 4, max_bytes)) {
            print_messagef("Error reading .seq frame %d", index);
            return 0;
        }
        return 1;
    }
    if (!strcmp(word, "PNG")) {
        char name[1024];
        if (!stream_gets(s, name, sizeof name)) {
            print_message("EOF while reading .seq");
            return 0;
        }
        texture_trim(name);
        if (!vfs_held_name(name, s->label))
            return 0;
        char *info = nullptr;
        if (!image_read_png_within(name, &frame->pixels, &frame->width, &frame->height, &frame->depth, &info,
                                   max_bytes)) {
            print_messagef("Can't read %.900s", name);
            return 0;
        }
        free(info);
        return 1;
    }
    print_messagef("Error reading .seq frame %d", index);
    return 0;
}

int texture_parse_animation(Stream *s, TextureAnim **out)
{
    return texture_parse_animation_within(s, out, SIZE_MAX);
}

size_t texture_animation_bytes(const TextureAnim *a)
{
    size_t total = 0;
    for (int f = 0; f < a->frame_count; f++)
        total += image_chain_bytes(a->frames[f].width, a->frames[f].height, a->frames[f].depth);
    return total;
}

int texture_parse_animation_within(Stream *s, TextureAnim **out, size_t max_bytes)
{
    const size_t ceiling = max_bytes < k_anim_max_bytes ? max_bytes : k_anim_max_bytes;
    int steps, frames, ticks, loop;
    const int32_t limit = stream_bound_next(s, STREAM_RECORD_BYTES);
    const int got = stream_scanf(s, "%d %d %d %d", &steps, &frames, &ticks, &loop);
    stream_bound_restore(s, limit);
    if (got != 4 || steps <= 0 || frames <= 0)
        return 0;
    if (ticks <= 0 || steps > ANIM_MAX_STEPS || frames > ANIM_MAX_FRAMES) {
        print_messagef("Bad animation header (%d steps, %d frames, %d ticks) reading .seq", steps, frames, ticks);
        return 0;
    }
    // Every step takes at least one byte of the file and every frame at least three.
    long long left = stream_remaining(s);
    if (left >= 0 && left < (long long)steps + 3LL * frames) {
        print_message("EOF while reading .seq");
        return 0;
    }
    TextureAnim *a = alloc_anim(steps, frames);
    a->ticks_per_step = ticks;
    a->loop = loop != 0;
    for (int i = 0; i < steps; i++) {
        int index;
        // One step after another: blanks between them cannot run on through the file.
        const int32_t step_limit = stream_bound_next(s, STREAM_RECORD_BYTES);
        const int read = stream_scanf(s, "%d ", &index);
        stream_bound_restore(s, step_limit);
        if (read != 1) {
            texture_free_animation(a);
            return 0;
        }
        if (index < 0 || index >= frames) {
            print_messagef("Frame index %d out of range reading .seq", index);
            texture_free_animation(a);
            return 0;
        }
        a->steps[i] = index;
    }
    // Each frame's reader is given the room left under the total, so a frame that does not fit is
    // refused at its header, before anything is allocated for it or decoded.
    size_t total = 0;
    for (int f = 0; f < frames; f++) {
        TextureFrame *frame = &a->frames[f];
        if (!read_frame(s, f, frame, ceiling - total)) {
            texture_free_animation(a);
            return 0;
        }
        if (frame->width != a->frames[0].width || frame->height != a->frames[0].height) {
            print_message("Width/height mismatch reading .seq");
            texture_free_animation(a);
            return 0;
        }
        if (frame->depth != a->frames[0].depth) {
            print_message("Depth mismatch reading .seq");
            texture_free_animation(a);
            return 0;
        }
        total += image_chain_bytes(frame->width, frame->height, frame->depth);
    }
    *out = a;
    return 1;
}

unsigned texture_read_animation(Stream *s, int upload_flags, size_t max_bytes)
{
    texture_registry_init();
    TextureAnim *a;
    if (!texture_parse_animation_within(s, &a, max_bytes))
        return 0;
    a->current_frame = a->steps[0];
    const TextureFrame &first = a->frames[a->current_frame];
    a->tid = texture_upload_chain(first.pixels, first.width, first.height, first.depth, upload_flags);
    a->start_tick = 0;
    a->paused = 0;
    if (!grow_array_append(&g_texture_registry.animations, &a)) {
        GLuint tid = a->tid;
        glDeleteTextures(1, &tid);
        texture_free_animation(a);
        return 0;
    }
    return a->tid;
}

TextureAnim *texture_find_animation(unsigned tid)
{
    if (!g_texture_registry.ready)
        return nullptr;
    const GrowArray &list = g_texture_registry.animations;
    for (int i = 0; i < list.count; i++) {
        TextureAnim *a = *(TextureAnim **)grow_array_at(&list, i);
        if (a->tid == tid)
            return a;
    }
    return nullptr;
}

static void show_frame(TextureAnim *a, int index)
{
    const TextureFrame &f = a->frames[index];
    GLenum format = f.depth == 4 ? GL_RGBA : GL_RGB;
    GLint old_alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &old_alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, a->tid);
    const unsigned char *level = f.pixels;
    int w = f.width, h = f.height;
    for (int L = 0;; L++) {
        glTexSubImage2D(GL_TEXTURE_2D, L, 0, 0, w, h, format, GL_UNSIGNED_BYTE, level);
        if (w == 1 && h == 1)
            break;
        level += (size_t)w * h * f.depth;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, old_alignment);
    a->current_frame = index;
}

void texture_step_animations(int tick)
{
    if (tick < 0 || !g_texture_registry.ready)
        return;
    const GrowArray &list = g_texture_registry.animations;
    for (int i = 0; i < list.count; i++) {
        TextureAnim *a = *(TextureAnim **)grow_array_at(&list, i);
        if (a->paused)
            continue;
        long long elapsed = (long long)tick - a->start_tick;
        long long step = (elapsed > 0 ? elapsed : 0) / a->ticks_per_step;
        if (a->loop)
            step %= a->step_count;
        else if (step > a->step_count - 1)
            step = a->step_count - 1;
        int frame = a->steps[step];
        if (frame != a->current_frame)
            show_frame(a, frame);
    }
}

unsigned texture_restart_animation(unsigned tid, int tick)
{
    TextureAnim *a = texture_find_animation(tid);
    if (a) {
        a->paused = 0;
        a->start_tick = tick;
    }
    return tid;
}

void texture_pause_animation(unsigned tid)
{
    TextureAnim *a = texture_find_animation(tid);
    if (a)
        a->paused = 1;
}
