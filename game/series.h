// Points series: championships of motos against a fixed set of computer riders. Each series is a
// ".series" text file of the file index; the results of the motos already run live in its companion
// "_standings" file. load_points_series reads them all at start-up; once a series moto has been run,
// record_series_result enters its finishing positions, ranks the rounds again and rewrites the
// standings. The series menus read the list, build the lineup of the next moto and set the entered
// series and event before they start it. Main thread only.
//
// ".series" (read token by token; a text is a word, or anything between two double quotes):
//   title
//   opponent count n (0 .. 159) and the robot skill ("Novice", "Amateur", "Expert"; any other word
//   is Expert)
//   the n opponents' roster numbers
//   event count (0 .. SERIES_MAX_EVENTS)
//   per event: its name, the track folder, minutes and laps, 40 moto points (by finishing position),
//   40 round points (by round rank; a non-zero first value makes the moto the last of a round)
// "_standings": one line per moto run, in event order, with the 1-based position of every column
// ("%d " each, then "\n"). Columns 0 .. n - 1 are the opponents, column n the player.
#pragma once

struct Stream;

enum {
    SERIES_COLUMNS = 160,         // at most 159 opponents and the player
    SERIES_POINT_VALUES = 40,     // point values given per moto, for positions or ranks 0 .. 39
    SERIES_MAX_EVENTS = 1000,     // motos a series may hold
    SERIES_TEXT_CHARS = 1023,     // the longest title, event name or track folder
    SERIES_MAX_MINUTES = 1000,    // the longest timed length of a moto
    SERIES_MAX_LAPS = 1000,       // the most laps of a moto
    SERIES_MAX_POINTS = 1000000,  // the largest point value, either sign: totals stay within an int
    SERIES_RANKED = -1000000,     // a column's running total once its round has been ranked
};

// One moto.
struct SeriesEvent {
    char *name;
    int track;   // index in g_track_folders
    int minutes; // timed length in minutes, 0 = laps only
    int laps;
    int moto_points[SERIES_COLUMNS];  // by 0-based finishing position (40 read, the rest 0)
    int round_points[SERIES_COLUMNS]; // by 0-based round rank (40 read, the rest 0)
    int positions[SERIES_COLUMNS];    // 0-based finishing position of each column, once run
    int round_ranks[SERIES_COLUMNS];  // 0-based rank of each column in the round this moto closes
};

struct PointsSeries {
    char *title;
    char *standings_path; // "@" + the series file name + "_standings"
    int event_count;
    SeriesEvent *events;
    int completed;        // motos run, 0 .. event_count: the next moto to ride
    int robot_skill;      // 0 novice, 1 amateur, 2 expert
    int opponent_count;   // n
    int opponents[SERIES_COLUMNS]; // their roster numbers
};

extern PointsSeries *g_series_list;
extern int g_series_count;
// The series and the moto being raced for points: both -1 when none. The series menu sets them when
// it starts a moto to be scored; record_series_result clears them.
extern int g_entered_series, g_entered_event;

// Reads every ".series" file of the file index with its standings (the list read before is freed).
// The track list (g_track_folders) must be known. A file that does not read is skipped with a
// message. The entered series and event become -1. Returns 1.
int load_points_series();
// Frees the list.
void free_points_series();

// Enters the finishing positions of the moto being raced once a race is final; also called before a
// new race and at shutdown. Without an entered series nothing happens; when the series has moved on
// (its completed count is not the entered event) the entry is dropped. Otherwise the final
// classification (or, before the race is final, the running order: the player then counts only when
// finished without a missed gate) places the player and every opponent whose roster number is a
// rider's number; the others are last. The rounds are ranked again and the standings rewritten
// (through a temporary file; a failure prints a message and keeps the old file).
void record_series_result();

// The parts, for the loader, the menus, the tests and the data builder.
// Reads one ".series" file into series (label names it in messages); the track folders must be in
// g_track_folders. 0 with a message and nothing allocated when the file is refused.
int series_read(Stream *stream, const char *label, PointsSeries *series);
// Reads the standings into the events' positions: lines are taken while each gives a position 1 .. n + 1
// for every column and a moto remains; completed = the lines taken.
void series_read_standings(Stream *stream, PointsSeries *series);
// Writes the standings of the completed motos.
void series_write_standings(Stream *stream, const PointsSeries *series);
// Ranks every round closed among the completed motos from the moto points of its own motos: the
// higher total first, then the better position in the round's last moto, then the lower column.
void series_rank_rounds(PointsSeries *series);
// Frees what series_read allocated and zeroes the record.
void series_free(PointsSeries *series);
