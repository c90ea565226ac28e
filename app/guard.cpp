// The stack protector's guard value and its failure path, the program's own.
// GCC guards every function that has a local array or a local whose address
// is taken (-fstack-protector-strong): its prologue copies the guard onto
// the stack, its epilogue compares it, and a difference calls
// __stack_chk_fail. GCC's own libssp would add a kilobyte and ADVAPI32's
// and the C runtime's file calls; these few lines add nothing.
#include "guard.h"

#include <windows.h>

namespace {

GUARD_UNPROTECTED constexpr std::uint32_t Rotl(std::uint32_t v, int n)
{
    return v << n | v >> (32 - n);
}

} // namespace

// Every source folded in whole: a shift would drop a source's top bits, so
// the thread id is rotated out of the process id's way instead.
GUARD_UNPROTECTED std::uintptr_t MixStackGuardSeed(const StackGuardSources &src)
{
    std::uintptr_t seed = static_cast<std::uint32_t>(src.time) ^ static_cast<std::uint32_t>(src.time >> 32);
    seed ^= src.processId;
    seed ^= Rotl(src.threadId, 8);
    seed ^= Rotl(src.tickCount, 16);
    seed ^= static_cast<std::uint32_t>(src.counter) ^ Rotl(static_cast<std::uint32_t>(src.counter >> 32), 24);
    seed ^= src.stackAddress;
    // A zero guard is the one value an overrun of zero bytes would match.
    return seed ? seed : 0x2F1C9D4Bu;
}

// Seeded afresh in every process, as the C runtime of Visual Studio seeds
// its security cookie: the time, the process and thread ids, the tick count
// and the performance counter, with the stack's own address.
GUARD_UNPROTECTED std::uintptr_t StackGuardSeed()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    LARGE_INTEGER li;
    QueryPerformanceCounter(&li);
    StackGuardSources src;
    src.time = static_cast<std::uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
    src.processId = GetCurrentProcessId();
    src.threadId = GetCurrentThreadId();
    src.tickCount = GetTickCount();
    src.counter = static_cast<std::uint64_t>(li.QuadPart);
    src.stackAddress = reinterpret_cast<std::uintptr_t>(&src);
    return MixStackGuardSeed(src);
}

#ifdef __MINGW32__
extern "C" {

std::uintptr_t __stack_chk_guard;

// An overrun has spoilt the stack: end the process at once, running no
// handler and writing nothing. This is __fastfail, which these headers lack:
// interrupt 0x29 with the reason in ECX. Windows 8 and later end the process
// for it; earlier Windows takes it as an access violation, which still ends
// the process, if less directly.
[[noreturn]] void __stack_chk_fail()
{
    asm volatile("int $0x29" : : "c"(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE));
    __builtin_unreachable();
}

}

// The C runtime's start-up runs constructors before WinMain, so before any
// function of the program's own.
GUARD_UNPROTECTED __attribute__((constructor)) static void SeedStackGuard()
{
    __stack_chk_guard = StackGuardSeed();
}
#endif
