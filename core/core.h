// Core utilities: growable arrays, the message ring and print_message, the fatal allocator, the
// string pool, the in-place sort, file-name suffixes, hexadecimal digits and the working-set tuning.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/wexl_base.h"

// The growable array behind every registry and list: data, capacity, count, element size. It is the
// platform library's array record, so both share one append. Starts at 16 elements, doubles when full.
typedef WexlArray GrowArray;

void grow_array_init(GrowArray *array, int element_size);
// Appends a copy of element (zeros for null). Returns 1, or 0 with the array unchanged.
int grow_array_append(GrowArray *array, const void *element);
// The element's address, null outside 0..count-1.
void *grow_array_at(const GrowArray *array, int index);
// Frees the storage (not what the elements point to) and zeroes the record.
void grow_array_free(GrowArray *array);

// The on-screen message store.
enum { MESSAGE_RING_SLOTS = 1000, MESSAGE_SLOT_BYTES = 128 };
struct MessageRing {
    char slots[MESSAGE_RING_SLOTS][MESSAGE_SLOT_BYTES];
    int next;          // the slot the next message takes
    int visible_lines; // how many of the newest messages are on show
    int line_limit;    // the most lines on show at once
    double deadline;   // g_now after which the frame loop starts retiring lines
};
extern MessageRing g_message_ring;

// Writes one message to the log and into the ring.
void print_message(const char *text);
// print_message of a formatted text (cut at 4095 characters).
void print_messagef(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Empties every slot (start-up).
void message_ring_clear();
// The frame loop's upkeep: once g_now is past the deadline, one visible line goes every 5 s.
void message_ring_expire();

// A new heap block; on failure the audio and the window are closed, "Error" / "Out of virtual
// memory" is shown, and the program exits with status 1.
void *alloc_or_exit(size_t size);
void *realloc_or_exit(void *block, size_t size);
char *strdup_or_exit(const char *text);
[[noreturn]] void out_of_memory_exit();

// The pooled copy of text: equal texts share one copy, never freed or changed.
const char *pool_string(const char *text);

// In-place max-heap sort, ascending: compare(a, b) > 0 when a belongs after b. Not stable.
void heap_sort(void *base, int count, int element_size, int (*compare)(const void *, const void *));

// 1 when text ends in suffix (exact comparison; every text ends in "").
int ends_with(const char *text, const char *suffix);
// The value 0..15 of a hexadecimal digit (either case), -1 for any other character.
int hex_digit_value(char c);

// name with its trailing suffix replaced (alloc_or_exit; the caller frees it), or null when name does
// not end in suffix (exact comparison).
char *replace_suffix(const char *name, const char *suffix, const char *replacement);

// The working-set range for a physical memory size: 0 below 64 MiB, else 1 with the range in bytes.
int working_set_range(uint64_t physical_bytes, uint32_t *minimum, uint32_t *maximum);
// Computes and logs the range at a race start; setting it is a no-op on this system.
void tune_working_set();
// The same with a given memory size (the figure tune_working_set reads from the system).
void tune_working_set_for(uint64_t physical_bytes);
