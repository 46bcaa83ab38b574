// The program's formatted input over a Stream. It reads one byte at a time and keeps one byte of
// look-ahead in the stream's pushed-back byte, so the first byte it did not consume is the next byte
// any read of the stream returns.
//
// Conversions: %% d i o x X f s c [ n, with a width, "*" and the sizes h l ll L q. Its own rules:
// a literal that does not match returns -1 whatever was assigned; a conversion without a match
// returns the assignments so far; the end of the data inside a conversion returns the assignments, or
// -1 when there are none. "l" changes nothing for integers, "%x" does not skip "0x", and the float
// reader takes a lone point and a bare "e" but no "inf", "nan" or hexadecimal forms.
#include "core/stream.h"

#include <cstring>

enum { SCAN_DEFAULT_WIDTH = 1000000, SCAN_EXPONENT_LIMIT = 20000 };

// The scanner's view of the stream. The next byte is the pushed-back byte when there is one, else
// the byte at p; bytes consumed from the buffer are counted in the stream (position, read pointer)
// by scan_sync, so the loops below run on p alone. While a pushed-back byte is pending, end equals p
// and every look goes the slow way. A byte looked at in the buffer and left there (pending) becomes
// the stream's pushed-back byte when the scan ends, so the stream is left exactly as a byte-by-byte
// reader with one byte of look-ahead leaves it.
struct Scan {
    Stream *s;
    unsigned char *p;
    unsigned char *end;
    bool pending;
};

// A pushed-back byte is normally the last byte delivered from the buffer, still in place before the
// read pointer: it is then put back there, to be scanned as a byte already looked at. True when so.
static inline bool unread_pushback(Stream *s)
{
    unsigned char *r = s->read_pointer;
    if (s->pushback < 0 || !(r > s->ahead && r <= s->ahead + STREAM_READ_AHEAD_BYTES) || r[-1] != s->pushback)
        return false;
    s->read_pointer = r - 1;
    s->position--;
    s->pushback = -1;
    return true;
}

// The end of the undelivered bytes that the stream may still deliver from its read pointer: a bound
// (stream_bound) can lie inside the inflated bytes of a gzip stream.
static inline unsigned char *window_end(const Stream *s)
{
    long room = (long)s->limit - s->position;
    if (room < s->read_end - s->read_pointer)
        return s->read_pointer + (room > 0 ? room : 0);
    return s->read_end;
}

static inline Scan scan_begin(Stream *s)
{
    Scan sc;
    sc.s = s;
    sc.pending = unread_pushback(s);
    sc.p = s->read_pointer;
    sc.end = s->pushback >= 0 ? sc.p : window_end(s);
    return sc;
}

static inline void scan_sync(Scan &sc)
{
    sc.s->position += (int)(sc.p - sc.s->read_pointer);
    sc.s->read_pointer = sc.p;
}

static inline void scan_end(Scan &sc)
{
    scan_sync(sc);
    if (sc.pending) {
        Stream *s = sc.s;
        s->pushback = *s->read_pointer++;
        s->position++;
        sc.pending = false;
    }
}

// What the slow ways hand back: the scanner's new window and the byte looked at. The scanner is passed
// and returned by value so that its fields stay in registers in the loops.
struct SlowLook {
    unsigned char *p, *end;
    int c;
    bool pending;
};

// The pushed-back byte, or a refill of the stream's buffer, whose first byte is taken and pushed back
// as the look-ahead (and then put back in place where it can be). p is the scanner's position in
// the (empty) window.
static __attribute__((noinline)) SlowLook scan_look_slow(Stream *s, unsigned char *p)
{
    if (s->pushback >= 0)
        return {p, p, s->pushback, false};
    s->position += (int)(p - s->read_pointer);
    s->read_pointer = p;
    int c = stream_getc_refill(s);
    if (c < 0)
        return {s->read_pointer, s->read_pointer, c, false};
    s->pushback = c;
    if (unread_pushback(s))
        return {s->read_pointer, window_end(s), c, true};
    return {s->read_pointer, s->read_pointer, c, false};
}

