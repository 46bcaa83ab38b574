// The texture and picture registries, link files and the collection of old generations.
#include "gfx/texture.h"
#include "gfx/texture_internal.h"

#include "core/globals.h"
#include "core/stream.h"
#include "gfx/gl_funcs_internal.h"
#include "gfx/image.h"
#include "gfx/image_internal.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Loads textures and pictures on first request and answers later requests from registries.
// texture_load follows a link, looks for the name, then for the file under another name, and only
// then decodes, uploads and registers; image_load works alike but ignores link aliases and keeps
// RGBA pixels in memory. An optional byte budget limits what new loads may take. Entries carry the
// generation in which they were last asked for, and texture_collect_old frees those of earlier
// ones, so what is still wanted has to be requested again after the generation changes and before
// collecting.
TextureMemory g_texture_memory;
TextureRegistry g_texture_registry;

void texture_registry_init()
{
    TextureRegistry &r = g_texture_registry;
    // texture_load, image_load and texture_collect_old each call this first, so a repeated call
    // must not wipe the arrays.
    if (r.ready)
        return;
    grow_array_init(&r.textures, sizeof(TextureEntry *));
    grow_array_init(&r.images, sizeof(ImageEntry *));
    grow_array_init(&r.animations, sizeof(TextureAnim *));
    grow_array_init(&r.links, sizeof(TextureLink));
    r.ready = 1;
}

static TextureEntry *texture_at(int i)
{
    // The array holds pointers, so an entry keeps its address when the array grows or elements
    // move up.
    return *(TextureEntry **)grow_array_at(&g_texture_registry.textures, i);
}

static ImageEntry *image_at(int i)
{
    return *(ImageEntry **)grow_array_at(&g_texture_registry.images, i);
}

static TextureAnim *anim_at(int i)
{
    return *(TextureAnim **)grow_array_at(&g_texture_registry.animations, i);
}

// Removes element i of a pointer array, the later ones moving up.
static void remove_at(GrowArray *a, int i)
{
    char *base = (char *)a->data;
    // The ranges overlap, hence memmove: with 5 elements and i = 1, three move. The element's own
    // memory has to be freed by the caller.
    memmove(base + (size_t)i * a->element_size, base + (size_t)(i + 1) * a->element_size,
            (size_t)(a->count - i - 1) * a->element_size);
    a->count--;
}

// Index of the entry named name, exact match first, then ignoring case (with the warning).
template <typename Entry>
static int find_named(const GrowArray *entries, const char *name, Entry *(*at)(int))
{
    for (int i = 0; i < entries->count; i++) {
        if (strcmp(at(i)->name, name) == 0)
            return i;
    }
    // A separate pass, so that an exact match late in the list wins over a case variant earlier in
    // it.
    for (int i = 0; i < entries->count; i++) {
        if (strcasecmp(at(i)->name, name) == 0) {
            print_messagef("Warning: case mismatch on '%.900s'", name);
            return i;
        }
    }
    return -1;
}

// Moves the caller's pointer past a leading '!', which asks for full detail. The name is then
// looked up and registered without the mark, so requests with and without it share one entry,
// sized by whichever load came first.
static int detail_drop(const char **name)
{
    if ((*name)[0] == '!') {
        (*name)++;
        return 0;
    }
    return g_run_options.texture_detail;
}

static Stream *open_picture(const char *name)
{
    Stream *s = stream_open(name, "rb");
    if (!s && g_run_options.verbose >= 1)
        print_messagef("Can't open texture \"%.900s\"", name);
    return s;
}

// The leading hyphen and the closing dot are part of the match: "road-hrepeat.png" repeats along S
// alone, since "-repeat." does not occur in it.
static int wrap_flags(const char *name)
{
    int flags = 0;
    if (strstr(name, "-hrepeat."))
        flags |= UPLOAD_REPEAT_S;
    if (strstr(name, "-vrepeat."))
        flags |= UPLOAD_REPEAT_T;
    if (strstr(name, "-repeat."))
        flags |= UPLOAD_REPEAT_S | UPLOAD_REPEAT_T;
    return flags;
}

