// Between the two halves of the assembly: the physics half calls the graphics half only while a GL
// context is in use.
#pragma once
#include "bike/bike.h"

// The four skins as bike_create takes them (already checked; null = the model's default).
struct BikeSkins {
    const char *rider_body, *head, *bike, *wheels;
};

// 1 once a GL context was detected (textures and display lists can be made).
int bike_gl_in_use();
// Skin textures, part models, normal and specular maps and the number plate of a new bike, with the
// fallbacks to the model's own skins.
void bike_load_graphics(Bike *bike, const BikeSkins *skins);
// Deletes the bike's number-plate texture, if it has one, and takes its bytes off g_texture_memory.
void bike_free_number_plate(Bike *bike);

// The skin variant of a part file: path up to its last '.', then the text of the skin's base name
// from its first '-' up to the next '-', then suffix ("@a_frame.qm", "@skins/a-red-x.png", ".qm" give
// "@a_frame-red.qm"). Null when the path has no '.' in its last component or the base name has fewer
// than two '-'. The caller frees the result.
char *skin_variant_name(const char *path, const char *skin, const char *suffix);
// The part model for a skin: its variant (beside the part file, then in the skin's folder) when the
// skin has one, else the plain part file; null when the one tried does not load (a warning when warn).
struct Mesh *load_part_model(const char *path, const char *skin, int warn);
// The normal map ("_norm.seq", "_norm.png", "_norm.ppm" in place of the suffix) of skin, else of
// fallback; 0 when shader programs are off or none loads. load_specular_map the same with "_spec".
unsigned load_normal_map(const char *skin, const char *fallback);
unsigned load_specular_map(const char *skin, const char *fallback);
// Sets the wheel body's mass: a hub sphere at the axle and sixteen tyre spheres on the ring about the
// x axis, re-centred on the body.
void build_wheel_mass(dBodyID body, const WheelInfo *wheel);
// The byte count a number plate's upload adds to g_texture_memory (128 x 128 RGBA with its mips).
enum { BIKE_NUMBER_PLATE_BYTES = 87380 };
