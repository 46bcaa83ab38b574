// Private to the file layer.
#pragma once

struct Stream;
// Ends the inflater of a gzip stream and frees its state (nothing for plain data).
void stream_gz_end(Stream *stream);
// Frees the search folders; the next vfs_search_dir makes them again.
void vfs_forget_search_dirs();
// Frees the file index and its unique-name list; the next use builds them again.
void vfs_forget_index();
// Reads one ".saf" archive into the index with the given source number.
void vfs_read_archive(const char *path, int source);
struct FileIndexEntry;
// Appends an entry to the index with the next scan order. 0 when memory runs out.
int vfs_add_entry(const FileIndexEntry *entry);
// 1 when the open file fd (opened by path) lies inside a search folder, every link resolved.
int vfs_file_inside_search_dirs(int fd, const char *path);
// Opens path (a search folder followed by a name) with the kernel holding every step of it, links
// included, beneath that folder: the descriptor, or -1. *sure tells whether the answer is final (the
// file is inside, or nothing is there); otherwise (a link that leaves the folder, perhaps for another
// search folder, or a kernel without the call) the caller opens the path itself and asks
// vfs_file_inside_search_dirs.
int vfs_open_beneath(const char *path, int flags, bool *sure);
// a followed by b into out; 0 (out empty) when the whole text would not fit in size bytes.
int vfs_concat(char *out, int size, const char *a, const char *b);
// 1 when the RIPEMD-160 digest of the file's first 1,048,576 bytes (read in 256-byte blocks) is the
// one given as 40 hexadecimal digits.
int vfs_file_matches_digest(const char *path, const char *hex);