// Decodes the non-PNG formats by their first word; 1 with an RGB or RGBA chain of at most max_bytes.
static int decode_by_word(const char *word, Stream *s, unsigned char **pixels, int *w, int *h, int *depth,
                          size_t max_bytes)
{
    if (!strcmp(word, "Q7")) {
        *depth = 4;
        return image_read_predictive_within(word, s, pixels, w, h, 4, max_bytes);
    }
    if (!strcmp(word, "Q6")) {
        *depth = 3;
        return image_read_predictive_within(word, s, pixels, w, h, 3, max_bytes);
    }
    if (!strcmp(word, "P3") || !strcmp(word, "P6")) {
        *depth = 3;
        return image_read_ppm_within(word, s, pixels, w, h, max_bytes);
    }
    // Other words, such as the start of a PNG, are left to the callers, which then try the PNG
    // reader. The pixel pointer is not set on this path.
    return 0;
}

// --- The pictures a track may ask for ---

static struct {
    bool open;
    // In bytes. used stays at or below limit because picture_spent caps what it adds, so the
    // subtraction in picture_room cannot wrap around.
    size_t limit, used;
} s_budget;

void picture_budget_open(size_t bytes)
{
    // Opening replaces a budget that is already open and starts its count at 0; budgets do not
    // nest.
    s_budget = {true, bytes, 0};
}

size_t picture_budget_close()
{
    size_t used = s_budget.used;
    s_budget = {false, 0, 0};
    return used;
}

// What a picture may still take: the room left in an open budget, else no limit.
static size_t picture_room()
{
    return s_budget.open ? s_budget.limit - s_budget.used : SIZE_MAX;
}

static void picture_spent(size_t bytes)
{
    if (s_budget.open)
        s_budget.used += bytes < picture_room() ? bytes : picture_room();
}

static void tell_budget(const char *name)
{
    print_messagef("'%.900s' passes the %g MB of pictures a track may use: not loaded", name,
                   (double)s_budget.limit / 1048576.0);
}

// After a read that did not give a picture: true when a reader refused it for its size, which in an
// open budget is the budget's doing, and then said so.
static bool refused_for_size(const char *name)
{
    // Both loaders also make this call before reading, to drop a refusal left over from an earlier
    // picture. Without an open budget the refusal is still reported to the caller, but no message
    // is printed.
    if (!image_take_size_refusal())
        return false;
    if (s_budget.open)
        tell_budget(name);
    return true;
}

// The entry of the file a stream reads, when a registry holds it under another name.
template <typename Entry>
static int find_by_key(const GrowArray *entries, const FileKey *key, Entry *(*at)(int))
{
    for (int i = 0; i < entries->count; i++)
        if (file_key_equal(&at(i)->key, key))
            return i;
    return -1;
}

// The registry's entry of name: by the name, else by the file the name leads to (opened here). When
// neither holds it, -1 with the open stream (null when the name does not open) and the file's key.
template <typename Entry>
static int find_entry(const GrowArray *entries, const char *name, Entry *(*at)(int), Stream **s, FileKey *key)
{
    *s = nullptr;
    *key = FileKey{};
    // Trying the name first means a repeated request does not open the file.
    int found = find_named(entries, name, at);
    if (found >= 0)
        return found;
    *s = open_picture(name);
    // An entry found this way does not get the second name added, so requests under that name open
    // the file each time to compare keys.
    if (*s && stream_file_key(*s, key))
        found = find_by_key(entries, key, at);
    if (found >= 0) {
        // A caller that receives an index gets no stream to close; with -1 it owns the open one.
        stream_close(*s);
        *s = nullptr;
    }
    return found;
}

void texture_trim(char *text)
{
    size_t n = strlen(text);
    while (n > 0 && isspace((unsigned char)text[n - 1]))
        text[--n] = 0;
    size_t start = 0;
    while (text[start] && isspace((unsigned char)text[start]))
        start++;
    // The extra byte moves the terminator along. "  ab " is first cut to 4 characters, then start
    // is 2 and 3 bytes move. A blank text ends up empty.
    memmove(text, text + start, n - start + 1);
}

static void set_link(int index, const char *target)
{
    TextureLink *link = (TextureLink *)grow_array_at(&g_texture_registry.links, index);
    link->target = pool_string(target);
}

