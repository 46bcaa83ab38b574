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
