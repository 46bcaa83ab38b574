// Inside the presentation: what the HUD and the overlay show, worked out apart from their drawing, for
// the drawing code, the broadcast banner, the tests and the benchmark. Nothing here calls GL or changes
// the race. Main thread only.
#pragma once
#include <cstddef>

struct Bike;
struct RunningOrderEntry;

// --- Gauges ---

// The needle's turn in degrees about the axis (0, 0, -1): 0 at 8000 rpm (straight up), -135 at 0 rpm
// (to the left), 135 at 16000 rpm; a value that is not a number reads as 0 rpm.
float hud_needle_degrees(float rpm);

// A cell of the gear picture in texture space, t = 0 at the picture's first (top) row.
struct HudCell {
    float s0, t0, s1, t1;
};
// Gear index g: column g mod 3, row (g div 3) mod 3 (negative indices wrap the same way).
HudCell hud_shifter_cell(int gear);

// The segments of an arc band from a0 to a1 (radians): whole part of |a1 - a0| × 62 / 2π, 0 for a span
// that is not a number and at most ARC_BAND_MAX_SEGMENTS; the band has segments + 2 angles.
enum { ARC_BAND_MAX_SEGMENTS = 620 };
int arc_band_segments(float a0, float a1);
// Angle i of 0 .. segments + 1.
float arc_band_angle(float a0, float a1, int segments, int i);

// The lean band of a lean angle theta (radians, from atan2 of the ground normal in the bike's axes):
// its angles and colours.
struct LeanBand {
    float a0, a1;
    float inner[4], outer[4];
};
LeanBand hud_lean_band(float theta);

// --- Places and gaps (a rider's best lap is the standings' best_lap, game/standings.h) ---

// The viewed rider's place in the running order (0-based), the order's count when absent.
int hud_place_of(int slot);
// Ticks of a's lead over b: b's tick minus a's at the last lap-sequence position both have passed (the
// entries' own ticks when both passed as many), positive when a is ahead; 0 when a tick there is not
// positive or a rider is missing.
int running_order_gap(const RunningOrderEntry &a, const RunningOrderEntry &b);
// The HUD's gap of the rider at place p of count entries: to the rider ahead, for the first to the
// second; ticks, positive when ahead; 0 with one rider or no place.
int hud_place_gap(const RunningOrderEntry *entries, int count, int p);

// --- Texts ---

// Seconds as minutes, seconds and tenths "%d:%02d.%d" or milliseconds "%d:%02d.%03d" of the whole
// milliseconds; negative and non-finite seconds read as 0, and more than 10^6 s as 10^6 s.
void hud_time_tenths(char *out, size_t size, double seconds);
void hud_time_millis(char *out, size_t size, double seconds);

// The pit board's lines; an empty line is not drawn.
enum { HUD_LINE_BYTES = 64 };
struct PitBoardTexts {
    char number[HUD_LINE_BYTES];
    char place[HUD_LINE_BYTES];
    char gap[HUD_LINE_BYTES];
    char last[HUD_LINE_BYTES];
    char best[HUD_LINE_BYTES];
};
void hud_pit_board_texts(const Bike *bike, int slot, PitBoardTexts *out);

// The lapping warning of the rider in slot: " %.5s (%.1f) " per rider close behind it on a later lap,
// at most size - 1 characters (parts that do not fit are left off); empty when none.
enum { HUD_LAPPING_BYTES = 1024 };
void hud_lapping_text(int slot, char *out, size_t size);

// The results board: shown once the running order's first rider has finished; the classification once
// final, else the live order and only its finished riders.
struct ResultsRow {
    int slot;
    char place[16], number[16], lap[16], gap[24], best[32], best_lap[16];
};
struct ResultsBoard {
    int shown;
    int final_results;
    const char *title; // "Final Results" or "Unofficial Results"
    int row_count;
    ResultsRow rows[160];
    char total[64];      // final only: "Total Race Time: ..."
    int penalty_count;
    char penalties[160][96];
};
void results_board_texts(ResultsBoard *out);

// The overlay's column beside the board, in order (FPS, time, ping, render statistics); the frame
// figures are read and reset as the frame rate line takes them.
enum { OVERLAY_MAX_LINES = 9 };
struct OverlayLines {
    int count;
    char lines[OVERLAY_MAX_LINES][HUD_LINE_BYTES];
};
// Frames a second from g_frame_time_max (0 before any frame time), then the two figures reset.
int overlay_take_fps();
void overlay_lines(int fps, OverlayLines *out);
// The message ring's slot of visible line i (1 = the newest): (next - i) mod 1000.
int overlay_message_slot(int i);
// Visible lines of the ring, 0 .. 1000.
int overlay_message_count();
