// The bike setup records: their table of keys, labels, kinds and defaults; reading and writing the key
// lines; the Stability preset; the skin choices; and the copy into the bike code's g_bike_setup.
#include "game/setup.h"

#include "bike/bike_info.h"
#include "bike/bike_setup.h"
#include "core/core.h"
#include "core/stream.h"
#include "game/key_lines.h"
#include "game/settings.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// The kind decides which widget type the bytes of a record are cast to when it is reset, parsed or
// written. The compiler cannot check those casts, so a key's kind must match the declared type of
// its member in SetupRecords.
enum SetupKind { KIND_CYCLER, KIND_TEXT, KIND_SLIDER };

// One key of the setup block. Sliders: default, min, max, step. Cyclers: options and default index
// (the bike and skin cyclers get their options at run time). Texts: capacity and default text.
struct SetupKey {
    const char *key;
    const char *label;
    SetupKind kind;
    // Byte offset of the widget inside SetupRecords. Keeping an offset instead of a pointer lets
    // setup_reset use the table on whichever SetupRecords it is given.
    size_t offset;
    // A cycler keeps its default index in value, which setup_reset casts to int. A text keeps its
    // capacity in max, but setup_reset fills the two text records from its own constants, so a new
    // text default must be changed in both places.
    double value, min, max, step;
    const char *const *options;
    int count;
    const char *text;
};

// An option's position is the value the bike code gets, since setup_sync copies the index: "No" is
// 0 and "Yes" is 1. Setup files hold the text instead, so reordering these lists changes meanings
// and rewording them stops old files from matching.
const char *const k_no_yes[] = {"No", "Yes"};
const char *const k_brakes[] = {"Normal", "Antilock"};
const char *const k_stop_wheelies[] = {"No", "Yes", "Front Only"};
const char *const k_default_skin[] = {"default"};

#define SETUP_SLIDER(key, member, label, value, lo, hi, step)                                                \
    {key, label, KIND_SLIDER, offsetof(SetupRecords, member), value, lo, hi, step, nullptr, 0, nullptr}
// The count comes from sizeof, so options must be a real array and not a pointer. k_stop_wheelies,
// for example, gives 3.
#define SETUP_CYCLER(key, member, label, options, index)                                                     \
    {key, label, KIND_CYCLER, offsetof(SetupRecords, member), index, 0, 0, 0, options,                        \
     (int)(sizeof options / sizeof options[0]), nullptr}
// The single "default" option keeps index 0 valid until the real list is attached: by setup_reset
// for the bike, by list_skins for the skins.
#define SETUP_RUNTIME_CYCLER(key, member, label)                                                              \
    {key, label, KIND_CYCLER, offsetof(SetupRecords, member), 0, 0, 0, 0, k_default_skin, 1, nullptr}
#define SETUP_TEXT(key, member, label, capacity, text)                                                       \
    {key, label, KIND_TEXT, offsetof(SetupRecords, member), 0, 0, capacity, 0, nullptr, 0, text}

