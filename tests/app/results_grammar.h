// A strict reader of "@results.txt" for the end-to-end tests: every line ended by CR LF, each line
// exactly as its format writes it (the values read back and written again must give the line), the
// race line, the table header, the rows up to the blank line, then per row its positions with one
// lap a line. Anything else, and anything after the last rider, is refused with the line that broke it.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct ResultsRow {
    std::string number, bike;
    int laps = 0;
    double total = 0; // seconds, to the millisecond
    int best_lap = 0;
    double best = 0;
};
struct ResultsFile {
    double time = 0;
    int laps = 0;
    std::string track;
    long date = 0;
    std::vector<ResultsRow> rows;
    std::vector<std::vector<double>> positions; // per row its position times; -1 for a missed one
};

namespace results_grammar {

inline std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string format(const char *fmt, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

// "%3d:%02d.%03d" of s seconds, as the file writes a time.
inline std::string time_text(double seconds)
{
    long ms = (long)(seconds * 1000.0);
    return format("%3ld:%02ld.%03ld", ms / 1000 / 60, ms / 1000 % 60, ms % 1000);
}

// A time field read back: false unless it is exactly what time_text writes.
inline bool read_time(const std::string &field, double *seconds)
{
    int m = 0, s = 0, ms = 0, n = 0;
    if (sscanf(field.c_str(), "%d:%d.%d%n", &m, &s, &ms, &n) != 3 || (size_t)n != field.size())
        return false;
    *seconds = m * 60 + s + ms / 1000.0;
    return m >= 0 && s >= 0 && s < 60 && ms >= 0 && ms < 1000 && format("%3d:%02d.%03d", m, s, ms) == field;
}

inline std::vector<std::string> split(const std::string &text, const std::string &by)
{
    std::vector<std::string> parts;
    size_t at = 0;
    for (size_t next; (next = text.find(by, at)) != std::string::npos; at = next + by.size())
        parts.push_back(text.substr(at, next - at));
    parts.push_back(text.substr(at));
    return parts;
}

inline std::string trimmed(const std::string &s)
{
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

inline bool read_row(const std::string &line, ResultsRow *row)
{
    std::vector<std::string> f = split(line, " | ");
    if (f.size() != 6)
        return false;
    row->number = trimmed(f[0]);
    row->bike = trimmed(f[1]);
    char *end = nullptr;
    row->laps = (int)strtol(f[2].c_str(), &end, 10);
    row->best_lap = (int)strtol(f[4].c_str(), &end, 10);
    if (!read_time(f[3], &row->total) || !read_time(f[5], &row->best))
        return false;
    return line == format("%4s | %12s | %4d | ", row->number.c_str(), row->bike.c_str(), row->laps) + f[3] +
                       format(" | %4d | ", row->best_lap) + f[5];
}

// One line of position values: count values, each "%8.3f" of a time from the gate drop or "%8d" of
// -1, one blank between.
inline bool read_positions(const std::string &line, int count, std::vector<double> *out)
{
    if (count <= 0 || line.size() != (size_t)(9 * count - 1))
        return false;
    for (int i = 0; i < count; i++) {
        std::string value = line.substr((size_t)(9 * i), 8);
        if (i + 1 < count && line[(size_t)(9 * i + 8)] != ' ')
            return false;
        double v = strtod(value.c_str(), nullptr);
        if (value == format("%8d", -1))
            out->push_back(-1);
        else if (v >= 0 && value == format("%8.3f", v)) // no position is passed before the gate drop
            out->push_back(v);
        else
            return false;
    }
    return true;
}

} // namespace results_grammar

// Reads text by the grammar; first_lap and per_lap are the track's first-lap and normal-lap position
// counts. False with why set to the line that breaks it.
inline bool results_parse(const std::string &text, int first_lap, int per_lap, ResultsFile *r, std::string *why)
{
    using namespace results_grammar;
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)
        return *why = "the file does not end with CR LF", false;
    std::vector<std::string> lines = split(text.substr(0, text.size() - 2), "\r\n");
    for (const std::string &l : lines)
        if (l.find_first_of("\r\n") != std::string::npos)
            return *why = "a line ended otherwise: " + l, false;
    size_t at = 0;
    auto fail = [&](const char *what) {
        *why = std::string(what) + " at line " + std::to_string(at + 1) + ": '" +
               (at < lines.size() ? lines[at] : std::string("<end>")) + "'";
        return false;
    };
    char track[256] = "";
    int n = 0;
    if (lines.empty() || sscanf(lines[0].c_str(), "Time=%lf|Laps=%d|Track=%255[^|]|Date=%ld%n", &r->time, &r->laps,
                                track, &r->date, &n) != 4 || (size_t)n != lines[0].size())
        return fail("race line");
    r->track = track;
    if (lines[0] != format("Time=%.2f|Laps=%d|Track=%s|Date=%ld", r->time, r->laps, track, r->date))
        return fail("race line");
    at = 1;
    if (at >= lines.size() ||
        lines[at] != format("%4s | %12s | %4s | %10s | %4s | %10s", "No.", "Bike", "Laps", "Total Time", "BLap", "Best Time"))
        return fail("header");
    for (at = 2; at < lines.size() && !lines[at].empty(); at++) {
        ResultsRow row;
        if (!read_row(lines[at], &row))
            return fail("row");
        r->rows.push_back(row);
    }
    for (size_t rider = 0; rider < r->rows.size(); rider++) {
        if (at >= lines.size() || !lines[at].empty())
            return fail("blank line before a rider's positions");
        at++;
        char *end = nullptr;
        long passed = at < lines.size() ? strtol(lines[at].c_str(), &end, 10) : -1;
        if (at >= lines.size() || lines[at].empty() || *end || passed < 0 || lines[at] != format("%ld", passed))
            return fail("positions passed");
        at++;
        std::vector<double> times;
        for (long p = 0; p < passed;) {
            long in_lap = p < first_lap ? first_lap - p : per_lap;
            int count = (int)(passed - p < in_lap ? passed - p : in_lap);
            if (at >= lines.size() || !read_positions(lines[at], count, &times))
                return fail("position times");
            at++;
            p += count;
        }
        r->positions.push_back(times);
    }
    if (at != lines.size())
        return fail("after the last rider");
    return true;
}
