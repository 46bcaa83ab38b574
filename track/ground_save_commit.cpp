// Replacing the files of a ground save together: each new file was written beside its old copy; the
// old copies are kept as "<path>.old" links until every new file is in place, and put back when one
// replacement fails.
#include "core/stream.h"
#include "track/ground_files_internal.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// Prepares a group of files and swaps them in as one step. ground_set_add gives every entry a
// target path and a ".new" path beside it; the new contents must be complete at the ".new" paths
// before ground_set_commit runs, and ground_set_discard abandons them. ground_write and
// ground_printf send contents to a stream and return 0 on a short write. The hooks let forward
// renames and writes fail at a chosen point.
static int plain_rename(const char *from, const char *to)
{
    return rename(from, to);
}

// A negative budget means no limit on writes.
GroundSaveHooks g_ground_save_hooks = {plain_rename, -1};

int ground_plain_path(const char *folder, const char *name, char out[GROUND_PATH_BYTES])
{
    int n;
    if (folder[0] == '@') {
        if (!vfs_name_allowed(folder + 1)) {
            print_messagef("Refused folder name \"%.900s\"", folder);
            return 0;
        }
        const char *home = vfs_search_dir(0);
        if (!home)
            return 0;
        n = snprintf(out, GROUND_PATH_BYTES, "%s%s/%s", home, folder + 1, name);
    } else {
        n = snprintf(out, GROUND_PATH_BYTES, "%s/%s", folder, name);
    }
    if (n < 0 || n >= GROUND_PATH_BYTES) {
        print_messagef("Can't open '%s': the folder name is too long", name);
        return 0;
    }
    if (folder[0] == '@') {
        vfs_make_parent_dirs(out);
        if (!vfs_folder_inside_search_dirs(out)) {
            print_messagef("Refused to save '%s': the folder \"%.900s\" leads outside the game's folders", name, folder);
            return 0;
        }
    }
    return 1;
}

int ground_set_add(GroundFileSet *set, const char *folder, const char *name)
{
    if (set->count >= GROUND_SAVE_FILES)
        return 0;
    // The slot is filled first and counted last, so a failed add leaves nothing for discard or
    // commit to touch.
    int i = set->count;
    if (!ground_plain_path(folder, name, set->path[i]))
        return 0;
    size_t n = strlen(set->path[i]);
    // Five bytes hold ".new" and its terminator, so the longest path accepted is GROUND_PATH_BYTES
    // - 5 characters.
    if (n + 5 > GROUND_PATH_BYTES) {
        print_messagef("Can't open '%s': the folder name is too long", name);
        return 0;
    }
    memcpy(set->fresh[i], set->path[i], n);
    memcpy(set->fresh[i] + n, ".new", 5);
    // Only the pointer is kept: name must stay valid until the commit is over.
    set->label[i] = name;
    set->count = i + 1;
    return 1;
}

void ground_set_discard(GroundFileSet *set)
{
    for (int i = 0; i < set->count; i++)
        remove(set->fresh[i]);
}

static bool file_exists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

// A copy of from at to (made afresh, never through a link), for folders that cannot hold a second link
// to a file.
static bool copy_file(const char *from, const char *to)
{
    FILE *in = fopen(from, "rb");
    if (!in)
        return false;
    Stream *out = stream_create_fresh(to);
    bool ok = out != nullptr;
    char buffer[65536];
    size_t n;
    while (ok && (n = fread(buffer, 1, sizeof buffer, in)) > 0)
        ok = stream_write(out, buffer, (int)n) == (int)n;
    ok = ok && !ferror(in);
    fclose(in);
    if (out && stream_close(out) != 0)
        ok = false;
    if (!ok)
        remove(to);
    return ok;
}

static bool keep_old(const char *path, const char *backup)
{
    // link fails when its new name exists, so a leftover backup goes first. The link keeps the old
    // contents reachable after the rename replaces path.
    remove(backup);
    return link(path, backup) == 0 || copy_file(path, backup);
}

int ground_set_commit(GroundFileSet *set)
{
    char backup[GROUND_SAVE_FILES][GROUND_PATH_BYTES + 8];
    bool had_old[GROUND_SAVE_FILES] = {};
    // Counts finished replacements, which are what the rollback undoes. With three files and a
    // failed third rename, done is 2: the third backup is dropped at once, then entries 1 and 0
    // are put back.
    int done = 0;
    bool ok = true;
    for (int i = 0; i < set->count && ok; i++) {
        snprintf(backup[i], sizeof backup[i], "%s.old", set->path[i]);
        had_old[i] = file_exists(set->path[i]);
        if (had_old[i] && !keep_old(set->path[i], backup[i])) {
            print_messagef("Can't keep the old '%s'", set->label[i]);
            ok = false;
            break;
        }
        if (g_ground_save_hooks.rename_file(set->fresh[i], set->path[i]) != 0) {
            print_messagef("Can't replace '%s' (%s)", set->label[i], strerror(errno));
            if (had_old[i])
                remove(backup[i]);
            ok = false;
            break;
        }
        done = i + 1;
    }
    if (!ok) {
        // Put the old files back, newest first, and drop the new copies that were not used.
        for (int j = done - 1; j >= 0; j--) {
            // An entry that had no old file is removed again, so its name is free as before.
            if (had_old[j])
                rename(backup[j], set->path[j]);
            else
                remove(set->path[j]);
        }
        ground_set_discard(set);
        return 0;
    }
    for (int i = 0; i < set->count; i++)
        if (had_old[i])
            remove(backup[i]);
    return 1;
}

int ground_write(Stream *stream, const void *data, size_t size)
{
    GroundSaveHooks &h = g_ground_save_hooks;
    if (h.write_budget >= 0) {
        // A write over the budget sends nothing and empties it, so later non-empty writes fail
        // too: with 10 left, 6 bytes pass, then 5 are refused although 4 remain.
        if ((long long)size > h.write_budget) {
            h.write_budget = 0;
            return 0;
        }
        h.write_budget -= (long long)size;
    }
    const char *p = (const char *)data;
    while (size > 0) {
        // stream_write counts in int, so larger data goes in pieces of at most 2^30 bytes.
        int piece = size > (1u << 30) ? (1 << 30) : (int)size;
        if (stream_write(stream, p, piece) != piece)
            return 0;
        p += piece;
        size -= (size_t)piece;
    }
    return 1;
}

int ground_printf(Stream *stream, const char *format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // A text of 2048 characters or more is refused whole, not written cut.
    if (n < 0 || n >= (int)sizeof text)
        return 0;
    return ground_write(stream, text, (size_t)n);
}
