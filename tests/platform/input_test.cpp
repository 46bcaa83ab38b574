// The event queue, devices, device codes, axis handles and aliases on a window record without a system
// window: nothing here needs a display.
#include "platform/window_internal.h"
#include "platform/wexl_testing_internal.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the input layer through three stages: a bare EventQueue filled and emptied by hand, a
// window record whose queue is read through the public calls, and fake devices hung on such a
// record. FakeDevice counts the calls made to it, so a test can see when the layer opens, starts,
// polls and stops a device. The Devices fixture gives each of its tests a fresh record and an
// empty alias table, because aliases belong to the process and not to a window. Codes tie the
// parts together: a device id sits in the upper 16 bits and a button index in the lower 16.
struct Taken {
    int code, pressed, seconds, microseconds;
};

std::vector<Taken> take_all(EventQueue *q)
{
    std::vector<Taken> out;
    Taken t;
    // The two null pointers set no time limit, so the loop runs until the queue is empty.
    while (event_queue_take(q, &t.code, &t.pressed, &t.seconds, &t.microseconds, nullptr, nullptr))
        out.push_back(t);
    return out;
}

TEST(EventQueue, KeepsTimeOrderAndArrivalOrderForEqualStamps)
{
    // A zeroed struct is a valid empty queue; no init call is needed.
    EventQueue q = {};
    event_queue_push(&q, 1, 1, 5, 0);
    event_queue_push(&q, 2, 1, 5, 0);      // equal: after 1
    // 4 s and 999000 us is 1000 us before 5 s, so this late arrival has to move ahead of two
    // events already stored.
    event_queue_push(&q, 3, 0, 4, 999000); // earlier: before both
    event_queue_push(&q, 4, 1, 5, 0);      // equal again: after 2
    event_queue_push(&q, 5, 1, 5, 1000);   // later: last
    auto got = take_all(&q);
    ASSERT_EQ(got.size(), 5u);
    int order[] = {3, 1, 2, 4, 5};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(got[i].code, order[i]) << i;
    EXPECT_EQ(got[0].pressed, 0);
    EXPECT_EQ(got[0].seconds, 4);
    EXPECT_EQ(got[0].microseconds, 999000);
    EXPECT_EQ(got[1].pressed, 1);
}

TEST(EventQueue, OrdersAcrossTheRingWrapAndSecondsWrap)
{
    EventQueue q = {};
    // Move the head near the end of the ring so new events wrap around it.
    for (int i = 0; i < 250; i++)
        event_queue_push(&q, i, 1, 0, 0);
    take_all(&q);
    // Taking moves the head forward and does not reset it when the queue empties. With 256 slots,
    // the next ten events fill slots 250 to 255 and then 0 to 3.
    EXPECT_EQ(q.head, 250);
    // Seconds compare with wrapping: 0x7fffffff is just before INT32_MIN.
    for (int i = 0; i < 10; i++)
        event_queue_push(&q, 100 + i, 1, i % 2 ? INT32_MIN : 0x7fffffff, 0);
    auto got = take_all(&q);
    ASSERT_EQ(got.size(), 10u);
    int order[] = {100, 102, 104, 106, 108, 101, 103, 105, 107, 109};
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(got[i].code, order[i]) << i;
}

TEST(EventQueue, The257thEventIsLost)
{
    EventQueue q = {};
    // Stamps rise with i, so the refused event is both the newest and the last to arrive. A full
    // queue keeps what it holds: code 255 is still at the back and 256 is gone.
    for (int i = 0; i < 257; i++)
        event_queue_push(&q, i, 1, 1, i);
    EXPECT_EQ(q.count, 256);
    auto got = take_all(&q);
    ASSERT_EQ(got.size(), 256u);
    EXPECT_EQ(got.back().code, 255);
    // Room again after taking.
    event_queue_push(&q, 999, 1, 2, 0);
    EXPECT_EQ(q.count, 1);
}

TEST(EventQueue, UntilBeforeTheOldestEventTakesNothing)
{
    WexlWindow *w = window_record_create("t", 64, 64, 0);
    ASSERT_NE(w, nullptr);
    push_window_event(w, 0x101E, 1, 10, 500000);
    push_window_event(w, 0x101E, 0, 10, 600000);
    int code = -1, pressed = -1;
    EXPECT_EQ(wexl_next_event_until(w, &code, &pressed, 10, 499000), 0);
    // The microseconds here are larger than the event's 500000, but the second is smaller, and
    // seconds decide first.
    EXPECT_EQ(wexl_next_event_until(w, &code, &pressed, 9, 999999), 0);
    EXPECT_EQ(w->queue.count, 2);
    // A call that returns 0 leaves the outputs as they were, so the -1 is still there.
    EXPECT_EQ(code, -1);
    // Equal time is "not later": taken.
    EXPECT_EQ(wexl_next_event_until(w, &code, &pressed, 10, 500000), 1);
    EXPECT_EQ(code, 0x101E);
    EXPECT_EQ(pressed, 1);
    // One microsecond short of the release at 600000, so it stays queued for the untimed call
    // below.
    EXPECT_EQ(wexl_next_event_until(w, &code, &pressed, 10, 599999), 0);
    int s, us;
    EXPECT_EQ(wexl_next_event_timed(w, &code, &pressed, &s, &us), 1);
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(s, 10);
    EXPECT_EQ(us, 600000);
    EXPECT_EQ(wexl_next_event(w, &code, &pressed), 0);
    window_record_free(w);
}

