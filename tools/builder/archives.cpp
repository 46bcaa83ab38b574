// Deterministic ".saf" archive and gzip writers of the data builder, the sample compressed file and
// archive of the data folder, and the seed corpora of the file layer's fuzz targets.
#include "tools/builder/builder.h"

#include <cstdio>
#include <cstring>
#include <zlib.h>

static void put_le32(std::string *out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out->push_back((char)(v >> (8 * i) & 0xff));
}

std::string builder_gzip(const std::string &data)
{
    // Fixed header: no name, modification time 0, maximum compression, Unix.
    static const unsigned char k_header[10] = {31, 139, 8, 0, 0, 0, 0, 0, 2, 3};
    std::string out((const char *)k_header, sizeof k_header);
    z_stream z;
    memset(&z, 0, sizeof z);
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::string();
    std::string packed(deflateBound(&z, data.size()), '\0');
    z.next_in = (Bytef *)data.data();
    z.avail_in = (uInt)data.size();
    z.next_out = (Bytef *)&packed[0];
    z.avail_out = (uInt)packed.size();
    int r = deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    if (r != Z_STREAM_END)
        return std::string();
    out += packed;
    put_le32(&out, (uint32_t)crc32(0, (const Bytef *)data.data(), (uInt)data.size()));
    put_le32(&out, (uint32_t)data.size());
    return out;
}

std::string builder_archive(const std::vector<BuilderMember> &members)
{
    std::string out;
    for (const BuilderMember &m : members)
        out += std::to_string(m.bytes.size()) + " " + m.name + "\n";
    out += "-\n";
    for (const BuilderMember &m : members)
        out += m.bytes;
    return out;
}

// The text every sample holds: a few lines that the formatted input and the plain reads can check.
static const char k_sample_text[] = "# sample data of the file layer\n"
                                    "ct03 3\n"
                                    "[ 1.5 -2 3e2 ] 4 5\n"
                                    "word 42\n";

static std::string long_sample()
{
    // Enough text for several compressed blocks and many inflated buffers.
    std::string text;
    for (int i = 0; i < 4000; i++)
        text += "line " + std::to_string(i) + " " + std::to_string(i * 7919 % 10007) + "\n";
    return text;
}

static bool write_seeds(const BuilderContext &ctx)
{
    // scanf: the first byte picks one of the program's formats, the rest is the data.
    static const char *const k_scanf_seeds[] = {
        "\x00  -42abc",
        "\x08-1.5e2 .5 1e+ 7",
        "\x0f[ 1 2 3 ] 4 5",
        "\x0f[ 1 2 ] 4 5",
        "\x19# comment\nvalue",
        "\x1e# x\n#\n# y\n12 rest",
        "\x18QM2",
        "\x1b\"quoted name\" next",
        "\x06 1 2 3 4 5 6 7 8 9 ",
        ("\x1c" "0x1A 017 0 1f 17"),
    };
    int n = 0;
    for (const char *seed : k_scanf_seeds) {
        size_t length = 1 + strlen(seed + 1);
        if (!builder_write_seed(ctx, "scanf", "seed" + std::to_string(n++), seed, length))
            return false;
    }

    std::string archive = builder_archive({{"a.txt", "alpha\n"}, {"dir//b.txt", "beta\n"}, {"c.saf", "-\n"}});
    std::string damaged = "12 a.txt\n5 b.txt\n";
    std::string negative = "-5 a.txt\n-\nabcde";
    if (!builder_write_seed(ctx, "archive_header", "members", archive.data(), archive.size()) ||
        !builder_write_seed(ctx, "archive_header", "no_terminator", damaged.data(), damaged.size()) ||
        !builder_write_seed(ctx, "archive_header", "negative", negative.data(), negative.size()))
        return false;

    std::string small = builder_gzip(k_sample_text);
    std::string big = builder_gzip(long_sample());
    std::string cut = big.substr(0, big.size() / 2);
    std::string named = small;
    named[3] = 8 | 16; // name and comment fields
    named.insert(10, std::string("name\0comment\0", 13));
    return builder_write_seed(ctx, "gzip", "small", small.data(), small.size()) &&
           builder_write_seed(ctx, "gzip", "big", big.data(), big.size()) &&
           builder_write_seed(ctx, "gzip", "cut", cut.data(), cut.size()) &&
           builder_write_seed(ctx, "gzip", "named", named.data(), named.size());
}

bool build_archives(const BuilderContext &ctx)
{
    // "@samples/sample.txt" is found as its ".gz"; "@samples/long.txt" is a larger compressed file.
    std::string packed = builder_gzip(k_sample_text);
    std::string long_packed = builder_gzip(long_sample());
    if (packed.empty() || long_packed.empty())
        return false;
    if (!builder_write_file(ctx, "samples/sample.txt.gz", packed.data(), packed.size()) ||
        !builder_write_file(ctx, "samples/long.txt.gz", long_packed.data(), long_packed.size()))
        return false;
    // "@samples/archived.txt" and "@samples/packed.txt" exist only inside the archive.
    std::string archive = builder_archive({
        {"samples/archived.txt", k_sample_text},
        {"samples/packed.txt.gz", packed},
    });
    if (!builder_write_file(ctx, "samples.saf", archive.data(), archive.size()))
        return false;
    return write_seeds(ctx);
}
