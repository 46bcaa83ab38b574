// Making and freeing a Bike: the model record chosen by name, the seven bodies with their mass
// distributions and the six joints in the world of g_physics, the collision-shape copies, and, when a
// GL context is in use, the skins, part models, normal and specular maps and the number plate. Main
// thread only, after bike_startup (which makes the world and its contact group).
//
// Without a GL context (tools, headless tests, a server) a bike gets its physics whole and its number
// text, and every model and texture handle of its part table stays null / 0.
#pragma once
#include <ode/ode.h>

#include "bike/bike.h"

// A new bike in its model pose at rest, or null with a message before bike_startup. model_name
// that is not in the table (or null) falls back to a model containing "125" or "250f" with a message.
// number: the rider number text (null = ""), cut to 7 characters. Skins: texture names or null for
// the model's defaults; a name that is not an allowed "@" game-file name is refused with a message
// and taken as null. slot is stored unchanged.
Bike *bike_create(const char *model_name, int slot, const char *number, const char *rider_body_skin,
                  const char *head_skin, const char *bike_skin, const char *wheels_skin);
// Destroys the bodies and joints, frees the growable arrays, the number plate (lowering the texture
// byte count by what its upload added) and the shape copies, then the record. Nothing for null.
void bike_free(Bike *bike);

// The model bike_create uses for model_name; with fell_back set to 1 when it is not an exact match.
const BikeInfo *bike_choose_info(const char *model_name, int *fell_back);
// 1 when a skin name from outside may be used: an "@" game-file name the file layer allows, at most
// BIKE_SKIN_NAME_MAX bytes, without control characters.
int bike_skin_name_allowed(const char *name);
enum { BIKE_SKIN_NAME_MAX = 255 };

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
