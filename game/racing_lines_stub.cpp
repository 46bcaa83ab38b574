// The racing-line store's learning until the computer riders exist: the store stays empty. Records of a
// lines file are not read (so loading stops at the first), nothing is written, offered, credited or
// charged, and no slot is chosen for eviction.
#include "game/racing_lines.h"

int choose_line_to_evict(RacingLine *)
{
    return -1;
}

int read_line_record(Stream *, RacingLine *)
{
    return 0;
}

void write_lines_file(const char *) {}

void racing_line_offer(int, const LinePoint *, int, int, int) {}

void racing_line_credit(int, int, int, int) {}

void racing_line_charge(int, int) {}
