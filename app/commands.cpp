// The two buttons: Pause/Resume, and Select with the system colour chooser.
#include <windows.h>
#include <commdlg.h>

#include "probe.h"
#include "resource.h"

// The chooser expects the 32-bit record's own size.
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(CHOOSECOLORA) == 36, "CHOOSECOLORA is 36 bytes in a 32-bit build");
#endif

// Pause or resume: the flag, the timer and the button's label together.
// While the dialog lives the timer runs exactly while fPaused is 0: the
// dialog starts it at WM_INITDIALOG, with fPaused still 0, and kills it at
// teardown; in between only this function starts or kills it.
void SetSampling(HWND hwnd, Sampling sampling)
{
    fPaused = sampling == Sampling::Paused;
    if (fPaused)
        KillTimer(hwnd, IDT_SAMPLE);
    else
        SetTimer(hwnd, IDT_SAMPLE, SAMPLE_PERIOD, nullptr);
    SetDlgItemTextA(hwnd, IDC_PAUSE, fPaused ? "&Resume" : "&Pause");
}

void OnPauseResume(HWND hwnd)
{
    SetSampling(hwnd, fPaused ? Sampling::Live : Sampling::Paused);
}

// ChooseColorA, looked up when Select first needs it rather than imported:
// importing COMDLG32 maps seven more DLLs, and comctl32 registers its
// window classes, before WinMain, on every start. The library is loaded
// from the system folder only; where that flag is not understood (Windows
// 7 without KB2533623) by the usual search, which for comdlg32, a known
// DLL, also finds the system's copy. Once found, the library and the
// pointer are kept for the process's life; a failed lookup holds nothing,
// and the next Select tries again.
using ChooseColorFn = BOOL(WINAPI *)(CHOOSECOLORA *);

static ChooseColorFn FindChooseColor()
{
    static ChooseColorFn pfnChooseColor;
    if (pfnChooseColor)
        return pfnChooseColor;
    HMODULE hmod = LoadLibraryExA("comdlg32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!hmod)
        hmod = LoadLibraryA("comdlg32.dll");
    if (!hmod)
        return nullptr;
    FARPROC pfn = GetProcAddress(hmod, "ChooseColorA");
    if (!pfn) {
        FreeLibrary(hmod);
        return nullptr;
    }
    // Through void (*)(), which any function pointer may be cast to and from.
    pfnChooseColor = reinterpret_cast<ChooseColorFn>(reinterpret_cast<void (*)()>(pfn));
    return pfnChooseColor;
}

void OnSelect(HWND hwnd)
{
    // Without the chooser, Select is a chooser cancelled at once.
    const ChooseColorFn pfnChooseColor = FindChooseColor();
    if (!pfnChooseColor)
        return;

    COLORREF rgCustom[16];
    rgCustom[0] = crCurrent;
    for (int i = 1; i < 16; ++i)
        rgCustom[i] = RGB(255, 255, 255);

    CHOOSECOLORA cc = {};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = hwnd;
    cc.rgbResult = crCurrent;
    cc.lpCustColors = rgCustom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;

    // The chooser runs its own modal loop; ticks keep arriving meanwhile and
    // may replace crCurrent and hbrSwatch, so neither is read again until it returns.
    if (!pfnChooseColor(&cc))
        return;

    crCurrent = cc.rgbResult;
    RefreshReadout(hwnd);
    SetSampling(hwnd, Sampling::Paused);
}
