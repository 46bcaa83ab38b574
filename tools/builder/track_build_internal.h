// The data builder's tracks: the design of each track (a closed loop of control points with its
// jumps, whoops and start pad), the plan computed from it (the loop's centre line sampled every foot,
// every height sample's nearest point on it, the heights), and the steps that turn a plan into the
// files of a track folder.
//
// Everything that reaches a file is computed with float arithmetic alone (square roots included,
// which are exact to the last bit everywhere); sines, cosines and arc tangents come from the
// polynomials below, never from the C library, so every machine writes the same bytes.
//
// Threads: the builder's one thread.
#pragma once
#include "tools/builder/builder.h"

#include <cstdint>
#include <string>
#include <vector>

struct Terrain;

// --- Deterministic arithmetic (track_math.cpp) ---

constexpr float k_track_pi = 3.14159265358979f;

float track_clamp(float v, float lo, float hi);
// 3t^2 - 2t^3 of t held to 0..1.
float track_smoothstep(float t);
float track_mix(float a, float b, float t);
// Sine and cosine of any finite angle (radians), within 1e-6 of the true values.
float track_sin(float a);
float track_cos(float a);
// The angle of (y, x) as atan2 gives it, within 1e-5 radians.
float track_atan2(float y, float x);
// A repeatable value in 0..1 for a lattice point and a salt.
float track_hash(int x, int z, unsigned salt);
// Smooth value noise of about unit amplitude (0..1) with features cell feet across.
float track_noise(float x, float z, float cell, unsigned salt);

// --- Designs and plans (track_shape.cpp) ---

// A corner of the loop's polygon, rounded with an arc of the radius.
struct TrackPoint {
    float x, z;
    float radius;
};

enum TrackFeatureKind {
    FEATURE_TABLE,  // a ramp up, a flat top and a ramp down (a table-top, or with a short top a kicker)
    FEATURE_WHOOPS, // count rounded bumps, each length long
    FEATURE_ROLLER, // one rounded hump
};

// A place on the loop: feet past the beginning of one of the design's corners (negative: before it).
struct TrackMark {
    int at;
    float offset;
};

struct TrackFeature {
    TrackFeatureKind kind;
    TrackMark start;
    float up, top, down; // tables: the three lengths; whoops and rollers: up is one bump's length
    float height;
    int count;      // whoops
};

enum TrackGround {
    GROUND_FIELD,  // a gently rolling field
    GROUND_VALLEY, // a valley floor between steep hills
};

struct TrackDesign {
    const char *folder;
    const char *display_name;
    int level;
    float spacing;
    TrackGround ground;
    unsigned salt;
    std::vector<TrackPoint> control; // the corners, travelled in this order; s = 0 where the last
                                     // corner ends
    float half_width;                // of the riding surface
    float pad_half_width;            // of the start pad
    float pad_back, pad_front;       // the pad runs from -pad_back to pad_front (feet along the loop)
    float blend;                     // feet over which the track's edge meets the natural ground
    float grade_window;              // feet over which the ground under the loop is smoothed
    float gate_s;                    // where the starting gate stands (feet past the first point)
    int gate_places;
    float place_spacing;             // feet between neighbouring places
    float finish_s;                  // the finish line, a little way past the gate
    std::vector<TrackMark> checkpoints; // the other timing gates in lap order (the finish comes last)
    std::vector<TrackFeature> features;
    std::vector<TrackMark> puddles;  // mud patches on the riding surface
};

// The two tracks: "practice" (N = 7) and "valley" (N = 10).
const std::vector<TrackDesign> &track_designs();

struct CentreSample {
    float x, z;   // on the centre line
    float tx, tz; // unit direction of travel
    float grade;  // height of the groomed surface before features and banking
    float bank;   // banking slope (rise per foot towards the outside), positive in left turns
};

