// The graphics half of a new Bike: skin textures, part models with their skin variants and the
// fallbacks to the model's own skins, number-plate colours and texture, normal and specular maps.
// Runs only while a GL context is in use.
#include "bike/assembly.h"
#include "bike/assembly_internal.h"
#include "bike/bike_internal.h"

#include "core/core.h"
#include "core/globals.h"
#include "gfx/gl_caps.h"
#include "gfx/model.h"
#include "gfx/number_plate.h"
#include "gfx/texture.h"

#include <GL/gl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Loads what is needed to draw a Bike and frees its number plate. bike_load_graphics first tries
// the requested skins, with part models whose file names are derived from them, and then replaces
// a failing group with the model's own skin and matching parts. Only then does it read the plate
// colours and load the normal and specular maps, because both depend on the skin finally chosen.
// Textures are plain ids in which 0 means none, and a part that could not be loaded is a null
// model.
int bike_gl_in_use()
{
    return g_gl_caps.major_version > 0;
}

// Joins the path without its extension, the skin's text from its first '-' up to its second, and
// the suffix. "models/frame.jm" with skin "@skins/bike-blue-7.png" and ".qm" gives
// "models/frame-blue.qm". Null when the path has no extension or the skin's file name has fewer
// than two dashes; otherwise the caller frees the result.
char *skin_variant_name(const char *path, const char *skin, const char *suffix)
{
    if (!path || !skin || !suffix)
        return nullptr;
    const char *dot = strrchr(path, '.');
    // A dot followed by a slash belongs to a directory name, not to an extension.
    if (!dot || strchr(dot, '/'))
        return nullptr;
    const char *slash = strrchr(skin, '/');
    const char *base = slash ? slash + 1 : skin;
    const char *d1 = strchr(base, '-');
    const char *d2 = d1 ? strchr(d1 + 1, '-') : nullptr;
    if (!d2)
        return nullptr;
    std::string out(path, (size_t)(dot - path));
    out.append(d1, (size_t)(d2 - d1));
    out += suffix;
    return strdup_or_exit(out.c_str());
}

// Loads the plain path when no variant name can be made. Otherwise it tries the variant beside the
// model and then beside the skin, and does not go back to the plain path: the null result lets
// bike_load_graphics switch to the model's own skin.
Mesh *load_part_model(const char *path, const char *skin, int warn)
{
    if (!path)
        return nullptr;
    char *variant = skin ? skin_variant_name(path, skin, ".qm") : nullptr;
    if (!variant) {
        Mesh *m = model_load(path);
        if (!m && warn)
            print_messagef("Warning: Can't load %.900s", path);
        return m;
    }
    Mesh *m = model_load(variant);
    if (!m) {
        const char *slash = strrchr(skin, '/');
        if (slash) {
            // Moves the variant's file name into the skin's directory: "models/frame-blue.qm"
            // becomes "@skins/frame-blue.qm". Without a slash, a leading '@' is dropped, since the
            // skin's directory brings its own prefix.
            const char *vslash = strrchr(variant, '/');
            const char *file = vslash ? vslash + 1 : variant[0] == '@' ? variant + 1 : variant;
            std::string second(skin, (size_t)(slash + 1 - skin));
            second += file;
            m = model_load(second.c_str());
            if (!m && warn)
                print_messagef("Warning: Can't load %.450s or %.450s", variant, second.c_str());
        } else if (warn) {
            print_messagef("Warning: Can't load %.900s", variant);
        }
    }
    free(variant);
    return m;
}

