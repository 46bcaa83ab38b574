// Statues: creation with their textures, maps and collision shape, placing on the ground, and the
// "statues" reader and writer.
#include "core/globals.h"
#include "core/stream.h"
#include "gfx/model.h"
#include "gfx/texture.h"
#include "track/objects.h"
#include "track/objects_internal.h"
#include "track/shape_file.h"
#include "track/track_files_internal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Makes statues and keeps them in g_statues, and reads and writes them as text records.
// statue_create loads the model, the textures and the shared collision shape, sets the statue on
// the ground and appends it. s_totals runs alongside the list and charges the shape points of its
// statues against one limit per track. A statue that could not be added shows only in an unchanged
// g_statues.count. Nothing here enters a statue in the statue grid; statue_grid_insert or
// statue_grid_rebuild does that.
unsigned track_load_texture_variant(const char *name, const char *tail, const char *suffix)
{
    char *variant = replace_suffix(name, tail, suffix);
    if (!variant)
        return 0;
    unsigned tid = texture_load(variant);
    free(variant);
    return tid;
}

// The first of kind + ".seq", ".png", ".ppm" (or their "-repeat" forms) that loads in place of the
// ending tail of name.
static unsigned load_map_as(const char *name, const char *tail, const char *kind, bool repeat)
{
    static const char *const k_endings[] = {".seq", ".png", ".ppm"};
    for (const char *ending : k_endings) {
        // The longest suffix built here, such as "_norm-repeat.png", is 16 characters and a zero;
        // a longer kind or ending must still fit.
        char suffix[32];
        snprintf(suffix, sizeof suffix, "%s%s%s", kind, repeat ? "-repeat" : "", ending);
        unsigned tid = track_load_texture_variant(name, tail, suffix);
        if (tid)
            return tid;
    }
    return 0;
}

// The normal ("_norm") or specular ("_spec") map of a statue: beside its texture, else beside its model.
static unsigned load_map(const char *texture, const char *model, const char *kind)
{
    bool repeat = ends_with(texture, "-repeat.png") || ends_with(texture, "-repeat.ppm") || ends_with(texture, "-repeat.seq");
    // For a repeating texture the cut is at the last '-', so the map name keeps the "-repeat"
    // mark: "wall-repeat.png" is tried as "wall_norm-repeat.seq" first. Otherwise only the
    // extension goes, and "wall.png" is tried as "wall_norm.seq".
    const char *cut = strrchr(texture, repeat ? '-' : '.');
    if (!cut)
        return 0;
    unsigned tid = load_map_as(texture, cut, kind, repeat);
    const char *dot = strrchr(model, '.');
    if (!tid && dot)
        tid = load_map_as(model, dot, kind, false);
    return tid;
}

static void load_textures(Statue *s, const char *model_name, const char *texture_name)
{
    // statue_create sets the model only when it has a model name, so past this test both names are
    // non-null, as the strrchr calls in load_map require. It also means that the model must be
    // loaded before this call.
    if (!s->model || !texture_name || !objects_gl_in_use())
        return;
    s->texture = texture_load(texture_name);
    if (g_run_options.shaders_on) {
        s->normal_map = load_map(texture_name, model_name, "_norm");
        s->specular_map = load_map(texture_name, model_name, "_spec");
    }
}

// The statue list's totals since it was made: shape points taken, and whether each limit was told.
static struct {
    int points;
    bool told_count, told_points;
} s_totals;

void statue_totals_reset()
{
    s_totals = {0, false, false};
}

static void tell_points(const char *shape_name)
{
    if (!s_totals.told_points)
        print_messagef("The statues' shapes pass the %d points a track may use: statues from '%.900s' on are made "
                       "without the shapes that do not fit", TRACK_MAX_STATUE_POINTS, shape_name);
    s_totals.told_points = true;
}

static CollisionShape *load_shape(const char *shape_name)
{
    if (!shape_name)
        return nullptr;
    // Once the points are spent no shape is read at all, so the cache stays within them too.
    if (s_totals.points >= TRACK_MAX_STATUE_POINTS) {
        tell_points(shape_name);
        return nullptr;
    }
    CollisionShape *shape = shape_load_shared(shape_name);
    if (!shape) {
        print_messagef("Warning: missing shape file %.900s", shape_name);
        return nullptr;
    }
    // Points are charged per statue, even when several share one cached shape. A shape that does
    // not fit is left out whole and costs nothing: with 100 points left, one of 120 is refused,
    // and a later one of 80 is still taken.
    if (shape->count > TRACK_MAX_STATUE_POINTS - s_totals.points) {
        tell_points(shape_name);
        return nullptr;
    }
    s_totals.points += shape->count;
    return shape;
}

static char *copy_name(const char *name)
{
    return name ? strdup_or_exit(name) : nullptr;
}

