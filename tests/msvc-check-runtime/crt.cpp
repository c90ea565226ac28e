// What Visual Studio's static C runtime gives a program built with /GS and
// /guard:cf, for the check build against Wine's SDK, which has none of it:
// the security cookie and its check, the load configuration that tells the
// loader where they are, and an entry point that seeds the cookie and runs
// WinMain. A release built by Visual Studio takes all of this from its own
// runtime; only cmake/clang-cl-wine-i686.cmake adds this file.
#include <windows.h>
#include <intrin.h>

#include "guard.h"

extern "C" {

// The default that tells Windows' loader to seed the cookie afresh.
std::uintptr_t __security_cookie = 0xBB40E64E;

// Every /GS function's epilogue: a spoilt cookie ends the process at once.
void __fastcall __security_check_cookie(std::uintptr_t cookie)
{
    if (cookie != __security_cookie)
        __fastfail(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE);
}

// The check /guard:cf puts before an indirect call; Windows replaces it with
// its own when it enforces Control Flow Guard.
static void __fastcall GuardCheckNop(void *) {}
#pragma section(".00cfg", read)
__declspec(allocate(".00cfg")) void (__fastcall *__guard_check_icall_fptr)(void *) = GuardCheckNop;

// Tables and counts that the linker makes: their addresses are the values.
extern void *__guard_fids_table[];
extern char __guard_fids_count, __guard_flags;
extern void *__guard_iat_table[];
extern char __guard_iat_count;
extern void *__guard_longjmp_table[];
extern char __guard_longjmp_count;
extern void *__safe_se_handler_table[];
extern char __safe_se_handler_count;

// IMAGE_LOAD_CONFIG_DIRECTORY32 up to the CFG tables, with the addresses
// as pointers so that they are filled in by the linker, not at run time.
struct LoadConfig32 {
    DWORD Size, TimeDateStamp;
    WORD MajorVersion, MinorVersion;
    DWORD GlobalFlagsClear, GlobalFlagsSet, CriticalSectionDefaultTimeout;
    DWORD DeCommitFreeBlockThreshold, DeCommitTotalFreeThreshold;
    const void *LockPrefixTable;
    DWORD MaximumAllocationSize, VirtualMemoryThreshold, ProcessHeapFlags, ProcessAffinityMask;
    WORD CSDVersion, DependentLoadFlags;
    const void *EditList, *SecurityCookie, *SEHandlerTable, *SEHandlerCount;
    const void *GuardCFCheckFunctionPointer, *GuardCFDispatchFunctionPointer;
    const void *GuardCFFunctionTable, *GuardCFFunctionCount, *GuardFlags;
    WORD CodeIntegrityFlags, CodeIntegrityCatalog;
    DWORD CodeIntegrityCatalogOffset, CodeIntegrityReserved;
    const void *GuardAddressTakenIatEntryTable, *GuardAddressTakenIatEntryCount;
    const void *GuardLongJumpTargetTable, *GuardLongJumpTargetCount;
};
static_assert(sizeof(LoadConfig32) == 0x78, "the 32-bit load configuration up to the CFG tables");

extern const LoadConfig32 _load_config_used = {
    sizeof(LoadConfig32), 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, nullptr,
    &__security_cookie, __safe_se_handler_table, &__safe_se_handler_count,
    &__guard_check_icall_fptr, nullptr, __guard_fids_table, &__guard_fids_count, &__guard_flags,
    0, 0, 0, 0, __guard_iat_table, &__guard_iat_count, __guard_longjmp_table, &__guard_longjmp_count,
};

// The entry, where Visual Studio's WinMainCRTStartup would be. A loader
// that did not seed the cookie leaves it at the default: seed it here, as
// that runtime does, before any guarded function runs.
void WinMainCRTStartup()
{
    if (__security_cookie == 0xBB40E64E)
        __security_cookie = StackGuardSeed();
    ExitProcess(WinMain(GetModuleHandleA(nullptr), nullptr, GetCommandLineA(), SW_SHOWDEFAULT));
}

}
