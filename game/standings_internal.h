// Inside the standings: the calendar clock the results file is stamped with (time by default), for
// tests.
#pragma once

extern long (*g_results_clock)();
