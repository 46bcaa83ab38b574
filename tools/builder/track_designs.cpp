// The two tracks the builder makes.
//
// "practice" (N = 7, 2 ft spacing, 512 ft a side, a lap of about 1800 ft): a short motocross loop on
// a rolling field. A wide start pad and the start straight east along the south edge, a left berm
// onto the east straight with a table-top, a left berm onto whoops along the north edge, a hairpin
// into the infield with a roller, two right berms, a double heading west, and two left berms back
// onto the start straight.
//
// "valley" (N = 10, 2 ft spacing, 4096 ft a side, a lap of about 6800 ft): a long loop on the floor
// of a valley between steep hills, for benchmarks and longer races: a long start straight with a
// roller, a table-top and braking whoops, sweepers north with a table and whoops, a big double into
// the far hairpin, rollers, a step-up, a second whoops section, a table, a rhythm section and a last
// double before the start.
#include "tools/builder/track_build_internal.h"

namespace {

TrackDesign practice()
{
    TrackDesign d;
    d.folder = "practice";
    d.display_name = "Practice Loop";
    d.level = 7;
    d.spacing = 2.0f;
    d.ground = GROUND_FIELD;
    d.salt = 17;
    d.control = {
        {445, 450, 40}, // 0: turn one, left onto the east straight
        {452, 70, 45},  // 1: left along the north edge
        {120, 60, 35},  // 2: the hairpin ...
        {110, 180, 30}, // 3: ... back east into the infield
        {290, 215, 35}, // 4: a right ...
        {280, 320, 35}, // 5: ... and another, heading west
        {70, 335, 30},  // 6: left, south
        {60, 450, 30},  // 7: left onto the start straight
    };
    d.half_width = 11.0f;
    d.pad_half_width = 27.0f;
    d.pad_back = 30.0f;
    d.pad_front = 100.0f;
    d.blend = 14.0f;
    d.grade_window = 40.0f;
    d.gate_s = 30.0f;
    d.gate_places = 8;
    d.place_spacing = 6.0f;
    d.finish_s = 56.0f;
    d.checkpoints = {{0, 0}, {1, -100}, {2, 0}, {4, 0}, {5, 40}, {6, -40}, {7, 0}};
    d.features = {
        {FEATURE_TABLE, {1, -220}, 20, 28, 24, 5.0f, 0}, // table-top on the east straight
        {FEATURE_WHOOPS, {2, -180}, 12, 0, 0, 1.6f, 10}, // whoops along the north edge
        {FEATURE_ROLLER, {4, -90}, 30, 0, 0, 2.5f, 0},   // a roller in the infield
        {FEATURE_TABLE, {6, -135}, 14, 2, 6, 4.0f, 0},   // the double: kicker ...
        {FEATURE_TABLE, {6, -95}, 6, 3, 22, 3.5f, 0},    // ... and landing
    };
    d.puddles = {{3, 20}, {5, 15}};
    return d;
}

TrackDesign valley()
{
    TrackDesign d;
    d.folder = "valley";
    d.display_name = "Valley Run";
    d.level = 10;
    d.spacing = 2.0f;
    d.ground = GROUND_VALLEY;
    d.salt = 29;
    d.control = {
        {2615, 3065, 60},  // 0: turn one, left to the north
        {2639, 2425, 200}, // 1: a sweeper right
        {2775, 1785, 150}, // 2: and left
        {2735, 1265, 45},  // 3: the far hairpin ...
        {2375, 1225, 40},  // 4: ... back south
        {2351, 1625, 80},  // 5: right, west
        {2015, 1705, 50},  // 6: right, north
        {1975, 1225, 45},  // 7: left, west
        {1455, 1185, 50},  // 8: left, south
        {1375, 1785, 120}, // 9: left, south-east
        {1695, 2185, 60},  // 10: right, south-west
        {1415, 2585, 90},  // 11: left, south
        {1415, 3065, 50},  // 12: left onto the start straight
    };
    d.half_width = 14.0f;
    d.pad_half_width = 40.0f;
    d.pad_back = 40.0f;
    d.pad_front = 150.0f;
    d.blend = 24.0f;
    d.grade_window = 90.0f;
    d.gate_s = 40.0f;
    d.gate_places = 12;
    d.place_spacing = 6.0f;
    d.finish_s = 70.0f;
    d.checkpoints = {{0, 0},  {1, 0},  {2, -200}, {3, 0},  {4, 60}, {5, 0},   {6, 0},
                     {7, 0},  {8, 0},  {9, -150}, {10, 0}, {11, 0}, {12, -150}, {12, 60}};
    d.features = {
        {FEATURE_ROLLER, {0, -700}, 40, 0, 0, 3.0f, 0},  // a roller off the start
        {FEATURE_TABLE, {0, -500}, 26, 50, 30, 6.0f, 0}, // a table-top on the start straight
        {FEATURE_WHOOPS, {0, -300}, 14, 0, 0, 1.8f, 14}, // braking whoops into turn one
        {FEATURE_TABLE, {1, -420}, 24, 40, 30, 6.0f, 0}, // table-top on the climb
        {FEATURE_WHOOPS, {2, -420}, 14, 0, 0, 2.0f, 12}, // whoops
        {FEATURE_TABLE, {3, -360}, 18, 3, 7, 6.0f, 0},   // the big double: kicker ...
        {FEATURE_TABLE, {3, -305}, 8, 4, 30, 5.0f, 0},   // ... and landing
        {FEATURE_ROLLER, {5, -260}, 36, 0, 0, 3.0f, 0},  // rollers down the back
        {FEATURE_ROLLER, {5, -200}, 36, 0, 0, 3.0f, 0},
        {FEATURE_TABLE, {7, -360}, 20, 60, 12, 5.0f, 0}, // a step-up onto a long top
        {FEATURE_WHOOPS, {8, -380}, 13, 0, 0, 1.8f, 16}, // second whoops
        {FEATURE_TABLE, {9, -420}, 24, 34, 28, 5.5f, 0}, // table
        {FEATURE_ROLLER, {11, -360}, 30, 0, 0, 2.5f, 0}, // rhythm section
        {FEATURE_ROLLER, {11, -320}, 30, 0, 0, 2.5f, 0},
        {FEATURE_ROLLER, {11, -280}, 30, 0, 0, 2.5f, 0},
        {FEATURE_TABLE, {12, -330}, 16, 3, 6, 4.5f, 0},  // a last double: kicker ...
        {FEATURE_TABLE, {12, -280}, 6, 3, 24, 4.0f, 0},  // ... and landing
    };
    d.puddles = {{4, 30}, {8, 25}, {12, 25}};
    return d;
}

} // namespace

const std::vector<TrackDesign> &track_designs()
{
    static const std::vector<TrackDesign> designs = {practice(), valley()};
    return designs;
}