// write_setup writes the lines in this order, and reading them back depends on it. "bike" must
// precede "bike_texture" because choosing a model puts the skin back to index 0, and "stability"
// must precede its fifteen sliders because the preset overwrites them. The row count must equal
// SETUP_KEY_COUNT: a missing row would leave a null key for find_key to compare.
const SetupKey k_keys[SETUP_KEY_COUNT] = {
    SETUP_RUNTIME_CYCLER("bike", bike, "Bike"),
    SETUP_TEXT("name", name, "Name", SETUP_NAME_CAPACITY, "Joe Motocross"),
    SETUP_TEXT("number", number, "Number", SETUP_NUMBER_CAPACITY, "999"),
    SETUP_RUNTIME_CYCLER("rider_texture", rider_texture, "Riding Gear"),
    SETUP_RUNTIME_CYCLER("head_texture", head_texture, "Helmet"),
    SETUP_RUNTIME_CYCLER("bike_texture", bike_texture, "Bike Graphics"),
    SETUP_RUNTIME_CYCLER("wheel_texture", wheel_texture, "Wheel Graphics"),
    SETUP_SLIDER("stability", stability, "Stability", 100, 0, 100, 1),
    SETUP_SLIDER("leveling", leveling, "Leveling", 20, 0, 100, 1),
    SETUP_SLIDER("roll_damping", roll_damping, "Roll Damping", 60, 0, 100, 1),
    SETUP_SLIDER("roll_limit_angle", roll_limit_angle, "Roll Limit Angle", 45, 0, 180, 1),
    SETUP_SLIDER("roll_limit_factor", roll_limit_factor, "Roll Limit Factor", 10, 0, 64, 1),
    SETUP_SLIDER("steering_damping", steering_damping, "Steering Damping", 45, 0, 100, 1),
    SETUP_SLIDER("steering_strength", steering_strength, "Steering Strength", 75, 0, 100, 1),
    SETUP_SLIDER("max_steering_force", max_steering_force, "Max Steering Force", 400, 0, 1000, 5),
    SETUP_SLIDER("direct_steering", direct_steering, "Direct Steering", 1, 0, 1, 0.125),
    SETUP_SLIDER("slow_damping_speed", slow_damping_speed, "Slow Damping Speed", 40, 0, 100, 1),
    SETUP_SLIDER("slow_damping_factor", slow_damping_factor, "Slow Damping Factor", 2, 1, 10, 0.25),
    SETUP_SLIDER("land_damping_falloff", land_damping_falloff, "Landing Damping Falloff", 0.25, 0, 0.5, 0.0625),
    SETUP_SLIDER("land_damping_factor", land_damping_factor, "Landing Damping Factor", 2, 1, 3, 0.25),
    SETUP_SLIDER("full_lock_speed", full_lock_speed, "Full Lock Speed", 10, 1, 100, 1),
    SETUP_SLIDER("restricted_lock_speed", restricted_lock_speed, "Restricted Lock Speed", 50, 1, 100, 1),
    SETUP_SLIDER("restricted_lock", restricted_lock, "Restricted Lock Angle", 7.5, 0, 45, 0.125),
    SETUP_CYCLER("arcade", arcade, "Arcade Physics", k_no_yes, 1),
    SETUP_CYCLER("front_brake", front_brake, "Front Brake", k_brakes, 1),
    SETUP_CYCLER("rear_brake", rear_brake, "Rear Brake", k_brakes, 0),
    SETUP_CYCLER("stop_wheelies", stop_wheelies, "Stop Wheelies", k_stop_wheelies, 0),
    SETUP_CYCLER("auto_shift", auto_shift, "Automatic Shifting", k_no_yes, 1),
    SETUP_CYCLER("auto_dab", auto_dab, "Dab When Stopped", k_no_yes, 1),
    SETUP_CYCLER("auto_align", auto_align, "Realign After Fall", k_no_yes, 1),
    SETUP_CYCLER("sticky_dab", sticky_dab, "Sticky Sit/Dab", k_no_yes, 0),
    SETUP_CYCLER("reverse_steering", reverse_steering, "Reversed Steering", k_no_yes, 1),
    SETUP_CYCLER("lean_indicator", lean_indicator, "Lean Indicator", k_no_yes, 1),
    SETUP_SLIDER("auto_clutch_rpms", auto_clutch_rpms, "Auto Clutch RPMs", 5000, 0, 5000, 100),
    SETUP_SLIDER("brake_torque", brake_torque, "Braking Torque (Front)", 250, 0, 500, 10),
    SETUP_SLIDER("rear_brake_torque", rear_brake_torque, "Braking Torque (Rear)", 250, 0, 500, 10),
    SETUP_SLIDER("max_dab_speed", max_dab_speed, "Max Dab Speed (MPH)", 20, 5, 60, 1),
    SETUP_SLIDER("front_sprocket_adjustment", front_sprocket_adjustment, "Countershaft Sprocket", 0, -2, 2, 1),
    SETUP_SLIDER("rear_sprocket_adjustment", rear_sprocket_adjustment, "Rear Sprocket", 0, -2, 2, 1),
    SETUP_SLIDER("fork_compression_adjustment", fork_compression_adjustment, "Fork Compression Damping", 50, 0, 100, 1),
    SETUP_SLIDER("fork_rebound_adjustment", fork_rebound_adjustment, "Fork Rebound Damping", 50, 0, 100, 1),
    SETUP_SLIDER("fork_spring_rate_adjustment", fork_spring_rate_adjustment, "Fork Spring Rate", 50, 0, 100, 1),
    SETUP_SLIDER("fork_preload_adjustment", fork_preload_adjustment, "Fork Preload", 50, 0, 100, 1),
    SETUP_SLIDER("fork_oil_level_adjustment", fork_oil_level_adjustment, "Fork Oil Level", 50, 0, 100, 1),
    SETUP_SLIDER("shock_compression_adjustment", shock_compression_adjustment, "Shock Compression Damping", 50, 0, 100, 1),
    SETUP_SLIDER("shock_rebound_adjustment", shock_rebound_adjustment, "Shock Rebound Damping", 50, 0, 100, 1),
    SETUP_SLIDER("shock_spring_rate_adjustment", shock_spring_rate_adjustment, "Shock Spring Rate", 50, 0, 100, 1),
    SETUP_SLIDER("shock_preload_adjustment", shock_preload_adjustment, "Shock Preload", 50, 0, 100, 1),
    SETUP_SLIDER("rider_yspring", rider_yspring, "Rider Vertical Spring", 50, 0, 100, 1),
    SETUP_SLIDER("rider_ydamping", rider_ydamping, "Rider Vertical Damping", 50, 0, 100, 1),
    SETUP_SLIDER("rider_zspring", rider_zspring, "Rider Forward Spring", 50, 0, 100, 1),
    SETUP_SLIDER("rider_zdamping", rider_zdamping, "Rider Forward Damping", 50, 0, 100, 1),
    SETUP_SLIDER("rider_mass_distribution", rider_mass_distribution, "Rider Mass Distribution", 0.33, 0.33, 0.5, 0.01),
};

