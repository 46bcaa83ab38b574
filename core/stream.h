// The file layer: every data file of the program is read and written through a Stream.
//
// A name beginning with "@" is a game file: it is looked for in the search folders (the home folder,
// then the data folder), each with a ".gz" fallback, and then in the file index over both folders and
// the ".saf" archives found in them. Any other name is a plain path. Reading decompresses gzip data
// transparently and stops at the end of an archive member. Main thread only.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "core/core.h"

enum {
    STREAM_GZ_INPUT_BYTES = 16384,  // compressed bytes read per block
    STREAM_GZ_OUTPUT_BYTES = 1024,  // inflated bytes held for reads of any size
    STREAM_READ_AHEAD_BYTES = 8192, // plain bytes read from the file at once
    STREAM_NO_LIMIT = 2147483647,   // the limit of a plain or gzip stream
    VFS_NAME_BYTES = 512,           // buffer of a search folder + "@" name, and of a renamed path
};

// The inflater with its compressed input block and inflated output buffer; only the file layer sees
// inside it.
struct StreamGzip;

// One open file.
//
// Reading is buffered: the bytes from read_pointer to read_end in ahead were taken from the source but
// not yet delivered (inflated bytes of a gzip stream, or plain bytes read ahead within the limit). position
// counts the bytes delivered, the pending pushed-back byte included; the file's own offset therefore
// runs ahead of base + position by the bytes read ahead.
struct Stream {
    FILE *file;
    int32_t base;             // offset of the data within the file (an archive member's offset)
    int32_t limit;            // bytes that reading may deliver
    int32_t position;         // bytes taken from the stream so far (inflated bytes for gzip)
    int32_t pushback;         // the pushed-back byte, -1 when none
    int gzip;                 // 1 when the data are gzip-compressed
    int32_t compressed_limit; // compressed bytes that belong to the stream
    int32_t compressed_read;  // compressed bytes read so far
    int ended;                // the compressed data have ended (or were found damaged)
    int bounded;              // a reader lowered the limit (stream_bound)
    int32_t open_limit;       // the limit the open gave, before any bound
    StreamGzip *inflate_state;   // made by stream_gz_begin, freed at close; null for plain data
    unsigned char *read_pointer; // the next undelivered byte
    unsigned char *read_end;     // the end of the undelivered bytes
    unsigned char ahead[STREAM_READ_AHEAD_BYTES]; // plain data read ahead, or the inflated bytes
    char label[256];             // the opened path (cut), for messages about damaged data
};

// Opening and closing. Modes are the C library's ("rb", "wb", ...); a mode beginning with "~" first
// copies an existing file to the first free "<path>.~N~" (made afresh, never through a link). Writing
// modes make the parent folders. Null / 0 when the name cannot be opened; nothing is left open or
// allocated.
//
// Reading takes regular files only: a device, a pipe or a socket is refused with a message. The file
// an "@" name reads must lie inside a search folder once every link is resolved; a link leading out is
// refused with a message, and no other copy of the name is tried in its place.
Stream *stream_open(const char *name, const char *mode);
int stream_open_into(Stream *stream, const char *name, const char *mode);
// A plain path ("@" is not interpreted), with the ".gz" fallback for reading.
int vfs_open_file(Stream *stream, const char *path, const char *mode);
// Creates path afresh for writing (the parent folders made first): whatever has that name, a stale
// file or a link planted there, is removed, and the new file is made exclusively without following a
// link, so what is written lands in that folder and nowhere else. For the temporary files of saves.
// Null when it cannot be made.
Stream *stream_create_fresh(const char *path);
// What an open stream reads, as the system knows it: names that lead to the same bytes (other
// spellings, links, a case-blind index match) give equal keys. The caches of shapes and pictures find
// a file they hold already by it.
struct FileKey {
    uint64_t device, inode;
    int64_t size, modified_ns; // so that a new file given the number of a removed one is another file
    int32_t base;              // of the data within the file (an archive member's offset)
    int gzip;
};
// 1 with the key of the stream's file; 0 when the system cannot tell (the key is then zero).
int stream_file_key(const Stream *stream, FileKey *key);
int file_key_equal(const FileKey *a, const FileKey *b);
// Flushes, closes and frees; the close call's result (0 on success).
int stream_close(Stream *stream);
// The same on a caller's record, which is not freed; its file becomes null.
int stream_close_keep(Stream *stream);

