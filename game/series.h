// The points series: what race management tells it. Main thread only.
#pragma once

// Enters the finishing positions of a series moto once a race is final; also called before a new
// race and at shutdown. Does nothing while no points series is running.
void record_series_result();
