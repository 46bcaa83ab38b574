// Streams: which copy of a game file opens, archive members as bounded streams, gzip reading and its
// damage reports, writes that make folders, backups, refused names, renames and the home folder; what
// may be read (regular files, inside the game's folders), bounds on reading, files made afresh for
// saves, names held in files, and the keys of the files names lead to.
#include "core/stream.h"
#ifdef ZLIB_VERSION
#error "the file layer's header must not bring zlib to its users"
#endif
#include "tests/support/child_probe.h"
#include "tests/support/folders.h"
#include "tests/support/repeated_bytes.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

void make_dirs_for(const std::string &path)
{
    for (size_t i = 1; i < path.size(); i++)
        if (path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0755);
}

void put(const std::string &path, const std::string &bytes)
{
    make_dirs_for(path);
    ASSERT_TRUE(test_write_file(path, bytes.data(), bytes.size())) << path;
}

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string archive_bytes(const std::vector<std::pair<std::string, std::string>> &members)
{
    std::string out;
    for (auto &m : members)
        out += std::to_string(m.second.size()) + " " + m.first + "\n";
    out += "-\n";
    for (auto &m : members)
        out += m.second;
    return out;
}

std::string read_all(Stream *s)
{
    std::string out;
    for (int c; (c = stream_getc(s)) >= 0;)
        out += (char)c;
    return out;
}

std::string long_text()
{
    std::string text;
    for (int i = 0; i < 3000; i++)
        text += "row " + std::to_string(i) + " value " + std::to_string(i * 31 % 977) + "\n";
    return text;
}

bool ring_has(const char *text)
{
    for (auto &slot : g_message_ring.slots)
        if (strstr(slot, text))
            return true;
    return false;
}

// Fresh home and data folders for every test.
struct StreamTest : FreshFoldersTest {
    std::string open_text(const char *name)
    {
        Stream *s = stream_open(name, "rb");
        if (!s)
            return "<none>";
        std::string text = read_all(s);
        stream_close(s);
        return text;
    }
};

TEST_F(StreamTest, SearchFoldersComeFromTheEnvironment)
{
    EXPECT_STREQ(vfs_search_dir(0), home.c_str());
    EXPECT_STREQ(vfs_search_dir(1), data.c_str());
    EXPECT_EQ(vfs_search_dir(2), nullptr);
    EXPECT_EQ(vfs_search_dir(-1), nullptr);

    // Runs of "/" and "\" collapse to one "/".
    setenv("KV_HOME", (data + "//sub\\\\x").c_str(), 1);
    vfs_reset_for_tests();
    EXPECT_EQ(std::string(vfs_search_dir(1)), data + "sub/x/");

    char *joined = vfs_join_path("a\\b//", "/c");
    EXPECT_STREQ(joined, "a/b/c");
    free(joined);
    EXPECT_EQ(vfs_join_path(nullptr, "x"), nullptr);
}