// Reading. Each takes the pushed-back byte first.
// The byte path out of line: the pushed-back byte, the end of the data, or a refill of the buffer.
int stream_getc_refill(Stream *stream);
// 0..255, or -1 at the end.
inline int stream_getc(Stream *stream)
{
    if (stream->pushback < 0 && stream->read_pointer < stream->read_end && stream->position < stream->limit) {
        stream->position++;
        return *stream->read_pointer++;
    }
    return stream_getc_refill(stream);
}
char *stream_gets(Stream *stream, char *buffer, int n); // a line with its newline; null at the end
int stream_read(Stream *stream, void *buffer, int n); // the number of bytes read
// The next byte, left pending as the pushed-back byte; -1 at the end.
inline int stream_peek(Stream *stream)
{
    if (stream->pushback >= 0)
        return stream->pushback;
    int c = stream_getc(stream);
    if (c >= 0)
        stream->pushback = c;
    return c;
}
// Plain data only: 0 for gzip, or a position at or beyond the limit. Drops the pushed-back byte.
int stream_seek(Stream *stream, int position);
// Bytes that reading can still deliver (the pushed-back byte included), or -1 when that is not known
// (gzip data, a pipe).
long long stream_remaining(const Stream *stream);

// Bounds what reading may deliver to the first bytes bytes of the data (or what the file holds, when
// less), so that a file which inflates or runs on beyond what its reader can use costs no more than
// that. May be called again to move the bound, never past what the open gave.
void stream_bound(Stream *stream, long long bytes);
// Bounds the next part of the data to at most bytes more from here (never past the bound already set)
// and returns the limit before, which stream_bound_restore puts back: for a reader that knows what one
// record can take, so that blanks or comments before a number cannot run on through a whole file.
int32_t stream_bound_next(Stream *stream, long long bytes);
void stream_bound_restore(Stream *stream, int32_t limit);
// The bytes one number of a text format may take with the blanks and comment lines before it.
enum { STREAM_RECORD_BYTES = 1024 };
// 1 when reading stopped at the bound while the data go on (it looks one byte past the bound); for the
// reader's message before it closes the stream, after which nothing more is read.
int stream_bound_cut(Stream *stream);

// Formatted input: the program's own scanf (see scanf.cpp for its conversions and return rules).
int stream_scanf(Stream *stream, const char *format, ...);
int stream_vscanf(Stream *stream, const char *format, va_list args);
// Flags of the two number readers.
enum { SCAN_SUPPRESS = 1, SCAN_SHORT = 2, SCAN_LONG = 4, SCAN_LONG_LONG = 8 };
// One integer (base 10, 8, 16, or 0 for automatic) or float conversion at the look-ahead. Width 0
// means 1000000. -1 when the data end at the first byte, 0 when no number was read, 1 when one was
// (stored through the next pointer of args unless suppressed).
int stream_scan_integer(Stream *stream, va_list *args, int base, int width, int flags);
int stream_scan_float(Stream *stream, va_list *args, int width, int flags);
// One "%d": the value, or -2147483648 when no number was read.
int stream_read_int(Stream *stream);
// Skips white space and "#" comment lines. Returns 0.
int stream_skip_comments(Stream *stream);

