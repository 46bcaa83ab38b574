// Console output as usual, keeping every benchmark's figures so that a program can print the ratio of
// our code against the baseline measured in the same run. With repetitions the median stands for a
// benchmark. Runs are found by their full name ("BM_Draw/real_time") or by their function name.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Colour only on a terminal, so that captured output stays plain.
    RatioReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type != Run::RT_Iteration && !median)
                continue;
            // An aggregate's benchmark_name() carries "_median"; run_name is the name without it.
            for (const std::string &name : {r.run_name.str(), r.run_name.function_name}) {
                if (median || !medians_.count(name))
                    runs_[name] = r;
                if (median)
                    medians_[name] = true;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // "what: ours / baseline time = R": real time per iteration.
    void time_ratio(const char *what, const char *ours, const char *base)
    {
        double ta = seconds(ours), tb = seconds(base);
        if (ta <= 0 || tb <= 0) {
            printf("%s: not measured\n", what);
            return;
        }
        printf("%s: ours / baseline time = %.3f (%s %.4g ms, %s %.4g ms per iteration)\n", what, ta / tb, ours,
               ta * 1e3, base, tb * 1e3);
    }

    // "what: A unit against B unit, ours / baseline = R" of a rate counter such as "items_per_second".
    void rate_ratio(const char *what, const char *ours, const char *base, const char *counter = "items_per_second",
                    double unit = 1e6, const char *unit_name = "M/s")
    {
        double a = rate(ours, counter), b = rate(base, counter);
        if (a <= 0 || b <= 0) {
            printf("%s: not measured\n", what);
            return;
        }
        printf("%s: %.2f %s against %.2f %s, ours / baseline = %.3f\n", what, a / unit, unit_name, b / unit,
               unit_name, a / b);
    }

    // Real seconds per iteration of a run, 0 when it was not measured.
    double seconds(const std::string &name) const
    {
        const Run *r = find(name);
        return r ? r->GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r->time_unit) : 0;
    }
    // A user counter of a run, 0 when it was not measured.
    double counter(const std::string &name, const char *counter_name) const { return rate(name.c_str(), counter_name); }

  private:
    std::map<std::string, Run> runs_;
    std::map<std::string, bool> medians_;

    const Run *find(const std::string &name) const
    {
        auto it = runs_.find(name);
        return it == runs_.end() ? nullptr : &it->second;
    }
    double rate(const char *name, const char *counter) const
    {
        const Run *r = find(name);
        if (!r)
            return 0;
        auto c = r->counters.find(counter);
        return c == r->counters.end() ? 0 : (double)c->second;
    }
};

// The seconds of the steady clock since a moment.
inline double bench_elapsed(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The start of every benchmark program's main: takes Google Benchmark's options and runs the selected
// benchmarks through reporter. False, after naming it, when an argument is not one of its options.
inline bool bench_run(int *argc, char **argv, RatioReporter &reporter)
{
    benchmark::Initialize(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(*argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return true;
}