// The next byte without consuming it; -1 at the end of the data.
static inline __attribute__((always_inline)) int look(Scan &sc)
{
    if (sc.p < sc.end) {
        sc.pending = true;
        return *sc.p;
    }
    SlowLook r = scan_look_slow(sc.s, sc.p);
    sc.p = r.p;
    sc.end = r.end;
    sc.pending = r.pending;
    return r.c;
}

// Consumes the byte that the last look returned (never -1): the pushed-back byte, after which the
// window shows again, or the byte at p.
static inline __attribute__((always_inline)) void consume(Scan &sc)
{
    sc.pending = false;
    if (sc.p < sc.end) {
        sc.p++;
        return;
    }
    sc.s->pushback = -1;
    sc.end = window_end(sc.s);
}

// Bytes consumed from the stream so far.
static inline int taken(const Scan &sc)
{
    const Stream *s = sc.s;
    return s->position + (int)(sc.p - s->read_pointer) - (s->pushback >= 0 ? 1 : 0);
}

// Takes a leading '-' or '+' (c is the look-ahead), which counts against the width; true for '-'.
static inline bool take_sign(Scan &sc, int c, int *width)
{
    if (c != '-' && c != '+')
        return false;
    consume(sc);
    (*width)--;
    return c == '-';
}

// The six white-space characters of the C locale.
static inline bool is_space(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

static inline bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

// Skips white space; false when the data ended.
static inline __attribute__((always_inline)) bool skip_space(Scan &sc)
{
    for (;;) {
        int c = look(sc);
        if (c < 0)
            return false;
        if (!is_space(c))
            return true;
        consume(sc);
    }
}

static inline int digit_value(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

// Runs of decimal digits are taken eight bytes at a time where the buffer holds eight more bytes: the
// count of leading digits and their value come from one 64-bit load without a branch per digit.
// Byte i of the load is p[i] (little-endian lanes); the value is the same as digit-by-digit
// accumulation, in 64 bits where nothing wraps, and in 32 bits where both wrap alike.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
enum { SCAN_BULK = 1 };
#else
enum { SCAN_BULK = 0 };
#endif
static const uint64_t k_lanes_01 = 0x0101010101010101ull;

static inline uint64_t load8(const unsigned char *p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

// How many of the eight bytes, from the first, are digits (0 to 8).
static inline int leading_digits(uint64_t bytes)
{
    // Lanes holding a digit become 0..9; a lane that borrows or carries is past the first non-digit,
    // so only lanes after it can be disturbed.
    uint64_t d = bytes - '0' * k_lanes_01;
    uint64_t not_digit = (d | (d + (128 - 10) * k_lanes_01)) & (0x80 * k_lanes_01);
    return not_digit ? __builtin_ctzll(not_digit) >> 3 : 8;
}

// The value of the first n (1 to 8) digit bytes, the first the most significant.
static inline uint32_t digits_value(uint64_t bytes, int n)
{
    uint64_t d = (bytes - '0' * k_lanes_01) << (8 * (8 - n)); // leading zero digits in front
    d = (d * 10 + (d >> 8)) & 0x00ff00ff00ff00ffull;          // pairs, 0..99 in 16-bit lanes
    d = (d * 100 + (d >> 16)) & 0x0000ffff0000ffffull;        // fours, 0..9999 in 32-bit lanes
    return (uint32_t)((d * 10000 + (d >> 32)) & 0xffffffffull);
}

static const uint32_t k_powers_32[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Room the short-token paths need after the look-ahead: the longest token they take (a sign, 7 digits,
// a point and 7 more) with its terminating byte and a full 8-byte load beyond.
enum { SCAN_SHORT_ROOM = 32 };

static inline void store_integer(va_list *args, int flags, uint32_t value)
{
    if (flags & SCAN_SHORT)
        *va_arg(*args, short *) = (short)(uint16_t)value;
    else
        *va_arg(*args, int *) = (int)value;
}

// A decimal integer of at most 7 digits, with its sign, that lies within the buffer: read without
// the byte-by-byte bookkeeping. Leaves the stream as the general path leaves it (the byte after the
// number looked at). False, with nothing consumed, for anything else.
static inline __attribute__((always_inline)) bool scan_short_integer(Scan &sc, va_list *args, int flags)
{
    const unsigned char *q = sc.p;
    bool negative = *q == '-';
    if (negative || *q == '+')
        q++;
    uint64_t bytes = load8(q);
    int n = leading_digits(bytes);
    if (n == 0 || n == 8)
        return false;
    uint32_t value = digits_value(bytes, n);
    sc.p = (unsigned char *)q + n;
    sc.pending = true;
    if (!(flags & SCAN_SUPPRESS))
        store_integer(args, flags, negative ? 0u - value : value);
    return true;
}

static inline __attribute__((always_inline)) int scan_integer(Scan &sc, va_list *args, int base, int width, int flags)
{
    if (SCAN_BULK && base == 10 && width == 0 && sc.end - sc.p >= SCAN_SHORT_ROOM && scan_short_integer(sc, args, flags))
        return 1;
    int w = width > 0 ? width : SCAN_DEFAULT_WIDTH;
    int c = look(sc);
    if (c < 0)
        return -1;
    bool negative = take_sign(sc, c, &w);
    int digits = 0;
    if (base == 0) {
        c = look(sc);
        if (c >= '1' && c <= '9') {
            base = 10;
        } else if (c == '0') {
            consume(sc);
            digits = 1;
            base = 8;
            w--;
            c = look(sc);
            if (c == 'x' || c == 'X') {
                consume(sc);
                base = 16;
                digits = 0;
                w--;
            }
        } else {
            base = 1; // no valid base: no digit is accepted
        }
    }
    uint32_t value = 0; // wraps around
    while (w > 0) {
        if (SCAN_BULK && base == 10 && w >= 8 && sc.end - sc.p >= 8) {
            uint64_t bytes = load8(sc.p);
            int n = leading_digits(bytes);
            if (n > 0) {
                value = value * k_powers_32[n] + digits_value(bytes, n);
                digits += n;
                w -= n;
                sc.p += n;
                sc.pending = false;
                if (n == 8)
                    continue;
                sc.pending = true; // the byte that ended the number was looked at
                break;
            }
        }
        c = look(sc);
        int d = c < 0 ? 99 : digit_value(c);
        if (d >= base)
            break;
        consume(sc);
        value = value * (uint32_t)base + (uint32_t)d;
        digits++;
        w--;
    }
    if (digits == 0)
        return 0;
    if (negative)
        value = 0u - value;
    if (!(flags & SCAN_SUPPRESS))
        store_integer(args, flags, value);
    return 1;
}

int stream_scan_integer(Stream *s, va_list *args, int base, int width, int flags)
{
    Scan sc = scan_begin(s);
    int r = scan_integer(sc, args, base, width, flags);
    scan_end(sc);
    return r;
}

static const long double k_binary_powers[] = {1e2048L, 1e1024L, 1e512L, 1e256L, 1e128L, 1e64L, 1e32L,
                                              1e16L,   1e8L,    1e4L,   1e2L,   1e1L};

// 10^e for e >= 0: 10^4096 for each whole 4096, then one factor per set bit, highest first.
static long double power_of_ten(long e)
{
    long double p = 1.0L;
    while (e >= 4096) {
        p *= 1e4096L;
        e -= 4096;
    }
    int bit = 2048;
    for (long double factor : k_binary_powers) {
        if (e & bit)
            p *= factor;
        bit >>= 1;
    }
    return p;
}

enum { SCALE_TABLE = 64 };

// The scale factors of the short exponents, each made exactly as the general case makes it:
// power_of_ten(e), and 1 / power_of_ten(e) for the negative ones.
struct ScaleTable {
    long double up[SCALE_TABLE], down[SCALE_TABLE];
    ScaleTable()
    {
        for (int e = 0; e < SCALE_TABLE; e++) {
            up[e] = power_of_ten(e);
            down[e] = 1.0L / up[e];
        }
    }
};

static inline const ScaleTable &scale_table()
{
    static const ScaleTable table;
    return table;
}

// The factor the mantissa is multiplied by for a decimal exponent.
static inline long double scale_factor(long exponent)
{
    const ScaleTable &table = scale_table();
    if (exponent >= 0)
        return exponent < SCALE_TABLE ? table.up[exponent] : power_of_ten(exponent);
    return -exponent < SCALE_TABLE ? table.down[-exponent] : 1.0L / power_of_ten(-exponent);
}

// Digits are accumulated as m = m x 10 + digit in 80-bit extended precision. While m is an integer
// below 2^64 every step is exact, so the same value is kept in a 64-bit integer until the next step
// could leave that range; extended arithmetic takes over from there with identical results.
static const uint64_t k_exact_digits_limit = (UINT64_MAX - 9) / 10;
// Past this m x 10 + 9 would still be finite but a further step might not be: later digits then count
// in the exponent (before the point) or are dropped (after it).
static const long double k_mantissa_limit = 1e4931L;

// The rest of a mantissa after its first 19 or 20 digits, in extended precision from the 64-bit value
// reached so far. Everything goes in and out by value, so the scanner's loops keep their registers.
struct LongMantissa {
    Scan sc;
    long double m;
    long exponent;
    int width;
    bool point;
};

static __attribute__((noinline)) LongMantissa scan_long_mantissa(LongMantissa r)
{
    while (r.width > 0) {
        int c = look(r.sc);
        if (is_digit(c)) {
            consume(r.sc);
            if (r.m < k_mantissa_limit) {
                r.m = r.m * 10.0L + (c - '0');
                if (r.point)
                    r.exponent--;
            } else if (!r.point) {
                r.exponent++;
            }
        } else if (c == '.' && !r.point) {
            consume(r.sc);
            r.point = true;
        } else {
            break;
        }
        r.width--;
    }
    return r;
}

// Stores m x 10^exponent (m exact in 64 bits, or the extended mantissa), in extended precision,
// negated for "-", then rounded once to the stored type.
static inline __attribute__((always_inline)) void store_float(va_list *args, int flags, bool extended, uint64_t exact,
                                                              long double m, long exponent, bool negative)
{
    if (!extended && (exact == 0 || exponent == 0)) {
        // An integer: converting it directly is the same single rounding.
        if (flags & SCAN_LONG_LONG) {
            long double v = (long double)exact;
            *va_arg(*args, long double *) = negative ? -v : v;
        } else if (flags & SCAN_LONG) {
            double v = (double)exact;
            *va_arg(*args, double *) = negative ? -v : v;
        } else {
            float v = (float)exact;
            *va_arg(*args, float *) = negative ? -v : v;
        }
        return;
    }
    long double value;
    if (!extended)
        value = (long double)exact * scale_factor(exponent);
    else
        value = exponent != 0 ? m * scale_factor(exponent) : m;
    if (negative)
        value = -value;
    if (flags & SCAN_LONG_LONG)
        *va_arg(*args, long double *) = value;
    else if (flags & SCAN_LONG)
        *va_arg(*args, double *) = (double)value;
    else
        *va_arg(*args, float *) = (float)value;
}

// A number of at most 7 digits before and 7 after the point, with its sign and without an exponent,
// that lies within the buffer: read as scan_short_integer reads integers. False, with nothing
// consumed, for anything else.
static inline __attribute__((always_inline)) bool scan_short_float(Scan &sc, va_list *args, int flags)
{
    const unsigned char *q = sc.p;
    bool negative = *q == '-';
    if (negative || *q == '+')
        q++;
    uint64_t bytes = load8(q);
    int n = leading_digits(bytes);
    if (n == 8)
        return false;
    uint64_t exact = n ? digits_value(bytes, n) : 0;
    bool seen = n > 0;
    long exponent = 0;
    q += n;
    if (*q == '.') {
        q++;
        seen = true;
        bytes = load8(q);
        n = leading_digits(bytes);
        if (n == 8)
            return false;
        if (n) {
            exact = exact * k_powers_32[n] + digits_value(bytes, n);
            exponent = -n;
            q += n;
        }
    }
    if (!seen || *q == 'e' || *q == 'E')
        return false;
    sc.p = (unsigned char *)q;
    sc.pending = true;
    if (!(flags & SCAN_SUPPRESS))
        store_float(args, flags, false, exact, 0.0L, exponent, negative);
    return true;
}

static inline __attribute__((always_inline)) int scan_float(Scan &sc, va_list *args, int width, int flags)
{
    if (SCAN_BULK && width == 0 && sc.end - sc.p >= SCAN_SHORT_ROOM && scan_short_float(sc, args, flags))
        return 1;
    // Every character counts against the width, as for integers.
    int w = width > 0 ? width : SCAN_DEFAULT_WIDTH;
    int c = look(sc);
    if (c < 0)
        return -1;
    bool negative = take_sign(sc, c, &w);
    uint64_t exact = 0;
    int held = 0;      // digits in exact, leading zeros included: below 19 every step is exact
    long exponent = 0; // |exponent| stays below the width plus 10^8: no overflow
    bool seen = false, point = false, extended = false;
    while (w > 0) {
        if (SCAN_BULK && w >= 8 && sc.end - sc.p >= 8) {
            uint64_t bytes = load8(sc.p);
            int n = leading_digits(bytes);
            if (n > 0 && held + n <= 19) {
                exact = exact * k_powers_32[n] + digits_value(bytes, n);
                held += n;
                if (point)
                    exponent -= n;
                seen = true;
                w -= n;
                sc.p += n;
                sc.pending = false;
                if (n == 8)
                    continue;
                if (*sc.p == '.' && !point && w > 0) {
                    sc.p++;
                    point = true;
                    w--;
                    continue;
                }
                sc.pending = true; // the byte that ended the mantissa was looked at
                break;
            }
        }
        c = look(sc);
        if (is_digit(c)) {
            if (exact > k_exact_digits_limit) {
                extended = true;
                break;
            }
            consume(sc);
            exact = exact * 10 + (uint64_t)(c - '0');
            held++;
            if (point)
                exponent--;
            seen = true;
        } else if (c == '.' && !point) {
            consume(sc);
            point = true;
            seen = true;
        } else {
            break;
        }
        w--;
    }
    long double m = 0.0L;
    if (extended) {
        LongMantissa r = scan_long_mantissa({sc, (long double)exact, exponent, w, point});
        sc = r.sc;
        m = r.m;
        exponent = r.exponent;
        w = r.width;
        point = r.point;
    }
    c = look(sc);
    if (w > 0 && (c == 'e' || c == 'E')) {
        consume(sc);
        w--;
        bool exp_negative = false;
        c = look(sc);
        if (w > 0 && (c == '-' || c == '+')) {
            exp_negative = c == '-';
            consume(sc);
            w--;
        }
        long e = 0;
        while (w > 0 && is_digit(c = look(sc))) {
            consume(sc);
            if (e < 100000000L) // clamped long before the power loop
                e = e * 10 + (c - '0');
            w--;
        }
        exponent += exp_negative ? -e : e;
    }
    if (!seen)
        return 0;
    if (flags & SCAN_SUPPRESS)
        return 1;
    if (exponent > SCAN_EXPONENT_LIMIT)
        exponent = SCAN_EXPONENT_LIMIT;
    if (exponent < -SCAN_EXPONENT_LIMIT)
        exponent = -SCAN_EXPONENT_LIMIT;
    store_float(args, flags, extended, exact, m, exponent, negative);
    return 1;
}

int stream_scan_float(Stream *s, va_list *args, int width, int flags)
{
    Scan sc = scan_begin(s);
    int r = scan_float(sc, args, width, flags);
    scan_end(sc);
    return r;
}

// Parses the scan set after "[" into member; returns the format after the closing "]", or null when
// the set is not closed.
static const unsigned char *parse_scan_set(const unsigned char *f, bool member[256])
{
    memset(member, 0, 256 * sizeof(bool));
    bool invert = false;
    if (*f == '^') {
        invert = true;
        f++;
    }
    if (!*f)
        return nullptr;
    int previous = *f; // the first character is always a member, even "]"
    member[*f++] = true;
    while (*f && *f != ']') {
        if (*f == '-' && f[1] && f[1] != ']') {
            for (int v = (signed char)previous; v <= (signed char)f[1]; v++)
                member[(unsigned char)v] = true;
            previous = f[1];
            f += 2;
            continue;
        }
        previous = *f;
        member[*f++] = true;
    }
    if (!*f)
        return nullptr;
    if (invert)
        for (int i = 0; i < 256; i++)
            member[i] = !member[i];
    return f + 1;
}

// The directives of the format, taking the arguments from ap.
static int scan_format(Stream *s, const char *format, va_list *ap)
{
    const unsigned char *f = (const unsigned char *)format;
    Scan sc = scan_begin(s);
    const int start = taken(sc);
    int assigned = 0;
    int result;
    // What the last white-space directive found, while nothing was consumed since: 1 a byte that is
    // not white space, -1 the end of the data, 0 not known. A conversion's own skip then has nothing
    // to do.
    int skipped = 0;
    for (;;) {
        int fc = *f;
        if (fc == 0) {
            result = assigned;
            break;
        }
        if (is_space(fc)) {
            if (!skipped)
                skipped = skip_space(sc) ? 1 : -1;
            f++;
            continue;
        }
        if (fc == '%' && (f[1] == 'f' || f[1] == 'd')) {
            // A plain "%f" or "%d", the conversions of the program's data files, straight to its reader.
            if (skipped < 0 || (!skipped && !skip_space(sc))) {
                result = assigned ? assigned : -1;
                break;
            }
            skipped = 0;
            int r = f[1] == 'f' ? scan_float(sc, ap, 0, 0) : scan_integer(sc, ap, 10, 0, 0);
            if (r <= 0) {
                result = r < 0 && !assigned ? -1 : assigned;
                break;
            }
            assigned++;
            f += 2;
            continue;
        }
        if (fc != '%') {
            skipped = 0;
            int c = look(sc);
            if (c != fc) {
                result = -1;
                break;
            }
            consume(sc);
            f++;
            continue;
        }
        f++;
        const bool spaced = skipped > 0, ended = skipped < 0;
        skipped = 0;
        int width = 0, flags = 0;
        // Modifiers; the plain "%f" and "%d" go straight to their conversion.
        for (; *f != 'f' && *f != 'd'; f++) {
            if (is_digit(*f)) {
                if (width < SCAN_DEFAULT_WIDTH)
                    width = width * 10 + (*f - '0');
            } else if (*f == '*') {
                flags |= SCAN_SUPPRESS;
            } else if (*f == 'h') {
                flags |= SCAN_SHORT;
            } else if (*f == 'l') {
                flags = flags & SCAN_LONG ? (flags & ~SCAN_LONG) | SCAN_LONG_LONG : flags | SCAN_LONG;
            } else if (*f == 'L' || *f == 'q') {
                flags |= SCAN_LONG_LONG;
            } else {
                break;
            }
        }
        int conversion = *f;
        if (conversion == 0) {
            result = assigned;
            break;
        }
        f++;
        bool suppress = flags & SCAN_SUPPRESS;
        bool stop = false;
        result = assigned;
        switch (conversion) {
        case '%':
            if (look(sc) != '%') {
                result = -1;
                stop = true;
                break;
            }
            consume(sc);
            break;
        case 'd':
        case 'i':
        case 'o':
        case 'x':
        case 'X':
        case 'f': {
            if (ended || (!spaced && !skip_space(sc))) {
                result = assigned ? assigned : -1;
                stop = true;
                break;
            }
            int r;
            if (conversion == 'f')
                r = scan_float(sc, ap, width, flags);
            else
                r = scan_integer(sc, ap, conversion == 'd' ? 10 : conversion == 'i' ? 0 : conversion == 'o' ? 8 : 16,
                                        width, flags);
            if (r <= 0) {
                result = r < 0 && !assigned ? -1 : assigned;
                stop = true;
                break;
            }
            if (!suppress)
                assigned++;
            break;
        }
        case 's': {
            if (ended || (!spaced && !skip_space(sc))) {
                result = assigned ? assigned : -1;
                stop = true;
                break;
            }
            char *out = suppress ? nullptr : va_arg(*ap, char *);
            int w = width > 0 ? width : SCAN_DEFAULT_WIDTH;
            int n = 0;
            while (n < w) {
                int c = look(sc);
                if (c < 0 || is_space(c))
                    break;
                consume(sc);
                if (out)
                    out[n] = (char)c;
                n++;
            }
            if (out) {
                out[n] = 0;
                assigned++;
            }
            break;
        }
        case 'c': {
            char *out = suppress ? nullptr : va_arg(*ap, char *);
            int w = width > 0 ? width : 1;
            for (int n = 0; n < w; n++) {
                int c = look(sc);
                if (c < 0) {
                    result = assigned ? assigned : -1;
                    stop = true;
                    break;
                }
                consume(sc);
                if (out)
                    out[n] = (char)c;
            }
            if (!stop && out)
                assigned++;
            break;
        }
        case '[': {
            bool member[256];
            const unsigned char *after = parse_scan_set(f, member);
            if (!after) {
                stop = true;
                break;
            }
            f = after;
            if (look(sc) < 0) {
                result = assigned ? assigned : -1;
                stop = true;
                break;
            }
            char *out = suppress ? nullptr : va_arg(*ap, char *);
            int w = width > 0 ? width : SCAN_DEFAULT_WIDTH;
            int n = 0;
            while (n < w) {
                int c = look(sc);
                if (c < 0 || !member[c])
                    break;
                consume(sc);
                if (out)
                    out[n] = (char)c;
                n++;
            }
            if (n == 0) {
                stop = true;
                break;
            }
            if (out) {
                out[n] = 0;
                assigned++;
            }
            break;
        }
        case 'n':
            if (!suppress) {
                int count = taken(sc) - start;
                if (flags & SCAN_SHORT)
                    *va_arg(*ap, short *) = (short)count;
                else
                    *va_arg(*ap, int *) = count;
            }
            break;
        default:
            stop = true;
            break;
        }
        if (stop)
            break;
    }
    scan_end(sc);
    return result;
}

int stream_vscanf(Stream *s, const char *format, va_list args)
{
    va_list ap;
    va_copy(ap, args);
    int r = scan_format(s, format, &ap);
    va_end(ap);
    return r;
}

int stream_scanf(Stream *s, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int r = scan_format(s, format, &ap);
    va_end(ap);
    return r;
}

int stream_read_int(Stream *s)
{
    int value;
    if (stream_scanf(s, "%d", &value) == 1)
        return value;
    return INT32_MIN;
}

int stream_skip_comments(Stream *s)
{
    // The count is cleared each round: a "#" straight before its newline stores nothing, and a stale
    // count would repeat the skip for ever at the end of the data.
    int n;
    do {
        n = 0;
        stream_scanf(s, " #%*[^\n]%n", &n);
    } while (n > 0);
    return 0;
}
