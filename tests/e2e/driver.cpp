// Drives the real Pigmento.exe from outside, as a user would: paints
// colour patches in windows of its own, moves the pointer over them, presses
// keys, and reads the probe's controls and the screen back.
//
//   pigmento-driver PIGMENTO.EXE CASE     run one case
//   pigmento-driver PIGMENTO.EXE --list   name the cases
//   pigmento-driver PIGMENTO.EXE --pose FLAGFILE   show a colour for a picture
//
// Every wait polls with a deadline; nothing relies on a fixed sleep.
#include <windows.h>
#include <colordlg.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "resource.h"

namespace {

const char *g_exe;
std::vector<std::string> g_failures;

void Fail(const char *fmt, ...)
{
    char sz[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(sz, sizeof sz, fmt, ap);
    va_end(ap);
    g_failures.push_back(sz);
    std::printf("  failed: %s\n", sz);
    std::fflush(stdout);
}

#define CHECK(cond, ...) ((cond) ? (void)0 : Fail(__VA_ARGS__))

// Keep the driver's own windows painted while waiting.
void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool WaitFor(const std::function<bool()> &done, DWORD msTimeout)
{
    DWORD start = GetTickCount();
    for (;;) {
        Pump();
        if (done())
            return true;
        if (GetTickCount() - start > msTimeout)
            return false;
        Sleep(15);
    }
}

// Lets time pass with the windows kept alive, when what is checked is that
// nothing happens: long enough for several of the probe's ticks.
void Settle(DWORD ms)
{
    WaitFor([] { return false; }, ms);
}

// ---- colour patches ---------------------------------------------------------

LRESULT CALLBACK PatchProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_ERASEBKGND)
        return 1;
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        HBRUSH hbr = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)));
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillRect(hdc, &rc, hbr);
        DeleteObject(hbr);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

struct Patch {
    HWND hwnd = nullptr;
    RECT rc{};
    COLORREF cr = 0;
    POINT Centre() const { return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }
};

Patch MakePatch(int x, int y, COLORREF cr, int size = 60)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = PatchProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "PigmentoDriverPatch";
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        RegisterClassA(&wc);
        registered = true;
    }
    Patch p;
    p.hwnd = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "PigmentoDriverPatch", "",
                             WS_POPUP, x, y, size, size, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    SetWindowLongPtrA(p.hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(cr));
    ShowWindow(p.hwnd, SW_SHOWNOACTIVATE);
    UpdateWindow(p.hwnd);
    GetWindowRect(p.hwnd, &p.rc);
    p.cr = cr;
    return p;
}

COLORREF ScreenPixel(POINT pt)
{
    HDC hdc = GetDC(nullptr);
    COLORREF cr = GetPixel(hdc, pt.x, pt.y);
    ReleaseDC(nullptr, hdc);
    return cr;
}

// Waits until the screen shows the patch, so the probe can sample it.
bool PatchShown(const Patch &p, COLORREF cr)
{
    return WaitFor([&] { return ScreenPixel(p.Centre()) == cr; }, 5000);
}

// ---- the probe under test ---------------------------------------------------

struct Probe {
    PROCESS_INFORMATION pi{};
    HWND hwnd = nullptr;

