// The stack guard's seed: a value of its own in every process, never zero.
#include <gtest/gtest.h>

#include "guard.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The seed as a new process computes it at its start.
std::uintptr_t SeedInNewProcess()
{
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    const pid_t pid = fork();
    if (pid == 0) {
        const std::uintptr_t v = StackGuardSeed();
        const bool sent = write(fds[1], &v, sizeof v) == static_cast<ssize_t>(sizeof v);
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    std::uintptr_t v = 0;
    if (pid < 0 || read(fds[0], &v, sizeof v) != static_cast<ssize_t>(sizeof v))
        v = 0;
    close(fds[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return v;
}

} // namespace

TEST(StackGuard, SeedDiffersFromProcessToProcess)
{
    const std::uintptr_t first = SeedInNewProcess(), second = SeedInNewProcess();
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
}
