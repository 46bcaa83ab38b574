// The file index: every file below the search folders and every member of their ".saf" archives,
// sorted by name without regard to case, searched by bisection; and the unique-name list.
#include "core/stream.h"
#include "core/vfs_internal.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

GrowArray g_file_index;
static bool s_index_built;
static const char **s_unique_names;
static int s_scan_order;

static void ensure_index_array()
{
    if (!g_file_index.data)
        grow_array_init(&g_file_index, sizeof(FileIndexEntry));
}

// tolower of the C locale, in which the program runs: only "A" to "Z" change.
static inline int lower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Case-blind name order: signed bytes after tolower, the terminating zero included.
static int compare_names(const char *a, const char *b)
{
    const unsigned char *x = (const unsigned char *)a, *y = (const unsigned char *)b;
    for (;; x++, y++) {
        // Equal bytes are equal in any case: only where they differ (or end) is the case folded.
        if (*x == *y) {
            if (*x == 0)
                return 0;
            continue;
        }
        int cx = (signed char)lower(*x), cy = (signed char)lower(*y);
        if (cx != cy)
            return cx - cy;
    }
}

// The key of a name: its first 16 bytes after tolower, each as (signed value + 128), so that the
// keys of two names order as the names' first 16 bytes do; the end of the name (128) is included and
// what follows it is 0.
static void name_key(const char *name, uint64_t key[2])
{
    unsigned char folded[16] = {};
    for (int i = 0; i < 16; i++) {
        unsigned char c = (unsigned char)name[i];
        folded[i] = (unsigned char)((signed char)lower(c) + 128);
        if (c == 0)
            break;
    }
    for (int half = 0; half < 2; half++) {
        uint64_t k = 0;
        for (int i = 0; i < 8; i++)
            k = k << 8 | folded[8 * half + i];
        key[half] = k;
    }
}

// Equal keys leave the names to be compared whole.
static int compare_keyed_names(const FileIndexEntry *x, const FileIndexEntry *y)
{
    if (x->key[0] != y->key[0])
        return x->key[0] < y->key[0] ? -1 : 1;
    if (x->key[1] != y->key[1])
        return x->key[1] < y->key[1] ? -1 : 1;
    return compare_names(x->name, y->name);
}

int vfs_compare_entries(const void *a, const void *b)
{
    const FileIndexEntry *x = (const FileIndexEntry *)a, *y = (const FileIndexEntry *)b;
    int d = compare_keyed_names(x, y);
    if (d)
        return d;
    if (x->source != y->source)
        return x->source < y->source ? -1 : 1;
    // The sort is not stable: exact bytes, then scan order, make equal names come out the same way.
    d = strcmp(x->name, y->name);
    if (d)
        return d;
    return x->order < y->order ? -1 : x->order > y->order ? 1 : 0;
}

int vfs_find_entry(const GrowArray *index, const char *name)
{
    int count = index->count;
    if (count <= 0)
        return -1;
    const FileIndexEntry *e = (const FileIndexEntry *)index->data;
    int lo = 0, hi = count;
    while (lo + 1 < hi) {
        int mid = lo + (hi - lo) / 2;
        if (compare_names(name, e[mid].name) > 0)
            lo = mid;
        else
            hi = mid;
    }
    if (compare_names(name, e[lo].name) > 0)
        lo++;
    if (lo < count && compare_names(name, e[lo].name) == 0)
        return lo;
    return -1;
}

int vfs_add_entry(const FileIndexEntry *entry)
{
    ensure_index_array();
    FileIndexEntry e = *entry;
    e.order = s_scan_order++;
    name_key(e.name, e.key);
    return grow_array_append(&g_file_index, &e);
}

int vfs_scan_directory(const char *directory, int prefix_length, int source)
{
    DIR *dir = opendir(directory);
    if (!dir)
        return 0;
    size_t dir_length = strlen(directory);
    while (dir_length > 0 && directory[dir_length - 1] == '/')
        dir_length--;
    int ok = 1;
    while (struct dirent *d = readdir(dir)) {
        if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0)
            continue;
        size_t name_length = strlen(d->d_name);
        char *path = (char *)malloc(dir_length + 1 + name_length + 1);
        if (!path) {
            ok = 0;
            break;
        }
        memcpy(path, directory, dir_length);
        path[dir_length] = '/';
        memcpy(path + dir_length + 1, d->d_name, name_length + 1);
        struct stat st;
        if (lstat(path, &st) != 0) {
            free(path);
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            // Links to files are indexed; links to folders are not followed (they can loop).
            if (stat(path, &st) != 0 || S_ISDIR(st.st_mode)) {
                free(path);
                continue;
            }
        }
        if (S_ISDIR(st.st_mode)) {
            // A sub-folder that fails ends only its own scan.
            vfs_scan_directory(path, prefix_length, source);
            free(path);
            continue;
        }
        // Only regular files up to the 32-bit size a stream can address.
        if (!S_ISREG(st.st_mode) || st.st_size > 2147483647 || (int)strlen(path) < prefix_length) {
            free(path);
            continue;
        }
        FileIndexEntry e = {path, path + prefix_length, 0, (int32_t)st.st_size, source, 0, 0, {0, 0}};
        if (!vfs_add_entry(&e)) {
            free(path);
            ok = 0;
            break;
        }
    }
    closedir(dir);
    return ok;
}

