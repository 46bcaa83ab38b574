// Saving over a file: the new bytes go to "<name>.tmp" in the same folder and are renamed over the file
// only once they were written and closed without error.
#include "core/stream.h"

#include <cstdio>
#include <cstring>

static const char *last_component(const char *name)
{
    const char *slash = strrchr(name, '/');
    return slash ? slash + 1 : (name[0] == '@' ? name + 1 : name);
}

// The plain path of a file name: an "@" name is saved in the home folder (search folder 0) and nowhere
// else. 0 when the name is refused or too long.
static int real_path(const char *name, char *out, size_t size)
{
    if (name[0] != '@')
        return snprintf(out, size, "%s", name) < (int)size;
    if (!vfs_name_allowed(name + 1)) {
        print_messagef("Refused file name \"%.900s\"", name);
        return 0;
    }
    const char *dir = vfs_search_dir(0);
    return dir && snprintf(out, size, "%s%s", dir, name + 1) < (int)size;
}

int stream_save_open(StreamSave *save, const char *name)
{
    save->stream = nullptr;
    save->label = last_component(name);
    if (!real_path(name, save->name, sizeof save->name) ||
        snprintf(save->temp, sizeof save->temp, "%s.tmp", save->name) >= (int)sizeof save->temp) {
        print_messagef("Can't open '%.100s'\n", save->label);
        return 0;
    }
    save->label = last_component(save->name);
    save->stream = stream_open(save->temp, "wb");
    if (!save->stream) {
        print_messagef("Can't open '%s'\n", save->label);
        return 0;
    }
    return 1;
}

int stream_save_commit(StreamSave *save)
{
    bool written = save->stream->file && !ferror(save->stream->file);
    written = stream_close(save->stream) == 0 && written;
    save->stream = nullptr;
    if (written && rename(save->temp, save->name) == 0)
        return 1;
    remove(save->temp);
    print_messagef("Can't save '%s': the old file is kept\n", save->label);
    return 0;
}