// The preset table: per handling slider its values at Stability 0, 20, 40, 60, 80 and 100.
struct PresetLine {
    // This must be the offset of a SliderWidget, since apply_stability_preset casts to that type
    // without looking at a kind.
    size_t offset;
    float row[STABILITY_PRESET_ROWS];
};
#define PRESET(member, a, b, c, d, e, f) {offsetof(SetupRecords, member), {a, b, c, d, e, f}}
// Lines are found by offset, so their order need not follow k_keys. setup_reset does not apply
// this table: after a reset Stability is 100 while Roll Damping is 60, and only applying the
// preset for 100 makes it 80.
const PresetLine k_preset[STABILITY_PRESET_SLIDERS] = {
    PRESET(leveling, 20, 20, 20, 20, 20, 20),
    PRESET(roll_damping, 40, 50, 60, 70, 75, 80),
    PRESET(roll_limit_angle, 90, 45, 45, 40, 35, 35),
    PRESET(roll_limit_factor, 0, 5, 10, 32, 32, 32),
    PRESET(steering_damping, 45, 45, 45, 45, 45, 45),
    PRESET(steering_strength, 75, 75, 75, 75, 75, 75),
    PRESET(direct_steering, 1, 1, 1, 1, 1, 0),
    PRESET(max_steering_force, 400, 400, 400, 400, 400, 400),
    PRESET(slow_damping_speed, 40, 40, 40, 40, 40, 40),
    PRESET(slow_damping_factor, 1, 1, 1.5f, 2, 2, 2),
    PRESET(land_damping_falloff, 0, 0.125f, 0.25f, 0.25f, 0.25f, 0.25f),
    PRESET(land_damping_factor, 1, 1.5f, 2, 2, 2, 2),
    PRESET(full_lock_speed, 10, 10, 10, 10, 10, 10),
    PRESET(restricted_lock_speed, 50, 50, 50, 50, 50, 50),
    PRESET(restricted_lock, 45, 15, 10, 5, 5, 5),
};

// The four short model names and the models they stand for.
const char *const k_model_aliases[][2] = {
    {"crf250", "crf250(2008)"},
    {"kx250f", "kx250f(2008)"},
    {"rmz250", "rmz250(2008)"},
    {"yz250f", "yz250f(2008)"},
};

// The "Bike" cycler's options: the model names of the built-in table, in its order.
const char *const *model_names()
{
    // Static because the "Bike" cycler keeps a pointer to this array after the call returns.
    static const char *names[BIKE_MODEL_COUNT];
    // The first entry doubles as the "already filled" mark, so the names are gathered once, on the
    // first call.
    if (!names[0])
        for (int i = 0; i < BIKE_MODEL_COUNT; i++)
            names[i] = g_bike_infos[i]->name;
    return names;
}

// The skin lists of the four appearance cyclers: "@" paths and variant names, "default" first.
enum { SKIN_RIDER, SKIN_HEAD, SKIN_BIKE, SKIN_WHEELS, SKIN_LISTS };
// The two arrays of a list run in parallel: the index chosen among the names also picks the path.
// They must be refilled together, as list_skins does.
GrowArray s_skin_paths[SKIN_LISTS], s_skin_names[SKIN_LISTS];

