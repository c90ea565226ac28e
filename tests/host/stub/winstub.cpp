// Answers the stand-in Win32 calls from the scripted world in winstub.h.
#include "winstub.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

#include "control_names.h"
#include "probe.h"
#include "resource.h"

namespace stub {

// Plays the Windows side of a dialog program on a Linux host: the calls take their answers from
// one global record and write what they saw back into it, as log text, counters and last
// arguments. Reset comes first, because Send and the repaint inside SetDlgItemTextA both go
// through the procedure stored there. That procedure's own Win32 calls land here again, so control
// can nest. Nothing locks the shared record.
World world;

namespace {

// These values are only compared, never dereferenced. Controls start at 0x10000 and brushes at
// 0x50000, far enough apart that a value tells its kind: control id 5 is 0x10005.
constexpr std::uintptr_t kDialog = 0x1000, kDesktop = 0x2000, kControlBase = 0x10000;
constexpr std::uintptr_t kScreenDC = 0x3000, kPaintDC = 0x3100, kBrushBase = 0x50000, kComdlg32 = 0x4000;

template <class H> H Handle(std::uintptr_t v) { return reinterpret_cast<H>(v); }

std::string Hex(DWORD v)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "0x%08X", v);
    return sz;
}

// The third brush, 0x50003, reads "brush3". The base itself is no brush, since numbering starts at
// 1.
std::string BrushName(const void *h)
{
    if (!h)
        return "null";
    auto v = reinterpret_cast<std::uintptr_t>(h);
    if (v > kBrushBase && v <= kBrushBase + 0x10000)
        return "brush" + std::to_string(v - kBrushBase);
    return Hex(static_cast<DWORD>(v));
}

// The program's own name for its timer, as the log shows it.
std::string TimerName(UINT_PTR id)
{
    return id == IDT_SAMPLE ? "IDT_SAMPLE" : std::to_string(id);
}

// And for its period: the tests of what starts the timer do not restate
// its value, only that it is the program's one period.
std::string PeriodName(UINT period)
{
    return period == SAMPLE_PERIOD ? "SAMPLE_PERIOD" : std::to_string(period);
}

// Null has a name of its own because SetWindowPos may be given it as the window to insert after.
std::string WindowName(HWND h)
{
    auto v = reinterpret_cast<std::uintptr_t>(h);
    if (v == kDialog) return "dialog";
    if (v == kDesktop) return "desktop";
    if (v > kControlBase && v < kControlBase + 0x10000)
        return ControlName(static_cast<int>(v - kControlBase));
    return h ? Hex(static_cast<DWORD>(v)) : "null";
}

void Log(const std::string &s) { world.calls.push_back(s); }

// Only these ids answer a text change with a repaint; for other ids the text is just stored.
bool IsStatic(int id)
{
    return id == IDC_RED || id == IDC_GREEN || id == IDC_BLUE || id == IDC_SWATCH || id == IDC_HEX;
}

} // namespace

HWND Dialog() { return Handle<HWND>(kDialog); }
HWND Desktop() { return Handle<HWND>(kDesktop); }
HWND Control(int id) { return Handle<HWND>(kControlBase + static_cast<std::uintptr_t>(id)); }
HDC ScreenDC() { return Handle<HDC>(kScreenDC); }
HDC PaintDC() { return Handle<HDC>(kPaintDC); }
HMODULE Comdlg32() { return Handle<HMODULE>(kComdlg32); }

// The whole record is replaced, so answers must be scripted after this call, and brush numbering
// starts again at 1.
void Reset(DLGPROC proc)
{
    world = World();
    world.proc = proc;
}

// Empties the log alone: counters, live brushes and the timer state carry on.
void ClearCalls() { world.calls.clear(); }

std::string Calls(const std::string &separator)
{
    std::string s;
    for (const auto &c : world.calls) {
        if (!s.empty()) s += separator;
        s += c;
    }
    return s;
}

INT_PTR Send(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return world.proc(Dialog(), msg, wParam, lParam);
}

} // namespace stub

using namespace stub;

// Runs no dialog: the procedure is noted but not called. The template is kept as a bare pointer
// and not logged as text, since Windows also allows a resource number there.
INT_PTR WINAPI DialogBoxParamA(HINSTANCE hinst, LPCSTR tmpl, HWND owner, DLGPROC proc, LPARAM param)
{
    world.dbInstance = hinst;
    world.dbTemplate = tmpl;
    world.dbOwner = owner;
    world.dbProc = proc;
    world.dbParam = param;
    Log("DialogBoxParamA");
    return world.dialogBoxResult;
}

BOOL WINAPI EndDialog(HWND hwnd, INT_PTR result)
{
    Log("EndDialog(" + WindowName(hwnd) + "," + std::to_string(result) + ")");
    world.ended = true;
    world.endResult = result;
    return TRUE;
}

// For an unknown window the caller's rectangle is left untouched.
BOOL WINAPI GetWindowRect(HWND hwnd, RECT *prc)
{
    if (hwnd == Dialog()) *prc = world.rcDialog;
    else if (hwnd == Desktop()) *prc = world.rcDesktop;
    else return FALSE;
    return TRUE;
}

