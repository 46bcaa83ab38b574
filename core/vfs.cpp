// Search folders, path helpers, renaming, the home folder in the desktop, and the start-up check of
// the data folder against the marker archive.
#include "core/data_marker.h"
#include "core/digest.h"
#include "core/stream.h"
#include "core/vfs_internal.h"
#include "platform/wexl_base.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char **environ;

enum { MAX_SEARCH_DIRS = 2 };

static char *s_search_dirs[MAX_SEARCH_DIRS + 1];
static bool s_search_dirs_made;
// The real path (links resolved, no trailing "/") of each search folder, made once it resolves: a home
// folder that does not exist yet is looked up again at the next question.
static char *s_real_dirs[MAX_SEARCH_DIRS];
// A descriptor of each search folder for opens held beneath it (0: not open yet).
static int s_dir_fds[MAX_SEARCH_DIRS];
static bool s_dir_fd_open[MAX_SEARCH_DIRS];

// a + b into a new allocation, "\" as "/", runs of "/" as one.
static char *join_normalised(const char *a, const char *b)
{
    size_t na = strlen(a), nb = strlen(b);
    char *out = (char *)malloc(na + nb + 1);
    if (!out)
        return nullptr;
    size_t k = 0;
    for (int part = 0; part < 2; part++) {
        const char *text = part == 0 ? a : b;
        for (; *text; text++) {
            char c = *text == '\\' ? '/' : *text;
            if (c == '/' && k > 0 && out[k - 1] == '/')
                continue;
            out[k++] = c;
        }
    }
    out[k] = 0;
    return out;
}

int vfs_concat(char *out, int size, const char *a, const char *b)
{
    size_t na = strlen(a), nb = strlen(b);
    if (size <= 0)
        return 0;
    if (na + nb >= (size_t)size) {
        out[0] = 0;
        return 0;
    }
    memcpy(out, a, na);
    memcpy(out + na, b, nb + 1);
    return 1;
}

char *vfs_join_path(const char *a, const char *b)
{
    if (!a || !b)
        return nullptr;
    return join_normalised(a, b);
}

static char *make_home_dir()
{
    const char *xdg = getenv("XDG_DATA_HOME");
    if (xdg && *xdg)
        return join_normalised(xdg, "/Kelvarro/");
    const char *home = getenv("HOME");
    if (home && *home)
        return join_normalised(home, "/.local/share/Kelvarro/");
    return nullptr;
}

static char *make_data_dir()
{
    const char *kv_home = getenv("KV_HOME");
    if (kv_home)
        return join_normalised(kv_home, "/");
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
    if (n <= 0 || n >= (ssize_t)sizeof exe)
        return nullptr;
    exe[n] = 0;
    char *slash = strrchr(exe, '/');
    if (!slash)
        return nullptr;
    slash[1] = 0;
    return join_normalised(exe, "");
}

const char *vfs_search_dir(int i)
{
    if (!s_search_dirs_made) {
        s_search_dirs_made = true;
        int count = 0;
        char *candidates[MAX_SEARCH_DIRS] = {make_home_dir(), make_data_dir()};
        for (char *dir : candidates)
            if (dir)
                s_search_dirs[count++] = dir;
        s_search_dirs[count] = nullptr;
    }
    if (i < 0 || i >= MAX_SEARCH_DIRS)
        return nullptr;
    return s_search_dirs[i];
}

void vfs_forget_search_dirs()
{
    for (char *&dir : s_search_dirs) {
        free(dir);
        dir = nullptr;
    }
    for (char *&dir : s_real_dirs) {
        free(dir);
        dir = nullptr;
    }
    for (int i = 0; i < MAX_SEARCH_DIRS; i++) {
        if (s_dir_fd_open[i])
            close(s_dir_fds[i]);
        s_dir_fd_open[i] = false;
    }
    s_search_dirs_made = false;
}

static const char *real_search_dir(int i)
{
    // A folder that does not exist yet (a home folder made later) costs one look, not a walk of its path.
    struct stat st;
    if (!s_real_dirs[i] && vfs_search_dir(i) && stat(vfs_search_dir(i), &st) == 0)
        s_real_dirs[i] = realpath(vfs_search_dir(i), nullptr);
    return s_real_dirs[i];
}

// 1 when the real path real is one of the search folders or lies below one.
static int real_path_inside(const char *real)
{
    for (int i = 0; i < MAX_SEARCH_DIRS; i++) {
        const char *dir = real_search_dir(i);
        if (!dir)
            continue;
        size_t n = strlen(dir);
        if (strncmp(real, dir, n) == 0 && (real[n] == '/' || real[n] == 0 || (n > 0 && dir[n - 1] == '/')))
            return 1;
    }
    return 0;
}

// 1 when path, every link resolved, is one of the search folders or lies below one.
static int resolved_inside(const char *path)
{
    char *resolved = realpath(path, nullptr);
    int inside = resolved && real_path_inside(resolved);
    free(resolved);
    return inside;
}

int vfs_file_inside_search_dirs(int fd, const char *path)
{
    // The kernel's name of the open file is the file that is read, whatever links led to it.
    char link[64], real[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, real, sizeof real - 1);
    if (n > 0 && real[0] == '/') {
        real[n] = 0;
        return real_path_inside(real);
    }
    return resolved_inside(path);
}

// The descriptor of search folder i, opened on first use; -1 while the folder does not exist.
static int search_dir_fd(int i)
{
    if (!s_dir_fd_open[i] && vfs_search_dir(i)) {
        int fd = open(vfs_search_dir(i), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            s_dir_fds[i] = fd;
            s_dir_fd_open[i] = true;
        }
    }
    return s_dir_fd_open[i] ? s_dir_fds[i] : -1;
}