// The array order must follow the SKIN_ constants, or a skin list would land in the wrong cycler.
CyclerWidget *skin_cycler(int list)
{
    SetupRecords &s = g_settings.setup;
    CyclerWidget *cyclers[SKIN_LISTS] = {&s.rider_texture, &s.head_texture, &s.bike_texture, &s.wheel_texture};
    return cyclers[list];
}

// Relists the variants of one appearance cycler and points the cycler straight at the names array.
// The pointer and count are taken again after each listing, because those from an earlier listing
// may no longer fit the array.
void list_skins(int list, const char *prefix)
{
    list_skin_variants(&s_skin_paths[list], &s_skin_names[list], prefix);
    CyclerWidget *c = skin_cycler(list);
    c->options = (const char *const *)s_skin_names[list].data;
    c->count = s_skin_names[list].count;
    // Only the number is kept, not the variant's name. Index 4 with 3 options left becomes 0,
    // while index 2 stays 2 even if another variant now has that place.
    if (c->index < 0 || c->index >= c->count)
        c->index = 0;
}

// The offset counts bytes, hence the char pointer. The result is untyped, and the caller picks the
// cast from k.kind.
void *record_of(SetupRecords *setup, const SetupKey &k)
{
    return (char *)setup + k.offset;
}

const SetupKey *find_key(const char *key)
{
    for (const SetupKey &k : k_keys)
        if (strcmp(k.key, key) == 0)
            return &k;
    return nullptr;
}

// Gives back the caller's own pointer when the name is not an alias, so the result lives only as
// long as value does.
const char *unaliased_model(const char *value)
{
    for (const auto &alias : k_model_aliases)
        if (strcmp(value, alias[0]) == 0)
            return alias[1];
    return value;
}

// Fits parse_setup_key to the callback form of key_lines_read. The result is dropped, so a line
// with an unknown key is passed over and the later ones still count.
void take_setup_line(const char *key, const char *value, void *)
{
    parse_setup_key(key, value);
}

} // namespace

// Runs over the table first, then finishes the bike and the two texts, which need more than a
// table row. It does not call setup_sync, so g_bike_setup keeps its old values until the caller
// does. The skin cyclers are back to one option until setup_list_skins runs.
void setup_reset(SetupRecords *setup)
{
    for (const SetupKey &k : k_keys) {
        void *r = record_of(setup, k);
        if (k.kind == KIND_SLIDER) {
            // The widget takes its step before min and max, while the table keeps it last, so
            // these positional values must not be put in table order.
            SliderWidget *s = (SliderWidget *)r;
            *s = SliderWidget{k.label, k.value, k.step, k.min, k.max, {-1, -1, -1, -1}, 0, 0};
        } else if (k.kind == KIND_CYCLER) {
            CyclerWidget *c = (CyclerWidget *)r;
            *c = CyclerWidget{k.label, k.options, k.count, (int)k.value, {-1, -1, -1, -1}};
        }
    }
    // The table gave the bike only the "default" option. The model names must be in place before
    // the default model can be looked up by its text.
    setup->bike.options = model_names();
    setup->bike.count = BIKE_MODEL_COUNT;
    setup->bike.index = 0;
    ui_cycler_set_by_text(&setup->bike, "450sxf(2013)");
    memset(setup->name_text, 0, sizeof setup->name_text);
    memset(setup->number_text, 0, sizeof setup->number_text);
    // The field holds a pointer to the buffer in the same SetupRecords, which is why a copied
    // record would still edit the original's text. The buffer is one byte longer than the
    // capacity, for the terminator.
    setup->name = TextFieldWidget{"Name", SETUP_NAME_CAPACITY, setup->name_text, 0, 1, {-1, -1, -1, -1}};
    setup->number = TextFieldWidget{"Number", SETUP_NUMBER_CAPACITY, setup->number_text, 0, 1, {-1, -1, -1, -1}};
    ui_text_field_set(&setup->name, "Joe Motocross");
    ui_text_field_set(&setup->number, "999");
}