TEST_F(StreamTest, WithoutHomeTheDataFolderIsFirst)
{
    std::string saved_home = getenv("HOME") ? getenv("HOME") : "";
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    vfs_reset_for_tests();
    EXPECT_STREQ(vfs_search_dir(0), data.c_str());
    EXPECT_EQ(vfs_search_dir(1), nullptr);
    Stream *s = stream_open("@out/w.txt", "wb");
    ASSERT_NE(s, nullptr);
    stream_puts(s, "x");
    stream_close(s);
    EXPECT_TRUE(exists(data + "out/w.txt"));
    EXPECT_EQ(vfs_rename("@out/w.txt", "@out/v.txt"), 1);
    EXPECT_TRUE(exists(data + "out/v.txt"));
    setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(StreamTest, HomeFallsBackToTheUsersShareFolder)
{
    std::string saved_home = getenv("HOME") ? getenv("HOME") : "";
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/nowhere/user", 1);
    vfs_reset_for_tests();
    EXPECT_STREQ(vfs_search_dir(0), "/nowhere/user/.local/share/Kelvarro/");
    setenv("HOME", saved_home.c_str(), 1);
}

// Which copy of "@cfg/x.txt" opens, for every mix of places that hold one.
TEST_F(StreamTest, PrecedenceOfCopies)
{
    enum { HOME = 1, HOME_GZ = 2, DATA = 4, DATA_GZ = 8, MEMBER = 16 };
    struct Case {
        int present;
        const char *expected;
    } cases[] = {
        {HOME | HOME_GZ | DATA | DATA_GZ | MEMBER, "home"},
        {HOME_GZ | DATA | DATA_GZ | MEMBER, "home gz"},
        {DATA | DATA_GZ | MEMBER, "data"},
        {DATA_GZ | MEMBER, "data gz"},
        {MEMBER, "member"},
        {HOME_GZ | DATA, "home gz"},
        {HOME | MEMBER, "home"},
        {0, "<none>"},
    };
    for (const Case &c : cases) {
        SetUp();
        if (c.present & HOME)
            put(home + "cfg/x.txt", "home");
        if (c.present & HOME_GZ)
            put(home + "cfg/x.txt.gz", test_gzip("home gz"));
        if (c.present & DATA)
            put(data + "cfg/x.txt", "data");
        if (c.present & DATA_GZ)
            put(data + "cfg/x.txt.gz", test_gzip("data gz"));
        if (c.present & MEMBER)
            put(data + "pack.saf", archive_bytes({{"other", "zz"}, {"cfg/x.txt", "member"}}));
        EXPECT_EQ(open_text("@cfg/x.txt"), c.expected) << "case " << c.present;
    }
}

// Names that the direct opens miss (letter case) come from the index: the ".gz" entry only from a
// strictly earlier folder.
TEST_F(StreamTest, IndexChoosesCompressedOnlyFromAnEarlierSource)
{
    put(data + "a.txt", "data plain");
    put(home + "a.txt.gz", test_gzip("home packed"));
    put(data + "b.txt", "data plain b");
    put(data + "b.txt.gz", test_gzip("data packed b"));
    EXPECT_EQ(open_text("@A.TXT"), "home packed");
    EXPECT_EQ(open_text("@B.TXT"), "data plain b");
    EXPECT_EQ(open_text("@C.TXT"), "<none>");
}

TEST_F(StreamTest, ArchiveMemberIsABoundedStream)
{
    put(data + "pack.saf", archive_bytes({{"m1", "0123456789"}, {"m2", "abcdef"}, {"z.gz", test_gzip("inside")}}));
    Stream *s = stream_open("@m1", "rb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->limit, 10);
    EXPECT_EQ(read_all(s), "0123456789"); // -1 after exactly its size
    EXPECT_EQ(stream_getc(s), -1);

    ASSERT_EQ(stream_seek(s, 4), 1);
    char buffer[100];
    EXPECT_EQ(stream_read(s, buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), "456789");

    ASSERT_EQ(stream_seek(s, 9), 1);
    EXPECT_EQ(stream_seek(s, 10), 0); // one past the last byte: refused, nothing moves
    EXPECT_EQ(s->position, 9);
    EXPECT_EQ(stream_getc(s), '9');
    EXPECT_EQ(stream_peek(s), -1);
    stream_close(s);

    EXPECT_EQ(open_text("@m2"), "abcdef");
    // A compressed member is inflated within its bounds; seeking a gzip stream is refused.
    s = stream_open("@z", "rb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(stream_seek(s, 0), 0);
    EXPECT_EQ(read_all(s), "inside");
    stream_close(s);
}

TEST_F(StreamTest, LineAndBlockReads)
{
    put(data + "t.txt", "ab\ncd");
    Stream *s = stream_open("@t.txt", "rb");
    ASSERT_NE(s, nullptr);
    char line[8];
    EXPECT_EQ(stream_gets(s, line, 1), line); // room for the zero only
    EXPECT_STREQ(line, "");
    EXPECT_EQ(stream_peek(s), 'a');
    EXPECT_EQ(stream_gets(s, line, sizeof line), line);
    EXPECT_STREQ(line, "ab\n");
    EXPECT_EQ(stream_gets(s, line, 2), line);
    EXPECT_STREQ(line, "c");
    EXPECT_EQ(stream_gets(s, line, sizeof line), line);
    EXPECT_STREQ(line, "d");
    EXPECT_EQ(stream_gets(s, line, sizeof line), nullptr);
    EXPECT_EQ(stream_read(s, line, 0), 0);
    ASSERT_EQ(stream_seek(s, 1), 1);
    EXPECT_EQ(stream_peek(s), 'b');
    EXPECT_EQ(s->position, 2); // the peeked byte is taken from the file once
    EXPECT_EQ(stream_read(s, line, 3), 3);
    EXPECT_EQ(std::string(line, 3), "b\nc");
    EXPECT_EQ(s->position, 4);
    stream_close(s);
}

// Byte, line, block and look-ahead reads mixed in a changing rhythm across the read buffer's ends
// deliver every byte once and in order, count it in the position, and stop at the stream's end: a
// plain file, an archive member with other data behind it, and a compressed file.
TEST_F(StreamTest, MixedReadsAcrossBufferEnds)
{
    std::string text;
    for (int i = 0; text.size() < 3 * STREAM_READ_AHEAD_BYTES + 100; i++)
        text += "line " + std::to_string(i * 7919 % 1000) + (i % 5 ? " " : "\n");
    put(data + "mixed.txt", text);
    put(data + "member.saf", archive_bytes({{"inner.txt", text}, {"after.txt", "BEHIND THE MEMBER"}}));
    put(data + "packed.txt.gz", test_gzip(text));
    for (const char *name : {"@mixed.txt", "@inner.txt", "@packed.txt"}) {
        EXPECT_EQ(open_text(name), text) << name; // byte by byte alone
        Stream *s = stream_open(name, "rb");
        ASSERT_NE(s, nullptr) << name;
        std::string got;
        std::vector<char> block(3 * STREAM_READ_AHEAD_BYTES);
        char line[300];
        for (int step = 0;; step++) {
            EXPECT_EQ(s->position - (s->pushback >= 0 ? 1 : 0), (int)got.size()) << name;
            int kind = step % 4;
            if (kind == 0) {
                int c = stream_getc(s);
                if (c < 0)
                    break;
                got += (char)c;
            } else if (kind == 1) {
                int n = stream_read(s, block.data(), 1 + step * 37 % (int)block.size());
                got.append(block.data(), (size_t)n);
            } else if (kind == 2) {
                if (stream_gets(s, line, 2 + step % (int)sizeof line))
                    got += line;
            } else {
                stream_peek(s);
            }
        }
        EXPECT_EQ(got, text) << name;
        EXPECT_EQ(stream_peek(s), -1) << name;
        stream_close(s);
    }
}

TEST_F(StreamTest, GzipReadsAcrossBuffersInPiecesOfAnySize)
{
    std::string text = long_text();
    put(data + "big.txt.gz", test_gzip(text));
    for (int piece : {1, 7, 1024, 5000, 100000}) {
        Stream *s = stream_open("@big.txt", "rb");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->gzip, 1);
        std::string got;
        std::vector<char> buffer(piece);
        for (int n; (n = stream_read(s, buffer.data(), piece)) > 0;)
            got.append(buffer.data(), n);
        EXPECT_EQ(got, text) << piece;
        EXPECT_EQ(s->position, (int)text.size());
        EXPECT_EQ(stream_getc(s), -1);
        stream_close(s);
    }
    EXPECT_FALSE(ring_has("Compressed data"));
}

TEST_F(StreamTest, GzipHeaderFields)
{
    std::string packed = test_gzip("payload");
    std::string with_fields = packed.substr(0, 10);
    with_fields[3] = 2 | 4 | 8 | 16; // header check, extra, name, comment
    with_fields += std::string("\x03\x00xyz", 5) + std::string("name\0", 5) + std::string("note\0", 5) + "cc";
    with_fields += packed.substr(10);
    put(data + "f.gz", with_fields);
    EXPECT_EQ(open_text("@f"), "payload");

    std::string reserved = packed;
    reserved[3] = 0x20;
    put(data + "r.gz", reserved);
    EXPECT_EQ(open_text("@r"), "<none>");
    std::string wrong_method = packed;
    wrong_method[2] = 7;
    put(data + "m.gz", wrong_method);
    EXPECT_EQ(open_text("@m"), "<none>");
    put(data + "s.gz", packed.substr(0, 3));
    EXPECT_EQ(open_text("@s"), "<none>");
    // An extra field longer than the data.
    put(data + "x.gz", packed.substr(0, 3) + std::string("\x04", 1) + packed.substr(4, 6) + std::string("\x40\x00" "abc", 5));
    EXPECT_EQ(open_text("@x"), "<none>");
}

TEST_F(StreamTest, DamagedOrCutGzipIsReported)
{
    std::string text = long_text();
    std::string packed = test_gzip(text);
    put(data + "cut.txt.gz", packed.substr(0, packed.size() / 2));
    std::string got = open_text("@cut.txt");
    EXPECT_GT(got.size(), 1000u);
    EXPECT_LT(got.size(), text.size());
    EXPECT_EQ(got, text.substr(0, got.size()));
    EXPECT_TRUE(ring_has("end early (cut short)"));

    message_ring_clear();
    std::string bad = packed;
    bad[10] = 0x07; // final block of the reserved type
    put(data + "bad.txt.gz", bad);
    EXPECT_EQ(open_text("@bad.txt"), "");
    EXPECT_TRUE(ring_has("are damaged"));

    message_ring_clear();
    put(data + "empty.txt.gz", packed.substr(0, 10));
    EXPECT_EQ(open_text("@empty.txt"), "");
    EXPECT_TRUE(ring_has("cut short"));
}

TEST_F(StreamTest, WritesMakeFoldersAndBackupsAreNumbered)
{
    Stream *s = stream_open("@a/b/f.txt", "wb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(stream_puts(s, "one") >= 0, true);
    EXPECT_EQ(stream_putc(s, '!'), 1);
    EXPECT_EQ(stream_write(s, "\n", 1), 1);
    EXPECT_EQ(stream_printf(s, "%d-%s", 7, "x"), 3);
    EXPECT_EQ(stream_flush(s), 0);
    EXPECT_EQ(stream_close(s), 0);
    std::string content;
    ASSERT_TRUE(test_read_file(home + "a/b/f.txt", &content));
    EXPECT_EQ(content, "one!\n7-x");

    for (const char *next : {"two", "three"}) {
        s = stream_open("@a/b/f.txt", "~wb");
        ASSERT_NE(s, nullptr);
        stream_puts(s, next);
        stream_close(s);
    }
    ASSERT_TRUE(test_read_file(home + "a/b/f.txt.~1~", &content));
    EXPECT_EQ(content, "one!\n7-x");
    ASSERT_TRUE(test_read_file(home + "a/b/f.txt.~2~", &content));
    EXPECT_EQ(content, "two");
    ASSERT_TRUE(test_read_file(home + "a/b/f.txt", &content));
    EXPECT_EQ(content, "three");

    // Backup mode on a new file makes no backup.
    s = stream_open("@a/new.txt", "~wb");
    ASSERT_NE(s, nullptr);
    stream_close(s);
    EXPECT_TRUE(exists(home + "a/new.txt"));
    EXPECT_FALSE(exists(home + "a/new.txt.~1~"));
}

TEST_F(StreamTest, RefusedAndOverlongNames)
{
    put(data + "x.txt", "x");
    mkdir((data + "folder").c_str(), 0755);
    for (const char *name : {"@../x.txt", "@a/../x.txt", "@..", "@/x.txt", "@\\x.txt", "@a\\..\\x.txt"}) {
        message_ring_clear();
        EXPECT_EQ(stream_open(name, "rb"), nullptr) << name;
        EXPECT_EQ(stream_open(name, "wb"), nullptr) << name;
        EXPECT_TRUE(ring_has("Refused file name")) << name;
        EXPECT_EQ(vfs_rename(name, "@y"), 0);
    }
    EXPECT_EQ(open_text("@..x.txt"), "<none>"); // allowed, just absent
    EXPECT_EQ(open_text("@folder"), "<none>");  // a folder is no file

    // A name that the path buffer would cut is refused, not cut into another file's name.
    std::string dir_part(VFS_NAME_BYTES - home.size() - 4, 'd');
    std::string name = "@" + dir_part + "/abcdef";
    message_ring_clear();
    EXPECT_EQ(stream_open(name.c_str(), "wb"), nullptr);
    EXPECT_TRUE(ring_has("File name too long"));
    EXPECT_FALSE(exists(home + dir_part));
    EXPECT_EQ(vfs_rename("@x.txt", name.c_str()), 0);
}

TEST_F(StreamTest, PlainPathsAndRenames)
{
    std::string path = data + "plain/p.txt";
    Stream s;
    ASSERT_EQ(stream_open_into(&s, path.c_str(), "wb"), 1);
    stream_puts(&s, "p");
    EXPECT_EQ(stream_close_keep(&s), 0);
    EXPECT_EQ(s.file, nullptr);
    // "@" inside a plain path means nothing.
    EXPECT_EQ(vfs_open_file(&s, "@p.txt", "rb"), 0);
    ASSERT_EQ(vfs_open_file(&s, path.c_str(), "rb"), 1);
    EXPECT_EQ(stream_getc(&s), 'p');
    stream_close_keep(&s);

    put(home + "r1.txt", "r");
    EXPECT_EQ(vfs_rename("@r1.txt", "@r2.txt"), 1);
    EXPECT_TRUE(exists(home + "r2.txt"));
    EXPECT_EQ(vfs_rename("@r1.txt", "@r3.txt"), 0);
    EXPECT_EQ(vfs_rename(path.c_str(), (data + "plain/q.txt").c_str()), 1);
    EXPECT_EQ(vfs_rename("@r2.txt", "@nofolder/r.txt"), 0); // no folders are made
}

TEST_F(StreamTest, OpenHomeFolderRunsTheDesktopOpener)
{
    std::string bin = test_make_temp_dir("bin");
    std::string out = bin + "/arg.txt";
    put(bin + "/xdg-open", "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$#\" > \"" + out + ".tmp\"; /bin/mv \"" + out + ".tmp\" \"" + out + "\"\n");
    chmod((bin + "/xdg-open").c_str(), 0755);
    std::string saved_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("XDG_DATA_HOME", (xdg + "/fresh 'quoted' $(x)").c_str(), 1);
    vfs_reset_for_tests();
    setenv("PATH", bin.c_str(), 1);
    int started = vfs_open_home_folder();
    setenv("PATH", saved_path.c_str(), 1);
    ASSERT_EQ(started, 1);
    std::string arg;
    for (int i = 0; i < 500 && !test_read_file(out, &arg); i++)
        usleep(10000);
    EXPECT_EQ(arg, xdg + "/fresh 'quoted' $(x)/Kelvarro|1");
    EXPECT_TRUE(exists(xdg + "/fresh 'quoted' $(x)/Kelvarro"));

    setenv("PATH", "/nonexistent-bin", 1);
    EXPECT_EQ(vfs_open_home_folder(), 0); // no opener: quietly nothing
    setenv("PATH", saved_path.c_str(), 1);
}

TEST_F(StreamTest, BuilderSamplesOpenByGameName)
{
    setenv("KV_HOME", test_data_dir().c_str(), 1);
    vfs_reset_for_tests();
    std::string sample = open_text("@samples/sample.txt");
    EXPECT_EQ(sample.substr(0, 7), "# sampl");
    EXPECT_EQ(open_text("@samples/archived.txt"), sample);
    EXPECT_EQ(open_text("@samples/packed.txt"), sample);
    Stream *s = stream_open("@samples/packed.txt", "rb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->gzip, 1);
    EXPECT_GT(s->base, 0);
    stream_close(s);
}

// Devices, pipes and links that lead out of the game's folders are refused with a message, and a
// refused copy is not stood in for by another; links that stay inside are read. Run in a child, so
// that a read that would wait on a pipe or run on in a device fails at the deadline instead of hanging.
TEST_F(StreamTest, OnlyRegularFilesInsideTheGameFoldersAreRead)
{
    const std::string outside = test_make_temp_dir("outside") + "/";
    put(outside + "secret.txt", "secret");
    put(data + "inner.txt", "inner");
    put(data + "dup.txt", "data copy");
    mkfifo((home + "pipe.txt").c_str(), 0644);
    ASSERT_EQ(symlink("/dev/zero", (home + "zero.txt").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", (home + "dup.txt").c_str()), 0);
    ASSERT_EQ(symlink((outside + "secret.txt").c_str(), (data + "secret.txt").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (home + "away").c_str()), 0);
    ASSERT_EQ(symlink((data + "inner.txt").c_str(), (home + "near.txt").c_str()), 0);
    put(data + "pack.saf", archive_bytes({{"member.txt", "in the archive"}}));
    struct Case {
        const char *name, *text, *message;
    } cases[] = {
        {"@pipe.txt", "<none>", "not a regular file"},
        {"@zero.txt", "<none>", "not a regular file"},
        {"@dup.txt", "<none>", "not a regular file"}, // the data folder's copy does not stand in
        {"@secret.txt", "<none>", "leads outside the game's folders"},
        {"@away/secret.txt", "<none>", "leads outside the game's folders"},
        {"@near.txt", "inner", nullptr},
        {"@member.txt", "in the archive", nullptr},
        {"/dev/zero", "<none>", "not a regular file"}, // a plain path: still no device
    };
    ChildReport r = child_probe(
        [&](std::string *out) {
            bool all = true;
            for (const Case &c : cases) {
                message_ring_clear();
                std::string got = open_text(c.name);
                bool ok = got == c.text && (!c.message || ring_has(c.message));
                if (!ok)
                    *out += std::string(c.name) + " gave \"" + got.substr(0, 20) + "\"; ";
                all = all && ok;
            }
            return all;
        },
        10000, 0);
    EXPECT_TRUE(r.finished) << "a read waited or ran on";
    EXPECT_TRUE(r.passed) << r.text;
    // A plain path is the program's own: it may lie anywhere.
    EXPECT_EQ(open_text((outside + "secret.txt").c_str()), "secret");
}

// A bound ends the data where a reader's use ends, for every way of reading and every kind of stream,
// and says whether the data went on.
TEST_F(StreamTest, BoundEndsTheDataAndTellsWhetherTheyGoOn)
{
    const std::string text = long_text();
    put(data + "plain.txt", text);
    put(data + "packed.txt.gz", test_gzip(text));
    put(data + "pack.saf", archive_bytes({{"member.txt", text}}));
    for (const char *name : {"@plain.txt", "@packed.txt", "@member.txt"}) {
        SCOPED_TRACE(name);
        for (long long bound : {0LL, 1LL, 1000LL, 9000LL, (long long)text.size(), (long long)text.size() + 5}) {
            SCOPED_TRACE(bound);
            const size_t want = bound < (long long)text.size() ? (size_t)bound : text.size();
            Stream *s = stream_open(name, "rb");
            ASSERT_NE(s, nullptr);
            stream_bound(s, bound);
            EXPECT_EQ(read_all(s), text.substr(0, want));
            EXPECT_EQ(stream_bound_cut(s), want < text.size() ? 1 : 0);
            stream_close(s);
            // Block reads and the formatted input stop at the bound too.
            s = stream_open(name, "rb");
            stream_bound(s, bound);
            std::string got(text.size() + 16, '\0');
            got.resize((size_t)stream_read(s, &got[0], (int)got.size()));
            EXPECT_EQ(got, text.substr(0, want));
            stream_close(s);
            s = stream_open(name, "rb");
            stream_bound(s, bound);
            int words = 0;
            char word[64];
            while (stream_scanf(s, " %63s", word) == 1)
                words++;
            const std::string part = text.substr(0, want);
            int expected = 0;
            for (size_t i = 0; i < part.size(); i++)
                expected += part[i] != ' ' && part[i] != '\n' && (i == 0 || part[i - 1] == ' ' || part[i - 1] == '\n');
            EXPECT_EQ(words, expected);
            stream_close(s);
        }
        // A bound may be moved on again after reading up to it.
        Stream *s = stream_open(name, "rb");
        stream_bound(s, 10);
        EXPECT_EQ(read_all(s), text.substr(0, 10));
        stream_bound(s, 20);
        EXPECT_EQ(read_all(s), text.substr(10, 10));
        stream_close(s);
    }
    // Two gigabytes of blanks behind one word cost only the bound.
    put(data + "blanks.txt.gz", repeated::gzip_repeated("word", " ", 2048LL << 20));
    ChildReport r = child_probe(
        [](std::string *) {
            Stream *s = stream_open("@blanks.txt", "rb");
            stream_bound(s, 1 << 20);
            char word[16];
            bool ok = stream_scanf(s, " %15s", word) == 1 && stream_scanf(s, " %15s", word) == -1 && stream_bound_cut(s);
            stream_close(s);
            return ok;
        },
        10000, 0);
    EXPECT_TRUE(r.passed);
    EXPECT_LT(r.seconds, 1.0);
}

// A file made afresh for a save replaces whatever has its name, a link planted there included, and
// never writes through it; so do the numbered backups.
TEST_F(StreamTest, FreshFilesAndBackupsNeverWriteThroughALink)
{
    const std::string outside = test_make_temp_dir("outside") + "/";
    put(outside + "target.txt", "keep me");
    const std::string planted = home + "save.txt.tmp", dangling = home + "save2.txt.tmp";
    ASSERT_EQ(symlink((outside + "target.txt").c_str(), planted.c_str()), 0);
    ASSERT_EQ(symlink((outside + "made-by-link.txt").c_str(), dangling.c_str()), 0);
    for (const std::string &path : {planted, dangling, home + "new/fresh.txt"}) {
        Stream *s = stream_create_fresh(path.c_str());
        ASSERT_NE(s, nullptr) << path;
        stream_puts(s, "new text");
        EXPECT_EQ(stream_close(s), 0);
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
        std::string content;
        ASSERT_TRUE(test_read_file(path, &content));
        EXPECT_EQ(content, "new text");
    }
    std::string kept;
    ASSERT_TRUE(test_read_file(outside + "target.txt", &kept));
    EXPECT_EQ(kept, "keep me");
    EXPECT_FALSE(exists(outside + "made-by-link.txt"));

    // A backup name taken by a link, even one to nowhere, is passed over.
    put(home + "b.txt", "first");
    ASSERT_EQ(symlink((outside + "made-by-backup.txt").c_str(), (home + "b.txt.~1~").c_str()), 0);
    Stream *s = stream_open("@b.txt", "~wb");
    ASSERT_NE(s, nullptr);
    stream_puts(s, "second");
    stream_close(s);
    EXPECT_FALSE(exists(outside + "made-by-backup.txt"));
    std::string backup;
    ASSERT_TRUE(test_read_file(home + "b.txt.~2~", &backup));
    EXPECT_EQ(backup, "first");
}

TEST_F(StreamTest, NamesHeldInFilesMustBeGameFiles)
{
    struct Case {
        const char *name;
        bool kept;
    } cases[] = {
        {"@tiles/dirt.png", true}, {"@a.png", true},       {"/etc/passwd", false}, {"/dev/stdin", false},
        {"dirt.png", false},       {"@../x.png", false},   {"@/etc/passwd", false}, {"@a\\b.png", false},
        {"", false},
    };
    for (const Case &c : cases) {
        message_ring_clear();
        const char *got = vfs_held_name(c.name, "@t/statues");
        EXPECT_EQ(got != nullptr, c.kept) << c.name;
        EXPECT_EQ(ring_has("Refused name"), !c.kept) << c.name;
        if (!c.kept) {
            EXPECT_TRUE(ring_has("in '@t/statues'")) << c.name;
        }
    }
    EXPECT_EQ(vfs_held_name(nullptr, "@t/statues"), nullptr);
}

// Every spelling of one file (extra "." and "/", other letter case through the index, a link) gives the
// same key; other files and other archive members give other keys.
TEST_F(StreamTest, FileKeysFollowTheFileNotTheName)
{
    put(data + "p/one.png", "1");
    put(data + "p/two.png", "2");
    ASSERT_EQ(symlink((data + "p/one.png").c_str(), (data + "p/link.png").c_str()), 0);
    put(data + "pack.saf", archive_bytes({{"m1", "a"}, {"m2", "b"}}));
    auto key_of = [](const char *name) {
        FileKey k = {};
        Stream *s = stream_open(name, "rb");
        EXPECT_NE(s, nullptr) << name;
        if (s) {
            EXPECT_EQ(stream_file_key(s, &k), 1);
            stream_close(s);
        }
        return k;
    };
    const FileKey one = key_of("@p/one.png");
    for (const char *same : {"@p/./one.png", "@p//one.png", "@P/ONE.PNG", "@p/link.png"}) {
        FileKey k = key_of(same);
        EXPECT_TRUE(file_key_equal(&one, &k)) << same;
    }
    const FileKey two = key_of("@p/two.png"), m1 = key_of("@m1"), m2 = key_of("@m2");
    EXPECT_FALSE(file_key_equal(&one, &two));
    EXPECT_FALSE(file_key_equal(&m1, &m2));
    const FileKey none = {};
    EXPECT_FALSE(file_key_equal(&none, &none)) << "an unknown file is no match";
}

} // namespace
