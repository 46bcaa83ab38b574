// Billboards: creation with the tint prefix, the "billboards" reader and writer.
#include "core/stream.h"
#include "gfx/texture.h"
#include "track/objects.h"
#include "track/objects_internal.h"
#include "track/track_files_internal.h"

#include <cstdlib>
#include <cstring>

// Turns the lines of a track's billboard list into entries of g_billboards and writes them back. A
// picture name may carry a tint prefix "#rrggbb#", which is split off on creation and put back on
// writing. The reader checks each line's numbers and picture name before handing it to
// billboard_create, which keeps the bare name in texture_file, and the writer depends on that.
const char *billboard_parse_tint(const char *name, uint8_t rgb[3])
{
    rgb[0] = rgb[1] = rgb[2] = 255;
    if (strlen(name) <= 7 || name[0] != '#' || name[7] != '#')
        return name;
    unsigned v = 0;
    for (int k = 1; k <= 6; k++) {
        int d = hex_digit_value(name[k]);
        // The colour is stored only after all six digits pass, so a bad digit leaves rgb white and
        // the whole name counts as the picture.
        if (d < 0)
            return name;
        v = v << 4 | (unsigned)d;
    }
    // "#ff8000#tree.png" gives v = 0xff8000, so rgb becomes 255, 128, 0 and "tree.png" is
    // returned.
    rgb[0] = (uint8_t)(v >> 16);
    rgb[1] = (uint8_t)(v >> 8);
    rgb[2] = (uint8_t)v;
    return name + 8;
}

int billboard_create(float x, float height_offset, float z, float height, float width_ratio, const char *name)
{
    if (!g_billboards.element_size)
        track_objects_init();
    Billboard b = {};
    b.tint[0] = b.tint[1] = b.tint[2] = b.tint[3] = 255;
    const char *texture = name ? billboard_parse_tint(name, b.tint) : nullptr;
    if (texture && texture[0]) {
        b.texture_file = strdup_or_exit(texture);
        if (objects_gl_in_use())
            b.texture = texture_load(texture);
    }
    b.x = x;
    b.z = z;
    b.height = height;
    b.height_offset = height_offset;
    b.width_ratio = width_ratio;
    // The height is fixed from the ground at creation; the writer saves height_offset, not y.
    b.y = objects_ground_height(x, z) + height_offset;
    const int32_t zero = 0;
    // The sort array grows by two entries for each billboard.
    grow_array_append(&g_billboard_sort, &zero);
    grow_array_append(&g_billboard_sort, &zero);
    if (!grow_array_append(&g_billboards, &b))
        free(b.texture_file);
    return g_billboards.count - 1;
}

int track_read_billboards(const char *name)
{
    Stream *s = track_open_bounded(name, TRACK_TEXT_BYTES);
    if (!s)
        return 0;
    char texture[TRACK_OBJECT_NAME_BYTES];
    int made = 0;
    for (int record = 0;; record++) {
        float x, offset, z, height, ratio;
        if (stream_scanf(s, "[ %f %f %f ] %f %f %1023s ", &x, &offset, &z, &height, &ratio, texture) != 6)
            break;
        if (!objects_number_ok(x) || !objects_number_ok(offset) || !objects_number_ok(z) ||
            !objects_number_ok(height) || !objects_number_ok(ratio)) {
            // The message counts records from 1, skipped ones included, while made counts only
            // those created.
            print_messagef("Bad number in billboard %d of '%.900s': billboard skipped\n", record + 1, name);
            continue;
        }
        uint8_t rgb[3];
        // The check gets the name without its prefix, but texture keeps it, because
        // billboard_create parses the tint again.
        if (!vfs_held_name(billboard_parse_tint(texture, rgb), name))
            texture[0] = 0; // no picture, and no tint for it
        billboard_create(x, offset, z, height, ratio, texture);
        made++;
    }
    track_close_bounded(s);
    return made;
}

int track_write_billboards_to(const char *name)
{
    ObjectsSave save;
    if (!objects_save_open(&save, name))
        return 0;
    // Billboards below first_file_billboard are left out of the file.
    for (int i = first_file_billboard; i < g_billboards.count; i++) {
        const Billboard *b = (const Billboard *)grow_array_at(&g_billboards, i);
        if (!b || !objects_name_writable(b->texture_file))
            continue;
        stream_printf(save.stream, "[%f %f %f] %f %f ", b->x, b->height_offset, b->z, b->height, b->width_ratio);
        uint8_t rgb[3];
        // A white billboard whose picture is "#102030#a.png" is written as
        // "#ffffff##102030#a.png"; reading strips one prefix only, so the name survives.
        bool white = b->tint[0] == 255 && b->tint[1] == 255 && b->tint[2] == 255;
        // A texture name that itself looks like a tint prefix keeps its white tint written out.
        if (white && billboard_parse_tint(b->texture_file, rgb) == b->texture_file)
            stream_printf(save.stream, "%s\n", b->texture_file);
        else
            stream_printf(save.stream, "#%02x%02x%02x#%s\n", b->tint[0], b->tint[1], b->tint[2], b->texture_file);
    }
    return objects_save_commit(&save);
}

int track_write_billboards()
{
    char name[OBJECTS_PATH_BYTES];
    return objects_track_file("billboards", name) && track_write_billboards_to(name);
}
