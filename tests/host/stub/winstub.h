// The scripted world behind the stand-in Win32 calls: one dialog, its
// controls, a desktop, a pointer, a screen of pixels and a GDI brush table.
// Every call is logged in order; failures can be injected per call.
#ifndef PIGMENTO_WINSTUB_H
#define PIGMENTO_WINSTUB_H

#include <windows.h>
#include <commdlg.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace stub {

// Fixed fake handles, readable in failure messages.
HWND Dialog();
HWND Desktop();
HWND Control(int id);       // the child window of control id
HDC ScreenDC();             // what GetWindowDC(desktop) hands out
HDC PaintDC();              // the context a repainting static is given
HMODULE Comdlg32();         // what a load of comdlg32.dll hands out

struct ChooserCall {
    CHOOSECOLORA cc;                 // the record as received
    std::vector<COLORREF> custom;    // the 16 slots as received
};

struct World {
    // Scripted answers.
    RECT rcDialog{0, 0, 200, 100};
    RECT rcDesktop{0, 0, 1024, 768};
    POINT cursor{10, 10};
    bool cursorFails = false;
    std::function<COLORREF(int x, int y)> pixel = [](int, int) { return COLORREF(0); };
    bool brushFails = false;
    // Stands in for the chooser's dialog: may send messages to the probe
    // (as the real chooser's modal loop would) and returns its result.
    std::function<BOOL(CHOOSECOLORA *)> chooser = [](CHOOSECOLORA *) { return FALSE; };
    // The chooser's library: LoadLibraryExA's system-folder search fails (a
    // Windows that does not know the flag), every load fails (no such
    // library), or the library has no ChooseColorA.
    bool loadLibraryExFails = false;
    bool loadLibraryFails = false;
    bool chooseColorMissing = false;
    INT_PTR dialogBoxResult = IDOK;
    // What the stack guard is seeded from, when scripted; else the real
    // clocks and ids of this process.
    struct GuardSources {
        std::uint64_t fileTime;
        DWORD processId, threadId, tickCount;
        std::int64_t counter;
    };
    std::optional<GuardSources> guardSources;

    // The dialog procedure that a repaint of a static control asks for colours.
    DLGPROC proc = nullptr;

    // What was seen.
    std::vector<std::string> calls;
    std::map<int, std::string> texts;    // control id -> text last set
    bool timerRunning = false;
    bool ended = false;
    INT_PTR endResult = 0;
    int dcsHeld = 0;                     // screen contexts taken, not released

    std::set<HBRUSH> liveBrushes;
    std::map<HBRUSH, COLORREF> brushColour;
    int brushesCreated = 0;
    int maxLiveBrushes = 0;
    int badDeletes = 0;                  // deletes of a brush not alive

    // The last WM_CTLCOLORSTATIC answers that the swatch's repaint received.
    int swatchPaints = 0;
    INT_PTR swatchBrush = 0;
    COLORREF swatchBkColour = CLR_INVALID;
    bool bkColourSet = false;
    std::vector<std::pair<int, INT_PTR>> otherStaticAnswers;

    std::vector<ChooserCall> chooserCalls;
    int libraryRefs = 0;                 // loads of comdlg32 not freed

    // Arguments DialogBoxParamA received.
    HINSTANCE dbInstance = nullptr;
    LPCSTR dbTemplate = nullptr;
    HWND dbOwner = reinterpret_cast<HWND>(1);
    DLGPROC dbProc = nullptr;
    LPARAM dbParam = -1;
};

extern World world;

// A fresh world, with the probe's procedure as the dialog's.
void Reset(DLGPROC proc);

// Calls logged since the last Clear, as "Name(args)".
void ClearCalls();
std::string Calls(const std::string &separator = " ");

// Send one message through the probe's procedure.
INT_PTR Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

}

#endif