namespace {

// The first of name's three map files (its last '.'-suffix replaced) that loads, or 0.
unsigned load_map_of(const char *name, const char *const suffixes[3])
{
    if (!name)
        return 0;
    const char *dot = strrchr(name, '.');
    if (!dot)
        return 0;
    // The order of the suffixes is the order of preference, and the first file that loads ends the
    // search.
    for (int i = 0; i < 3; i++) {
        char *file = replace_suffix(name, dot, suffixes[i]);
        if (!file)
            continue;
        unsigned tid = texture_load(file);
        free(file);
        if (tid)
            return tid;
    }
    return 0;
}

// Without shaders no map is loaded. The fallback name is tried only after all three files of the
// skin have failed.
unsigned load_map(const char *skin, const char *fallback, const char *const suffixes[3])
{
    if (!g_run_options.shaders_on)
        return 0;
    unsigned tid = load_map_of(skin, suffixes);
    return tid ? tid : load_map_of(fallback, suffixes);
}

unsigned load_skin(const char *skin)
{
    return skin ? texture_load(skin) : 0;
}

// The bike-skin models: frame, side plates, fork upper, front plate, fork lower, swingarm.
void load_bike_models(Bike *bike, const char *skin)
{
    const BikeInfo &i = bike->info;
    BikeParts &p = bike->parts;
    p.frame_model = load_part_model(i.frame_model, skin, 1);
    p.side_plates_model = load_part_model(i.side_plates_model, skin, 1);
    p.fork_upper_model = load_part_model(i.fork_upper_model, skin, 1);
    p.front_plate_model = load_part_model(i.front_plate_model, skin, 1);
    p.fork_lower_model = load_part_model(i.fork_lower_model, skin, 1);
    p.swingarm_model = load_part_model(i.swingarm_model, skin, 1);
}

void load_wheel_models(Bike *bike, const char *skin)
{
    bike->parts.front_wheel_model = load_part_model(bike->info.front_wheel_model, skin, 1);
    bike->parts.rear_wheel_model = load_part_model(bike->info.rear_wheel_model, skin, 1);
}

void load_rider_models(Bike *bike, const char *skin)
{
    const BikeInfo &i = bike->info;
    // The rider plate and the first-person body load without a warning, and bike_load_graphics
    // does not test them when it chooses a fallback.
    bike->parts.rider_plate_model = load_part_model(i.rider_plate_model, skin, 0);
    bike->parts.rider_body_model = load_part_model(i.rider_body_model, skin, 1);
    bike->parts.rider_body_fp_model = load_part_model(i.rider_body_fp_model, skin, 0);
}

// "[<key>" followed by three numbers: each clamped to 0..1 and scaled to a byte.
void read_plate_colour(const char *info, const char *key, unsigned char colour[3])
{
    const char *at = info ? strstr(info, key) : nullptr;
    if (!at)
        return;
    float v[3];
    // The values go through v so that an incomplete triple leaves the caller's default colour
    // whole. The conversion below truncates: 0.5 becomes 127.
    if (sscanf(at + strlen(key), "%f,%f,%f", &v[0], &v[1], &v[2]) != 3)
        return;
    for (int k = 0; k < 3; k++)
        colour[k] = (unsigned char)(int)(bike_clampf(v[k], 0, 1) * 255);
}

// Normal and specular maps of one skin, looked for beside the skin and then as the variant of the
// kind's default texture.
void load_maps(const char *skin, const char *default_name, unsigned *normal, unsigned *specular)
{
    // The ".foo" ending is never loaded. It only gives load_map_of a suffix to replace, so a
    // variant "models/bike-blue.foo" is looked up as "models/bike-blue_norm.seq" and so on.
    char *variant = skin_variant_name(default_name, skin, ".foo");
    const char *fallback = variant ? variant : default_name;
    *normal = load_normal_map(skin, fallback);
    *specular = load_specular_map(skin, fallback);
    // Freed only after both loads, because fallback may point into it; when no variant was made
    // this is a free of null, which does nothing.
    free(variant);
}

} // namespace

unsigned load_normal_map(const char *skin, const char *fallback)
{
    static const char *const k_suffixes[3] = {"_norm.seq", "_norm.png", "_norm.ppm"};
    return load_map(skin, fallback, k_suffixes);
}

