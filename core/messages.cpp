// The message ring: every message the player should see, also written to the log.
#include "core/core.h"
#include "core/globals.h"
#include "platform/wexl_base.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Printing logs the whole text first, then stores a possibly shortened copy in the next slot,
// overwriting the oldest once the ring is full. Expiry lowers only the visible line count, leaving
// the stored text in place.
MessageRing g_message_ring = {{}, 0, 0, 5, 0.0};

void print_message(const char *text)
{
    size_t n = strlen(text);
    const char *format = n > 0 && text[n - 1] == '\n' ? "%s%s" : "%s%s\n";
    // Text holding an escape byte gets a terminal reset in the log, so its colours don't run into
    // later output.
    const char *suffix = strchr(text, 0x1b) ? "\033[0m" : "";
    wexl_log(format, text, suffix);

    MessageRing &ring = g_message_ring;
    int slot = ring.next;
    ring.next = ring.next >= MESSAGE_RING_SLOTS - 1 ? 0 : ring.next + 1;
    size_t keep = n < MESSAGE_SLOT_BYTES - 1 ? n : MESSAGE_SLOT_BYTES - 1;
    memcpy(ring.slots[slot], text, keep);
    ring.slots[slot][keep] = 0;
    if (ring.visible_lines < ring.line_limit)
        ring.visible_lines++;
    ring.deadline = g_now + 2.0;
}

void print_messagef(const char *format, ...)
{
    char text[4096];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    print_message(text);
}

// Empties the texts only; the write position, line count and deadline carry on.
void message_ring_clear()
{
    for (int i = 0; i < MESSAGE_RING_SLOTS; i++)
        g_message_ring.slots[i][0] = 0;
}

void message_ring_expire()
{
    MessageRing &ring = g_message_ring;
    if (g_now > ring.deadline && ring.visible_lines > 0) {
        ring.visible_lines--;
        // After a message at time 10 the first line goes once 12 has passed, the next over 5
        // seconds later.
        ring.deadline = g_now + 5.0;
    }
}
