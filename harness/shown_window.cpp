// The driver's own windows: colour patches shown on the screen to point
// at, and windows it paints itself.
#include "shown_window.h"

namespace {

// Every window of the driver's own: its painter, kept in the window's
// extra bytes, fills the client area; nothing erases it first.
LRESULT CALLBACK ShownWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Claims the background is erased, so no other colour flashes before the painter runs.
    if (msg == WM_ERASEBKGND)
        return 1;
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        if (auto paint = reinterpret_cast<PaintFn>(GetWindowLongPtrA(hwnd, 0)))
            paint(hwnd, hdc, rc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

} // namespace

HWND CreateShownWindow(PaintFn paint, RECT rc, LONG_PTR userData)
{
    // The class is registered once and shared by all later windows.
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ShownWindowProc;
        // Room for the painter's address, at offset 0.
        wc.cbWndExtra = sizeof(LONG_PTR);
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "PigmentoDriverWindow";
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        RegisterClassA(&wc);
        registered = true;
    }
    HWND hwnd = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "PigmentoDriverWindow", "",
                                WS_POPUP, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    // Both values must be in place before UpdateWindow, which paints at once.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, userData);
    SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(paint));
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd);
    return hwnd;
}

void PaintPatch(HWND hwnd, HDC hdc, const RECT &rc)
{
    // A new brush for each paint, deleted below so that repeated paints do not use up GDI handles.
    HBRUSH hbr = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)));
    FillRect(hdc, &rc, hbr);
    DeleteObject(hbr);
}

// Samples one pixel: a patch at 20,20 of size 60 is read at 50,50.
bool PatchShown(const Patch &p)
{
    return WaitFor([&] { return ScreenPixel(p.Centre()) == p.cr; }, 5000);
}


void Patch::Recolour(COLORREF crNew)
{
    // The colour is kept twice: cr is what checks compare, the user data is what PaintPatch draws.
    cr = crNew;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(cr));
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
}
