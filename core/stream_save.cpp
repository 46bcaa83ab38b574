// Saving over a file: the new bytes go to "<name>.tmp" in the same folder, made afresh (never through a
// link planted under that name), and are renamed over the file only once they were written and closed
// without error. A file saved by its "@" name must stay inside the game's folders.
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
    char plain[VFS_NAME_BYTES];
    return vfs_write_path(name, plain) && snprintf(out, size, "%s", plain) < (int)size;
}

// The new file of a save: made afresh; for an "@" name only in a folder inside the game's folders.
static Stream *create_temp(const char *name, const char *temp)
{
    if (name[0] == '@') {
        vfs_make_parent_dirs(temp);
        if (!vfs_folder_inside_search_dirs(temp)) {
            print_messagef("Refused to save '%.900s': its folder leads outside the game's folders", name);
            return nullptr;
        }
    }
    return stream_create_fresh(temp);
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
    save->stream = create_temp(name, save->temp);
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
