// Bounded reading of a track's files and the check of the names they hold.
#include "track/track_files_internal.h"

#include "core/core.h"
#include "core/stream.h"

Stream *track_open_bounded(const char *name, long long bound)
{
    Stream *s = stream_open(name, "rb");
    if (s)
        stream_bound(s, bound);
    return s;
}

void track_close_bounded(Stream *s)
{
    if (!s)
        return;
    if (stream_bound_cut(s))
        print_messagef("'%.900s' goes on past the %d bytes its reader uses: the rest is not read", s->label,
                       (int)s->limit);
    stream_close(s);
}
