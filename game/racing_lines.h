// The racing-line store that the computer riders learn from: per timed segment of the track, up to
// RACING_LINE_SLOTS recorded lines (g_track_timing.racing_lines) with their recorded times and the
// results of the computer riders' test runs; the lines files that keep it per track and robot skill.
// A race segment s folds into the store as s below the first lap's timed count Ft, else
// Ft + (s - Ft) mod Nt. Main thread only.
//
// Speeds of line points carry the airborne mark in their sign bit (a point in the air may have the
// speed -0): test it with std::signbit and compare speeds through their absolute values.
#pragma once
#include "track/objects.h"

struct Stream;

enum {
    LINE_SKILLS = 3,
    LINE_SCORE_FAILURE_TICKS = 640,  // 5 s: what a failure costs a line's score
    LINE_PROVEN_PROTECTED = 22,      // while at most this many lines are proven, none of them is evicted
    // A line read from a file holds at most this many points (more than four hours at one point every
    // quarter second); a recording of more is not stored, so every file written reads back.
    RACING_LINE_MAX_POINTS = 1 << 16,
    LINE_COUNTER_LIMIT = 65535,      // runs and failures are brought down to this when a file is read
    LINE_SUM_LIMIT = 100000000,      // and the sums to this
    LINE_TIME_LIMIT = 100000000,     // a time in a file above this (or below 0) refuses the record
};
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
// The id the next line that enters the store takes (1, 2, ... from the track's load).
int32_t line_store_next_id();

// The score of a line in ticks, lower is better: a tested line's mean two-segment time plus its
// failure rate times 5 s, an untested one's recorded two-segment time plus a quarter (and 5 s when
// it has failed).
int line_slot_score(const RacingLine *line);
// The slot to overwrite among one segment's slots: the worst-scoring line, a line whose start lies
// 2 ft or more from every other start scored at three quarters, proven lines (runs > failures) spared
// while at most 22 are proven. -1 when no slot holds a line.
int choose_line_to_evict(const RacingLine *slots);
// A human rider's recording offered to store segment g: its points, own time and two-segment time.
// Dropped as a duplicate of a stored line, or when not fast enough for the slot it would take.
void racing_line_offer(int g, const LinePoint *points, int count, int own_time, int two_segment_time);
// A computer rider's test run along the line with that id in store segment g, and a failure of it;
// id 0 or an id in no slot changes nothing.
void racing_line_credit(int g, int id, int own_time, int two_segment_time);
void racing_line_charge(int g, int id);

// What read_line_record made of a record.
enum LineRecordResult {
    LINE_RECORD_FAILED = 0,  // the record does not read: the reading of the file stops
    LINE_RECORD_READ = 1,    // read (into the slot, or dropped when there is none)
    LINE_RECORD_REFUSED = 2, // read, but its numbers are out of range: the slot is left empty
};
// Reads one record of a lines file into slot (or reads and drops it when slot is null). Counters and
// times must not be negative and the times at most LINE_TIME_LIMIT; the point count is bounded by
// RACING_LINE_MAX_POINTS and by what the rest of the stream can hold, and every point must be finite
// and in range. A record whose points do not all read leaves the slot empty (count 0).
LineRecordResult read_line_record(Stream *stream, RacingLine *slot);
// The whole store in the lines-file text; 1 when every write succeeded.
int lines_file_write(Stream *stream);
// Saves the whole store to "@" + track folder + "/" + name through a temporary file, while line
// learning is on and a discovered track with a store is loaded; a failure prints a message. 1 when
// the file was written.
int write_lines_file(const char *name);
// At shut-down: the store saved under the current skill's file (when one was loaded), then emptied.
void line_store_save_and_clear();