// A "LINK" file: the rest of the file (up to 1023 bytes) names the target. The name points at the
// white placeholder while the target loads, so a link back to itself ends there.
static unsigned load_link(const char *name, Stream *s)
{
    char target[1024];
    int n = stream_read(s, target, 1023);
    // A failed or empty read gives an empty target, and 1023 bytes leave room for the terminator.
    target[n > 0 ? n : 0] = 0;
    stream_close(s);
    texture_trim(target);
    if (!vfs_held_name(target, name))
        return 0;
    TextureLink link = {pool_string(name), pool_string(TEXTURE_PLACEHOLDER_NAME)};
    if (!grow_array_append(&g_texture_registry.links, &link))
        return 0;
    // Kept as an index and not a pointer, because the nested load may append links of its own and
    // so move the array.
    int index = g_texture_registry.links.count - 1;
    unsigned tid = texture_load(target);
    if (tid) {
        // Stores the name the texture was registered under, not the text in the file. If A links
        // to B and B to C, both aliases end up pointing at C, so texture_load needs to follow just
        // one link.
        const char *registered = texture_name(tid);
        if (registered)
            set_link(index, registered);
    }
    return tid;
}

static void register_texture(unsigned tid, uint32_t bytes, char *info, const char *name, const FileKey *key)
{
    size_t n = strlen(name);
    // The name is stored at the end of the struct, whose own size already provides the byte for
    // the terminator. The entry takes over info and frees it when collected.
    TextureEntry *e = (TextureEntry *)alloc_or_exit(sizeof(TextureEntry) + n);
    e->tid = tid;
    e->generation = g_texture_memory.generation;
    e->bytes = bytes;
    e->info = info;
    e->key = *key;
    memcpy(e->name, name, n + 1);
    // If the append fails, the texture number still goes back to the caller but has no name here,
    // which is why load_link tests texture_name for null.
    if (!grow_array_append(&g_texture_registry.textures, &e)) {
        free(e->info);
        free(e);
    }
}

unsigned texture_load(const char *name)
{
    texture_registry_init();
    int drop = detail_drop(&name);
    TextureRegistry &r = g_texture_registry;
    for (int i = 0; i < r.links.count; i++) {
        const TextureLink *link = (const TextureLink *)grow_array_at(&r.links, i);
        if (strcmp(link->alias, name) == 0) {
            name = link->target;
            break;
        }
    }
    Stream *s;
    FileKey key;
    int found = find_entry(&r.textures, name, texture_at, &s, &key);
    if (found < 0 && !s)
        return 0;
    if (found >= 0) {
        TextureEntry *e = texture_at(found);
        // Generation 0 never ages. An entry from an earlier generation is moved to the current one
        // and its bytes are counted again, once per generation; a hit takes nothing from the
        // picture budget.
        if (e->generation != 0 && e->generation != g_texture_memory.generation) {
            e->generation = g_texture_memory.generation;
            g_texture_memory.bytes += e->bytes;
        }
        return e->tid;
    }

    char word[16];
    // At most 15 characters, which with the terminator fill word.
    if (stream_scanf(s, "%15s", word) != 1) {
        stream_close(s);
        return 0;
    }
    if (!strcmp(word, "LINK"))
        return load_link(name, s);

    // The size of the new texture is taken as the growth of this counter, so no other upload may
    // happen between here and register_texture.
    uint32_t before = g_texture_memory.bytes;
    int flags = wrap_flags(name);
    unsigned tid = 0;
    int w = 0, h = 0;
    char *info = nullptr;
    bool animated = false;
    size_t frames = 0;
    image_take_size_refusal();
    if (!strcmp(word, "ANIM1")) {
        tid = texture_read_animation(s, flags, picture_room());
        animated = tid != 0;
        // Animation frames stay in memory besides the GL texture. They count towards the budget
        // but not towards the bytes of the entry.
        if (animated)
            frames = texture_animation_bytes(texture_find_animation(tid));
    } else {
        unsigned char *pixels;
        int depth;
        if (decode_by_word(word, s, &pixels, &w, &h, &depth, picture_room())) {
            tid = texture_upload_fitted(pixels, w, h, depth, drop, flags);
            free(pixels);
        }
    }
    stream_close(s);
    // Asked before the PNG attempt, so that a picture refused for its size is not read a second
    // time as a PNG.
    if (!tid && refused_for_size(name))
        return 0;
    if (!tid) {
        unsigned char *pixels;
        int depth;
        if (!image_read_png_within(name, &pixels, &w, &h, &depth, &info, picture_room())) {
            refused_for_size(name);
            return 0;
        }
        if (info && strstr(info, "[compress]"))
            flags |= UPLOAD_COMPRESS;
        // Option 0 turns compression off even when the picture's info asks for it, and 2 turns it
        // on for PNG pictures without the mark; other values leave the choice to the picture.
        if (g_run_options.texture_compression == 0)
            flags &= ~UPLOAD_COMPRESS;
        else if (g_run_options.texture_compression == 2)
            flags |= UPLOAD_COMPRESS;
        tid = texture_upload_fitted(pixels, w, h, depth, drop, flags);
        free(pixels);
        // Until register_texture takes info over, a failure has to free it here.
        if (!tid) {
            free(info);
            return 0;
        }
    }
    if (!animated && (!image_is_power_of_two(w) || !image_is_power_of_two(h)))
        print_messagef("Warning: Non power of 2 texture '%.950s'", name);
    picture_spent(frames + (g_texture_memory.bytes - before));
    register_texture(tid, g_texture_memory.bytes - before, info, name, &key);
    return tid;
}

