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


static inline void consume(Stream *s)
{
    s->pushback = -1;
}

// Takes a leading '-' or '+' (c is the look-ahead), which counts against the width; true for '-'.
static inline bool take_sign(Stream *s, int c, int *width)
{
    if (c != '-' && c != '+')
        return false;
    consume(s);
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

// Bytes consumed from the stream so far (taken from the source and not pending).
static inline int taken(const Stream *s)
{
    return s->position - (s->pushback >= 0 ? 1 : 0);
}

// Skips white space; false when the data ended.
static bool skip_space(Stream *s)
{
    for (;;) {
        int c = stream_peek(s);
        if (c < 0)
            return false;
        if (!is_space(c))
            return true;
        consume(s);
    }
}

static int digit_value(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

int stream_scan_integer(Stream *s, va_list *args, int base, int width, int flags)
{
    int w = width > 0 ? width : SCAN_DEFAULT_WIDTH;
    int c = stream_peek(s);
    if (c < 0)
        return -1;
    bool negative = take_sign(s, c, &w);
    int digits = 0;
    if (base == 0) {
        c = stream_peek(s);
        if (c >= '1' && c <= '9') {
            base = 10;
        } else if (c == '0') {
            consume(s);
            digits = 1;
            base = 8;
            w--;
            c = stream_peek(s);
            if (c == 'x' || c == 'X') {
                consume(s);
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
        c = stream_peek(s);
        int d = c < 0 ? 99 : digit_value(c);
        if (d >= base)
            break;
        consume(s);
        value = value * (uint32_t)base + (uint32_t)d;
        digits++;
        w--;
    }
    if (digits == 0)
        return 0;
    if (negative)
        value = 0u - value;
    if (!(flags & SCAN_SUPPRESS)) {
        if (flags & SCAN_SHORT)
            *va_arg(*args, short *) = (short)(uint16_t)value;
        else
            *va_arg(*args, int *) = (int)value;
    }
    return 1;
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

int stream_scan_float(Stream *s, va_list *args, int width, int flags)
{
    // Every character counts against the width, as for integers.
    int w = width > 0 ? width : SCAN_DEFAULT_WIDTH;
    int c = stream_peek(s);
    if (c < 0)
        return -1;
    bool negative = take_sign(s, c, &w);
    long double m = 0.0L;
    long exponent = 0;
    bool seen = false, point = false;
    while (w > 0) {
        c = stream_peek(s);
        if (is_digit(c)) {
            consume(s);
            // Past 1e36 further digits are below the 64-bit significand: counting them in the
            // exponent instead keeps m finite on endless digit runs.
            if (m < 1e36L) {
                m = m * 10.0L + (c - '0');
                if (point)
                    exponent--;
            } else if (!point) {
                exponent++;
            }
            seen = true;
        } else if (c == '.' && !point) {
            consume(s);
            point = true;
            seen = true;
        } else {
            break;
        }
        w--;
        if (exponent < -1000000000L || exponent > 1000000000L)
            exponent = exponent < 0 ? -1000000000L : 1000000000L;
    }
    c = stream_peek(s);
    if (w > 0 && (c == 'e' || c == 'E')) {
        consume(s);
        w--;
        bool exp_negative = false;
        c = stream_peek(s);
        if (w > 0 && (c == '-' || c == '+')) {
            exp_negative = c == '-';
            consume(s);
            w--;
        }
        long e = 0;
        while (w > 0 && is_digit(c = stream_peek(s))) {
            consume(s);
            if (e < 100000000L) // clamped long before the power loop
                e = e * 10 + (c - '0');
            w--;
        }
        exponent += exp_negative ? -e : e;
    }
    if (!seen)
        return 0;
    if (exponent > SCAN_EXPONENT_LIMIT)
        exponent = SCAN_EXPONENT_LIMIT;
    if (exponent < -SCAN_EXPONENT_LIMIT)
        exponent = -SCAN_EXPONENT_LIMIT;
    long double value = m;
    if (m != 0.0L && exponent != 0) {
        long double p = power_of_ten(exponent < 0 ? -exponent : exponent);
        value = exponent < 0 ? m * (1.0L / p) : m * p;
    }
    if (negative)
        value = -value;
    if (!(flags & SCAN_SUPPRESS)) {
        if (flags & SCAN_LONG_LONG)
            *va_arg(*args, long double *) = value;
        else if (flags & SCAN_LONG)
            *va_arg(*args, double *) = (double)value;
        else
            *va_arg(*args, float *) = (float)value;
    }
    return 1;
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

int stream_vscanf(Stream *s, const char *format, va_list args)
{
    va_list ap;
    va_copy(ap, args);
    const unsigned char *f = (const unsigned char *)format;
    const int start = taken(s);
    int assigned = 0;
    int result;
    for (;;) {
        int fc = *f;
        if (fc == 0) {
            result = assigned;
            break;
        }
        if (is_space(fc)) {
            skip_space(s);
            f++;
            continue;
        }
        if (fc != '%') {
            int c = stream_peek(s);
            if (c != fc) {
                result = -1;
                break;
            }
            consume(s);
            f++;
            continue;
        }
        f++;
        int width = 0, flags = 0;
        for (;; f++) {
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
            if (stream_peek(s) != '%') {
                result = -1;
                stop = true;
                break;
            }
            consume(s);
            break;
        case 'd':
        case 'i':
        case 'o':
        case 'x':
        case 'X':
        case 'f': {
            if (!skip_space(s)) {
                result = assigned ? assigned : -1;
                stop = true;
                break;
            }
            int r;
            if (conversion == 'f')
                r = stream_scan_float(s, &ap, width, flags);
            else
                r = stream_scan_integer(s, &ap, conversion == 'd' ? 10 : conversion == 'i' ? 0 : conversion == 'o' ? 8 : 16,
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
            if (!skip_space(s)) {
                result = assigned ? assigned : -1;
                stop = true;
                break;
            }
            char *out = suppress ? nullptr : va_arg(ap, char *);
            int w = width > 0 ? width : SCAN_DEFAULT_WIDTH;
            int n = 0;
            while (n < w) {
                int c = stream_peek(s);
                if (c < 0 || is_space(c))
                    break;
                consume(s);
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
            char *out = suppress ? nullptr : va_arg(ap, char *);
            int w = width > 0 ? width : 1;
            for (int n = 0; n < w; n++) {
                int c = stream_peek(s);
                if (c < 0) {
                    result = assigned ? assigned : -1;
                    stop = true;
                    break;
                }
                consume(s);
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
            if (stream_peek(s) < 0) {
                result = assigned ? assigned : -1;
                stop = true;
                break;
            }
            char *out = suppress ? nullptr : va_arg(ap, char *);
            int w = width > 0 ? width : SCAN_DEFAULT_WIDTH;
            int n = 0;
            while (n < w) {
                int c = stream_peek(s);
                if (c < 0 || !member[c])
                    break;
                consume(s);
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
                int count = taken(s) - start;
                if (flags & SCAN_SHORT)
                    *va_arg(ap, short *) = (short)count;
                else
                    *va_arg(ap, int *) = count;
            }
            break;
        default:
            stop = true;
            break;
        }
        if (stop)
            break;
    }
    va_end(ap);
    return result;
}

int stream_scanf(Stream *s, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int r = stream_vscanf(s, format, ap);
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