struct TrackPlan {
    const TrackDesign *design = nullptr;
    float step = 1.0f;                // feet between centre samples
    float length = 0;                 // of the loop
    std::vector<CentreSample> centre; // centre[i] at s = i * step
    std::vector<float> control_s;     // s at which each corner begins
    int size = 0;                     // height samples a side
    // Per height sample: the nearest point of the loop (s, signed distance to the left of the
    // direction of travel), or a distance of k_track_far when the loop is further than the edge
    // blend.
    std::vector<float> near_s, near_l;
    std::vector<float> heights;       // S x S, x fastest
    float min_gap = 0;                // the smallest distance between parts of the loop that are
                                      // more than a track width apart along it
};

constexpr float k_track_far = 1.0e9f;

// Builds the centre line, the nearest-point fields and the heights of a design.
bool track_plan_build(const TrackDesign &design, TrackPlan *plan);
// The centre sample at s (wrapped onto the loop), interpolated.
CentreSample track_plan_at(const TrackPlan &plan, float s);
// s wrapped into 0 .. length.
float track_plan_wrap(const TrackPlan &plan, float s);
// s of a mark.
float track_mark_s(const TrackPlan &plan, const TrackMark &mark);
// Half width of the riding surface at s.
float track_half_width_at(const TrackDesign &design, const TrackPlan &plan, float s);
// Natural ground height of the design at world (x, z).
float track_natural_height(const TrackDesign &design, float x, float z);
// Height of the riding surface (features and banking) at s, lateral offset l.
float track_surface_height(const TrackPlan &plan, float s, float l);
// The distance along the loop from a to b going forwards, 0 .. length.
float track_plan_ahead(const TrackPlan &plan, float a, float b);

// --- Steps writing a track folder (each returns false after printing what failed) ---

// Tiles: the tile table, shared by painting and the files.
enum TrackTile {
    TILE_DIRT = 0,
    TILE_GRASS = 1,
    TILE_MUD = 2,
    TILE_FIRST_DIRT_GRASS = 3,  // 14 transitions, masks 1..14
    TILE_FIRST_DIRT_MUD = 17,   // 14 transitions, masks 1..14
    TILE_COUNT = 31,
};
// The tile textures, "tileinfo" and "texturelist" of the track (track_tiles.cpp).
bool track_write_tiles(const BuilderContext &ctx, const TrackDesign &design);
// The whole ground of the track: heights, tilemap painted along the loop, decals, shading lit by
// the track's lighting, written by terrain_save_to (track_ground.cpp). Leaves the terrain made in
// *terrain for the map picture (the caller frees it).
bool track_write_ground(const BuilderContext &ctx, const TrackPlan &plan, Terrain *terrain);
// Paints the tilemap along the loop (track_paint.cpp).
void track_paint_tiles(const TrackPlan &plan, Terrain *terrain);
// The decals of the track (track_paint.cpp).
void track_place_decals(const TrackPlan &plan, Terrain *terrain);
// "timing_gates", "billboards" and "statues" through the program's writers, read back (track_objects.cpp).
bool track_write_objects(const BuilderContext &ctx, const TrackPlan &plan, Terrain *terrain);
// "lighting", "cameras", "flaggers" and "desc" (track_scenery.cpp).
std::string track_lighting_text();
bool track_write_scenery(const BuilderContext &ctx, const TrackPlan &plan, const Terrain *terrain);
// "map.png" (track_map.cpp).
bool track_write_map(const BuilderContext &ctx, const TrackPlan &plan, const Terrain *terrain);
// The map picture itself: side x side RGBA.
std::vector<unsigned char> track_map_pixels(const TrackPlan &plan, const Terrain *terrain, int side);

// The sun of every track, towards the sun (unit length as written); the sky pictures draw their
// sun disc there and the lens flare points there.
extern const float k_track_sun[3];

// The start places of a design: position and angle of place g.
void track_start_place(const TrackPlan &plan, int g, float *x, float *z, float *angle);
// The timing gates in lap order (the finish line last), s of each.
std::vector<float> track_gate_positions(const TrackPlan &plan);

// --- Shared assets (track_assets.cpp) ---

// Folder of the trackside pictures and models shared by every track.
#define TRACKSIDE "trackside"