// A chain of depth 3 widened to RGBA over all its levels.
static unsigned char *widen_to_rgba(unsigned char *rgb, int w, int h)
{
    // Dividing the byte size by 3 gives the texels of all levels together: a 4 by 4 chain down to
    // 1 by 1 has 16 + 4 + 1 = 21, so 63 bytes become 84. The input is freed, so the caller has to
    // go on with the returned pointer.
    size_t texels = image_chain_bytes(w, h, 3) / 3;
    unsigned char *rgba = (unsigned char *)alloc_or_exit(texels * 4);
    for (size_t i = 0; i < texels; i++) {
        rgba[i * 4 + 0] = rgb[i * 3 + 0];
        rgba[i * 4 + 1] = rgb[i * 3 + 1];
        rgba[i * 4 + 2] = rgb[i * 3 + 2];
        rgba[i * 4 + 3] = 255;
    }
    free(rgb);
    return rgba;
}

// Returns 1 with RGBA pixels that belong to the registry: the caller must not free them, and they
// go away when the entry is collected. On 0 the outputs are left untouched.
int image_load(const char *name, unsigned char **pixels_out, int *w_out, int *h_out)
{
    texture_registry_init();
    int drop = detail_drop(&name);
    TextureRegistry &r = g_texture_registry;
    Stream *s;
    FileKey key;
    int found = find_entry(&r.images, name, image_at, &s, &key);
    if (found < 0 && !s)
        return 0;
    if (found >= 0) {
        ImageEntry *e = image_at(found);
        if (e->generation != 0 && e->generation != g_texture_memory.generation)
            e->generation = g_texture_memory.generation;
        *pixels_out = e->pixels;
        *w_out = e->width;
        *h_out = e->height;
        return 1;
    }
    unsigned char *pixels = nullptr;
    int w = 0, h = 0, depth = 0;
    char word[16];
    image_take_size_refusal();
    // Decoding runs only if a word was read. If there was none, the PNG reader still gets its try,
    // whereas texture_load gives up at that point.
    int ok = stream_scanf(s, "%15s", word) == 1 && decode_by_word(word, s, &pixels, &w, &h, &depth, picture_room());
    stream_close(s);
    if (!ok && refused_for_size(name))
        return 0;
    if (!ok) {
        char *info = nullptr;
        if (!image_read_png_within(name, &pixels, &w, &h, &depth, &info, picture_room())) {
            refused_for_size(name);
            return 0;
        }
        free(info);
    }
    // What is kept is the fitted RGBA chain, which may be larger than the picture read.
    int fitted_w, fitted_h;
    image_fit_size(w, h, drop, &fitted_w, &fitted_h);
    size_t kept = image_chain_bytes(fitted_w, fitted_h, 4);
    // The readers checked the size as read, but going from RGB to RGBA alone adds a third. Testing
    // before the fit avoids building a chain that would be thrown away.
    if (kept > picture_room()) {
        free(pixels);
        tell_budget(name);
        return 0;
    }
    picture_spent(kept);
    // Fitting comes first because it updates w and h, from which widen_to_rgba works out the
    // length of the chain.
    pixels = image_fit_chain(pixels, &w, &h, depth, drop);
    if (depth == 3)
        pixels = widen_to_rgba(pixels, w, h);
    size_t n = strlen(name);
    ImageEntry *e = (ImageEntry *)alloc_or_exit(sizeof(ImageEntry) + n);
    e->width = w;
    e->height = h;
    e->depth = 4;
    e->pixels = pixels;
    e->generation = g_texture_memory.generation;
    e->key = key;
    memcpy(e->name, name, n + 1);
    if (!grow_array_append(&r.images, &e))
        free(e); // the pixels stay with the caller for the run
    *pixels_out = pixels;
    *w_out = w;
    *h_out = h;
    return 1;
}