int vfs_open_beneath(const char *path, int flags, bool *sure)
{
    *sure = false;
    for (int i = 0; i < MAX_SEARCH_DIRS; i++) {
        const char *dir = vfs_search_dir(i);
        size_t n = dir ? strlen(dir) : 0;
        if (!dir || strncmp(path, dir, n) != 0 || path[n] == 0)
            continue;
        int dirfd = search_dir_fd(i);
        if (dirfd < 0)
            continue;
        struct open_how how;
        memset(&how, 0, sizeof how);
        how.flags = (uint64_t)flags;
        how.resolve = RESOLVE_BENEATH;
        int fd = (int)syscall(SYS_openat2, dirfd, path + n, &how, sizeof how);
        if (fd >= 0 || errno == ENOENT || errno == ENOTDIR) {
            *sure = true; // held beneath the folder, or nothing there
            return fd;
        }
        return -1; // a link out of the folder, or no such call: the caller looks for itself
    }
    return -1;
}

int vfs_folder_inside_search_dirs(const char *path)
{
    size_t n = strlen(path);
    while (n > 0 && path[n - 1] != '/')
        n--;
    if (n == 0 || n >= PATH_MAX)
        return 0;
    char folder[PATH_MAX];
    memcpy(folder, path, n);
    folder[n] = 0;
    return resolved_inside(folder);
}

int vfs_name_allowed(const char *name)
{
    if (name[0] == '/' || name[0] == '\\' || strchr(name, '\\'))
        return 0;
    const char *part = name;
    for (;;) {
        const char *end = strchr(part, '/');
        size_t n = end ? (size_t)(end - part) : strlen(part);
        if (n == 2 && part[0] == '.' && part[1] == '.')
            return 0;
        if (!end)
            return 1;
        part = end + 1;
    }
}

const char *vfs_held_name(const char *name, const char *file)
{
    if (!name || (name[0] == '@' && vfs_name_allowed(name + 1)))
        return name;
    print_messagef("Refused name '%.300s' in '%.300s': files may only name game files (\"@...\")", name, file);
    return nullptr;
}

void vfs_make_parent_dirs(const char *path)
{
    size_t n = strlen(path);
    if (n > 1023)
        return;
    char partial[1024];
    for (size_t i = 0; i < n; i++) {
        if (path[i] == '/' && i > 0 && path[i - 1] != '/') {
            memcpy(partial, path, i);
            partial[i] = 0;
            mkdir(partial, 0755); // an existing folder simply fails
        }
    }
}

int vfs_write_path(const char *name, char out[VFS_NAME_BYTES])
{
    if (name[0] != '@') {
        if (strlen(name) >= VFS_NAME_BYTES) {
            print_messagef("File name too long: \"%.200s...\"", name);
            return 0;
        }
        strcpy(out, name);
        return 1;
    }
    if (!vfs_name_allowed(name + 1)) {
        print_messagef("Refused file name \"%s\"", name);
        return 0;
    }
    const char *dir = vfs_search_dir(0);
    if (!dir)
        return 0;
    if (!vfs_concat(out, VFS_NAME_BYTES, dir, name + 1)) {
        print_messagef("File name too long: \"%.200s...\"", name);
        return 0;
    }
    return 1;
}

int vfs_rename(const char *from, const char *to)
{
    char a[VFS_NAME_BYTES], b[VFS_NAME_BYTES];
    if (!vfs_write_path(from, a) || !vfs_write_path(to, b))
        return 0;
    return rename(a, b) == 0 ? 1 : 0;
}

int vfs_open_home_folder()
{
    const char *dir = vfs_search_dir(0);
    if (!dir)
        return 0;
    vfs_make_parent_dirs(dir);
    char folder[1024];
    if (strlen(dir) >= sizeof folder)
        return 0;
    strcpy(folder, dir);
    size_t n = strlen(folder);
    while (n > 1 && folder[n - 1] == '/')
        folder[--n] = 0;
    char program[] = "xdg-open";
    char *argv[] = {program, folder, nullptr};
    pid_t pid;
    // No shell: the folder is one argument whatever it holds. Absent xdg-open fails quietly.
    return posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) == 0 ? 1 : 0;
}

int vfs_file_matches_digest(const char *path, const char *hex)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return 0;
    Ripemd160State state;
    ripemd160_init(&state);
    unsigned char block[256];
    long total = 0;
    while (total < KV_MARKER_DIGEST_BYTES) {
        size_t want = sizeof block;
        if (KV_MARKER_DIGEST_BYTES - total < (long)want)
            want = (size_t)(KV_MARKER_DIGEST_BYTES - total);
        size_t got = fread(block, 1, want, f);
        ripemd160_update(&state, block, (int)got);
        total += (long)got;
        if (got < want)
            break;
    }
    fclose(f);
    ripemd160_final(&state);
    return digest_matches_hex(hex, state.digest);
}

int setup_log_and_find_data()
{
    const char *home = vfs_search_dir(0);
    if (home) {
        vfs_make_parent_dirs(home);
        char path[1024 - 13], text[1024];
        // A cut name would log into another file.
        if (vfs_concat(path, sizeof path, home, "lastlog.txt") && vfs_concat(text, sizeof text, "WEXL_LOGFILE=", path))
            wexl_log_raw(text); // a path may hold '%': never a format
    }
    for (int i = 0; vfs_search_dir(i); i++) {
        char path[1024];
        if (vfs_concat(path, sizeof path, vfs_search_dir(i), KV_MARKER_NAME) && vfs_file_matches_digest(path, k_marker_digest_hex))
            return 1;
    }
    return 0;
}