static int is_archive_name(const char *name)
{
    size_t n = strlen(name);
    return n >= 5 && strcasecmp(name + n - 4, ".saf") == 0;
}

int vfs_build_index()
{
    if (s_index_built)
        return s_unique_names != nullptr;
    s_index_built = true;
    ensure_index_array();
    int dirs = 0;
    for (; vfs_search_dir(dirs); dirs++) {
        const char *dir = vfs_search_dir(dirs);
        vfs_scan_directory(dir, (int)strlen(dir), dirs);
    }
    heap_sort(g_file_index.data, g_file_index.count, sizeof(FileIndexEntry), vfs_compare_entries);
    int scanned = g_file_index.count;
    int archive = 0;
    for (int i = 0; i < scanned; i++) {
        // Reading an archive appends to the array, which may move it.
        const FileIndexEntry *e = (const FileIndexEntry *)grow_array_at(&g_file_index, i);
        if (is_archive_name(e->name))
            vfs_read_archive(e->path, dirs + archive++);
    }
    heap_sort(g_file_index.data, g_file_index.count, sizeof(FileIndexEntry), vfs_compare_entries);

    int count = g_file_index.count;
    s_unique_names = (const char **)malloc(((size_t)count + 1) * sizeof(const char *));
    if (!s_unique_names)
        return 0;
    const FileIndexEntry *entries = (const FileIndexEntry *)g_file_index.data;
    int k = 0;
    for (int i = 0; i < count; i++)
        if (i == 0 || compare_names(entries[i].name, entries[i - 1].name) != 0)
            s_unique_names[k++] = entries[i].name;
    s_unique_names[k] = nullptr;
    return 1;
}

const char *const *vfs_list_names()
{
    vfs_build_index();
    return s_unique_names;
}

int vfs_describe_entry(int i, char *buffer, int size)
{
    const FileIndexEntry *e = (const FileIndexEntry *)grow_array_at(&g_file_index, i);
    if (!e)
        return 0;
    if (size > 0)
        snprintf(buffer, (size_t)size, "%s -> %s", e->name, e->path);
    return 1;
}

static void set_up_list(GrowArray *list)
{
    if (!list->data)
        grow_array_init(list, sizeof(const char *));
    list->count = 0;
}

void list_skin_variants(GrowArray *paths, GrowArray *names, const char *prefix)
{
    set_up_list(paths);
    set_up_list(names);
    const char *no_path = nullptr;
    const char *default_name = "default";
    grow_array_append(paths, &no_path);
    grow_array_append(names, &default_name);
    const char *const *list = vfs_list_names();
    if (!list)
        return;
    size_t prefix_length = strlen(prefix);
    for (; *list; list++) {
        const char *name = *list;
        size_t length = strlen(name);
        if (!ends_with(name, ".png") || ends_with(name, "_norm.png") || ends_with(name, "_spec.png"))
            continue;
        const char *slash = strrchr(name, '/');
        const char *base = slash ? slash + 1 : name;
        if (strncmp(base, prefix, prefix_length) != 0)
            continue;
        char *text = (char *)alloc_or_exit(length + 2);
        text[0] = '@';
        memcpy(text + 1, name, length + 1);
        const char *path = pool_string(text);
        size_t base_length = strlen(base);
        size_t variant_length = base_length >= prefix_length + 4 ? base_length - prefix_length - 4 : 0;
        memcpy(text, base + prefix_length, variant_length);
        text[variant_length] = 0;
        const char *variant = pool_string(text);
        free(text);
        grow_array_append(paths, &path);
        grow_array_append(names, &variant);
    }
}

void vfs_forget_index()
{
    FileIndexEntry *e = (FileIndexEntry *)g_file_index.data;
    for (int i = 0; i < g_file_index.count; i++) {
        if (e[i].member)
            free((void *)e[i].name);
        else
            free((void *)e[i].path);
    }
    grow_array_free(&g_file_index);
    free(s_unique_names);
    s_unique_names = nullptr;
    s_index_built = false;
    s_scan_order = 0;
}
