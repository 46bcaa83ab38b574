// Track objects: billboards, statues, the starting gate, the checkpoints with the lap sequence, and
// the racing-line store and route table that the timing data owns; the readers and writers of the
// track's "billboards", "statues" and "timing_gates" files.
//
// Every record keeps the names it was made from, so an asset that does not load (or cannot load
// because no GL context exists, as in the tools and tests) is still written back when the track is
// saved. Textures are only asked of the registry once a GL context was detected; models load either
// way; collision shapes are read through the shape cache (track/shape_file.h).
//
// Main thread only; no locks.
#pragma once
#include <cstdint>

#include "core/core.h"

struct Mesh;
struct CollisionShape;

enum {
    TRACK_MAX_START_GATES = 160,
    TRACK_MAX_CHECKPOINTS = 256,
    TRACK_MAX_LAP_ENTRIES = 256,     // per lap list
    TRACK_LAP_UNTIMED = 100000,      // added to a checkpoint index that begins no segment
    RACING_LINE_SLOTS = 45,          // per timed segment
    RACING_LINE_EMPTY_TIME = 1000000,
    ROUTE_TABLE_ROWS = 3,
    TRACK_OBJECT_NAME_BYTES = 1024,  // names read with "%1023s"
};

// Heading of a statue from which on it turns to face the camera.
#define STATUE_FACING_HEADING 3.25f
// What a track may ask for: statues, and the points of their shapes together.
enum {
    TRACK_MAX_STATUES = 8192,
    TRACK_MAX_STATUE_POINTS = 65536,
};

// Coordinates, sizes and headings read from files beyond this magnitude (feet, radians) are refused.
#define TRACK_OBJECT_LIMIT 1.0e6f

// The names a start gate's statue gets when its line does not give them.
#define START_GATE_MODEL "@startgate.qm"
#define START_GATE_TEXTURE "@startgate.ppm"
#define START_GATE_SHAPE "@startgate.shp"

// --- Billboards ---

// A textured upright rectangle standing on the ground; its foot is the bottom centre of the quad.
struct Billboard {
    float x, y, z;       // y = ground height at (x, z) + height_offset, computed at creation
    float height;        // the first size value of a "billboards" line: the quad's vertical extent
    float height_offset; // of the foot above the ground
    float width_ratio;   // the second size value: the quad is height x width_ratio wide
    int32_t sort_key;    // written by the scene every frame; 0 at creation
    unsigned texture;    // GL texture, 0 = none (hidden)
    uint8_t tint[4];     // r, g, b, a; 255 each unless the name carried a tint prefix
    char *texture_file;  // the texture name without its tint prefix (owned; a duplicate copies it), null = none
};

inline float billboard_width(const Billboard *b)
{
    return b->height * b->width_ratio;
}

extern GrowArray g_billboards;     // of Billboard
extern GrowArray g_billboard_sort; // int32_t, two per billboard: the scene's sort workspace
extern int first_file_billboard;   // first billboard that came from (and goes to) "billboards"

// Appends a billboard (height, width ratio as in the file) and returns its index; when the list cannot
// grow, nothing is added and the index of the last billboard is returned. name may be null.
int billboard_create(float x, float height_offset, float z, float height, float width_ratio, const char *name);

// --- Statues ---

// A placed model with an optional collision shape. The record owns its names (a duplicate needs its own
// copies); its shape is the copy that every statue of that shape shares, owned by the shape cache.
struct Statue {
    Mesh *model;           // null = none
    CollisionShape *shape; // the shared copy (shape_load_shared); null = never collides
    unsigned texture, normal_map, specular_map; // GL textures, 0 = none
    float x, y, z;         // y = ground height + height_offset
    float height_offset;
    float heading;         // radians; STATUE_FACING_HEADING or more faces the camera
    float orientation[9];  // row by row, world = matrix x local; identity when facing the camera
    float facing;          // 2^heading for a camera-facing statue, else 0
    int32_t last_hit_tick; // race tick of the latest rider contact; 0 at creation
    // The names it was made from (owned), null = none.
    char *model_file;
    char *texture_file;
    char *shape_file;
};

