// Cases that misbehave on purpose (selftest.def): the harness is proven to
// fail each of them, through ctest, run.sh, Wine and this driver.
#include "cases.h"

#include "resource.h"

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

// A verdict and a status that disagree: the case fails either way, since
// either could be the one that went wrong.
void SelfTestPassesButEnds1(Scene &)
{
    std::printf("PASS selftest-passes-but-ends-1\n");
    std::fflush(stdout);
    ExitProcess(1);
}

void SelfTestFailsButEnds0(Scene &)
{
    std::printf("FAIL selftest-fails-but-ends-0\n");
    std::fflush(stdout);
    ExitProcess(0);
}

namespace {

POINT g_ptAway, g_ptBack;
const RunningProbe *g_probe;

// Waits up to ms for the readout to show hex, reading it without
// dispatching the driver's own messages: no tick of the timer below can
// come in between.
void AwaitReadout(const char *hex, DWORD ms)
{
    const DWORD start = GetTickCount();
    while (g_probe->Text(IDC_HEX) != hex && GetTickCount() - start < ms)
        Sleep(5);
}

// Moves the pointer away at its first tick and back at its second, and
// returns each time only once the readout shows where it is: a Stays that
// reads throughout sees blue at its next read, and one that reads once,
// at the end of its span, finds red again there, however loaded the
// machine (two ticks of 400 ms and two waits of 1.5 s at most fit in it).
void CALLBACK AwayAndBack(HWND, UINT, UINT_PTR idTimer, DWORD)
{
    static int ticks = 0;
    if (++ticks == 1) {
        SetCursorPos(g_ptAway.x, g_ptAway.y);
        AwaitReadout("0000FF", 1500);
        return;
    }
    KillTimer(nullptr, idTimer);
    SetCursorPos(g_ptBack.x, g_ptBack.y);
    AwaitReadout("FF0000", 1500);
}

} // namespace

// A readout that moves and comes back within the span has not stayed: the
// pointer goes to blue and back while Stays watches red.
void SelfTestStaysSeesAMove(Scene &s)
{
    const Patch &red = s.ShowPatch(RGB(255, 0, 0));
    const Patch &blue = s.ShowPatch(RGB(0, 0, 255));
    RunningProbe &p = s.Launch();
    s.ExpectFollows(red, "before the move");
    g_ptAway = blue.Centre();
    g_ptBack = red.Centre();
    g_probe = &p;
    // Still, it stays, having watched for all of its span.
    const DWORD t0 = GetTickCount();
    ASSERT(Stays(p, "FF0000", 1000), "a still readout did not stay");
    ASSERT(GetTickCount() - t0 >= 1000, "Stays watched %lu ms of its span of 1000", GetTickCount() - t0);
    // A timer of the driver's own, run by the polls of the span.
    SetTimer(nullptr, 0, 400, AwayAndBack);
    EXPECT(Stays(p, "FF0000", 4000), "made to fail: the readout left FF0000 for \"%s\"",
           p.Text(IDC_HEX).c_str());
}
