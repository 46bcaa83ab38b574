// One private folder per program under $TMPDIR (else /tmp), made on first use and removed with
// everything in it when the program exits. Benchmarks and fuzz targets keep their files there.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>

namespace temp_folder_detail {

inline std::string &path()
{
    static std::string p;
    return p;
}

inline int remove_entry(const char *p, const struct stat *, int, struct FTW *) { return remove(p); }

inline void remove_all()
{
    if (!path().empty())
        nftw(path().c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace temp_folder_detail

// "$TMPDIR/kv-<tag>-XXXXXX"; the tag of the first call names it. Aborts when it cannot be made.
inline const std::string &temp_folder(const char *tag)
{
    std::string &p = temp_folder_detail::path();
    if (p.empty()) {
        const char *tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-" + tag + "-XXXXXX";
        if (!mkdtemp(&pattern[0]))
            abort();
        p = pattern;
        atexit(temp_folder_detail::remove_all);
    }
    return p;
}
