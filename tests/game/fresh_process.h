// Runs one test of this test binary in a fresh process, so that a test can compare what it computed
// with what a process that never ran anything else computes. The child sees this process's environment.
#pragma once
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char **environ;

// Runs "/proc/self/exe --gtest_filter=<test>" and waits for it; its wait status, -1 when it could not
// be started.
inline int run_test_in_fresh_process(const char *test)
{
    char self[] = "/proc/self/exe";
    std::string filter = std::string("--gtest_filter=") + test;
    char *argv[] = {self, &filter[0], nullptr};
    pid_t pid;
    int status = -1;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) == 0)
        waitpid(pid, &status, 0);
    return status;
}