int statue_create(float x, float height_offset, float z, float heading, const char *model_name,
                  const char *texture_name, const char *shape_name)
{
    // A list that was never set up is made here. track_objects_init also frees the billboards and
    // the timing, so set the lists up before filling either of those.
    if (!g_statues.element_size)
        track_objects_init();
    if (g_statues.count >= TRACK_MAX_STATUES) {
        if (!s_totals.told_count)
            print_messagef("A track holds at most %d statues: the rest are not made", TRACK_MAX_STATUES);
        s_totals.told_count = true;
        // The result is the index of the last statue already in the list, not an error value, so a
        // caller that must know whether a statue was made compares the count before and after.
        return g_statues.count - 1;
    }
    Statue s = {};
    s.facing = heading >= STATUE_FACING_HEADING ? powf(2.0f, heading) : 0.0f;
    if (model_name)
        s.model = model_load(model_name);
    load_textures(&s, model_name, texture_name);
    s.shape = load_shape(shape_name);
    s.x = x;
    s.z = z;
    s.height_offset = height_offset;
    s.heading = heading;
    // The statue owns these copies: free_statues releases them with the list, and the writer saves
    // them.
    s.model_file = copy_name(model_name);
    s.texture_file = copy_name(texture_name);
    s.shape_file = copy_name(shape_name);
    s.y = objects_ground_height(x, z) + height_offset;
    objects_ground_matrix(s.orientation, x, z, heading);
    if (!grow_array_append(&g_statues, &s)) {
        // The statue never reached the list, so its points are given back and its name copies
        // freed. The shape belongs to the shape cache and must not be freed here.
        if (s.shape)
            s_totals.points -= s.shape->count;
        free(s.model_file);
        free(s.texture_file);
        free(s.shape_file);
    }
    return g_statues.count - 1;
}

void statue_place_on_terrain(int i)
{
    Statue *s = (Statue *)grow_array_at(&g_statues, i);
    if (!s)
        return;
    // The height is worked out afresh from the ground and the stored offset, so placing a statue
    // repeatedly does not add the offset up.
    s->y = objects_ground_height(s->x, s->z) + s->height_offset;
    objects_ground_matrix(s->orientation, s->x, s->z, s->heading);
}

// A heading from a file: a number, and one whose facing value 2^heading stays finite.
static bool heading_ok(float heading)
{
    // powf(2, 128) is beyond the largest float, about 3.4e38, while any heading below 128 still
    // gives a finite value.
    return objects_number_ok(heading) && heading < 128.0f;
}

int track_read_statues(const char *name)
{
    Stream *s = track_open_bounded(name, TRACK_TEXT_BYTES);
    if (!s)
        return 0;
    char model[TRACK_OBJECT_NAME_BYTES], texture[TRACK_OBJECT_NAME_BYTES], shape[TRACK_OBJECT_NAME_BYTES];
    int made = 0;
    for (int record = 0;; record++) {
        float x, offset, z, heading;
        // Each %1023s can write 1024 bytes with its zero, so TRACK_OBJECT_NAME_BYTES must not be
        // less. The first record that does not give all seven fields ends the reading; the statues
        // made before it stay.
        if (stream_scanf(s, "[ %f %f %f ] %f %1023s %1023s %1023s ", &x, &offset, &z, &heading, model, texture, shape) != 7)
            break;
        if (!objects_number_ok(x) || !objects_number_ok(offset) || !objects_number_ok(z) || !heading_ok(heading)) {
            print_messagef("Bad number in statue %d of '%.900s': statue skipped\n", record + 1, name);
            // A skipped record still advances the record number, so messages count places in the
            // file, not statues made.
            continue;
        }
        int before = g_statues.count;
        statue_create(x, offset, z, heading, vfs_held_name(objects_file_name(model), name),
                      vfs_held_name(objects_file_name(texture), name),
                      vfs_held_name(objects_file_name(shape), name));
        if (g_statues.count == before)
            break; // the list is full
        made++;
    }
    track_close_bounded(s);
    return made;
}

int track_write_statues_to(const char *name)
{
    ObjectsSave save;
    if (!objects_save_open(&save, name))
        return 0;
    // Statues below first_file_statue are left out of the file.
    for (int i = first_file_statue; i < g_statues.count; i++) {
        const Statue *s = (const Statue *)grow_array_at(&g_statues, i);
        // The offset above the ground is saved, not y, so a statue read back is placed on the
        // ground as it is then. The field order must match the scan in track_read_statues.
        stream_printf(save.stream, "[%f %f %f] %f %s %s %s\n", s->x, s->height_offset, s->z, s->heading,
                      objects_name_or_null(s->model_file), objects_name_or_null(s->texture_file), objects_name_or_null(s->shape_file));
    }
    return objects_save_commit(&save);
}

int track_write_statues()
{
    char name[OBJECTS_PATH_BYTES];
    return objects_track_file("statues", name) && track_write_statues_to(name);
}
