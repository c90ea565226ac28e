// The stack guard's seed: a value of its own in every process, never zero.
#include <gtest/gtest.h>

#include "guard.h"
#include "winstub.h"

#include <cstdint>
#include <cstring>
#include <set>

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

using Sources = stub::World::GuardSources;

// The seed of the scripted sources, asked from a frame `depth` kilobytes
// deeper than the caller's, which moves the stack's address alone.
__attribute__((noinline)) std::uintptr_t SeedAtDepth(const Sources &src, int depth)
{
    if (depth > 0) {
        volatile char frame[1024];
        frame[0] = 0;
        const std::uintptr_t seed = SeedAtDepth(src, depth - 1);
        return seed + frame[0];
    }
    stub::world = stub::World{};
    stub::world.guardSources = src;
    const std::uintptr_t seed = StackGuardSeed();
    stub::world = stub::World{};
    return seed;
}

struct OneSource {
    const char *name;
    void (*change)(Sources &, std::uint64_t bit);
    int bits;   // how wide the source is
};

const OneSource kSources[] = {
    {"system time", [](Sources &s, std::uint64_t b) { s.fileTime ^= b; }, 64},
    {"process id", [](Sources &s, std::uint64_t b) { s.processId ^= static_cast<DWORD>(b); }, 32},
    {"thread id", [](Sources &s, std::uint64_t b) { s.threadId ^= static_cast<DWORD>(b); }, 32},
    {"tick count", [](Sources &s, std::uint64_t b) { s.tickCount ^= static_cast<DWORD>(b); }, 32},
    {"performance counter", [](Sources &s, std::uint64_t b) { s.counter ^= static_cast<std::int64_t>(b); }, 64},
};

std::ostream &operator<<(std::ostream &os, const OneSource &s) { return os << s.name; }

class GuardSource : public ::testing::TestWithParam<OneSource> {};

} // namespace

// All sources held but one: a change of any single bit of that one alone
// changes the seed, so no source is dropped or cut short.
TEST_P(GuardSource, ChangingItAloneChangesTheSeed)
{
    const Sources base = {0x01D9C3A47E5B2F10u, 4242, 0x00001F3C, 0x0BADF00D, 0x0000123456789ABCll};
    const std::uintptr_t seed = SeedAtDepth(base, 0);
    ASSERT_NE(seed, 0u);
    for (int bit = 0; bit < GetParam().bits; ++bit) {
        Sources changed = base;
        GetParam().change(changed, std::uint64_t(1) << bit);
        EXPECT_NE(SeedAtDepth(changed, 0), seed) << "bit " << bit << " of the " << GetParam().name;
    }
}

INSTANTIATE_TEST_SUITE_P(StackGuard, GuardSource, ::testing::ValuesIn(kSources),
                         [](const auto &info) {
                             std::string name = info.param.name;
                             for (char &c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

TEST(StackGuard, TheStackAddressAloneChangesTheSeed)
{
    const Sources base = {0x01D9C3A47E5B2F10u, 4242, 0x00001F3C, 0x0BADF00D, 0x0000123456789ABCll};
    EXPECT_EQ(SeedAtDepth(base, 1), SeedAtDepth(base, 1)) << "the same sources at the same depth";
    EXPECT_NE(SeedAtDepth(base, 0), SeedAtDepth(base, 1));
    EXPECT_NE(SeedAtDepth(base, 1), SeedAtDepth(base, 3));
}

// Windows hands out process and thread ids from one table, in steps of 4,
// so a new process's first thread is most often its own id plus 4 or 8:
// folded in alike, the two would all but cancel, and processes would share
// seeds whenever the rest agreed. Over the ids of a busy system's first
// hours, with everything else held, no two seeds may be equal.
TEST(StackGuard, UsualProcessAndThreadIdsDoNotCancel)
{
    Sources src = {0x01D9C3A47E5B2F10u, 0, 0, 0x0BADF00D, 0x0000123456789ABCll};
    std::set<std::uintptr_t> seeds;
    std::size_t tried = 0;
    for (DWORD pid = 0x100; pid < 0x10000; pid += 4)
        for (DWORD step : {4u, 8u}) {
            src.processId = pid;
            src.threadId = pid + step;
            seeds.insert(SeedAtDepth(src, 0));
            ++tried;
        }
    EXPECT_EQ(seeds.size(), tried) << tried - seeds.size() << " of " << tried << " pairs of ids share a seed";
}

TEST(StackGuard, SeedDiffersFromProcessToProcess)
{
    const std::uintptr_t first = SeedInNewProcess(), second = SeedInNewProcess();
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
}

// Sources whose mix would be zero, the one guard an overrun of zero bytes
// would match, give another: here the stack's address cancels the rest.
TEST(StackGuard, NeverZero)
{
    StackGuardSources src = {0x01D9C3A47E5B2F10u, 4242, 0x00001F3C, 0x0BADF00D, 0x0000123456789ABCull, 0};
    src.stackAddress = MixStackGuardSeed(src);
    EXPECT_NE(MixStackGuardSeed(src), 0u);
    // Sources one bit from that mix to one, as any other.
    src.stackAddress ^= 1;
    EXPECT_EQ(MixStackGuardSeed(src), 1u);
}
