// The harness's own state and its checks: failures counted and reported
// with their file and line (and a picture of the screen on the first),
// a case's arguments, waits that pump messages until a deadline, and
// the pointer, keys and pixels of the screen, read and driven.
#include "harness.h"

#include <fcntl.h>
#include <io.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Doubles as the gate for the screenshot: only the failure that finds it at 0 takes one.
int g_failures;
std::string g_screenshot;
std::map<std::string, long> g_args;

// The whole screen as a 24-bit BMP file.
void SaveScreen(const std::string &path)
{
    SIZE size = ScreenSize();
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = size.cx;
    bmi.bmiHeader.biHeight = size.cy;   // bottom-up, as a BMP file stores it
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    void *bits = nullptr;
    HDC hdcScreen = GetDC(nullptr);
    HDC hdcMem = CreateCompatibleDC(hdcScreen);
    HBITMAP hbm = CreateDIBSection(hdcScreen, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (hbm) {
        HGDIOBJ old = SelectObject(hdcMem, hbm);
        BitBlt(hdcMem, 0, 0, size.cx, size.cy, hdcScreen, 0, 0, SRCCOPY);
        // GDI may batch drawing calls, and the pixels are read straight from memory below, so the
        // copy has to be finished first.
        GdiFlush();
        // Each row is padded to a multiple of four bytes: 1366 pixels take 4098 bytes, stored as
        // 4100.
        DWORD cbRow = (size.cx * 3 + 3) & ~3u, cbBits = cbRow * size.cy;
        BITMAPFILEHEADER bfh = {};
        bfh.bfType = 0x4D42;
        bfh.bfOffBits = sizeof bfh + sizeof bmi.bmiHeader;
        bfh.bfSize = bfh.bfOffBits + cbBits;
        if (FILE *f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(&bfh, sizeof bfh, 1, f);
            std::fwrite(&bmi.bmiHeader, sizeof bmi.bmiHeader, 1, f);
            std::fwrite(bits, cbBits, 1, f);
            std::fclose(f);
        }
        // A bitmap still selected into a device context cannot be deleted, so the old one goes
        // back first.
        SelectObject(hdcMem, old);
        DeleteObject(hbm);
    }
    DeleteDC(hdcMem);
    ReleaseDC(nullptr, hdcScreen);
}

// Shared by FailAt and AbortAt. A message longer than 511 characters is cut, not overrun.
void Report(const Here &where, const char *fmt, va_list ap)
{
    char sz[512];
    std::vsnprintf(sz, sizeof sz, fmt, ap);
    const char *name = where.file_name();
    // Keeps what follows the last separator of either kind: "a/b\c.cpp" becomes "c.cpp".
    for (const char *p = name; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    std::printf("  %s:%u: failed: %s\n", name, static_cast<unsigned>(where.line()), sz);
    std::fflush(stdout);
    if (g_failures++ == 0 && !g_screenshot.empty())
        SaveScreen(g_screenshot);
}

} // namespace

// In text mode the runtime would write each "\n" as a carriage return and a line feed.
void UseBinaryOutput()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void FailAt(const Here &where, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    Report(where, fmt, ap);
    va_end(ap);
}

// The failure is counted and printed before the throw, so whoever catches CaseAborted can stay
// silent and still find it in FailureCount.
void AbortAt(const Here &where, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    Report(where, fmt, ap);
    va_end(ap);
    throw CaseAborted();
}

int FailureCount() { return g_failures; }

void SetFailureScreenshot(const std::string &path) { g_screenshot = path; }

namespace {
std::string g_takes;

// Whether NAME is one of the space-separated words of g_takes.
bool Takes(const std::string &name)
{
    // The spaces added on both sides make whole words match: "count" is not found in "counts".
    return (" " + g_takes + " ").find(" " + name + " ") != std::string::npos;
}
} // namespace

// Returns an empty string on success, otherwise the complaint to show. Pairs ahead of a bad one
// stay stored, and a name given twice keeps its last number.
std::string SetCaseArgs(int argc, char **argv, const char *takes)
{
    g_takes = takes;
    for (int i = 0; i < argc; i += 2) {
        const std::string arg = argv[i];
        // The size test refuses a bare "--", whose empty name Takes would accept when the list is
        // empty.
        if (arg.size() < 3 || arg.compare(0, 2, "--") || !Takes(arg.substr(2)))
            return arg + ": " + (g_takes.empty() ? "this case takes no arguments"
                                                 : "this case takes --NAME NUMBER, NAME one of: " + g_takes);
        if (i + 1 >= argc)
            return arg + " needs a number";
        // Digits alone, few enough to fit: "abc", "-5", "2k" and "" are no numbers.
        const std::string value = argv[i + 1];
        // Nine digits reach at most 999999999, which fits a 32-bit long. Zero passes the digit
        // tests and is turned away by the last one.
        if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos ||
            std::strtol(value.c_str(), nullptr, 10) < 1)
            return arg + " " + value + ": want a whole number, 1 or more";
        g_args[arg.substr(2)] = std::strtol(value.c_str(), nullptr, 10);
    }
    return "";
}

