// The race as the bike code sees it; race management fills it in.
#include "bike/race_link.h"

BikeRaceLink g_bike_race = {0, nullptr, nullptr};
