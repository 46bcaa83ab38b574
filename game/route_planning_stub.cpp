// Route planning until the computer riders exist: the route table stays as the track loader made it
// (every entry 0, no line on any route).
#include "game/racing_lines.h"

void plan_all_routes() {}