HWND WINAPI GetDesktopWindow() { return Desktop(); }

BOOL WINAPI SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags)
{
    Log("SetWindowPos(" + WindowName(hwnd) + "," + WindowName(after) + "," + std::to_string(x) + "," +
        std::to_string(y) + "," + std::to_string(cx) + "," + std::to_string(cy) + "," +
        std::to_string(flags) + ")");
    return TRUE;
}

// Starts no real timer, so no tick arrives unless a test sends one. One flag serves all ids.
UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT period, TIMERPROC proc)
{
    Log("SetTimer(" + WindowName(hwnd) + "," + TimerName(id) + "," + PeriodName(period) +
        (proc ? ",proc)" : ",null)"));
    world.timerRunning = true;
    return id;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id)
{
    Log("KillTimer(" + WindowName(hwnd) + "," + TimerName(id) + ")");
    // The old state is the answer: a first kill after SetTimer returns TRUE, a second FALSE.
    bool was = world.timerRunning;
    world.timerRunning = false;
    return was;
}

BOOL WINAPI GetCursorPos(POINT *ppt)
{
    Log("GetCursorPos");
    if (world.cursorFails)
        return FALSE;
    *ppt = world.cursor;
    return TRUE;
}

HDC WINAPI GetWindowDC(HWND hwnd)
{
    Log("GetWindowDC(" + WindowName(hwnd) + ")");
    if (hwnd != Desktop())
        return nullptr;
    // Counted only when a context is really handed out, so a balanced program ends at 0.
    ++world.dcsHeld;
    return ScreenDC();
}

int WINAPI ReleaseDC(HWND hwnd, HDC hdc)
{
    Log("ReleaseDC(" + WindowName(hwnd) + ")");
    if (hwnd != Desktop() || hdc != ScreenDC())
        return 0;
    --world.dcsHeld;
    return 1;
}

HWND WINAPI GetDlgItem(HWND hwnd, int id)
{
    return hwnd == Dialog() ? Control(id) : nullptr;
}

BOOL WINAPI SetDlgItemTextA(HWND hwnd, int id, LPCSTR text)
{
    Log("SetDlgItemTextA(" + ControlName(id) + ",\"" + text + "\")");
    // Stored before the repaint below, so the procedure already finds the new text there.
    world.texts[id] = text;
    // A static control repaints at once and asks its dialog for colours.
    if (IsStatic(id) && world.proc) {
        // Cleared first, so that afterwards the flag tells whether this repaint set a background
        // colour, not an earlier one.
        world.bkColourSet = false;
        INT_PTR answer = world.proc(hwnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(PaintDC()),
                                    reinterpret_cast<LPARAM>(Control(id)));
        if (id == IDC_SWATCH) {
            ++world.swatchPaints;
            world.swatchBrush = answer;
        } else {
            world.otherStaticAnswers.emplace_back(id, answer);
        }
    }
    return TRUE;
}

COLORREF WINAPI GetPixel(HDC hdc, int x, int y)
{
    Log("GetPixel(" + std::to_string(x) + "," + std::to_string(y) + ")");
    if (hdc != ScreenDC())
        return CLR_INVALID;
    return world.pixel(x, y);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF cr)
{
    if (world.brushFails) {
        Log("CreateSolidBrush(" + Hex(cr) + ")=null");
        return nullptr;
    }
    // Numbers are never reused within one world, so a stale handle cannot be mistaken for a newer
    // brush.
    HBRUSH h = Handle<HBRUSH>(kBrushBase + static_cast<std::uintptr_t>(++world.brushesCreated));
    world.liveBrushes.insert(h);
    world.brushColour[h] = cr;
    // Measured after the insert: create, create, delete, create gives a peak of 2, though three
    // brushes were made.
    if (static_cast<int>(world.liveBrushes.size()) > world.maxLiveBrushes)
        world.maxLiveBrushes = static_cast<int>(world.liveBrushes.size());
    Log("CreateSolidBrush(" + Hex(cr) + ")=" + BrushName(h));
    return h;
}

BOOL WINAPI DeleteObject(HGDIOBJ h)
{
    Log("DeleteObject(" + BrushName(h) + ")");
    if (!h)
        return FALSE;
    // Erasing finds nothing when the brush was already deleted or never made here, and that counts
    // as a bad delete. Null returned earlier and is not counted.
    if (!world.liveBrushes.erase(static_cast<HBRUSH>(h))) {
        ++world.badDeletes;
        return FALSE;
    }
    return TRUE;
}

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF cr)
{
    Log("SetBkColor(" + std::string(hdc == PaintDC() ? "paint" : "other") + "," + Hex(cr) + ")");
    world.bkColourSet = true;
    world.swatchBkColour = cr;
    return 0;
}

BOOL WINAPI ChooseColorA(CHOOSECOLORA *pcc)
{
    Log("ChooseColorA");
    // Copied before the chooser runs, because it may write its result into the same record. The
    // copy's lpCustColors still points at the caller's array, so the 16 slots are copied
    // separately.
    ChooserCall call{*pcc, {}};
    if (pcc->lpCustColors)
        call.custom.assign(pcc->lpCustColors, pcc->lpCustColors + 16);
    world.chooserCalls.push_back(call);
    return world.chooser(pcc);
}