int parse_setup_key(const char *key, const char *value)
{
    const SetupKey *k = find_key(key);
    if (!k)
        return 0;
    SetupRecords *setup = &g_settings.setup;
    void *r = record_of(setup, *k);
    // The bike is also a KIND_CYCLER, so it is told apart by address and tested first. In the
    // general cycler branch it would miss the short names and the new skin list.
    if (r == &setup->bike) {
        ui_cycler_set_by_text(&setup->bike, unaliased_model(value));
        setup_list_bike_skins();
    } else if (k->kind == KIND_TEXT) {
        ui_text_field_set((TextFieldWidget *)r, value);
    } else if (k->kind == KIND_CYCLER) {
        ui_cycler_set_by_text((CyclerWidget *)r, value);
    } else if (ui_slider_set_by_text((SliderWidget *)r, value) && r == &setup->stability) {
        // The condition above stores the value for whichever slider was named, then lets only
        // Stability through. The cast drops a fraction, so 49.5 applies the preset for 49.
        apply_stability_preset((int)setup->stability.value);
    }
    // Runs even when the value was unusable. After a preset it merely repeats the copy.
    setup_sync();
    return 1;
}

void write_setup(Stream *stream)
{
    SetupRecords *setup = &g_settings.setup;
    for (const SetupKey &k : k_keys) {
        const void *r = record_of(setup, k);
        // Six decimals are written, so 7.5 becomes "7.500000". Cyclers are written as text rather
        // than index, so a file still finds its model if the table order changes.
        if (k.kind == KIND_SLIDER)
            stream_printf(stream, "%s=%f\n", k.key, ((const SliderWidget *)r)->value);
        else if (k.kind == KIND_CYCLER)
            key_line_write(stream, k.key, ui_cycler_text((const CyclerWidget *)r));
        else
            key_line_write(stream, k.key, ((const TextFieldWidget *)r)->text);
    }
}

// Blends two neighbouring preset rows and leaves the Stability slider itself alone. For 50, p is
// 2.5, i is 2 and f is 0.5, so Roll Damping becomes 60 + (70 - 60) * 0.5 = 65 and Roll Limit
// Factor 10 + (32 - 10) * 0.5 = 21.
void apply_stability_preset(int stability)
{
    float p = (float)stability * 5 * 0.01f;
    p = p < 0 ? 0 : p > 5 ? 5 : p;
    int i = (int)p; // p >= 0: truncation is the floor
    // At 100, p is 5 and row[i + 1] would lie past the six values. With i held at 4, f becomes 1
    // and the result is the last row.
    if (i > 4)
        i = 4;
    float f = p - (float)i;
    for (const PresetLine &line : k_preset) {
        SliderWidget *s = (SliderWidget *)((char *)&g_settings.setup + line.offset);
        s->value = line.row[i] + (line.row[i + 1] - line.row[i]) * f;
    }
    setup_sync();
}

// Nothing is reset first, so keys absent from the file keep their current values. Lines take
// effect in file order, which matters for "bike" and "stability".
int setup_read_file(const char *name)
{
    Stream *stream = stream_open(name, "rb");
    if (!stream)
        return 0;
    key_lines_read(stream, name, take_setup_line, nullptr);
    stream_close(stream);
    return 1;
}

int setup_write_file(const char *name)
{
    StreamSave save;
    if (!stream_save_open(&save, name))
        return 0;
    write_setup(save.stream);
    // The commit decides the result: having opened the stream and written the lines is not yet
    // success.
    return stream_save_commit(&save);
}

void setup_model_skin_prefix(const char *model, char *out, int size)
{
    const BikeInfo *info = bike_info_find(model);
    // Guarantees a non-null string, since strlen below cannot take a null pointer.
    const char *skin = info && info->bike_skin ? info->bike_skin : "";
    if (*skin == '@')
        skin++;
    size_t n = strlen(skin);
    // The length test keeps skin + n - 4 from pointing before the start of a short name. The name
    // belongs to the model table, so the ending is cut by lowering n, not by changing the string.
    if (n >= 4 && strcmp(skin + n - 4, ".png") == 0)
        n -= 4;
    if (!info)
        n = 0;
    // The precision prints just the first n characters, and snprintf cuts the result to size with
    // its terminator.
    snprintf(out, (size_t)size, "%.*s%s", (int)n, skin, info ? "-" : "");
}

