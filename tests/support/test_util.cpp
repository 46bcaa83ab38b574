#include "tests/support/test_util.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

std::string test_make_temp_dir(const char *tag)
{
    static int counter;
    std::string path = std::string(test_home_dir()) + "/tmp-" + tag + "-" + std::to_string(++counter);
    mkdir((std::string(test_home_dir())).c_str(), 0755);
    mkdir(path.c_str(), 0755);
    return path;
}

bool test_write_file(const std::string &path, const void *data, size_t size)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

bool test_write_text(const std::string &path, const std::string &text)
{
    return test_write_file(path, text.data(), text.size());
}

bool test_read_file(const std::string &path, std::string *out)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out->clear();
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out->append(buf, n);
    fclose(f);
    return true;
}

std::string test_data_dir()
{
    const char *d = getenv("KV_TEST_DATA");
    return d ? d : "build/game";
}