unsigned load_specular_map(const char *skin, const char *fallback)
{
    static const char *const k_suffixes[3] = {"_spec.seq", "_spec.png", "_spec.ppm"};
    return load_map(skin, fallback, k_suffixes);
}

void bike_load_graphics(Bike *bike, const BikeSkins *skins)
{
    const BikeInfo &i = bike->info;
    BikeParts &p = bike->parts;
    const char *bike_skin = skins->bike, *wheels_skin = skins->wheels;
    const char *rider_skin = skins->rider_body, *head_skin = skins->head;
    p.bike_skin = load_skin(bike_skin);
    p.wheels_skin = load_skin(wheels_skin);
    p.rider_body_skin = load_skin(rider_skin);
    p.head_skin = load_skin(head_skin);

    load_bike_models(bike, bike_skin);
    load_wheel_models(bike, wheels_skin);
    load_rider_models(bike, rider_skin);
    p.head_model = load_part_model(i.rider_head_model, head_skin, 1);

    // A skin that is missing, or whose parts are, gives way to the model's own.
    if (!p.bike_skin || !p.frame_model) {
        // The local name is changed along with the texture, so load_maps below follows the skin in
        // use. All six models are reloaded to keep the parts on one skin, but only a missing
        // texture or frame model triggers this.
        bike_skin = i.bike_skin;
        p.bike_skin = load_skin(bike_skin);
        load_bike_models(bike, bike_skin);
    }
    // Either wheel missing replaces both, so the pair and its texture stay matched.
    if (!p.wheels_skin || !p.front_wheel_model || !p.rear_wheel_model) {
        wheels_skin = i.wheels_texture;
        p.wheels_skin = load_skin(wheels_skin);
        load_wheel_models(bike, wheels_skin);
    }
    if (!p.rider_body_skin || !p.rider_body_model) {
        rider_skin = i.rider_body_texture;
        p.rider_body_skin = load_skin(rider_skin);
        load_rider_models(bike, rider_skin);
    }
    if (!p.head_skin || !p.head_model) {
        head_skin = i.rider_head_texture;
        p.head_skin = load_skin(head_skin);
        p.head_model = load_part_model(i.rider_head_model, head_skin, 1);
    }

    // White with black digits, unless the text stored with the bike skin gives other colours.
    unsigned char background[3] = {255, 255, 255}, foreground[3] = {0, 0, 0};
    const char *info = p.bike_skin ? texture_info(p.bike_skin) : nullptr;
    read_plate_colour(info, "[numberbackground:", background);
    read_plate_colour(info, "[numberforeground:", foreground);
    p.number_plate = texture_make_number_plate(bike->number, 128, 128, background, foreground);

    load_maps(bike_skin, i.bike_skin, &p.bike_skin_normal, &p.bike_skin_specular);
    load_maps(wheels_skin, i.wheels_texture, &p.wheels_normal, &p.wheels_specular);
    load_maps(rider_skin, i.rider_body_texture, &p.rider_body_normal, &p.rider_body_specular);
    load_maps(head_skin, i.rider_head_texture, &p.head_normal, &p.head_specular);
}

// Needs the GL context that owns the texture to be current. The id is cleared at the end, so a
// second call does nothing.
void bike_free_number_plate(Bike *bike)
{
    unsigned tid = bike->parts.number_plate;
    if (!tid)
        return;
    GLuint name = tid;
    glDeleteTextures(1, &name);
    // What the plate's upload added, but never below zero: the count is zeroed when the track changes.
    uint32_t &bytes = g_texture_memory.bytes;
    // The count is unsigned, so subtracting more than it holds would wrap to a huge value.
    bytes -= bytes < (uint32_t)BIKE_NUMBER_PLATE_BYTES ? bytes : (uint32_t)BIKE_NUMBER_PLATE_BYTES;
    bike->parts.number_plate = 0;
}
