// The window's event queue: a time-ordered ring of 256 events, pushed by the event translator and by
// device polling, taken by the game.
#include "platform/window_internal.h"

// Keeps the window's events sorted by time in a ring and hands them out oldest first. The
// event_queue functions do no locking; the window functions hold queue_mutex around them.
// take_event pumps the window's messages first and polls the devices only if the queue had nothing
// to give. A release is stored as the top bit of the code, so codes must fit in the 31 bits below
// it.
static const uint32_t kReleased = 0x80000000u;

// True if time a is at or before time b. From 5 s 900000 to 6 s 100000 the difference of 1 loses 1
// to the borrow and gives 0, which is true; to 5 s 100000 it gives -1, which is false. The
// unsigned subtraction keeps an overflow well defined.
int event_time_not_later(int32_t as, int32_t au, int32_t bs, int32_t bu)
{
    int32_t diff = (int32_t)((uint32_t)bs - (uint32_t)as);
    if (bu < au)
        diff = (int32_t)((uint32_t)diff - 1u);
    return diff >= 0;
}

void event_queue_push(EventQueue *q, int code, int pressed, int seconds, int microseconds)
{
    // When full, the new event is dropped and the 256 waiting ones stay.
    if (q->count >= EVENT_QUEUE_SIZE)
        return;
    int at = (q->head + q->count) % EVENT_QUEUE_SIZE;
    q->codes[at] = (uint32_t)code | (pressed ? 0u : kReleased);
    q->seconds[at] = seconds;
    q->microseconds[at] = microseconds;
    q->count++;
    // Walk the new event back past every event stamped later than it.
    while (at != q->head) {
        int before = (at + EVENT_QUEUE_SIZE - 1) % EVENT_QUEUE_SIZE;
        // Pushing 15 after 10 and 20 swaps it with 20 and stops at 10. Equal stamps stop here too,
        // so they keep the order in which they were pushed.
        if (event_time_not_later(q->seconds[before], q->microseconds[before], q->seconds[at], q->microseconds[at]))
            break;
        uint32_t c = q->codes[at];
        int32_t s = q->seconds[at], u = q->microseconds[at];
        q->codes[at] = q->codes[before];
        q->seconds[at] = q->seconds[before];
        q->microseconds[at] = q->microseconds[before];
        q->codes[before] = c;
        q->seconds[before] = s;
        q->microseconds[before] = u;
        at = before;
    }
}

void event_queue_push_now(EventQueue *q, int code, int pressed)
{
    int s, u;
    wexl_time(&s, &u);
    event_queue_push(q, code, pressed, s, u);
}

// Takes the oldest event, or returns 0 and leaves it in place if it is later than the limit.
// Checking the head is enough because the ring is sorted. A null limit_s means no limit; otherwise
// limit_u must be given as well. The output pointers may be null.
int event_queue_take(EventQueue *q, int *code, int *pressed, int *seconds, int *microseconds,
                     const int32_t *limit_s, const int32_t *limit_u)
{
    if (q->count == 0)
        return 0;
    int at = q->head;
    if (limit_s && !event_time_not_later(q->seconds[at], q->microseconds[at], *limit_s, *limit_u))
        return 0;
    uint32_t c = q->codes[at];
    if (code)
        *code = (int)(c & ~kReleased);
    if (pressed)
        *pressed = (c & kReleased) ? 0 : 1;
    if (seconds)
        *seconds = q->seconds[at];
    if (microseconds)
        *microseconds = q->microseconds[at];
    q->head = (at + 1) % EVENT_QUEUE_SIZE;
    q->count--;
    return 1;
}

void push_window_event(WexlWindow *w, int code, int pressed, int seconds, int microseconds)
{
    mutex_lock(w->queue_mutex);
    event_queue_push(&w->queue, code, pressed, seconds, microseconds);
    mutex_unlock(w->queue_mutex);
}

// The time is read while the mutex is held, so no other push can slip in between stamping and
// storing.
void push_window_event_now(WexlWindow *w, int code, int pressed)
{
    mutex_lock(w->queue_mutex);
    event_queue_push_now(&w->queue, code, pressed);
    mutex_unlock(w->queue_mutex);
}

void push_window_event_ms(WexlWindow *w, int code, int pressed, int64_t ms)
{
    // 12345 ms becomes 12 s and 345000 microseconds.
    push_window_event(w, code, pressed, (int)(ms / 1000), (int)(ms % 1000) * 1000);
}

static int take_event(WexlWindow *w, int *code, int *pressed, int *seconds, int *microseconds,
                      const int32_t *limit_s, const int32_t *limit_u)
{
    if (!w)
        return 0;
    pump_window_messages(w);
    mutex_lock(w->queue_mutex);
    int got = event_queue_take(&w->queue, code, pressed, seconds, microseconds, limit_s, limit_u);
    mutex_unlock(w->queue_mutex);
    if (got)
        return 1;
    // Called without the mutex, because polled devices push through push_window_event_ms, which
    // locks it itself.
    poll_input_devices(w->devices);
    mutex_lock(w->queue_mutex);
    got = event_queue_take(&w->queue, code, pressed, seconds, microseconds, limit_s, limit_u);
    mutex_unlock(w->queue_mutex);
    return got;
}

int wexl_next_event(WexlWindow *w, int *code, int *pressed)
{
    return take_event(w, code, pressed, nullptr, nullptr, nullptr, nullptr);
}

int wexl_next_event_timed(WexlWindow *w, int *code, int *pressed, int *seconds, int *microseconds)
{
    return take_event(w, code, pressed, seconds, microseconds, nullptr, nullptr);
}

// An event later than the given time stays queued for a later call, and the result is 0.
int wexl_next_event_until(WexlWindow *w, int *code, int *pressed, int seconds, int microseconds)
{
    int32_t ls = seconds, lu = microseconds;
    return take_event(w, code, pressed, nullptr, nullptr, &ls, &lu);
}
