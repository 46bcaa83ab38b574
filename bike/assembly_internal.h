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