TEST(EventQueue, PushNowStampsOnTheLibraryClock)
{
    WexlWindow *w = window_record_create("t", 64, 64, 0);
    // The two clock reads bracket the push, so the stamp can be checked without knowing its exact
    // value.
    int64_t before = wexl_time_ms();
    push_window_event_now(w, WEXL_CLOSE, 1);
    int64_t after = wexl_time_ms();
    int code, pressed, s, us;
    ASSERT_EQ(wexl_next_event_timed(w, &code, &pressed, &s, &us), 1);
    int64_t t = (int64_t)s * 1000 + us / 1000;
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);
    // The clock counts whole milliseconds, so the microseconds are a multiple of 1000.
    EXPECT_EQ(us % 1000, 0);
    window_record_free(w);
}

// A device with counters, to watch the device layer call its operations.
struct FakeDevice {
    // Must stay the first member: the callbacks get an InputDevice pointer and cast it straight to
    // FakeDevice, which works only while both share one address.
    InputDevice base;
    int starts, stops, polls, opens;
    int start_result;
    int values[4];
};

// The comma operator counts the call and then returns 1, the success value.
int fake_open(InputDevice *d) { return ++((FakeDevice *)d)->opens, 1; }
int fake_start(InputDevice *d)
{
    FakeDevice *f = (FakeDevice *)d;
    f->starts++;
    return f->start_result;
}
void fake_stop(InputDevice *d) { ((FakeDevice *)d)->stops++; }
int fake_read(InputDevice *d, int i) { return ((FakeDevice *)d)->values[i]; }
void fake_poll(InputDevice *d)
{
    FakeDevice *f = (FakeDevice *)d;
    f->polls++;
    // Queues a press of button 1, so a take that polls on an empty queue has something to return.
    push_window_event(d->window, d->device_code + 1, 1, 0, 0);
}
// Lives outside the device because fake_destroy frees the counters. -1 means that no fake was
// destroyed since the last reset.
int s_stops_at_destroy = -1;
void fake_destroy(InputDevice *d)
{
    s_stops_at_destroy = ((FakeDevice *)d)->stops;
    free(d);
}

// The window record gets the device, and fake_destroy frees it, so the returned pointer is good
// only until the devices close. The name is kept as a pointer and must outlive the device.
FakeDevice *add_fake(WexlWindow *w, const char *name, int buttons, int axes)
{
    FakeDevice *f = (FakeDevice *)calloc(1, sizeof(FakeDevice));
    f->base.name = name;
    // The id is picked before the device is added, so it can collide only with devices added
    // earlier.
    f->base.device_code = device_id_for_name(w, name);
    f->base.button_count = buttons;
    f->base.axis_count = axes;
    f->base.open_buttons = fake_open;
    f->base.start_axes = fake_start;
    f->base.stop_axes = fake_stop;
    f->base.read_axis = fake_read;
    f->base.poll = fake_poll;
    f->base.destroy = fake_destroy;
    f->start_result = 1;
    add_input_device(w, &f->base);
    return f;
}

