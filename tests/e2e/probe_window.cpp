/*
 * Starts the probe as a separate process, drives it with window messages and the pointer, and
 * judges it by its control texts and the pixels on screen. A Scene owns the patches and the
 * current probe; patches are windows of the driver itself, painted from the colour stored in them.
 * Launch finds the probe's dialog by process id and title, and the Expect functions then poll
 * until readout and swatch agree with a colour. SetProbeExe must come before Launch, and Launch
 * before any Scene call that uses probe_. An open chooser is remembered in chooser_ until it is
 * closed or dismissed.
 */
#include "probe_window.h"

#include <colordlg.h>
#include <psapi.h>

#include <cstring>

#include "resource.h"

namespace {

std::string g_exe;

// Every window of the driver's own: its painter, kept in the window's
// extra bytes, fills the client area; nothing erases it first.
LRESULT CALLBACK ShownWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_ERASEBKGND)
        return 1;
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        // BeginPaint also validates the update region; without it the system would keep sending
        // WM_PAINT.
        HDC hdc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        // The painter is stored after the window is created, so a paint that came before that
        // finds null here and draws nothing.
        if (auto paint = reinterpret_cast<PaintFn>(GetWindowLongPtrA(hwnd, 0)))
            paint(hwnd, hdc, rc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A patch is filled with the colour it keeps as its user data.
void PaintPatch(HWND hwnd, HDC hdc, const RECT &rc)
{
    HBRUSH hbr = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)));
    FillRect(hdc, &rc, hbr);
    DeleteObject(hbr);
}

// Asks the screen, not the window, so a patch that is covered or not yet painted counts as not
// shown. Gives up with false after five seconds.
bool PatchShown(const Patch &p)
{
    return WaitFor([&] { return ScreenPixel(p.Centre()) == p.cr; }, 5000);
}

// The first three fields are the question and hwnd is the answer, which stays null when no window
// matches.
struct FindData {
    DWORD pid;
    HWND exclude;        // a dialog of the process that is not the one sought
    const char *title;   // or null for any caption
    HWND hwnd;
};

// "#32770" is the system's window class for dialogs. Returning FALSE ends the enumeration, so the
// first match wins. The title buffer holds 31 characters and a terminator; a longer title sought
// would not match.
BOOL CALLBACK FindDialogProc(HWND hwnd, LPARAM lParam)
{
    auto *fd = reinterpret_cast<FindData *>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char szClass[16] = "", szTitle[32] = "";
    GetClassNameA(hwnd, szClass, sizeof szClass);
    GetWindowTextA(hwnd, szTitle, sizeof szTitle);
    if (pid == fd->pid && hwnd != fd->exclude && IsWindowVisible(hwnd) && !std::strcmp(szClass, "#32770") &&
        (!fd->title || !std::strcmp(szTitle, fd->title))) {
        fd->hwnd = hwnd;
        return FALSE;
    }
    return TRUE;
}

// A visible dialog of the process pid, if it has one.
HWND FindDialog(DWORD pid, HWND exclude, const char *title)
{
    FindData fd{pid, exclude, title, nullptr};
    EnumWindows(FindDialogProc, reinterpret_cast<LPARAM>(&fd));
    return fd.hwnd;
}

// Posted, so the driver does not wait while the chooser handles the button.
void PressChooserButton(HWND chooser, int button)
{
    PostMessageA(chooser, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(chooser, button)));
}

} // namespace

// The colour and the painter are stored before the window is shown, so its first visible paint has
// both. The no-activate styles leave the focus where it was. The caller has to destroy the window.
HWND CreateShownWindow(PaintFn paint, RECT rc, LONG_PTR userData)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ShownWindowProc;
        // Room for one pointer at offset 0, where the painter is kept.
        wc.cbWndExtra = sizeof(LONG_PTR);
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "PigmentoDriverWindow";
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        RegisterClassA(&wc);
        registered = true;
    }
    HWND hwnd = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "PigmentoDriverWindow", "",
                                WS_POPUP, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, userData);
    SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(paint));
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    // Sends the pending WM_PAINT straight to the window procedure, without a turn of a message
    // loop.
    UpdateWindow(hwnd);
    return hwnd;
}

void SetProbeExe(const std::string &exe) { g_exe = exe; }
const std::string &ProbeExe() { return g_exe; }

// ---- patches --------------------------------------------------------------------------

void Patch::Recolour(COLORREF crNew)
{
    // Two copies of the colour change together: checks compare against cr, while PaintPatch reads
    // the user data.
    cr = crNew;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(cr));
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
}

// ---- the probe ---------------------------------------------------------------------

