// The file index: scanning, archive reading and its messages, order and lookup, the unique-name
// list, entry descriptions and the skin lister, over small fixture trees.
#include "core/stream.h"
#include "core/vfs_internal.h"
#include "tests/support/folders.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void put(const std::string &path, const std::string &bytes)
{
    for (size_t i = 1; i < path.size(); i++)
        if (path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0755);
    ASSERT_TRUE(test_write_file(path, bytes.data(), bytes.size())) << path;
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

// Every message since the last clear, oldest first.
std::vector<std::string> messages()
{
    std::vector<std::string> out;
    for (int i = 0; i < g_message_ring.next; i++)
        out.push_back(g_message_ring.slots[i]);
    return out;
}

bool has_message(const std::string &text)
{
    for (const std::string &m : messages())
        if (m == text)
            return true;
    return false;
}

const FileIndexEntry *entry(int i)
{
    return (const FileIndexEntry *)grow_array_at(&g_file_index, i);
}

const FileIndexEntry *find(const char *name)
{
    return entry(vfs_find_entry(&g_file_index, name));
}

std::string read_name(const char *name)
{
    Stream *s = stream_open(name, "rb");
    if (!s)
        return "<none>";
    std::string out;
    for (int c; (c = stream_getc(s)) >= 0;)
        out += (char)c;
    stream_close(s);
    return out;
}

using IndexTest = FreshFoldersTest;

TEST_F(IndexTest, ArchivesMessagesAndSourceNumbers)
{
    // Archives are read in name order: a.saf (source 2), b.saf (3, damaged), c.saf (4).
    put(data + "a.saf", archive_bytes({{"shared.txt", "from a"}, {"only_a.txt", "A"}}));
    put(data + "b.saf", "12 lost.txt\n");
    put(home + "c.saf", archive_bytes({{"shared.txt", "from c"}, {"x//y///z.txt", "twelve bytes"}, {"inner.saf", "3 q\n-\nabc"}}));
    ASSERT_EQ(vfs_build_index(), 1);

    EXPECT_TRUE(has_message("Indexing \"" + data + "a.saf\""));
    EXPECT_TRUE(has_message("Added \"shared.txt\"\n"));
    EXPECT_TRUE(has_message("Added \"only_a.txt\"\n"));
    EXPECT_TRUE(has_message("fgets failed"));
    EXPECT_EQ(vfs_find_entry(&g_file_index, "lost.txt"), -1);

    // c.saf lives in the home folder but sorts after b.saf: its members have source 4.
    const FileIndexEntry *z = find("x/y/z.txt");
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->source, 4);
    EXPECT_EQ(z->size, 12);
    EXPECT_EQ(std::string(z->path), home + "c.saf");
    EXPECT_EQ(find("only_a.txt")->source, 2);
    // A member named ".saf" is only a member.
    ASSERT_NE(find("inner.saf"), nullptr);
    EXPECT_EQ(vfs_find_entry(&g_file_index, "q"), -1);

    EXPECT_EQ(read_name("@shared.txt"), "from a"); // the archive whose name sorts first
    EXPECT_EQ(read_name("@x/y/z.txt"), "twelve bytes");
    put(data + "shared.txt", "plain data");         // found directly, before the index
    EXPECT_EQ(read_name("@shared.txt"), "plain data");
}

TEST_F(IndexTest, DamagedArchivesAddNothing)
{
    struct Case {
        const char *bytes;
        const char *message;
    } cases[] = {
        {"3 a\n-", "Missing newline"},                 // the terminator without its line feed
        {"3 a\nnonsense\n-\nabc", "Missing terminator"}, // a line with no number
        {"-5 a\n-\nabcde", "Bad member size"},          // a negative size
        {"99999999999 a\n-\n", "Bad member size"},      // beyond 32 bits
        {"2000000000 a\n2000000000 b\n-\n", "Bad member size"}, // offsets beyond 32 bits
        {"", "fgets failed"},
    };
    for (const Case &c : cases) {
        SetUp();
        put(data + "bad.saf", c.bytes);
        put(data + "good.saf", archive_bytes({{"ok.txt", "ok"}}));
        vfs_build_index();
        EXPECT_TRUE(has_message(c.message)) << c.bytes;
        EXPECT_EQ(vfs_find_entry(&g_file_index, "a"), -1) << c.bytes;
        EXPECT_EQ(vfs_find_entry(&g_file_index, "b"), -1) << c.bytes;
        EXPECT_EQ(find("ok.txt")->source, 3) << c.bytes;
        EXPECT_EQ(read_name("@ok.txt"), "ok");
    }
    // A header line longer than the line buffer.
    SetUp();
    put(data + "long.saf", "1 " + std::string(1100, 'n') + "\n-\nx");
    vfs_build_index();
    EXPECT_TRUE(has_message("Missing newline"));
    EXPECT_EQ(g_file_index.count, 1);
}