struct Devices : testing::Test {
    WexlWindow *w = nullptr;
    void SetUp() override
    {
        input_aliases_reset_for_tests();
        w = window_record_create("t", 64, 64, 0);
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override
    {
        window_record_free(w);
        input_aliases_reset_for_tests();
    }
};

TEST_F(Devices, IdsFromNameSumsAndTheNextFreeOne)
{
    // (second * 256 + first + third) mod 32768.
    int expect = (('b' * 256) + 'a' + 'c') % 32768;
    EXPECT_EQ(device_id_for_name(w, "abc"), expect << 16);
    add_fake(w, "abc", 0, 0);
    // "cba" sums to the same: it takes the next id.
    EXPECT_EQ(device_id_for_name(w, "cba"), (expect + 1) << 16);
    add_fake(w, "cba", 0, 0);
    // 25284 and 25285 are both taken now, so the search goes on to 25286. A name alone does not
    // fix its id; the order of adding counts too.
    EXPECT_EQ(device_id_for_name(w, "abc"), (expect + 2) << 16);
}

TEST_F(Devices, IdsOfUtf8NamesStayPositiveFifteenBits)
{
    // Bytes above 0x7f are negative as signed bytes; the id is masked, never negative.
    const char *names[] = {"\xc3\xa9\xc3\xa9", "\xe2\x80\x94Pad", "\xff", "\x80\x80\x80\x80\x80\x80"};
    for (const char *n : names) {
        int code = device_id_for_name(w, n);
        int id = code >> 16;
        EXPECT_GT(id, 0) << n;
        // Staying below 32768 keeps the sign bit of the shifted code clear, so the code is
        // positive as an int.
        EXPECT_LT(id, 32768) << n;
        EXPECT_EQ(code & 0xFFFF, 0);
        int even = 0, odd = 0;
        for (int i = 0; n[i]; i++)
            (i % 2 ? odd : even) += (signed char)n[i];
        int raw = (odd * 256 + even) & 0x7FFF;
        if (raw != 0) {
            EXPECT_EQ(id, raw) << n;
        }
    }
    // A sum of zero is never an id.
    EXPECT_EQ(device_id_for_name(w, ""), 1 << 16);
}

TEST_F(Devices, BindingAButtonOpensTheDeviceAndNamesRoundTrip)
{
    FakeDevice *f = add_fake(w, "Pad", 4, 2);
    int code = 0;
    ASSERT_EQ(wexl_bind_button(w, &code, "Pad.key[3]"), 1);
    EXPECT_EQ(code, f->base.device_code + 3);
    EXPECT_EQ(f->opens, 1);
    // Binding marks the device open, and this is what makes it eligible for polling.
    EXPECT_EQ(f->base.buttons_open, 1);
    ASSERT_EQ(wexl_bind_button(w, &code, "Pad button 2"), 1);
    EXPECT_EQ(code, f->base.device_code + 2);
    EXPECT_STREQ(wexl_button_name(w, code), "Pad button 2");
    int again = 0;
    // The text that wexl_button_name returns is itself a valid binding, so a stored name leads
    // back to the same code.
    ASSERT_EQ(wexl_bind_button(w, &again, wexl_button_name(w, code)), 1);
    EXPECT_EQ(again, code);
    // Out of range, unknown devices and bad forms.
    const char *bad[] = {"Pad.key[4]", "Pad.key[-1]", "Pad.key[256]", "Pads.key[0]", "Pad key 1", "Pad.axis[0]", ""};
    for (const char *b : bad)
        EXPECT_EQ(wexl_bind_button(w, &again, b), 0) << b;
    EXPECT_EQ(wexl_button_name(w, f->base.device_code + 4), nullptr);
    EXPECT_EQ(wexl_button_name(w, (0x1234 << 16) + 1), nullptr);
    EXPECT_EQ(wexl_button_name(w, 'a'), nullptr);
}

TEST_F(Devices, TakingPollsOpenDevicesOnlyWhenTheQueueIsEmpty)
{
    FakeDevice *closed = add_fake(w, "Closed", 2, 0);
    FakeDevice *open = add_fake(w, "Open", 2, 0);
    int code;
    ASSERT_EQ(wexl_bind_button(w, &code, "Open.key[0]"), 1);
    // Queued before the first take, so that take is served from the queue without any poll.
    push_window_event(w, 77, 1, 0, 0);
    int pressed;
    ASSERT_EQ(wexl_next_event(w, &code, &pressed), 1);
    EXPECT_EQ(code, 77);
    EXPECT_EQ(open->polls, 0);
    // The queue is empty now, so this take polls "Open" and returns what fake_poll pushed.
    // "Closed" has no bound button and is left alone.
    ASSERT_EQ(wexl_next_event(w, &code, &pressed), 1);
    EXPECT_EQ(code, open->base.device_code + 1);
    EXPECT_EQ(open->polls, 1);
    EXPECT_EQ(closed->polls, 0);
}

TEST_F(Devices, AxisHandlesCountUsersPerDevice)
{
    FakeDevice *f = add_fake(w, "Wheel", 0, 3);
    // Only index 2 has a value, so reading -1234 proves that the handle keeps its own axis index.
    f->values[2] = -1234;
    AxisHandle *a = wexl_open_axis(w, "Wheel.axis[2]");
    AxisHandle *b = wexl_open_axis(w, "Wheel axis 2");
    ASSERT_TRUE(a && b);
    // The device starts for its first user only and stops when the last handle closes; both
    // spellings of the name share that count.
    EXPECT_EQ(f->starts, 1);
    EXPECT_EQ(f->base.axis_users, 2);
    EXPECT_EQ(wexl_read_axis(b), -1234);
    wexl_close_axis(a);
    EXPECT_EQ(f->stops, 0);
    wexl_close_axis(b);
    EXPECT_EQ(f->stops, 1);
    EXPECT_EQ(f->base.axis_users, 0);
    EXPECT_EQ(wexl_open_axis(w, "Wheel.axis[3]"), nullptr);
    EXPECT_EQ(wexl_open_axis(w, "Wheel.axis[-1]"), nullptr);
    EXPECT_EQ(wexl_open_axis(w, "Wheel2.axis[0]"), nullptr);
    // A device that cannot start gives no handle and no user.
    f->start_result = 0;
    EXPECT_EQ(wexl_open_axis(w, "Wheel.axis[0]"), nullptr);
    EXPECT_EQ(f->base.axis_users, 0);
}

TEST_F(Devices, ClosingDevicesStopsStartedAxesFirst)
{
    FakeDevice *f = add_fake(w, "Stick", 0, 1);
    AxisHandle *h = wexl_open_axis(w, "Stick.axis[0]"); // still open when the devices close
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(f->stops, 0);
    // Devices destroyed by earlier tests have written here too, so the value is cleared first.
    s_stops_at_destroy = -1;
    close_input_devices(w);
    EXPECT_EQ(w->devices, nullptr);
    EXPECT_EQ(s_stops_at_destroy, 1);
    free(h); // its device is gone: only the handle's memory is left
}

TEST_F(Devices, CursorDeviceAndItsAliases)
{
    LogCapture log;
    ASSERT_EQ(open_cursor_device(w), 1);
    AxisHandle *x = wexl_open_axis(w, "cursor-x");
    AxisHandle *y = wexl_open_axis(w, "cursor-y");
    ASSERT_TRUE(x && y);
    EXPECT_EQ(x->index, 0);
    EXPECT_EQ(y->index, 1);
    EXPECT_EQ(wexl_read_axis(x), 0); // no system window: no cursor
    wexl_close_axis(x);
    wexl_close_axis(y);
    EXPECT_EQ(wexl_add_alias("cursor-x", "Pad.axis[0]"), 0);
    // The first alias wins: the second call returns 0, logs this line and leaves the old target in
    // place.
    EXPECT_NE(log.text().find("Second alias for 'cursor-x' ('Pad.axis[0]') ignored\n"), std::string::npos);
    EXPECT_STREQ(resolve_alias("cursor-x"), "cursor.axis[0]");
    // Cursor axes are not listed.
    EXPECT_EQ(wexl_axis_names(w)[0], nullptr);
}

TEST_F(Devices, AliasesAreOneStepDeep)
{
    add_fake(w, "Pad", 2, 1);
    ASSERT_EQ(wexl_add_alias("fire", "Pad.key[1]"), 1);
    ASSERT_EQ(wexl_add_alias("shoot", "fire"), 1);
    ASSERT_EQ(wexl_add_alias("go", "Space"), 1);
    int code = 0;
    EXPECT_EQ(wexl_bind_button(w, &code, "fire"), 1);
    EXPECT_EQ(code & 0xFFFF, 1);
    // "shoot" becomes the text "fire", which is then read as a button name and matches none.
    EXPECT_EQ(wexl_bind_button(w, &code, "shoot"), 0); // "fire" is not resolved again
    EXPECT_EQ(wexl_bind_button(w, &code, "go"), 1);
    EXPECT_EQ(code, 0x1039);
    EXPECT_STREQ(resolve_alias("unknown"), "unknown");
}

TEST_F(Devices, AxisNamesRegisterOnceWhileTheWindowOpens)
{
    WexlArray names = {nullptr, 0, 0, (int)sizeof(const char *)};
    EXPECT_EQ(register_axis_name(w, "Pad axis 0"), 0); // not opening
    w->opening_axis_names = &names;
    // A local buffer gives the name a different address from the literal below, so the duplicate
    // must be found by text.
    char buf[32];
    strcpy(buf, "Pad axis 0");
    EXPECT_EQ(register_axis_name(w, buf), 1);
    EXPECT_EQ(register_axis_name(w, "Pad axis 0"), 1);
    EXPECT_EQ(register_axis_name(w, "Pad axis 1"), 1);
    w->opening_axis_names = nullptr;
    ASSERT_EQ(names.count, 2);
    // The list holds the interned pointer and not buf, so it stays good after buf goes away. Only
    // the array itself is freed here.
    EXPECT_EQ(((const char **)names.data)[0], intern_string("Pad axis 0"));
    free(names.data);
}

TEST(Interning, EqualTextsShareOneCopy)
{
    char a[8] = "zeta", b[8] = "zeta";
    const char *p = intern_string(a);
    EXPECT_EQ(p, intern_string(b));
    // The result is a copy of its own, so the caller may change or drop its buffer.
    EXPECT_NE(p, (const char *)a);
    EXPECT_STREQ(intern_string("alpha"), "alpha");
    EXPECT_NE(intern_string("alpha"), intern_string("alphA"));
    EXPECT_EQ(intern_string(nullptr), nullptr);
}

}  // namespace
