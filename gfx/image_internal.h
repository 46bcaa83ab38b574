// Picture buffers that grow with the data actually read, shared by the readers of this folder.
//
// A header's sizes are bounded but not trusted: a reader checks the body it declares against the
// bytes the stream can still deliver before it allocates, and where the stream cannot tell (gzip
// data, text bodies) the buffer grows as rows arrive. Main thread only, like the readers.
#pragma once
#include <cstddef>

struct Stream;

// A buffer filled front to back that holds `complete` bytes once everything has arrived.
struct ImageBuffer {
    unsigned char *bytes;
    size_t capacity;
    size_t complete;
};

// Nothing allocated yet.
void image_buffer_begin(ImageBuffer *b, size_t complete);
// The whole buffer at once when the stream is known to hold the `needed` bytes of its body, else
// nothing yet.
void image_buffer_begin_for(ImageBuffer *b, size_t complete, Stream *s, long long needed);
// Room for the first n bytes (at most complete), grown by doubling.
void image_buffer_reserve(ImageBuffer *b, size_t n);
// Reads n bytes at offset `at`, growing the buffer as they arrive (all at once when the stream holds
// them). The number of bytes read.
size_t image_buffer_read(ImageBuffer *b, Stream *s, size_t at, size_t n);
// Frees the bytes.
void image_buffer_free(ImageBuffer *b);

// 1 when a body of `needed` more bytes can still arrive (the stream holds that many, or cannot tell);
// otherwise writes the message of a body that ends early and returns 0.
int image_body_can_arrive(Stream *s, long long needed, const char *word, int w, int h);
// One header or sample number after white space and "#" comment lines, within STREAM_RECORD_BYTES;
// -1 when none can be read.
int image_read_number(Stream *s);
// The message of a body that ends before its declared size.
void image_body_ended(Stream *s, const char *word, int w, int h);
// 1 when a chain of w x h at depth fits in max_bytes; otherwise writes a message and returns 0.
int image_chain_fits(Stream *s, const char *word, int w, int h, int depth, size_t max_bytes);
// A reader refused a picture for its size against a ceiling (image_chain_fits does it itself); the
// registry takes the note after a failed read to say which limit it was.
void image_note_size_refusal();
int image_take_size_refusal();
