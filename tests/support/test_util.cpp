/*
 * Gives tests unique scratch paths below the binary's home folder, plain file reads and writes,
 * and gzip data built in memory. Shape files pass through the text writer and then the byte
 * writer, into one folder made on first use. Path numbers come from static counters that last for
 * the whole process.
 */
#include "tests/support/test_util.h"
#include "tests/support/whole_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <zlib.h>

std::string test_make_temp_dir(const char *tag)
{
    static int counter;
    std::string path = std::string(test_home_dir()) + "/tmp-" + tag + "-" + std::to_string(++counter);
    mkdir((std::string(test_home_dir())).c_str(), 0755);
    mkdir(path.c_str(), 0755);
    return path;
}

std::string test_shape_file(const std::string &text)
{
    static std::string folder;
    static int serial;
    if (folder.empty())
        folder = test_make_temp_dir("shapes");
    std::string path = folder + "/s" + std::to_string(++serial) + ".shp";
    if (!test_write_text(path, text))
        return "";
    return path;
}

bool test_write_file(const std::string &path, const void *data, size_t size)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(data, 1, size, f) == size;
    // fclose runs even after a short write, and its result counts because buffered bytes may fail
    // only when flushed.
    return fclose(f) == 0 && ok;
}

bool test_write_text(const std::string &path, const std::string &text)
{
    return test_write_file(path, text.data(), text.size());
}

bool test_read_file(const std::string &path, std::string *out) { return read_whole_file(path, out); }

std::string test_data_dir()
{
    const char *d = getenv("KV_TEST_DATA");
    return d ? d : "build/game";
}

std::string test_gzip(const std::string &data)
{
    z_stream z;
    memset(&z, 0, sizeof z);
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY); // 16: the gzip wrapper
    // Room for the worst case plus the wrapper lets a single Z_FINISH call end the stream; the
    // unused tail is cut below.
    std::string out(deflateBound(&z, data.size()) + 32, '\0');
    z.next_in = (Bytef *)data.data();
    z.avail_in = (uInt)data.size();
    z.next_out = (Bytef *)&out[0];
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}
