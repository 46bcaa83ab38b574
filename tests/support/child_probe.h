// Runs a piece of work in a forked child and reports what it cost: the wall time, the peak of the
// resident memory above what the child held when the work began, and whether it finished in time.
// The child can be given an address-space ceiling above what it already maps, so that work which runs
// away ends at the ceiling (in the program's out-of-memory exit) instead of taking the machine; the
// parent kills a child that outlives its deadline. Tests and benchmarks use it for inputs that must not
// cost more than they hold. The address-space ceiling is skipped under the address sanitizer, whose
// shadow memory needs the whole address space.
#pragma once
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define CHILD_PROBE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CHILD_PROBE_SANITIZED 1
#endif
#endif
#ifndef CHILD_PROBE_SANITIZED
#define CHILD_PROBE_SANITIZED 0
#endif

struct ChildReport {
    bool finished = false;  // the child reported before its deadline
    bool timed_out = false; // killed at the deadline
    bool passed = false;    // what the work returned
    int exit_status = -1;   // the child's exit status, -1 when it was killed or died of a signal
    double seconds = 0;     // wall time of the work (the deadline when it was killed)
    long long peak_bytes = 0; // resident peak above the resident size when the work began
    std::string text;       // what the work wrote about itself
};

namespace child_probe_detail {

// A "Vm...:" field of /proc/self/status in bytes, -1 when it cannot be read.
inline long long status_bytes(const char *key)
{
    FILE *f = fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long long v = -1;
    size_t n = strlen(key);
    while (fgets(line, sizeof line, f))
        if (strncmp(line, key, n) == 0)
            v = atoll(line + n) * 1024;
    fclose(f);
    return v;
}

// Starts the resident peak again from the resident size now.
inline void reset_peak()
{
    FILE *f = fopen("/proc/self/clear_refs", "w");
    if (f) {
        fputs("5", f);
        fclose(f);
    }
}

inline void write_all(int fd, const void *data, size_t n)
{
    const char *p = (const char *)data;
    while (n > 0) {
        ssize_t k = write(fd, p, n);
        if (k <= 0)
            return;
        p += k;
        n -= (size_t)k;
    }
}

struct Record {
    int passed;
    double seconds;
    long long peak;
    int text_length;
};

} // namespace child_probe_detail

// Runs work(&text) in a child. address_space_extra > 0 caps the child's address space at what it maps
// when it starts plus that many bytes. The parent waits at most timeout_ms.
template <class Work> ChildReport child_probe(Work work, int timeout_ms, long long address_space_extra)
{
    namespace d = child_probe_detail;
    ChildReport report;
    int fds[2];
    if (pipe(fds) != 0)
        return report;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return report;
    }
    if (pid == 0) {
        close(fds[0]);
        if (address_space_extra > 0 && !CHILD_PROBE_SANITIZED) {
            long long mapped = d::status_bytes("VmSize:");
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = (rlim_t)(mapped + address_space_extra);
            setrlimit(RLIMIT_AS, &limit);
        }
        std::string text;
        long long before = d::status_bytes("VmRSS:");
        d::reset_peak();
        auto start = std::chrono::steady_clock::now();
        bool passed = work(&text);
        if (text.size() > 16000) // the pipe holds it whole, so the child never waits for the parent
            text.resize(16000);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        long long peak = d::status_bytes("VmHWM:");
        d::Record r = {passed ? 1 : 0, took.count(), peak >= 0 && before >= 0 ? peak - before : -1, (int)text.size()};
        d::write_all(fds[1], &r, sizeof r);
        d::write_all(fds[1], text.data(), text.size());
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    auto start = std::chrono::steady_clock::now();
    auto deadline = start + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        // The child may fill the pipe before it exits; the record is small, the text is read below.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        report.timed_out = true;
        report.seconds = timeout_ms / 1000.0;
    } else if (WIFEXITED(status)) {
        report.exit_status = WEXITSTATUS(status);
    }
    d::Record r;
    if (!report.timed_out && read(fds[0], &r, sizeof r) == (ssize_t)sizeof r) {
        report.finished = true;
        report.passed = r.passed != 0;
        report.seconds = r.seconds;
        report.peak_bytes = r.peak;
        report.text.resize(r.text_length > 0 ? (size_t)r.text_length : 0);
        size_t got = 0;
        while (got < report.text.size()) {
            ssize_t k = read(fds[0], &report.text[got], report.text.size() - got);
            if (k <= 0)
                break;
            got += (size_t)k;
        }
        report.text.resize(got);
    }
    close(fds[0]);
    return report;
}