static TextureEntry *texture_by_tid(unsigned tid)
{
    const GrowArray &a = g_texture_registry.textures;
    for (int i = 0; i < a.count; i++) {
        if (texture_at(i)->tid == tid)
            return texture_at(i);
    }
    return nullptr;
}

const char *texture_name(unsigned tid)
{
    if (!g_texture_registry.ready)
        return nullptr;
    TextureEntry *e = texture_by_tid(tid);
    return e ? e->name : nullptr;
}

const char *texture_info(unsigned tid)
{
    if (!g_texture_registry.ready)
        return nullptr;
    TextureEntry *e = texture_by_tid(tid);
    // The text belongs to the entry and is gone once the texture is collected; it is null for
    // textures that did not come through the PNG reader.
    return e ? e->info : nullptr;
}

const char *image_name(const unsigned char *pixels)
{
    if (!g_texture_registry.ready)
        return nullptr;
    const GrowArray &a = g_texture_registry.images;
    for (int i = 0; i < a.count; i++) {
        // Compares addresses and not contents, so only the pointer handed out by image_load is
        // recognised.
        if (image_at(i)->pixels == pixels)
            return image_at(i)->name;
    }
    return nullptr;
}

static bool is_old(int generation)
{
    return generation != 0 && generation != g_texture_memory.generation;
}

void texture_collect_old()
{
    texture_registry_init();
    TextureRegistry &r = g_texture_registry;
    bool verbose = g_run_options.verbose >= 1;
    // Runs from the end because remove_at moves later entries up: after removing index 3, index 2
    // is still the next one not yet looked at. Links are not removed; one whose target is gone
    // makes texture_load read the target again.
    for (int i = r.textures.count - 1; i >= 0; i--) {
        TextureEntry *e = texture_at(i);
        if (!is_old(e->generation))
            continue;
        if (verbose)
            print_messagef("deleting tid %d (%.900s)", (int)e->tid, e->name);
        GLuint tid = e->tid;
        // Needs the GL context to be current, so collect on the thread that draws.
        glDeleteTextures(1, &tid);
        free(e->info);
        free(e);
        remove_at(&r.textures, i);
    }
    for (int i = r.images.count - 1; i >= 0; i--) {
        ImageEntry *e = image_at(i);
        if (!is_old(e->generation))
            continue;
        if (verbose)
            print_messagef("deleting image %.900s", e->name);
        free(e->pixels);
        free(e);
        remove_at(&r.images, i);
    }
    // Animations carry no generation and go when no texture entry has their number, so this loop
    // has to follow the texture loop.
    for (int i = r.animations.count - 1; i >= 0; i--) {
        TextureAnim *a = anim_at(i);
        if (texture_by_tid(a->tid))
            continue;
        if (verbose)
            print_messagef("deleting anim %d for tid %d", i, (int)a->tid);
        for (int f = 0; f < a->frame_count; f++)
            free(a->frames[f].pixels);
        free(a);
        remove_at(&r.animations, i);
    }
}