// Writing goes straight to the file: no limit, no position, no compression.
int stream_putc(Stream *stream, int byte);           // 1 when written
int stream_puts(Stream *stream, const char *text);   // the underlying write's result
int stream_write(Stream *stream, const void *data, int n); // bytes written
int stream_printf(Stream *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
int stream_flush(Stream *stream);

// gzip: the member header is parsed here, then raw deflate data are inflated.
int stream_gz_begin(Stream *stream);                    // 1 when inflating can start
int stream_gz_read(Stream *stream, void *buffer, int n); // inflated bytes delivered

// Saving over a file: the new bytes go to "<path>.tmp" in the same folder, made afresh so that a link
// planted under that name is never written through, and only once they were written and closed
// without error is that file renamed over the old one. An "@" name is saved in the home folder
// (search folder 0) and nowhere else, and not at all when its folder leads out of the game's folders
// ("Refused to save '<name>': its folder leads outside the game's folders"); a name the file layer
// refuses is not saved.
enum { STREAM_SAVE_PATH_BYTES = 1024 };
struct StreamSave {
    Stream *stream;                     // write here between open and commit
    char name[STREAM_SAVE_PATH_BYTES];  // the file to replace
    char temp[STREAM_SAVE_PATH_BYTES];  // where the new bytes are written
    const char *label;                  // the file's own name (inside name), for messages
};
// Opens the temporary file; 0 with "Can't open '<label>'\n" when it cannot be opened.
int stream_save_open(StreamSave *save, const char *name);
// Closes, checks and renames; 1 when the new file replaced the old one. On any failure the temporary
// file is removed, the old file stays, "Can't save '<label>': the old file is kept\n" is printed and 0
// is returned.
int stream_save_commit(StreamSave *save);

// Folders and helpers.
// The i-th search folder (ends in "/"), or null when i is negative or past the end. Made on first use.
const char *vfs_search_dir(int i);
// a followed by b, "\" turned into "/" and runs of "/" collapsed; a new allocation the caller frees;
// null when either is null or memory runs out.
char *vfs_join_path(const char *a, const char *b);
// The plain path a name is written at: an "@" name in search folder 0, any other name as it is. 0 with
// a message when the name is refused or does not fit.
int vfs_write_path(const char *name, char out[VFS_NAME_BYTES]);
// Renames a file; "@" names are in search folder 0. 1 on success.
int vfs_rename(const char *from, const char *to);
// Makes search folder 0 and asks the desktop to open it (xdg-open). 1 when it was started.
int vfs_open_home_folder();
// Names the log file (search folder 0 + "lastlog.txt") and checks the data folder: 1 when a search
// folder holds the genuine marker archive.
int setup_log_and_find_data();
// 1 when the game-file name (without its "@") may be used: no ".." component, no leading "/", no "\".
int vfs_name_allowed(const char *name);
// A name read from inside a file (a track's file, a link or animation picture): null stays null, an
// "@" name the layer accepts is returned, and anything else, a path of the system, is refused with
// "Refused name '<name>' in '<file>': files may only name game files (\"@...\")", giving null.
const char *vfs_held_name(const char *name, const char *file);
// 1 when the folder holding path (the text before its last "/") exists and lies inside a search folder,
// every link resolved. Savers of "@" names check it before they write.
int vfs_folder_inside_search_dirs(const char *path);
// Makes every folder on the way to path (the text before each "/"). Paths over 1023 characters: nothing.
void vfs_make_parent_dirs(const char *path);

// The file index over the search folders and their ".saf" archives, built once on first use.
struct FileIndexEntry {
    const char *path; // the real file: full path, or the archive's path (shared by its members)
    const char *name; // what lookups match: the path after the search folder, or the member name
    int32_t offset;   // of the data within the real file
    int32_t size;
    int32_t source;   // search folder index, or D + k for the members of the k-th archive
    int member;       // 1 for an archive member (name is its own copy, path is shared)
    int order;        // scan order, the last tie-break of the sort
    // The first 16 bytes of the name in the sort's order, set by vfs_add_entry: each byte folded to
    // lower case and biased so that unsigned order is the order of its signed value, the end of the
    // name included and zeros after it, packed first byte highest.
    uint64_t key[2];
};

extern GrowArray g_file_index; // of FileIndexEntry, sorted by vfs_compare_entries

// Builds the index on its first call; 1, or 0 when the unique-name list cannot be allocated.
int vfs_build_index();
// Adds every file below directory (names after its first prefix_length characters). 0 when the folder
// cannot be listed or memory runs out, else 1.
int vfs_scan_directory(const char *directory, int prefix_length, int source);
// Names without regard to case (signed bytes after tolower), then smaller source, then scan order.
int vfs_compare_entries(const void *a, const void *b);
// The first entry with that name (case ignored), or -1.
int vfs_find_entry(const GrowArray *index, const char *name);
// The sorted, null-terminated list of unique names (builds the index on first use); null when it
// could not be allocated.
const char *const *vfs_list_names();
// "<name> -> <path>" of entry i, cut to size - 1 characters; 1, or 0 outside the index.
int vfs_describe_entry(int i, char *buffer, int size);
// Fills paths ("@" names, const char *) and names (variant names) with the ".png" skins whose base name
// begins with prefix; entry 0 is the default: path null, name "default".
void list_skin_variants(GrowArray *paths, GrowArray *names, const char *prefix);

// Tests only: forget the search folders and the index so the next use makes them again from the
// current environment.
void vfs_reset_for_tests();
