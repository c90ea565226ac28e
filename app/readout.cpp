// Live sampling: read the pixel under the pointer on every tick and show it
// when it changes.
#include <windows.h>

#include "format.h"
#include "probe.h"
#include "resource.h"

void SampleTick(HWND hwnd)
{
    POINT pt;
    // Without a pointer position there is nothing to sample: keep the colour.
    if (!GetCursorPos(&pt))
        return;

    HDC hdc = GetWindowDC(GetDesktopWindow());
    COLORREF crPrevious = crCurrent;
    crCurrent = GetPixel(hdc, pt.x, pt.y);
    ReleaseDC(GetDesktopWindow(), hdc);

    // An unchanged colour costs no brush and no repaint, so nothing flickers.
    if (crCurrent != crPrevious)
        RefreshReadout(hwnd);
}

void RefreshReadout(HWND hwnd)
{
    // Delete before creating, so at most one brush ever exists.
    DeleteObject(hbrSwatch);
    hbrSwatch = CreateSolidBrush(crCurrent);

    char szText[80];
    FormatChannel(szText, sizeof szText, RedOf(crCurrent));
    SetDlgItemTextA(hwnd, IDC_RED, szText);
    FormatChannel(szText, sizeof szText, GreenOf(crCurrent));
    SetDlgItemTextA(hwnd, IDC_GREEN, szText);
    FormatChannel(szText, sizeof szText, BlueOf(crCurrent));
    SetDlgItemTextA(hwnd, IDC_BLUE, szText);
    FormatHex(szText, sizeof szText, crCurrent);
    SetDlgItemTextA(hwnd, IDC_HEX, szText);

    // Setting the swatch's text repaints it, which asks for the new brush.
    SetDlgItemTextA(hwnd, IDC_SWATCH, "");
}
