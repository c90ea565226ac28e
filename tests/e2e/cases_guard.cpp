// The stack protector's guard in the running exe: seeded afresh in every
// process before the dialog shows, so no two runs share it. Its place comes
// from the link map the build writes beside the exe.
#include "cases.h"
#include "link_map.h"

#include <psapi.h>

#include <cstdint>
#include <vector>

namespace {

// Where the exe's image lies in its process: the first module is the exe.
std::uintptr_t ImageBase(const RunningProbe &p)
{
    HMODULE modules[1];
    DWORD cb = 0;
    return EnumProcessModules(p.pi.hProcess, modules, sizeof modules, &cb) && cb >= sizeof modules[0]
               ? reinterpret_cast<std::uintptr_t>(modules[0])
               : 0;
}

} // namespace

void CaseStackGuard(Scene &s)
{
    const std::string map = LinkMapOf(ProbeExe());
    const DWORD guard = LinkMapAddress(map, "__stack_chk_guard"), base = LinkMapAddress(map, "__image_base__");
    ASSERT(guard && base, "no __stack_chk_guard and __image_base__ in %s", map.c_str());

    DWORD seen[2] = {};
    for (DWORD &value : seen) {
        RunningProbe &p = s.Launch();
        const std::uintptr_t at = ImageBase(p) + (guard - base);
        SIZE_T cb = 0;
        ASSERT(ImageBase(p) && ReadProcessMemory(p.pi.hProcess, reinterpret_cast<const void *>(at), &value,
                                                 sizeof value, &cb) && cb == sizeof value,
               "cannot read the guard at %p (error %lu)", reinterpret_cast<void *>(at), GetLastError());
        // Linked as zero: a zero here was never seeded.
        EXPECT(value != 0, "the guard is still zero with the dialog shown");
    }
    EXPECT(seen[0] != seen[1], "two runs share the guard 0x%08lX", seen[0]);
    std::printf("  guards of two runs: 0x%08lX, 0x%08lX\n", seen[0], seen[1]);
}

namespace {

BOOL CALLBACK AddOthersWindow(HWND hwnd, LPARAM lParam)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (IsWindowVisible(hwnd) && pid != GetCurrentProcessId())
        reinterpret_cast<std::vector<HWND> *>(lParam)->push_back(hwnd);
    return TRUE;
}

// The visible top-level windows of other processes than this driver.
std::vector<HWND> OthersWindows()
{
    std::vector<HWND> found;
    EnumWindows(AddOthersWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

constexpr DWORD kStackBufferOverrun = 0xC0000409;

// What a debugger is told of a run of exe, within ms.
struct DebugSeen {
    bool started = false, ended = false;
    bool overrunRaised = false;   // an exception of STATUS_STACK_BUFFER_OVERRUN
    DWORD exitCode = 0;
};

DebugSeen RunUnderDebugger(const std::string &exe, DWORD ms)
{
    DebugSeen seen;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::string cmd = "\"" + exe + "\"";
    seen.started = CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                                  nullptr, &si, &pi);
    const DWORD t0 = GetTickCount();
    while (seen.started && !seen.ended && GetTickCount() - t0 < ms) {
        DEBUG_EVENT ev;
        if (!WaitForDebugEvent(&ev, 100))
            continue;
        DWORD how = DBG_CONTINUE;
        switch (ev.dwDebugEventCode) {
        case EXCEPTION_DEBUG_EVENT:
            if (ev.u.Exception.ExceptionRecord.ExceptionCode == kStackBufferOverrun)
                seen.overrunRaised = true;
            // The loader's breakpoint is the debugger's to pass; the rest are the program's.
            if (ev.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                how = DBG_EXCEPTION_NOT_HANDLED;
            break;
        case CREATE_PROCESS_DEBUG_EVENT:
            CloseHandle(ev.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            CloseHandle(ev.u.LoadDll.hFile);
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            seen.ended = true;
            seen.exitCode = ev.u.ExitProcess.dwExitCode;
            break;
        }
        ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, how);
    }
    if (seen.started) {
        if (!seen.ended) {
            TerminateProcess(pi.hProcess, 1);
            DebugActiveProcessStop(pi.dwProcessId);
        }
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    return seen;
}

} // namespace

// An overrun caught by the guard ends the process at once, as __fastfail
// does: with STATUS_STACK_BUFFER_OVERRUN, never by returning, and with no
// window or crash dialog left behind.
void CaseOverrun(Scene &)
{
    std::string exe = ProbeExe();
    exe.replace(exe.rfind('\\') + 1, std::string::npos, "pigmento-overrun.exe");
    const std::vector<HWND> before = OthersWindows();

    RunningProbe p;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    std::string cmd = "\"" + exe + "\"";
    ASSERT(CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &p.pi),
           "cannot start %s (error %lu)", exe.c_str(), GetLastError());
    if (!WaitFor([&] { return !p.Running(); }, 10000)) {
        std::string titles;
        for (HWND hwnd : OthersWindows()) {
            char title[128] = "";
            GetWindowTextA(hwnd, title, sizeof title);
            titles += std::string(" \"") + title + "\"";
        }
        ASSERT(false, "the overrun did not end the process within 10 s; windows up:%s", titles.c_str());
    }
    const DWORD code = p.ExitCode();
    EXPECT(code != 0, "the process returned from WinMain: the overrun went unseen");
    EXPECT(code == kStackBufferOverrun, "exit status 0x%08lX, want 0x%08lX (STATUS_STACK_BUFFER_OVERRUN)", code,
           kStackBufferOverrun);
    std::printf("  exit status 0x%08lX\n", code);

    // A crash dialog would come from a debugger started after the end.
    std::vector<HWND> after;
    const bool appeared = WaitFor([&] { return (after = OthersWindows()).size() > before.size(); }, 2000);
    EXPECT(!appeared, "a window appeared after the overrun: %zu top-level windows, %zu before", after.size(),
           before.size());

    // Once more under this driver as its debugger. An end at once is shown
    // to a debugger, as __fastfail is documented to be, as an exception of
    // that status; ExitProcess with the same status raises none, and would
    // run every DLL's detach code besides.
    const DebugSeen debugged = RunUnderDebugger(exe, 10000);
    ASSERT(debugged.started, "cannot start %s under a debugger (error %lu)", exe.c_str(), GetLastError());
    EXPECT(debugged.ended, "under a debugger, the overrun did not end the process within 10 s");
    EXPECT(debugged.overrunRaised,
           "no exception 0x%08lX reached the debugger: the process exited (status 0x%08lX), not ended at once",
           kStackBufferOverrun, debugged.exitCode);
}
