// Stand-in until points series exist: there is never a series moto to record.
#include "game/series.h"

void record_series_result() {}