TEST_F(IndexTest, ArchiveOffsetsAndLineEndings)
{
    // "\r" before the line feed belongs to the name; zero-size members take no bytes.
    std::string bytes = "4 one\r\n0 empty\n3 two\n-\nAAAAbbb";
    put(data + "p.saf", bytes);
    vfs_build_index();
    const FileIndexEntry *one = find("one\r");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->offset, 23); // 7 + 8 + 6 header bytes and "-\n"
    EXPECT_EQ(find("empty")->offset, 27);
    EXPECT_EQ(find("two")->offset, 27);
    EXPECT_EQ(read_name("@two"), "bbb");
    EXPECT_EQ(read_name("@empty"), "");
    // "@ONE\r" reaches it through the index without regard to case.
    EXPECT_EQ(read_name("@ONE\r"), "AAAA");
}

TEST_F(IndexTest, OrderLookupAndUniqueNames)
{
    put(home + "B.txt", "1");
    put(data + "b.txt", "2");
    put(data + "a.txt", "3");
    put(data + "a.TXT", "4");
    put(data + "sub/c.txt", "5");
    put(data + "\xe9.txt", "6");
    put(data + "ab", "7");
    put(data + "pack.saf", archive_bytes({{"dup", "first"}, {"dup", "second"}, {"B.TXT", "m"}}));
    ASSERT_EQ(vfs_build_index(), 1);
    std::vector<std::string> order;
    for (int i = 0; i < g_file_index.count; i++)
        order.push_back(std::string(entry(i)->name) + ":" + std::to_string(entry(i)->source));
    // Case-blind names, a prefix first, bytes above 127 first of all; then source, exact bytes and
    // scan order.
    std::vector<std::string> expected = {"\xe9.txt:1", "a.TXT:1", "a.txt:1", "ab:1", "B.txt:0", "b.txt:1",
                                         "B.TXT:2", "dup:2", "dup:2", "pack.saf:1", "sub/c.txt:1"};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(read_name("@dup"), "first");

    EXPECT_EQ(vfs_find_entry(&g_file_index, "B.TXT"), 4);
    EXPECT_EQ(vfs_find_entry(&g_file_index, "SUB/C.TXT"), 10);
    EXPECT_EQ(vfs_find_entry(&g_file_index, "\xe9.TXT"), 0);
    EXPECT_EQ(vfs_find_entry(&g_file_index, "zzz"), -1);  // after every entry
    EXPECT_EQ(vfs_find_entry(&g_file_index, "a"), -1);    // a prefix only
    EXPECT_EQ(vfs_find_entry(&g_file_index, "b.txt2"), -1);
    GrowArray empty = {nullptr, 0, 0, (int)sizeof(FileIndexEntry)};
    EXPECT_EQ(vfs_find_entry(&empty, "a.txt"), -1);

    std::vector<std::string> unique;
    for (const char *const *n = vfs_list_names(); *n; n++)
        unique.push_back(*n);
    std::vector<std::string> expected_unique = {"\xe9.txt", "a.TXT", "ab", "B.txt", "dup", "pack.saf", "sub/c.txt"};
    EXPECT_EQ(unique, expected_unique);
}

