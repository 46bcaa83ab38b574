// File helpers of the data builder.
#include "tools/builder/builder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

// Makes each prefix in turn: "a/b/c" creates "a", "a/b", then "a/b/c". The empty prefix before a
// leading slash is skipped.
bool builder_make_dirs(const std::string &path)
{
    std::string partial;
    for (size_t i = 0; i <= path.size(); i++) {
        if (i == path.size() || path[i] == '/') {
            if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
        if (i < path.size())
            partial += path[i];
    }
    // EEXIST is also what mkdir gives for a plain file, so this check decides whether path is
    // really a folder; an empty path fails here.
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Fills path + ".tmp" and renames it over path, so a failed write leaves an earlier file in place.
static bool write_whole(const std::string &path, const void *data, size_t size)
{
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && !builder_make_dirs(path.substr(0, slash)))
        return false;
    std::string temp = path + ".tmp";
    FILE *f = fopen(temp.c_str(), "wb");
    if (!f) {
        fprintf(stderr, "kv_build_data: cannot write %s: %s\n", temp.c_str(), strerror(errno));
        return false;
    }
    bool ok = size == 0 || fwrite(data, 1, size, f) == size;
    // fclose stands first so the file is closed even after a short write; it flushes buffered
    // bytes, so its failure counts too.
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        fprintf(stderr, "kv_build_data: cannot write %s\n", path.c_str());
        remove(temp.c_str());
        return false;
    }
    return true;
}

bool builder_write_file(const BuilderContext &ctx, const std::string &relative, const void *data, size_t size)
{
    return write_whole(ctx.game_dir + "/" + relative, data, size);
}

// Takes the length from the string, so zero bytes survive; the HUD pictures pass their PNG data
// through here.
bool builder_write_text(const BuilderContext &ctx, const std::string &relative, const std::string &text)
{
    return builder_write_file(ctx, relative, text.data(), text.size());
}

bool builder_write_seed(const BuilderContext &ctx, const std::string &target, const std::string &name,
                        const void *data, size_t size)
{
    return write_whole(ctx.corpus_dir + "/" + target + "/" + name, data, size);
}
