// The driver's own windows on the screen: colour patches to point at, and
// any window it paints itself.
#ifndef PIGMENTO_HARNESS_SHOWN_WINDOW_H
#define PIGMENTO_HARNESS_SHOWN_WINDOW_H

#include "harness.h"

// A topmost popup of the driver's own that never takes the focus, at rc on
// the screen, shown before this returns; `paint` fills its client area, and
// the window keeps userData (GWLP_USERDATA) for it.
using PaintFn = void (*)(HWND hwnd, HDC hdc, const RECT &rcClient);
HWND CreateShownWindow(PaintFn paint, RECT rc, LONG_PTR userData = 0);

// A window of one solid colour, topmost, that never takes the focus.
struct Patch {
    HWND hwnd = nullptr;
    RECT rc{};
    COLORREF cr = 0;
    POINT Centre() const { return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }
    void Recolour(COLORREF crNew);   // repaints it at once, without waiting for the screen
};

void PaintPatch(HWND hwnd, HDC hdc, const RECT &rc);   // fills it with cr, kept as its user data
bool PatchShown(const Patch &p);                       // waits until its colour is on the screen

#endif