namespace {

// A load of NAME: comdlg32, counted, unless the script says it fails.
HMODULE Load(const std::string &call, LPCSTR name, bool fails)
{
    // Case is ignored, but the rest must match exactly: "COMDLG32.DLL" is found, a name with a
    // folder in front is not.
    std::string lower(name);
    for (char &ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const bool found = !fails && lower == "comdlg32.dll";
    Log(call + (found ? "=comdlg32" : "=null"));
    if (!found)
        return nullptr;
    // Repeated loads give the same handle and add a reference, so each needs its own FreeLibrary.
    ++world.libraryRefs;
    return Comdlg32();
}

} // namespace

HMODULE WINAPI LoadLibraryExA(LPCSTR name, HANDLE file, DWORD flags)
{
    const std::string how = flags == LOAD_LIBRARY_SEARCH_SYSTEM32 ? "SEARCH_SYSTEM32" : Hex(flags);
    return Load("LoadLibraryExA(\"" + std::string(name) + "\"," + (file ? "file" : "null") + "," + how + ")", name,
                world.loadLibraryExFails || world.loadLibraryFails);
}

HMODULE WINAPI LoadLibraryA(LPCSTR name)
{
    return Load("LoadLibraryA(\"" + std::string(name) + "\")", name, world.loadLibraryFails);
}

FARPROC WINAPI GetProcAddress(HMODULE hmod, LPCSTR name)
{
    // The library must still be held: after the last FreeLibrary the same handle finds nothing.
    // Unlike the library's name, the function's is case-sensitive.
    const bool found = hmod == Comdlg32() && world.libraryRefs > 0 && !world.chooseColorMissing &&
                       std::strcmp(name, "ChooseColorA") == 0;
    Log("GetProcAddress(" + std::string(hmod == Comdlg32() ? "comdlg32" : "other") + ",\"" + name + "\")" +
        (found ? "=ChooseColorA" : "=null"));
    return found ? reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&ChooseColorA)) : nullptr;
}

BOOL WINAPI FreeLibrary(HMODULE hmod)
{
    Log(std::string("FreeLibrary(") + (hmod == Comdlg32() ? "comdlg32" : "other") + ")");
    if (hmod != Comdlg32() || world.libraryRefs == 0)
        return FALSE;
    --world.libraryRefs;
    return TRUE;
}

// Follows the Microsoft rules, not C99's. With count 4, "abc" is stored with its terminator and
// returns 3; "abcd" fills the buffer with no terminator and returns 4; "abcde" stores "abcd" and
// returns -1.
int _vsnprintf(char *buffer, std::size_t count, const char *format, va_list ap)
{
    // The measuring pass uses up its argument list, so it gets a copy and leaves `ap` for the real
    // one.
    va_list again;
    va_copy(again, ap);
    int len = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    std::vector<char> full(static_cast<std::size_t>(len) + 1);
    std::vsnprintf(full.data(), full.size(), format, ap);
    std::size_t n = static_cast<std::size_t>(len) < count ? static_cast<std::size_t>(len) + 1 : count;
    std::memcpy(buffer, full.data(), n);
    return static_cast<std::size_t>(len) <= count ? len : -1;
}

void WINAPI GetSystemTimeAsFileTime(FILETIME *pft)
{
    std::uint64_t t;
    if (world.guardSources) {
        // Taken as it is, already in the units of a FILETIME.
        t = world.guardSources->fileTime;
    } else {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        // 100 ns steps since 1601, as Windows counts them.
        t = (static_cast<std::uint64_t>(ts.tv_sec) + 11644473600u) * 10000000u + ts.tv_nsec / 100;
    }
    // The cast keeps the low 32 bits; the shift below supplies the high ones.
    pft->dwLowDateTime = static_cast<DWORD>(t);
    pft->dwHighDateTime = static_cast<DWORD>(t >> 32);
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER *pli)
{
    if (world.guardSources) {
        pli->QuadPart = world.guardSources->counter;
        return TRUE;
    }
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Ticks are nanoseconds: 2 s and 5 ns give 2000000005. Widening before the multiplication
    // keeps it from overflowing a 32-bit time_t.
    pli->QuadPart = static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    return TRUE;
}

DWORD WINAPI GetCurrentProcessId()
{
    return world.guardSources ? world.guardSources->processId : static_cast<DWORD>(getpid());
}

DWORD WINAPI GetCurrentThreadId()
{
    // On Linux the main thread's id equals the process id, so the two differ only on other
    // threads.
    return world.guardSources ? world.guardSources->threadId : static_cast<DWORD>(syscall(SYS_gettid));
}

DWORD WINAPI GetTickCount()
{
    if (world.guardSources)
        return world.guardSources->tickCount;
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole milliseconds: 3 s and 250000000 ns give 3250. The cast wraps to 0 after 2^32 ms, about
    // 49.7 days, as the Windows counter does.
    return static_cast<DWORD>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}
