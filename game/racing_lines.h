// The racing-line store that the computer riders learn from: per timed segment of the track, up to
// RACING_LINE_SLOTS recorded lines (g_track_timing.racing_lines) with their recorded times and the
// results of the computer riders' test runs; the lines files that keep it per track and robot skill;
// and the route table planned from it. A race segment s folds into the store as s below the first
// lap's timed count Ft, else Ft + (s - Ft) mod Nt. Main thread only.
#pragma once
#include "track/objects.h"

struct Stream;

enum { LINE_SKILLS = 3 };
// "lines_novice", "lines_amateur", "lines_expert": the lines file of each robot skill.
extern const char *const g_lines_file_names[LINE_SKILLS];

// The store segment of race segment s; -1 when the track has no store.
int line_store_segment(int s);
// The slots of store segment g (RACING_LINE_SLOTS of them), null without a store or for g outside it.
RacingLine *line_store_slots(int g);
// Frees the slot's points and gives it the empty values; its last picked tick stays.
void racing_line_empty(RacingLine *slot);
// Empties every slot of the store.
void line_store_clear();

// The slot to overwrite among one segment's slots, or -1 when none may be.
int choose_line_to_evict(RacingLine *slots);
// Reads one record of a lines file into slot (or reads and drops it when slot is null); 1 when the
// record was read, 0 when it was not (the reading of the file then stops).
int read_line_record(Stream *stream, RacingLine *slot);
// Writes the whole store to "@" + track folder + "/" + name while line learning is on.
void write_lines_file(const char *name);
// A human rider's recording offered to store segment g: its points, own time and two-segment time.
void racing_line_offer(int g, const LinePoint *points, int count, int own_time, int two_segment_time);
// A computer rider's test run along the line with that id in store segment g, and a failure of it.
void racing_line_credit(int g, int id, int own_time, int two_segment_time);
void racing_line_charge(int g, int id);
// Plans the route table of every robot skill from the store.
void plan_all_routes();
