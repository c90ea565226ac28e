// Cases that misbehave on purpose (selftest.def): the harness is proven to
// fail each of them, through ctest, run.sh, Wine and this driver.
#include "cases.h"

void SelfTestCheckFails(Scene &)
{
    const int answer = 6 * 7;
    EXPECT(answer == 41, "made to fail: %d is not 41", answer);
}

// Never returns: the run's deadline must end it.
void SelfTestHangs(Scene &)
{
    for (;;)
        Settle(1000);
}

namespace {

// Ends the process with the exception's code, as an unhandled exception
// does, without starting a debugger: Wine starts one whatever the error
// mode, and its crash dialog would hold the process open until the
// deadline, proving only what "hangs" does.
LONG WINAPI EndWithTheException(EXCEPTION_POINTERS *)
{
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

// Dies of an unhandled exception of a code no library raises, so that its
// end is this one.
void SelfTestCrashes(Scene &)
{
    constexpr DWORD kCode = 0xE0000100;
    SetUnhandledExceptionFilter(EndWithTheException);
    std::printf("  raising exception 0x%08lX\n", kCode);
    std::fflush(stdout);
    RaiseException(kCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}
