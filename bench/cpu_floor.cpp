// The CPU floor the probe is measured against: the least program of the
// probe's shape and make. It opens the probe's own template, starts the
// probe's timer, and on each tick makes the probe's pointer, desktop-context
// and pixel calls, showing nothing.
#include <windows.h>

#include "probe.h"
#include "resource.h"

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

INT_PTR CALLBACK CpuFloorDlgProc(HWND hwnd, UINT uMsg, WPARAM, LPARAM)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        SetTimer(hwnd, IDT_SAMPLE, SAMPLE_PERIOD, nullptr);
        return FALSE;
    case WM_TIMER:
        return OnTimer();
    case WM_CLOSE:
        KillTimer(hwnd, IDT_SAMPLE);
        EndDialog(hwnd, 1);
        return FALSE;
    }
    return FALSE;
}

} // namespace

int WINAPI WinMain(HINSTANCE hinst, HINSTANCE, LPSTR, int)
{
    DialogBoxParamA(hinst, MAKEINTRESOURCEA(IDD_PROBE), nullptr, CpuFloorDlgProc, 0);
    return 1;
}
