// The probe dialog's procedure: each message it handles goes to a function
// of its own; everything else gets the dialog manager's default.
#include <windows.h>

#include "probe.h"
#include "resource.h"

// Centre the dialog on the desktop and start sampling. Each size is halved
// on its own, truncating, before the subtraction.
static INT_PTR OnInitDialog(HWND hwnd)
{
    RECT rcDialog, rcDesktop;
    GetWindowRect(hwnd, &rcDialog);
    GetWindowRect(GetDesktopWindow(), &rcDesktop);

    int cxDialog = rcDialog.right - rcDialog.left;
    int cyDialog = rcDialog.bottom - rcDialog.top;
    int cxDesktop = rcDesktop.right - rcDesktop.left;
    int cyDesktop = rcDesktop.bottom - rcDesktop.top;
    int x = cxDesktop / 2 - cxDialog / 2;
    int y = cyDesktop / 2 - cyDialog / 2;

    SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetTimer(hwnd, IDT_SAMPLE, SAMPLE_PERIOD, nullptr);
    return FALSE;   // leave the keyboard focus to the dialog manager
}

static INT_PTR OnTimer(HWND hwnd)
{
    SampleTick(hwnd);
    return TRUE;
}

static INT_PTR OnCommand(HWND hwnd, int id)
{
    switch (id) {
    case IDC_PAUSE:
        OnPauseResume(hwnd);
        return TRUE;
    case IDC_SELECT:
        OnSelect(hwnd);
        return TRUE;
    }
    // Escape's Cancel and any OK command land here too: they do not close.
    return FALSE;
}

// Only the swatch is coloured; the other statics keep the default look.
static INT_PTR OnCtlColorStatic(HWND hwnd, HDC hdc, HWND hwndStatic)
{
    if (hwndStatic != GetDlgItem(hwnd, IDC_SWATCH))
        return FALSE;
    SetBkColor(hdc, crCurrent);
    return reinterpret_cast<INT_PTR>(hbrSwatch);
}

// The teardown, for both: it runs on WM_CLOSE and again on WM_DESTROY, and
// may run nested under the colour chooser. Forgetting the brush once
// deleted keeps it deleted once.
static INT_PTR OnCloseOrDestroy(HWND hwnd)
{
    KillTimer(hwnd, IDT_SAMPLE);
    if (hbrSwatch) {
        DeleteObject(hbrSwatch);
        hbrSwatch = nullptr;
    }
    EndDialog(hwnd, IDOK);
    return FALSE;
}

INT_PTR CALLBACK ProbeDlgProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG:     return OnInitDialog(hwnd);
    case WM_TIMER:          return OnTimer(hwnd);
    case WM_COMMAND:        return OnCommand(hwnd, LOWORD(wParam));
    case WM_CTLCOLORSTATIC: return OnCtlColorStatic(hwnd, reinterpret_cast<HDC>(wParam),
                                                    reinterpret_cast<HWND>(lParam));
    case WM_CLOSE:
    case WM_DESTROY:        return OnCloseOrDestroy(hwnd);
    }
    return FALSE;
}