    ~Probe()
    {
        if (pi.hProcess) {
            if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(pi.hProcess, 99);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
    bool Running() const { return WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT; }
    std::string Text(int id) const
    {
        char sz[80] = "";
        GetDlgItemTextA(hwnd, id, sz, sizeof sz);
        return sz;
    }
    HWND Item(int id) const { return GetDlgItem(hwnd, id); }
    RECT ItemRect(int id) const
    {
        RECT rc{};
        GetWindowRect(Item(id), &rc);
        return rc;
    }
    POINT SwatchCentre() const
    {
        RECT rc = ItemRect(IDC_SWATCH);
        return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }
};

// A point of the dialog's own face, clear of every control.
POINT FacePoint(const Probe &p)
{
    POINT pt = {2, 2};
    ClientToScreen(p.hwnd, &pt);
    return pt;
}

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

bool Launch(Probe &probe)
{
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    std::string cmd = std::string("\"") + g_exe + "\"";
    if (!CreateProcessA(g_exe, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &probe.pi)) {
        Fail("cannot start %s (error %lu)", g_exe, GetLastError());
        return false;
    }
    bool found = WaitFor([&] {
        return (probe.hwnd = FindDialog(probe.pi.dwProcessId, nullptr, "Pigmento 2")) != nullptr;
    }, 20000);
    if (!found) {
        Fail("no visible \"Pigmento 2\" dialog appeared");
        return false;
    }
    // Visible is not yet painted: wait for the dialog's face to reach the screen.
    if (!WaitFor([&] { return ScreenPixel(FacePoint(probe)) == GetSysColor(COLOR_BTNFACE); }, 5000))
        Fail("the dialog's face never showed in the button-face colour");
    return true;
}

bool WaitText(const Probe &p, int id, const std::string &want, DWORD ms = 5000)
{
    return WaitFor([&] { return p.Text(id) == want; }, ms);
}

std::string Hex(COLORREF cr)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%02X%02X%02X", GetRValue(cr), GetGValue(cr), GetBValue(cr));
    return sz;
}

std::string Dec(unsigned v)
{
    char sz[8];
    std::snprintf(sz, sizeof sz, "%03u", v);
    return sz;
}

// The readout shows cr in all four fields, and the swatch on screen is filled with it.
void ExpectReadout(const Probe &p, COLORREF cr, const char *where)
{
    if (!WaitText(p, IDC_HEX, Hex(cr)))
        Fail("%s: hex field \"%s\", want \"%s\"", where, p.Text(IDC_HEX).c_str(), Hex(cr).c_str());
    CHECK(p.Text(IDC_RED) == Dec(GetRValue(cr)), "%s: red \"%s\"", where, p.Text(IDC_RED).c_str());
    CHECK(p.Text(IDC_GREEN) == Dec(GetGValue(cr)), "%s: green \"%s\"", where, p.Text(IDC_GREEN).c_str());
    CHECK(p.Text(IDC_BLUE) == Dec(GetBValue(cr)), "%s: blue \"%s\"", where, p.Text(IDC_BLUE).c_str());
    if (!WaitFor([&] { return ScreenPixel(p.SwatchCentre()) == cr; }, 3000))
        Fail("%s: swatch shows %06lX on screen, want %s", where,
             static_cast<unsigned long>(ScreenPixel(p.SwatchCentre())), Hex(cr).c_str());
}

// A patch of colour in the next free place along the top of the screen,
// clear of the probe, once it shows on screen.
Patch ShowPatch(COLORREF cr)
{
    static int slot = 0;
    Patch patch = MakePatch(20 + 80 * slot++, 20, cr);
    if (!PatchShown(patch, cr))
        Fail("the %s patch never showed", Hex(cr).c_str());
    return patch;
}

void PointAt(const Patch &patch)
{
    SetCursorPos(patch.Centre().x, patch.Centre().y);
}

// Points at the patch and expects the probe to show its colour.
void ExpectFollows(const Probe &p, const Patch &patch, const char *where)
{
    PointAt(patch);
    ExpectReadout(p, patch.cr, where);
}

// Real key presses, delivered to whatever window has the focus.
void Keys(std::initializer_list<WORD> down)
{
    std::vector<INPUT> in;
    for (WORD vk : down) {
        INPUT i = {};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = vk;
        in.push_back(i);
    }
    for (auto it = down.end(); it != down.begin();) {
        INPUT i = {};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = *--it;
        i.ki.dwFlags = KEYEVENTF_KEYUP;
        in.push_back(i);
    }
    SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

bool Activate(const Probe &p)
{
    SetForegroundWindow(p.hwnd);
    return WaitFor([&] { return GetForegroundWindow() == p.hwnd; }, 3000);
}

bool ExitsWith(Probe &p, DWORD code)
{
    if (!WaitFor([&] { return !p.Running(); }, 10000)) {
        Fail("still running after the close request");
        return false;
    }
    DWORD got = 0;
    GetExitCodeProcess(p.pi.hProcess, &got);
    CHECK(got == code, "exit status %lu, want %lu", got, code);
    return got == code;
}

// ---- the cases --------------------------------------------------------------

const COLORREF kBlack = RGB(0, 0, 0);

void CaseStart()
{
    // The pointer waits on black, the starting colour: nothing changes.
    Patch black = ShowPatch(kBlack);
    PointAt(black);
    Probe p;
    if (!Launch(p))
        return;
    Settle(600);

    char szTitle[32] = "";
    GetWindowTextA(p.hwnd, szTitle, sizeof szTitle);
    CHECK(!std::strcmp(szTitle, "Pigmento 2"), "caption \"%s\"", szTitle);
    for (int id : {IDC_RED, IDC_GREEN, IDC_BLUE})
        CHECK(p.Text(id) == "000", "control %d shows \"%s\"", id, p.Text(id).c_str());
    CHECK(p.Text(IDC_HEX) == "000000", "hex shows \"%s\"", p.Text(IDC_HEX).c_str());
    CHECK(p.Text(IDC_PAUSE) == "&Pause", "pause button \"%s\"", p.Text(IDC_PAUSE).c_str());
    CHECK(p.Text(IDC_SELECT) == "&Select", "select button \"%s\"", p.Text(IDC_SELECT).c_str());

    // Centred by halving each size on its own.
    RECT rcDesk, rc;
    GetWindowRect(GetDesktopWindow(), &rcDesk);
    GetWindowRect(p.hwnd, &rc);
    long x = (rcDesk.right - rcDesk.left) / 2 - (rc.right - rc.left) / 2;
    long y = (rcDesk.bottom - rcDesk.top) / 2 - (rc.bottom - rc.top) / 2;
    CHECK(rc.left == x && rc.top == y, "window at %ld,%ld, want %ld,%ld", rc.left, rc.top, x, y);

    // No brush yet: the swatch shows the dialog's own background.
    COLORREF crFace = ScreenPixel(FacePoint(p)), crSwatch = ScreenPixel(p.SwatchCentre());
    CHECK(crSwatch == crFace, "swatch shows %06lX before any colour, dialog face is %06lX",
          static_cast<unsigned long>(crSwatch), static_cast<unsigned long>(crFace));

    // The first colour that differs fills it.
    Patch red = ShowPatch(RGB(255, 0, 0));
    ExpectFollows(p, red, "on red");
}

void CaseFollow()
{
    const COLORREF colours[] = {RGB(255, 0, 0), RGB(171, 205, 239), RGB(7, 7, 7), RGB(0, 0, 255),
                                RGB(0, 255, 0), RGB(255, 255, 255), kBlack};
    std::vector<Patch> patches;
    for (COLORREF cr : colours)
        patches.push_back(ShowPatch(cr));
    Probe p;
    if (!Launch(p))
        return;
    for (std::size_t k = 0; k < patches.size(); ++k) {
        ExpectFollows(p, patches[k], ("over " + Hex(colours[k])).c_str());
    }
    // The whole screen counts, not just the patch: two patches of one colour read alike.
    Patch again = ShowPatch(RGB(171, 205, 239));
    ExpectFollows(p, again, "over a second ABCDEF patch");
}

void CaseOwnWindow()
{
    Patch red = ShowPatch(RGB(255, 0, 0));
    Probe p;
    if (!Launch(p))
        return;
    // The probe's own face is a pixel like any other.
    POINT ptFace = FacePoint(p);
    COLORREF crFace = ScreenPixel(ptFace);
    SetCursorPos(ptFace.x, ptFace.y);
    ExpectReadout(p, crFace, "over the probe's face");

    ExpectFollows(p, red, "over red");
    // Pointing at the swatch reads the swatch: it stays red.
    POINT ptSwatch = p.SwatchCentre();
    SetCursorPos(ptSwatch.x, ptSwatch.y);
    Settle(500);
    ExpectReadout(p, RGB(255, 0, 0), "over its own swatch");
}

void CaseMinimised()
{
    Patch green = ShowPatch(RGB(0, 255, 0));
    Patch blue = ShowPatch(RGB(0, 0, 255));
    Probe p;
    if (!Launch(p))
        return;
    PointAt(green);
    WaitText(p, IDC_HEX, "00FF00");
    PostMessageA(p.hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    if (!WaitFor([&] { return IsIconic(p.hwnd) != FALSE; }, 5000))
        Fail("the window did not minimise");
    PointAt(blue);
    CHECK(WaitText(p, IDC_HEX, "0000FF"), "minimised, hex stayed \"%s\"", p.Text(IDC_HEX).c_str());
    CHECK(p.Text(IDC_BLUE) == "255", "minimised, blue shows \"%s\"", p.Text(IDC_BLUE).c_str());
    CHECK(IsIconic(p.hwnd), "the window came back by itself");
    PostMessageA(p.hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    CHECK(WaitFor([&] { return !IsIconic(p.hwnd); }, 5000), "the window did not restore");
}

void CaseNotClosing()
{
    Patch red = ShowPatch(RGB(255, 0, 0));
    Patch blue = ShowPatch(RGB(0, 0, 255));
    Probe p;
    if (!Launch(p))
        return;
    CHECK(Activate(p), "the probe did not become the foreground window");
    Keys({VK_ESCAPE});
    // OK, Cancel and the swatch's click notification arrive as commands too.
    PostMessageA(p.hwnd, WM_COMMAND, IDOK, 0);
    PostMessageA(p.hwnd, WM_COMMAND, IDCANCEL, 0);
    PostMessageA(p.hwnd, WM_COMMAND, MAKEWPARAM(IDC_SWATCH, STN_CLICKED),
                 reinterpret_cast<LPARAM>(p.Item(IDC_SWATCH)));
    Settle(600);
    CHECK(p.Running(), "the process ended");
    CHECK(IsWindow(p.hwnd) && IsWindowVisible(p.hwnd), "the window went away");
    CHECK(p.Text(IDC_PAUSE) == "&Pause", "a command paused it: \"%s\"", p.Text(IDC_PAUSE).c_str());
    // And it still samples.
    ExpectFollows(p, red, "after Escape");
    ExpectFollows(p, blue, "after the ignored commands");
}

void CaseEnter()
{
    Patch red = ShowPatch(RGB(255, 0, 0));
    Patch blue = ShowPatch(RGB(0, 0, 255));
    Probe p;
    if (!Launch(p))
        return;
    ExpectFollows(p, red, "before Enter");
    CHECK(Activate(p), "the probe did not become the foreground window");
    // Enter presses the default button, Pause.
    Keys({VK_RETURN});
    CHECK(WaitText(p, IDC_PAUSE, "&Resume"), "after Enter the button reads \"%s\"", p.Text(IDC_PAUSE).c_str());
    CHECK(p.Running(), "Enter closed the probe");
    PointAt(blue);
    Settle(500);
    CHECK(p.Text(IDC_HEX) == "FF0000", "paused by Enter, yet the readout moved to \"%s\"", p.Text(IDC_HEX).c_str());
    Keys({VK_RETURN});
    CHECK(WaitText(p, IDC_PAUSE, "&Pause"), "the second Enter left \"%s\"", p.Text(IDC_PAUSE).c_str());
    ExpectReadout(p, RGB(0, 0, 255), "resumed by Enter");
}

void CaseClose()
{
    struct Way {
        const char *name;
        std::function<void(const Probe &)> request;
    };
    const Way ways[] = {
        {"WM_CLOSE", [](const Probe &p) { PostMessageA(p.hwnd, WM_CLOSE, 0, 0); }},
        {"system menu Close", [](const Probe &p) { PostMessageA(p.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"Alt+F4", [](const Probe &p) {
             if (Activate(p))
                 Keys({VK_MENU, VK_F4});
             else
                 Fail("Alt+F4: the probe did not become the foreground window");
         }},
    };
    for (const Way &way : ways) {
        Probe p;
        if (!Launch(p))
            return;
        // Let it sample and make a brush first, so the teardown has one to release.
        Settle(300);
        std::printf("  %s\n", way.name);
        way.request(p);
        ExitsWith(p, 1);
    }
}

// ---- Pause/Resume and the colour chooser -----------------------------------

// What a click on one of the probe's buttons sends. Posted: Select does not
// return until its chooser closes.
void Click(const Probe &p, int id)
{
    PostMessageA(p.hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(p.Item(id)));
}

// The chooser: a visible dialog of the probe's process other than the probe.
HWND FindChooser(const Probe &p)
{
    return FindDialog(p.pi.dwProcessId, p.hwnd, nullptr);
}

HWND OpenChooser(const Probe &p)
{
    Click(p, IDC_SELECT);
    HWND hwnd = nullptr;
    if (!WaitFor([&] { return (hwnd = FindChooser(p)) != nullptr; }, 10000)) {
        Fail("no colour chooser appeared");
        return nullptr;
    }
    // Let it finish setting itself up before it is read or driven.
    WaitFor([&] { return IsWindowVisible(GetDlgItem(hwnd, IDOK)) != FALSE; }, 3000);
    return hwnd;
}

// An edit control of another process answers WM_GETTEXT; GetWindowText would not ask it.
std::string EditText(HWND chooser, int id)
{
    char sz[32] = "";
    SendMessageA(GetDlgItem(chooser, id), WM_GETTEXT, sizeof sz, reinterpret_cast<LPARAM>(sz));
    return sz;
}

void SetEdit(HWND chooser, int id, const char *text)
{
    SendMessageA(GetDlgItem(chooser, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void ExpectChooserShows(HWND chooser, COLORREF cr, const char *where)
{
    const std::pair<int, unsigned> fields[] = {
        {COLOR_RED, GetRValue(cr)}, {COLOR_GREEN, GetGValue(cr)}, {COLOR_BLUE, GetBValue(cr)}};
    for (const auto &f : fields) {
        std::string want = std::to_string(f.second);
        if (!WaitFor([&] { return EditText(chooser, f.first) == want; }, 3000))
            Fail("%s: chooser field %d shows \"%s\", want \"%s\"", where, f.first, EditText(chooser, f.first).c_str(),
                 want.c_str());
    }
}

// Presses OK or Cancel and waits for the chooser to go and the probe to be usable again.
void CloseChooser(const Probe &p, HWND chooser, int button)
{
    PostMessageA(chooser, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(chooser, button)));
    if (!WaitFor([&] { return !IsWindow(chooser) && IsWindowEnabled(p.hwnd); }, 10000))
        Fail("the chooser did not close");
}

bool Stays(const Probe &p, const char *hex, DWORD ms = 500)
{
    Settle(ms);
    return p.Text(IDC_HEX) == hex;
}

void CasePauseResume()
{
    Patch red = ShowPatch(RGB(255, 0, 0));
    Patch blue = ShowPatch(RGB(0, 0, 255));
    Probe p;
    if (!Launch(p))
        return;
    ExpectFollows(p, red, "sampling");
    Click(p, IDC_PAUSE);
    CHECK(WaitText(p, IDC_PAUSE, "&Resume"), "Pause left the label \"%s\"", p.Text(IDC_PAUSE).c_str());
    PointAt(blue);
    CHECK(Stays(p, "FF0000"), "paused, yet the readout moved to \"%s\"", p.Text(IDC_HEX).c_str());
    CHECK(ScreenPixel(p.SwatchCentre()) == RGB(255, 0, 0), "paused, the swatch changed");
    Click(p, IDC_PAUSE);
    CHECK(WaitText(p, IDC_PAUSE, "&Pause"), "Resume left the label \"%s\"", p.Text(IDC_PAUSE).c_str());
    ExpectReadout(p, RGB(0, 0, 255), "resumed");
}

void CaseChooserOpen()
{
    const COLORREF crStart = RGB(171, 205, 239);
    Patch start = ShowPatch(crStart);
    Patch blue = ShowPatch(RGB(0, 0, 255));
    Patch red = ShowPatch(RGB(255, 0, 0));
    Probe p;
    if (!Launch(p))
        return;
    ExpectFollows(p, start, "before Select");

    HWND chooser = OpenChooser(p);
    if (!chooser)
        return;
    CHECK(GetWindow(chooser, GW_OWNER) == p.hwnd, "the chooser is not owned by the probe");
    CHECK(!IsWindowEnabled(p.hwnd), "the probe stays enabled under its chooser");
    ExpectChooserShows(chooser, crStart, "opened");
    // Fully expanded: the part that defines custom colours shows from the start.
    for (int id : {COLOR_RED, COLOR_GREEN, COLOR_BLUE, COLOR_ADD})
        CHECK(IsWindowVisible(GetDlgItem(chooser, id)), "chooser control %d hidden: not fully open", id);
    CHECK(!IsWindowEnabled(GetDlgItem(chooser, COLOR_MIX)), "\"Define Custom Colors\" still offered");

    // Sampling goes on behind the open chooser.
    RECT rcChooser;
    GetWindowRect(chooser, &rcChooser);
    CHECK(!PtInRect(&rcChooser, blue.Centre()), "the chooser covers the test patch");
    PointAt(blue);
    CHECK(WaitText(p, IDC_HEX, "0000FF"), "behind the chooser the readout stayed \"%s\"", p.Text(IDC_HEX).c_str());

    // Cancelled while sampling: still sampling.
    CloseChooser(p, chooser, IDCANCEL);
    CHECK(p.Text(IDC_PAUSE) == "&Pause", "cancel changed the label to \"%s\"", p.Text(IDC_PAUSE).c_str());
    ExpectFollows(p, red, "after cancel");
}

void CaseChooserConfirm()
{
    Patch green = ShowPatch(RGB(0, 255, 0));
    Patch red = ShowPatch(RGB(255, 0, 0));
    Probe p;
    if (!Launch(p))
        return;
    ExpectFollows(p, green, "before Select");

    // A typed colour, confirmed, is shown and held.
    HWND chooser = OpenChooser(p);
    if (!chooser)
        return;
    SetEdit(chooser, COLOR_RED, "10");
    SetEdit(chooser, COLOR_GREEN, "20");
    SetEdit(chooser, COLOR_BLUE, "30");
    CloseChooser(p, chooser, IDOK);
    ExpectReadout(p, RGB(10, 20, 30), "confirmed 10/20/30");
    CHECK(p.Text(IDC_PAUSE) == "&Resume", "after a choice the label reads \"%s\"", p.Text(IDC_PAUSE).c_str());
    PointAt(red);
    CHECK(Stays(p, "0A141E"), "the choice was replaced by \"%s\"", p.Text(IDC_HEX).c_str());

    // Cancelled while paused: still paused, on the same colour; it opened on that colour.
    chooser = OpenChooser(p);
    if (!chooser)
        return;
    ExpectChooserShows(chooser, RGB(10, 20, 30), "reopened");
    CloseChooser(p, chooser, IDCANCEL);
    CHECK(p.Text(IDC_PAUSE) == "&Resume", "cancel while paused set \"%s\"", p.Text(IDC_PAUSE).c_str());
    CHECK(Stays(p, "0A141E"), "cancel while paused moved the readout to \"%s\"", p.Text(IDC_HEX).c_str());

    // Resume follows the pointer again; confirming the unchanged colour pauses once more.
    Click(p, IDC_PAUSE);
    CHECK(WaitText(p, IDC_PAUSE, "&Pause"), "Resume left \"%s\"", p.Text(IDC_PAUSE).c_str());
    ExpectReadout(p, RGB(255, 0, 0), "resumed");
    chooser = OpenChooser(p);
    if (!chooser)
        return;
    ExpectChooserShows(chooser, RGB(255, 0, 0), "opened on red");
    CloseChooser(p, chooser, IDOK);
    CHECK(WaitText(p, IDC_PAUSE, "&Resume"), "confirming the same colour left \"%s\"", p.Text(IDC_PAUSE).c_str());
    PointAt(green);
    CHECK(Stays(p, "FF0000"), "paused on red, yet the readout moved to \"%s\"", p.Text(IDC_HEX).c_str());
}

// The keyboard alone: the buttons' accelerators, and Enter on the focused button.
void CaseKeyboard()
{
    Patch red = ShowPatch(RGB(255, 0, 0));
    Probe p;
    if (!Launch(p))
        return;
    ExpectFollows(p, red, "before any key");
    CHECK(Activate(p), "the probe did not become the foreground window");
    Keys({VK_MENU, 'P'});
    CHECK(WaitText(p, IDC_PAUSE, "&Resume"), "Alt+P left \"%s\"", p.Text(IDC_PAUSE).c_str());
    Keys({VK_MENU, 'R'});
    CHECK(WaitText(p, IDC_PAUSE, "&Pause"), "Alt+R left \"%s\"", p.Text(IDC_PAUSE).c_str());

    // Tab takes the focus to Select; Enter then gives Select's command, not the default button's.
    Keys({VK_TAB});
    CHECK(WaitFor([&] { return SendMessageA(p.Item(IDC_SELECT), BM_GETSTATE, 0, 0) & BST_FOCUS; }, 3000),
          "Tab did not move the focus to Select");
    Keys({VK_RETURN});
    HWND chooser = nullptr;
    if (!WaitFor([&] { return (chooser = FindChooser(p)) != nullptr; }, 10000)) {
        Fail("Enter on the focused Select button opened no chooser");
        return;
    }
    CHECK(p.Text(IDC_PAUSE) == "&Pause", "Enter on Select also paused");
    CloseChooser(p, chooser, IDCANCEL);

    CHECK(Activate(p), "the probe did not come back to the foreground");
    Keys({VK_MENU, 'S'});
    if (!WaitFor([&] { return (chooser = FindChooser(p)) != nullptr; }, 10000)) {
        Fail("Alt+S opened no chooser");
        return;
    }
    CloseChooser(p, chooser, IDCANCEL);
    CHECK(p.Running(), "the keys closed the probe");
}

void CaseChooserClose()
{
    for (int button : {IDOK, IDCANCEL}) {
        Probe p;
        if (!Launch(p))
            return;
        std::printf("  close request, then %s\n", button == IDOK ? "OK" : "Cancel");
        HWND chooser = OpenChooser(p);
        if (!chooser)
            return;
        PostMessageA(p.hwnd, WM_CLOSE, 0, 0);
        Settle(300);
        // The process waits for the chooser, then ends as usual.
        if (IsWindow(chooser))
            PostMessageA(chooser, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(chooser, button)));
        ExitsWith(p, 1);
    }
}

// Puts the probe on show over a colour for a picture: prints the window's
// rectangle once the readout shows the colour, holds until FLAGFILE exists,
// then closes the probe and prints its exit status.
int Pose(const char *pszFlag)
{
    Patch patch = MakePatch(40, 40, RGB(171, 205, 239), 120);
    PatchShown(patch, RGB(171, 205, 239));
    PointAt(patch);
    Probe p;
    if (!Launch(p))
        return 1;
    ExpectReadout(p, RGB(171, 205, 239), "posing");
    RECT rc;
    GetWindowRect(p.hwnd, &rc);
    std::printf("window %ld %ld %ld %ld\n", rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    std::fflush(stdout);
    if (!WaitFor([&] { return GetFileAttributesA(pszFlag) != INVALID_FILE_ATTRIBUTES; }, 60000))
        Fail("nobody asked to close within a minute");
    PostMessageA(p.hwnd, WM_CLOSE, 0, 0);
    if (!WaitFor([&] { return !p.Running(); }, 10000)) {
        Fail("the probe did not end");
        return 1;
    }
    DWORD code = 0;
    GetExitCodeProcess(p.pi.hProcess, &code);
    std::printf("exit status %lu\n", code);
    return g_failures.empty() ? 0 : 1;
}

struct Case {
    const char *name;
    void (*run)();
};

const Case kCases[] = {
    {"start", CaseStart},         {"follow", CaseFollow},           {"own-window", CaseOwnWindow},
    {"minimised", CaseMinimised}, {"not-closing", CaseNotClosing}, {"enter", CaseEnter},
    {"close", CaseClose},         {"pause-resume", CasePauseResume}, {"chooser-open", CaseChooserOpen},
    {"chooser-confirm", CaseChooserConfirm}, {"chooser-close", CaseChooserClose}, {"keyboard", CaseKeyboard},
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: pigmento-driver PIGMENTO.EXE CASE|--list|--pose FLAGFILE\n");
        return 2;
    }
    g_exe = argv[1];
    if (!std::strcmp(argv[2], "--list")) {
        for (const Case &c : kCases)
            std::printf("%s\n", c.name);
        return 0;
    }
    if (!std::strcmp(argv[2], "--pose") && argc == 4)
        return Pose(argv[3]);
    for (const Case &c : kCases) {
        if (std::strcmp(argv[2], c.name))
            continue;
        std::printf("case %s\n", c.name);
        std::fflush(stdout);
        c.run();
        std::printf("%s %s\n", g_failures.empty() ? "PASS" : "FAIL", c.name);
        return g_failures.empty() ? 0 : 1;
    }
    std::fprintf(stderr, "unknown case %s\n", argv[2]);
    return 2;
}
