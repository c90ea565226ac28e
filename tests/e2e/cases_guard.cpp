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
std::uintptr_t ImageBase(const Probe &p)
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
        Probe &p = s.Launch();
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

} // namespace

// An overrun caught by the guard ends the process at once, as __fastfail
// does: with STATUS_STACK_BUFFER_OVERRUN, never by returning, and with no
// window or crash dialog left behind.
void CaseOverrun(Scene &)
{
    constexpr DWORD kStackBufferOverrun = 0xC0000409;
    std::string exe = ProbeExe();
    exe.replace(exe.rfind('\\') + 1, std::string::npos, "pigmento-overrun.exe");
    const std::vector<HWND> before = OthersWindows();

    Probe p;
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
}