long CaseArg(const char *name, long fallback)
{
    // A name the case does not list would be taken from no command line.
    if (!Takes(name)) {
        std::fprintf(stderr, "the case reads --%s, which is not among the arguments it lists (%s)\n", name,
                     g_takes.c_str());
        std::abort();
    }
    auto it = g_args.find(name);
    return it != g_args.end() ? it->second : fallback;
}

// Empties the calling thread's queue without blocking, so windows it owns keep painting while a
// case waits.
void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

namespace {
DWORD g_pollMs = 15;
}

void SetPollPeriod(DWORD ms) { g_pollMs = ms; }
DWORD PollPeriod() { return g_pollMs; }

// The condition is tried before the deadline, so it gets at least one look even with ms at 0. The
// sleep between looks can carry the wait past ms by about one poll period.
bool WaitFor(const std::function<bool()> &done, DWORD ms)
{
    DWORD start = GetTickCount();
    for (;;) {
        Pump();
        if (done())
            return true;
        // Unsigned subtraction survives the tick count's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
        if (GetTickCount() - start > ms)
            return false;
        Sleep(g_pollMs);
    }
}

void Settle(DWORD ms)
{
    // A condition that never holds makes this a full-length sleep that still pumps messages.
    WaitFor([] { return false; }, ms);
}

COLORREF ScreenPixel(POINT pt)
{
    HDC hdc = GetDC(nullptr);
    COLORREF cr = GetPixel(hdc, pt.x, pt.y);
    ReleaseDC(nullptr, hdc);
    return cr;
}

SIZE ScreenSize()
{
    RECT rc;
    GetWindowRect(GetDesktopWindow(), &rc);
    return {rc.right - rc.left, rc.bottom - rc.top};
}

int ScreenDpi()
{
    HDC hdc = GetDC(nullptr);
    int dpi = GetDeviceCaps(hdc, LOGPIXELSX);
    ReleaseDC(nullptr, hdc);
    return dpi;
}

int MonitorCount() { return GetSystemMetrics(SM_CMONITORS); }

RECT VirtualScreen()
{
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    // The origin is negative when a monitor lies left of or above the primary: x = -1920 with a
    // width of 3840 puts the right edge at 1920.
    return {x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

RECT LeftMonitor()
{
    int cx = 0, cy = 0;
    const char *psz = std::getenv("PIGMENTO_E2E_SCREEN");
    if (!psz || std::sscanf(psz, "%dx%d", &cx, &cy) != 2 || cx <= 0 || cy <= 0)
        AbortAt(Here::current(), "PIGMENTO_E2E_SCREEN \"%s\" gives no monitor size", psz ? psz : "");
    // Reached only with a positive size, since AbortAt throws. "1280x720" gives {-1280, 0, 0,
    // 720}, a monitor ending where the primary begins, their tops level.
    return {-cx, 0, 0, cy};
}

// Succeeds only if the pointer arrives within about 200 ms and is still there some 120 ms later;
// after five failed attempts it returns false.
bool MovePointer(POINT pt)
{
    auto there = [pt] {
        POINT now;
        return GetCursorPos(&now) && now.x == pt.x && now.y == pt.y;
    };
    for (int attempt = 0; attempt < 5; ++attempt) {
        SetCursorPos(pt.x + 1, pt.y);
        SetCursorPos(pt.x, pt.y);
        // Long enough for a late event that would move it back.
        if (WaitFor(there, 200) && (Settle(120), there()))
            return true;
    }
    return false;
}

// Presses in the order given and releases in reverse, as a hand does with a shortcut: Alt, F4
// becomes Alt down, F4 down, F4 up, Alt up. One SendInput call keeps other input from falling
// between them.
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

// RGB(171, 205, 239) gives "ABCDEF".
std::string Hex(COLORREF cr)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%02X%02X%02X", GetRValue(cr), GetGValue(cr), GetBValue(cr));
    return sz;
}

std::string Dec(unsigned v)
{
    char sz[8];
    // Pads but does not cut at three digits: 7 gives "007", 1000 gives "1000".
    std::snprintf(sz, sizeof sz, "%03u", v);
    return sz;
}
