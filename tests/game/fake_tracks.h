// The track list as the readers of series files and demo headers see it, for tests that need no
// track on disk: "practice" and "valley" while the record lives, the list before it afterwards.
#pragma once
#include "track/track_load.h"

struct FakeTrackList {
    const char **saved_folders = g_track_folders;
    int saved_count = g_track_count;
    const char *folders[2] = {"practice", "valley"};
    FakeTrackList()
    {
        g_track_folders = folders;
        g_track_count = 2;
    }
    ~FakeTrackList()
    {
        g_track_folders = saved_folders;
        g_track_count = saved_count;
    }
};