extern GrowArray g_statues;    // of Statue
extern int first_file_statue;  // first statue that came from (and goes to) "statues"

// Appends a statue and returns its index (names may be null); when the list cannot grow, or holds
// TRACK_MAX_STATUES already, nothing is added and the index of the last statue is returned. A shape
// name that yields no shape prints "Warning: missing shape file <name>". The shapes of a track's
// statues together hold at most TRACK_MAX_STATUE_POINTS points (counting a shape again for every
// statue that uses it, as the collisions do): a statue whose shape would pass that is made without it.
// Both limits say so once per track, naming the limit.
int statue_create(float x, float height_offset, float z, float heading, const char *model_name,
                  const char *texture_name, const char *shape_name);
// Recomputes y and the orientation of statue i after it was moved or turned.
void statue_place_on_terrain(int i);

// --- Timing data ---

// One timing gate.
struct Checkpoint {
    float centre[3];
    float direction[3]; // horizontal, not normalised: riders pass it going this way
    float radius;
    int32_t marked;     // run-time flag of the scene; never stored
};

// One recorded point of a racing line.
struct LinePoint {
    float x, y, z;
    float speed; // sign bit set when airborne
    float lean;
};

// One slot of the racing-line store (the computer riders' material).
struct RacingLine {
    LinePoint *points; // owned by the slot
    int32_t point_count;
    int32_t own_time;
    int32_t two_segment_time;
    int32_t runs;
    int32_t best_own_time;
    int32_t best_two_segment_time;
    int32_t own_time_sum;
    int32_t two_segment_sum;
    int32_t failures;
    int32_t last_picked_tick;
    int32_t id;
};

struct TrackTiming {
    Checkpoint *checkpoints;
    int checkpoint_count;
    // First-lap entries followed by normal-lap entries; an entry is a checkpoint index, plus
    // TRACK_LAP_UNTIMED when that position begins no segment.
    int32_t *lap_sequence;
    int first_lap_count, normal_lap_count;
    int first_lap_timed, normal_lap_timed;
    // (first_lap_timed + normal_lap_timed) x RACING_LINE_SLOTS slots, and ROUTE_TABLE_ROWS entries per
    // timed segment; both null when the track has no timing.
    RacingLine *racing_lines;
    int32_t *route_table;
    int32_t line_id_counter;
    // The starting gate: positions as read (y above the ground), angles in [-pi, pi], statue indices.
    int start_gate_count;
    float start_gate_position[TRACK_MAX_START_GATES][3];
    float start_gate_angle[TRACK_MAX_START_GATES];
    int32_t start_gate_statue[TRACK_MAX_START_GATES];
};
extern TrackTiming g_track_timing;

// The number of timed segments (the racing-line store holds that many times RACING_LINE_SLOTS).
int track_timed_segment_count();
// The lap-sequence entry of race position p (from 0): the first lap whole, then the normal lap over
// and over. -1 when there is no timing or p is negative.
int track_lap_entry_at(int p);

// --- The lists ---

// The loaded track's folder name (files are "@" + it + "/" + name); null when no track is loaded.
extern const char *g_track_path;

// --- Files ---

// Reads a "billboards" or "statues" file record by record, creating each object; a bad number refuses
// that record with a message. The number of objects made; 0 when the file does not open.
int track_read_billboards(const char *name);
int track_read_statues(const char *name);
// Reads a "timing_gates" file: the start gates with their statues, the checkpoints and lap lists, and
// allocates the racing-line store and the route table. A missing file is silent.
void track_read_timing_gates(const char *name);

// Write "@" + g_track_path + "/billboards", "/statues" or "/timing_gates" through a temporary file
// renamed over the old one: 1, or 0 with "Can't open '<file>'\n" (or a message saying why the new
// file could not be saved; the old file is then kept).
int track_write_billboards();
int track_write_statues();
int track_write_timing_gates();
// The same to any file name (the data builder writes plain paths).
int track_write_billboards_to(const char *name);
int track_write_statues_to(const char *name);
int track_write_timing_gates_to(const char *name);
