// The stack protector's guard value.
#ifndef PIGMENTO_GUARD_H
#define PIGMENTO_GUARD_H

#include <cstdint>

// A function that sets the guard must not itself be checked against it.
#if defined(__GNUC__) || defined(__clang__)
#define GUARD_UNPROTECTED __attribute__((no_stack_protector))
#else
#define GUARD_UNPROTECTED
#endif

// What the guard is seeded from: each differs from process to process, or
// from moment to moment, and a change in any one of them alone changes it.
struct StackGuardSources {
    std::uint64_t time;            // the system time, in 100 ns steps
    std::uint32_t processId;
    std::uint32_t threadId;
    std::uint32_t tickCount;       // milliseconds since the system started
    std::uint64_t counter;         // the performance counter
    std::uintptr_t stackAddress;   // moves with each process's layout
};

// The guard of those sources, never zero.
std::uintptr_t MixStackGuardSeed(const StackGuardSources &src);

// A guard value that differs from process to process and is never zero.
std::uintptr_t StackGuardSeed();

#endif