void setup_list_bike_skins()
{
    char prefix[256];
    setup_model_skin_prefix(ui_cycler_text(&g_settings.setup.bike), prefix, sizeof prefix);
    list_skins(SKIN_BIKE, prefix);
    // list_skins would keep an index that is still in range, but it was chosen among another
    // model's skins and would now mean an unrelated one.
    g_settings.setup.bike_texture.index = 0;
}

// Rider, helmet and wheels can keep their choice, but the bike graphics go back to the first
// option. Call this before reading saved setup lines, because a skin's text can only match an
// option already listed.
void setup_list_skins()
{
    list_skins(SKIN_RIDER, "rider_body-");
    list_skins(SKIN_HEAD, "rider_head-");
    list_skins(SKIN_WHEELS, "wheels-");
    setup_list_bike_skins();
}

// Finds the list by the cycler's address, so it must be one of the four inside g_settings.setup; a
// copy or another cycler gives null. Fetch the path again after the skins are relisted.
const char *setup_skin_path(const CyclerWidget *cycler)
{
    for (int list = 0; list < SKIN_LISTS; list++) {
        if (skin_cycler(list) != cycler)
            continue;
        const char *const *path = (const char *const *)grow_array_at(&s_skin_paths[list], cycler->index);
        return path ? *path : nullptr;
    }
    return nullptr;
}

// Copies field by field, so a new setting needs its own line here or the bike code never sees it.
// Model, name, number, skins, Stability, sticky_dab, reverse_steering and lean_indicator are not
// passed on.
void setup_sync()
{
    const SetupRecords &s = g_settings.setup;
    BikeSetup &b = g_bike_setup;
    b.leveling = s.leveling.value;
    b.roll_damping = s.roll_damping.value;
    b.roll_limit_angle = s.roll_limit_angle.value;
    b.roll_limit_factor = s.roll_limit_factor.value;
    b.steering_damping = s.steering_damping.value;
    b.steering_strength = s.steering_strength.value;
    b.max_steering_force = s.max_steering_force.value;
    b.arcade = s.arcade.index;
    // The brakes go over as option indices: 0 for "Normal", 1 for "Antilock".
    b.front_brake = s.front_brake.index;
    b.rear_brake = s.rear_brake.index;
    b.stop_wheelies = s.stop_wheelies.index;
    b.auto_shift = s.auto_shift.index;
    b.auto_dab = s.auto_dab.index;
    b.auto_align = s.auto_align.index;
    b.direct_steering = s.direct_steering.value;
    b.slow_damping_speed = s.slow_damping_speed.value;
    b.slow_damping_factor = s.slow_damping_factor.value;
    b.land_damping_falloff = s.land_damping_falloff.value;
    b.land_damping_factor = s.land_damping_factor.value;
    b.full_lock_speed = s.full_lock_speed.value;
    b.restricted_lock_speed = s.restricted_lock_speed.value;
    b.restricted_lock = s.restricted_lock.value;
    b.auto_clutch_rpms = s.auto_clutch_rpms.value;
    b.brake_torque = s.brake_torque.value;
    b.rear_brake_torque = s.rear_brake_torque.value;
    b.max_dab_speed = s.max_dab_speed.value;
    // The sprocket values run from -2 to 2 around a default of 0, so they can be negative, unlike
    // the fork and shock values below, which run from 0 to 100 with a default of 50.
    b.front_sprocket_adjustment = s.front_sprocket_adjustment.value;
    b.rear_sprocket_adjustment = s.rear_sprocket_adjustment.value;
    b.fork_compression_adjustment = s.fork_compression_adjustment.value;
    b.fork_rebound_adjustment = s.fork_rebound_adjustment.value;
    b.fork_spring_rate_adjustment = s.fork_spring_rate_adjustment.value;
    b.fork_preload_adjustment = s.fork_preload_adjustment.value;
    b.fork_oil_level_adjustment = s.fork_oil_level_adjustment.value;
    b.shock_compression_adjustment = s.shock_compression_adjustment.value;
    b.shock_rebound_adjustment = s.shock_rebound_adjustment.value;
    b.shock_spring_rate_adjustment = s.shock_spring_rate_adjustment.value;
    b.shock_preload_adjustment = s.shock_preload_adjustment.value;
    b.rider_yspring = s.rider_yspring.value;
    b.rider_ydamping = s.rider_ydamping.value;
    b.rider_zspring = s.rider_zspring.value;
    b.rider_zdamping = s.rider_zdamping.value;
    b.rider_mass_distribution = s.rider_mass_distribution.value;
}
