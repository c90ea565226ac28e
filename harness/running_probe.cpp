// A running Pigmento.exe seen from outside: started, found by its window,
// read through its controls' texts and closed.
#include "running_probe.h"

#include <psapi.h>

#include <cstring>

#include "resource.h"

namespace {

// Empty until SetProbeExe runs; Scene::Launch reads it anew at each launch.
std::string g_exe;

// Carries one search through the single LPARAM of EnumWindows: the first three fields say what is
// sought, and hwnd brings the answer back, staying null when nothing matches.
struct FindData {
    DWORD pid;
    HWND exclude;        // a dialog of the process that is not the one sought
    const char *title;   // or null for any caption
    HWND hwnd;
};

BOOL CALLBACK FindDialogProc(HWND hwnd, LPARAM lParam)
{
    auto *fd = reinterpret_cast<FindData *>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    // A caption longer than 31 characters is cut to fit, so a title to be matched must be no
    // longer than that.
    char szClass[16] = "", szTitle[32] = "";
    GetClassNameA(hwnd, szClass, sizeof szClass);
    GetWindowTextA(hwnd, szTitle, sizeof szTitle);
    // "#32770" is the class Windows gives its standard dialogs, so other kinds of top-level window
    // are passed over.
    if (pid == fd->pid && hwnd != fd->exclude && IsWindowVisible(hwnd) && !std::strcmp(szClass, "#32770") &&
        (!fd->title || !std::strcmp(szTitle, fd->title))) {
        fd->hwnd = hwnd;
        return FALSE;
    }
    return TRUE;
}

} // namespace

void SetProbeExe(const std::string &exe) { g_exe = exe; }
const std::string &ProbeExe() { return g_exe; }

HWND FindDialog(DWORD pid, HWND exclude, const char *title)
{
    FindData fd{pid, exclude, title, nullptr};
    // The return value is no guide here: EnumWindows also returns FALSE when the callback stops it
    // at a match.
    EnumWindows(FindDialogProc, reinterpret_cast<LPARAM>(&fd));
    return fd.hwnd;
}

void StartDialogProcess(RunningProbe &probe, const std::string &exe, const char *title, const Here &where)
{
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    // Quoted so that a path with spaces stays one argument; a local copy because CreateProcessA
    // takes a non-const command line.
    std::string cmd = "\"" + exe + "\"";
    if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &probe.pi))
        AbortAt(where, "cannot start %s (error %lu)", exe.c_str(), GetLastError());
    // Each poll stores what it finds, so probe.hwnd is set by the time the wait succeeds.
    bool found = WaitFor([&] {
        return (probe.hwnd = FindDialog(probe.pi.dwProcessId, nullptr, title)) != nullptr;
    }, 20000);
    if (!found)
        AbortAt(where, "no visible \"%s\" dialog appeared", title);
    // Visible is not yet painted: wait for the dialog's face to reach the screen.
    if (!WaitFor([&] { return ScreenPixel(probe.FacePoint()) == GetSysColor(COLOR_BTNFACE); }, 5000))
        FailAt(where, "the dialog's face never showed in the button-face colour");
}


RunningProbe::~RunningProbe()
{
    // hProcess is null for a probe that never started, and then there is nothing to end or close.
    if (pi.hProcess) {
        if (Running())
            TerminateProcess(pi.hProcess, 99);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
}

// A process handle is signalled once the process has ended; the zero timeout asks without waiting.
bool RunningProbe::Running() const { return WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT; }

// Means something only once Running() is false: for a live process Windows reports 259
// (STILL_ACTIVE).
DWORD RunningProbe::ExitCode() const
{
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    return code;
}

std::string RunningProbe::Text(int id) const
{
    char sz[80] = "";
    GetDlgItemTextA(hwnd, id, sz, sizeof sz);
    return sz;
}

HWND RunningProbe::Item(int id) const { return GetDlgItem(hwnd, id); }

RECT RunningProbe::ItemRect(int id) const
{
    RECT rc{};
    GetWindowRect(Item(id), &rc);
    return rc;
}

POINT RunningProbe::SwatchCentre() const
{
    RECT rc = ItemRect(IDC_SWATCH);
    return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

// Worked out afresh from the window's client origin at each call, so it stays right after
// Scene::MoveProbe.
POINT RunningProbe::FacePoint() const
{
    POINT pt = {2, 2};
    ClientToScreen(hwnd, &pt);
    return pt;
}

void RunningProbe::Click(int id) const
{
    PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
}

bool RunningProbe::Activate() const
{
    // Windows may refuse the request, so the answer comes from watching which window is in front.
    SetForegroundWindow(hwnd);
    return WaitFor([&] { return GetForegroundWindow() == hwnd; }, 3000);
}

std::size_t RunningProbe::ResidentBytes() const
{
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof pmc;
    return GetProcessMemoryInfo(pi.hProcess, &pmc, sizeof pmc) ? pmc.WorkingSetSize : 0;
}

bool WaitText(const RunningProbe &p, int id, const std::string &want, DWORD ms)
{
    return WaitFor([&] { return p.Text(id) == want; }, ms);
}

// The wait is for a mismatch, hence the negation: false comes at the first differing read, true
// only after the full ms.
bool Stays(const RunningProbe &p, const char *hex, DWORD ms)
{
    // Read at every poll: a readout that moves and comes back has not stayed.
    return !WaitFor([&] { return p.Text(IDC_HEX) != hex; }, ms);
}

// For RGB(255, 128, 0) this wants "FF8000", then "255", "128" and "000", then that colour at the
// swatch's centre. Failures are recorded without ending the case, so one call can report several.
void ExpectReadout(const RunningProbe &p, COLORREF cr, const char *what, const Here &where)
{
    if (!WaitText(p, IDC_HEX, Hex(cr)))
        FailAt(where, "%s: hex field \"%s\", want \"%s\"", what, p.Text(IDC_HEX).c_str(), Hex(cr).c_str());
    const std::pair<int, unsigned> channels[] = {
        {IDC_RED, GetRValue(cr)}, {IDC_GREEN, GetGValue(cr)}, {IDC_BLUE, GetBValue(cr)}};
    for (const auto &c : channels)
        if (p.Text(c.first) != Dec(c.second))
            FailAt(where, "%s: %s shows \"%s\", want \"%s\"", what, ControlName(c.first).c_str(),
                   p.Text(c.first).c_str(), Dec(c.second).c_str());
    if (!WaitFor([&] { return ScreenPixel(p.SwatchCentre()) == cr; }, 3000))
        FailAt(where, "%s: swatch shows %s on screen, want %s", what, Hex(ScreenPixel(p.SwatchCentre())).c_str(),
               Hex(cr).c_str());
}

bool ExitsWith(const RunningProbe &p, DWORD code, const Here &where)
{
    if (!WaitFor([&] { return !p.Running(); }, 10000)) {
        FailAt(where, "still running after the close request");
        return false;
    }
    if (p.ExitCode() != code)
        FailAt(where, "exit status %lu, want %lu", p.ExitCode(), code);
    return p.ExitCode() == code;
}
