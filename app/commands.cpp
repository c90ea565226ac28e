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
void SetSampling(HWND hwnd, BOOL fPause)
{
    fPaused = fPause;
    if (fPaused)
        KillTimer(hwnd, IDT_SAMPLE);
    else
        SetTimer(hwnd, IDT_SAMPLE, SAMPLE_PERIOD, nullptr);
    SetDlgItemTextA(hwnd, IDC_PAUSE, fPaused ? "&Resume" : "&Pause");
}

void OnPauseResume(HWND hwnd)
{
    SetSampling(hwnd, !fPaused);
}

void OnSelect(HWND hwnd)
{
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
    if (!ChooseColorA(&cc))
        return;

    crCurrent = cc.rgbResult;
    RefreshReadout(hwnd);
    SetSampling(hwnd, TRUE);
}
