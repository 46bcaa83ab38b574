// The computer riders of a race start: the fixed roster of 80 riders (number, personality, bike and
// skins), the short model names the race start turns into their models, and the draw of roster rows
// for the lineup codes, from an order shuffled at each race start. Main thread only.
#pragma once
#include <cstdint>

enum {
    ROSTER_ROWS = 80,
    ROSTER_NUMBER_BYTES = 16, // the number a drawn rider shows, as text
};

// One roster row; a null skin is the model's own.
struct RobotRider {
    const char *number;
    const char *personality;
    const char *model;
    const char *rider_body_skin, *head_skin, *bike_skin, *wheels_skin;
};
extern const RobotRider g_robot_riders[ROSTER_ROWS];

// The model a bike is created with: "crf250", "kx250f", "rmz250" and "yz250f" name their 2008 models;
// any other name (null too) is used as it is.
const char *race_model_alias(const char *model);

// The roster in the order of one race start, and the next position to draw from.
struct RosterDraw {
    int order[ROSTER_ROWS];
    int next;
};
// Shuffles 0 .. 79 from MT19937 seeded with seed: for i from 79 down to 1, k = (mt_next() >> 16) mod i,
// swap entries i and k; the next position is 0. The random numbers go on from there.
void roster_shuffle(RosterDraw *draw, uint32_t seed);
// Draws the row for a computer rider's lineup code: 2 the next row; 3 (two-stroke) or 4 (four-stroke)
// the first row from position 79 down to next + 1 whose model contains "125" or "250", moved to the
// next position, else the next row as it is; 1000 + N the row numbered N moved forward the same way.
// The number shown goes to number: N for code 1000 + N, else the row's. After the 80th row the draw
// starts again at position 0.
const RobotRider *roster_take(RosterDraw *draw, int code, char number[ROSTER_NUMBER_BYTES]);