RunningProbe::~RunningProbe()
{
    // A null handle means that no process was started. One still running is killed with status 99,
    // so it does not outlive its owner.
    if (pi.hProcess) {
        if (Running())
            TerminateProcess(pi.hProcess, 99);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
}

bool RunningProbe::Running() const { return WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT; }

// Meaningful once Running() is false; before that the system reports STILL_ACTIVE (259).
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

// Two pixels inside the client area's corner, in screen coordinates. It is worked out anew at each
// call, so it follows a moved window. Callers expect plain button face there, so no control may
// cover it.
POINT RunningProbe::FacePoint() const
{
    POINT pt = {2, 2};
    ClientToScreen(hwnd, &pt);
    return pt;
}

// Posted because a button may open a modal dialog: a sent message would not return until that
// dialog closed.
void RunningProbe::Click(int id) const
{
    PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
}

// The system may refuse a foreground request, so the result comes from the window actually in
// front.
bool RunningProbe::Activate() const
{
    SetForegroundWindow(hwnd);
    return WaitFor([&] { return GetForegroundWindow() == hwnd; }, 3000);
}

// Zero means that the query failed.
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

// True costs the whole span, while the first differing read ends it with false. A change that
// comes and goes between two polls goes unseen.
bool Stays(const RunningProbe &p, const char *hex, DWORD ms)
{
    // Read at every poll: a readout that moves and comes back has not stayed.
    return !WaitFor([&] { return p.Text(IDC_HEX) != hex; }, ms);
}

void ExpectReadout(const RunningProbe &p, COLORREF cr, const char *what, const Here &where)
{
    if (!WaitText(p, IDC_HEX, Hex(cr)))
        FailAt(where, "%s: hex field \"%s\", want \"%s\"", what, p.Text(IDC_HEX).c_str(), Hex(cr).c_str());
    const std::pair<int, unsigned> channels[] = {
        {IDC_RED, GetRValue(cr)}, {IDC_GREEN, GetGValue(cr)}, {IDC_BLUE, GetBValue(cr)}};
    // Read once, without a wait: the channels must already be right when the hex field is. FailAt
    // returns, so one call can report several mismatches.
    for (const auto &c : channels)
        if (p.Text(c.first) != Dec(c.second))
            FailAt(where, "%s: %s shows \"%s\", want \"%s\"", what, ControlName(c.first).c_str(),
                   p.Text(c.first).c_str(), Dec(c.second).c_str());
    if (!WaitFor([&] { return ScreenPixel(p.SwatchCentre()) == cr; }, 3000))
        FailAt(where, "%s: swatch shows %s on screen, want %s", what, Hex(ScreenPixel(p.SwatchCentre())).c_str(),
               Hex(cr).c_str());
}

// Sends no close request itself; the caller must have made one. The status is read after the
// process has ended, and a mismatch is both reported and returned as false.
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

// ---- the chooser ----------------------------------------------------------------------

// An edit control of another process answers WM_GETTEXT; GetWindowText would not ask it.
std::string EditText(HWND chooser, int id)
{
    char sz[32] = "";
    SendMessageA(GetDlgItem(chooser, id), WM_GETTEXT, sizeof sz, reinterpret_cast<LPARAM>(sz));
    return sz;
}

// The system carries the text of WM_SETTEXT across processes, so a pointer into the driver's own
// memory will do.
void SetEdit(HWND chooser, int id, const char *text)
{
    SendMessageA(GetDlgItem(chooser, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void ExpectChooserShows(HWND chooser, COLORREF cr, const char *what, const Here &where)
{
    const std::pair<int, unsigned> fields[] = {
        {COLOR_RED, GetRValue(cr)}, {COLOR_GREEN, GetGValue(cr)}, {COLOR_BLUE, GetBValue(cr)}};
    for (const auto &f : fields) {
        // Plain decimal without padding: 5 is wanted as "5", not "005".
        std::string want = std::to_string(f.second);
        if (!WaitFor([&] { return EditText(chooser, f.first) == want; }, 3000))
            FailAt(where, "%s: chooser field %d shows \"%s\", want \"%s\"", what, f.first,
                   EditText(chooser, f.first).c_str(), want.c_str());
    }
}

// Any visible dialog of the probe's process other than its main window is taken for the chooser,
// whatever its caption.
HWND FindChooser(const RunningProbe &p)
{
    return FindDialog(p.pi.dwProcessId, p.hwnd, nullptr);
}

// ---- the fixture --------------------------------------------------------------------

Scene::~Scene()
{
    // A chooser left open would keep the probe from ending by itself.
    if (chooser_ && IsWindow(chooser_))
        DismissChooser(IDCANCEL);
    probe_.reset();
    for (auto &patch : patches_)
        DestroyWindow(patch->hwnd);
}

Patch &Scene::ShowPatch(COLORREF cr, const Here &where)
{
    // Slots are 80 pixels apart and patches 60 wide, leaving gaps of 20: slot 2 spans x 180 to 240
    // and slot 3 starts at 260. Nothing wraps at the screen's edge.
    return ShowPatchAt(20 + 80 * nextSlot_++, 20, 60, cr, where);
}

Patch &Scene::ShowPatchAt(int x, int y, int size, COLORREF cr, const Here &where)
{
    auto patch = std::make_unique<Patch>();
    patch->hwnd = CreateShownWindow(PaintPatch, RECT{x, y, x + size, y + size}, static_cast<LONG_PTR>(cr));
    patch->cr = cr;
    GetWindowRect(patch->hwnd, &patch->rc);
    if (!PatchShown(*patch))
        FailAt(where, "the %s patch never showed", Hex(cr).c_str());
    // The vector holds pointers, so a Patch reference handed out earlier survives when later
    // patches make it grow.
    patches_.push_back(std::move(patch));
    return *patches_.back();
}

// The process handles go straight into probe, so its destructor can end the process even if the
// dialog does not appear.
void StartDialogProcess(RunningProbe &probe, const std::string &exe, const char *title, const Here &where)
{
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    // Quoted so that a path with spaces stays one argument.
    std::string cmd = "\"" + exe + "\"";
    if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &probe.pi))
        AbortAt(where, "cannot start %s (error %lu)", exe.c_str(), GetLastError());
    bool found = WaitFor([&] {
        return (probe.hwnd = FindDialog(probe.pi.dwProcessId, nullptr, title)) != nullptr;
    }, 20000);
    if (!found)
        AbortAt(where, "no visible \"%s\" dialog appeared", title);
    // Visible is not yet painted: wait for the dialog's face to reach the screen.
    if (!WaitFor([&] { return ScreenPixel(probe.FacePoint()) == GetSysColor(COLOR_BTNFACE); }, 5000))
        FailAt(where, "the dialog's face never showed in the button-face colour");
}

RunningProbe &Scene::Launch(const Here &where)
{
    // Launching again destroys the previous RunningProbe, ending its process if need be;
    // references to it are then stale.
    probe_ = std::make_unique<RunningProbe>();
    StartDialogProcess(*probe_, g_exe, "Pigmento 2", where);
    return *probe_;
}

void Scene::MoveProbe(POINT pt, const Here &where)
{
    HWND hwnd = probe_->hwnd;
    SetWindowPos(hwnd, nullptr, pt.x, pt.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT rc{};
    if (!WaitFor([&] { return GetWindowRect(hwnd, &rc) && rc.left == pt.x && rc.top == pt.y; }, 5000))
        AbortAt(where, "the probe stayed at %ld,%ld, want %ld,%ld", rc.left, rc.top, pt.x, pt.y);
    if (!WaitFor([&] { return ScreenPixel(probe_->FacePoint()) == GetSysColor(COLOR_BTNFACE); }, 5000))
        FailAt(where, "the moved probe's face never showed in the button-face colour");
}

HWND Scene::OpenChooser(const Here &where)
{
    probe_->Click(IDC_SELECT);
    return AwaitChooser("Select", where);
}

HWND Scene::AwaitChooser(const char *how, const Here &where)
{
    HWND hwnd = nullptr;
    if (!WaitFor([&] { return (hwnd = FindChooser(*probe_)) != nullptr; }, 10000))
        AbortAt(where, "%s opened no colour chooser", how);
    // Recorded before the next wait, so that the destructor can dismiss the chooser if the case
    // ends early.
    chooser_ = hwnd;
    // Let it finish setting itself up before it is read or driven.
    WaitFor([&] { return IsWindowVisible(GetDlgItem(hwnd, IDOK)) != FALSE; }, 3000);
    return hwnd;
}

void Scene::CloseChooser(int button, const Here &where)
{
    HWND chooser = chooser_;
    // Forgotten before the press, so the destructor will not press a second time.
    chooser_ = nullptr;
    PressChooserButton(chooser, button);
    // A modal dialog disables its owner, so the probe is ready for input again once its window is
    // enabled, not merely when the chooser has gone.
    if (!WaitFor([&] { return !IsWindow(chooser) && IsWindowEnabled(probe_->hwnd); }, 10000))
        FailAt(where, "the chooser did not close");
}

// Does not wait for the chooser to close, unlike CloseChooser; chooser_ must be set.
void Scene::DismissChooser(int button)
{
    PressChooserButton(chooser_, button);
    chooser_ = nullptr;
}

void Scene::PointAt(POINT pt, const Here &where)
{
    if (!MovePointer(pt))
        AbortAt(where, "the pointer would not stay at %ld,%ld", pt.x, pt.y);
}

void Scene::PointAt(const Patch &patch, const Here &where)
{
    PointAt(patch.Centre(), where);
}

void Scene::ExpectFollows(const Patch &patch, const char *what, const Here &where)
{
    PointAt(patch, where);
    ExpectReadout(*probe_, patch.cr, what, where);
}

void Scene::ExpectReadoutAt(POINT pt, COLORREF cr, const char *what, const Here &where)
{
    const std::string want = Hex(cr);
    // Puts the pointer back whenever a poll finds it elsewhere. The result is ignored because
    // ExpectReadout below does the judging and reporting.
    WaitFor([&] {
        POINT now;
        if (GetCursorPos(&now) && (now.x != pt.x || now.y != pt.y))
            PointAt(pt, where);
        return probe_->Text(IDC_HEX) == want;
    }, 5000);
    ExpectReadout(*probe_, cr, what, where);
}