// The order written out plainly: signed bytes after tolower, the end included; then source, exact
// bytes, scan order.
int plain_order(const FileIndexEntry &x, const FileIndexEntry &y)
{
    for (size_t i = 0;; i++) {
        int a = (signed char)tolower((unsigned char)x.name[i]), b = (signed char)tolower((unsigned char)y.name[i]);
        if (a != b)
            return a - b;
        if (a == 0)
            break;
    }
    if (x.source != y.source)
        return x.source - y.source;
    int d = strcmp(x.name, y.name);
    return d ? d : x.order - y.order;
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

// Names that part before, at and after the first 16 bytes (which the sort compares in one go), in
// letter case, at bytes above 127 and at the end of the shorter name.
TEST_F(IndexTest, EntryOrderAgreesWithThePlainComparisonAroundTheSixteenthByte)
{
    const char *names[] = {
        "models/part12_3.txt", "models/part12_34.txt", "models/part12_34", "MODELS/PART12_34", "models/part12_3",
        "models/part12_34x", "models/part12_34\xe9", "models/part12_3\xe9", "models/part12_3A", "models/part12_3a",
        "models/part12_3b", "", "a", "A", "\xe9", "models/part12_34.txt2", "models/part12_34.TXT",
        "abcdefgh", "abcdefghi", "abcdefg", "ABCDEFGH\x80", "abcdefgh\x7f",
    };
    std::vector<FileIndexEntry> entries;
    for (int source = 0; source < 2; source++)
        for (const char *n : names) {
            char *path = strdup(n); // the index frees it
            FileIndexEntry e = {path, path, 0, 0, source, 0, 0, {0, 0}};
            ASSERT_TRUE(vfs_add_entry(&e));
            entries.push_back(*entry(g_file_index.count - 1));
        }
    for (const FileIndexEntry &x : entries)
        for (const FileIndexEntry &y : entries)
            EXPECT_EQ(sign(vfs_compare_entries(&x, &y)), sign(plain_order(x, y)))
                << "'" << x.name << "':" << x.source << " against '" << y.name << "':" << y.source;
}

TEST_F(IndexTest, ScanSkipsFolderLinksAndSpecialFiles)
{
    put(data + "real/f.txt", "f");
    ASSERT_EQ(symlink((data + "real").c_str(), (data + "real/loop").c_str()), 0);
    ASSERT_EQ(symlink((data + "real/f.txt").c_str(), (data + "link.txt").c_str()), 0);
    ASSERT_EQ(symlink((data + "missing").c_str(), (data + "dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((data + "pipe").c_str(), 0644), 0);
    ASSERT_EQ(vfs_build_index(), 1);
    std::vector<std::string> names;
    for (int i = 0; i < g_file_index.count; i++)
        names.push_back(entry(i)->name);
    EXPECT_EQ(names, (std::vector<std::string>{"link.txt", "real/f.txt"}));
    EXPECT_EQ(vfs_scan_directory((data + "nowhere").c_str(), 1, 0), 0);
}

TEST_F(IndexTest, DescribeEntry)
{
    put(data + "abc.txt", "x");
    vfs_build_index();
    char buffer[256];
    ASSERT_EQ(vfs_describe_entry(0, buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), "abc.txt -> " + data + "abc.txt");
    char small[10];
    memset(small, 'X', sizeof small);
    ASSERT_EQ(vfs_describe_entry(0, small, 9), 1);
    EXPECT_STREQ(small, "abc.txt ");
    EXPECT_EQ(small[9], 'X');
    EXPECT_EQ(vfs_describe_entry(1, buffer, sizeof buffer), 0);
    EXPECT_EQ(vfs_describe_entry(-1, buffer, sizeof buffer), 0);
}

TEST_F(IndexTest, SkinVariants)
{
    for (const char *name : {"wheels-red.png", "textures/wheels-blue.png", "wheels-.png", "wheels-red_norm.png",
                             "wheels-red_spec.png", "Wheels-green.png", "wheels-grey.PNG", "wheels-x.txt",
                             "other/my-wheels-no.png"})
        put(data + name, "p");
    put(home + "wheels-red.png", "home copy");
    GrowArray paths = {}, names = {};
    list_skin_variants(&paths, &names, "wheels-");
    std::vector<std::string> got;
    for (int i = 0; i < paths.count; i++) {
        const char *p = *(const char **)grow_array_at(&paths, i);
        const char *n = *(const char **)grow_array_at(&names, i);
        got.push_back(std::string(p ? p : "(null)") + "=" + n);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"(null)=default", "@textures/wheels-blue.png=blue",
                                             "@wheels-.png=", "@wheels-red.png=red"}));
    // A second call empties the lists first.
    list_skin_variants(&paths, &names, "nothing-");
    EXPECT_EQ(paths.count, 1);
    EXPECT_EQ(names.count, 1);
    grow_array_free(&paths);
    grow_array_free(&names);
}

TEST_F(IndexTest, BuiltOnceForTheRun)
{
    put(data + "one.txt", "1");
    EXPECT_EQ(read_name("@one.txt"), "1"); // the first open builds the index
    int count = g_file_index.count;
    put(data + "two.txt", "2");
    EXPECT_EQ(read_name("@two.txt"), "2"); // found directly
    EXPECT_EQ(g_file_index.count, count);
    EXPECT_EQ(vfs_find_entry(&g_file_index, "two.txt"), -1);
}

} // namespace
