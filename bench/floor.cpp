// The floor the probe is measured against: the least program of the
// probe's shape. A modal dialog from a one-control template, timer 100
// every 100 ms, and on each tick the probe's own pointer, desktop-context
// and pixel calls, with nothing shown.
#include <windows.h>

#include "floor.h"

namespace {

COLORREF crLast;   // kept, as the probe keeps its colour

INT_PTR OnTimer()
{
    POINT pt;
    if (GetCursorPos(&pt)) {
        HDC hdc = GetWindowDC(GetDesktopWindow());
        crLast = GetPixel(hdc, pt.x, pt.y);
        ReleaseDC(GetDesktopWindow(), hdc);
    }
    return TRUE;
}

INT_PTR CALLBACK FloorDlgProc(HWND hwnd, UINT uMsg, WPARAM, LPARAM)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        SetTimer(hwnd, IDT_FLOOR, 100, nullptr);
        return FALSE;
    case WM_TIMER:
        return OnTimer();
    case WM_CLOSE:
        KillTimer(hwnd, IDT_FLOOR);
        EndDialog(hwnd, 1);
        return FALSE;
    }
    return FALSE;
}

} // namespace

int WINAPI WinMain(HINSTANCE hinst, HINSTANCE, LPSTR, int)
{
    DialogBoxParamA(hinst, MAKEINTRESOURCEA(IDD_FLOOR), nullptr, FloorDlgProc, 0);
    return 1;
}
