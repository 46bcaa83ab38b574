// Resets of the platform library's process-wide state, for tests only.
#pragma once

// Closes the log and forgets that it was started, so the next wexl_log opens it again.
void wexl_log_reset_for_tests();
// Forgets the settings text, so the next query reads WEXL_OPTIONS again.
void wexl_options_reset_for_tests();
// Called after every line that is committed, i.e. handed to the kernel (null for none).
void wexl_log_set_commit_hook(void (*hook)());
// Called after every commit of the log to disk (fdatasync) (null for none).
void wexl_log_set_sync_hook(void (*hook)());
