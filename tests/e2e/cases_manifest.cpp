// What the manifest changes, seen on a scaled screen. A program that
// declares no DPI awareness is given positions divided by the scale, while
// the screen's pixels stay physical: it reads the pixel at the divided
// position. Pigmento declares per-monitor awareness and must read the pixel
// under the pointer. The copy without the manifest, built from the same
// sources, shows what Windows (and Wine 10) does without it.
#include "cases.h"

#include <cstdlib>
#include <vector>

#include "resource.h"

namespace {

// Every pixel of the screen a colour of its own, which says where it is:
// red the low 8 bits of x, green those of y, blue the high bits of both.
COLORREF PatternAt(int x, int y)
{
    return RGB(x & 0xFF, y & 0xFF, ((x >> 8) & 0xF) | ((y >> 8) & 0xF) << 4);
}

POINT PlaceOf(COLORREF cr)
{
    const int b = GetBValue(cr);
    return {GetRValue(cr) | (b & 0xF) << 8, GetGValue(cr) | (b >> 4) << 8};
}

void PaintPattern(HWND, HDC hdc, const RECT &rc)
{
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = rc.right;
    bmi.bmiHeader.biHeight = -rc.bottom;   // top-down
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    std::vector<DWORD> bits(static_cast<std::size_t>(rc.right) * rc.bottom);
    for (int y = 0; y < rc.bottom; ++y)
        for (int x = 0; x < rc.right; ++x) {
            const COLORREF cr = PatternAt(x, y);
            bits[static_cast<std::size_t>(y) * rc.right + x] = GetRValue(cr) << 16 | GetGValue(cr) << 8 | GetBValue(cr);
        }
    SetDIBitsToDevice(hdc, 0, 0, rc.right, rc.bottom, 0, 0, 0, rc.bottom, bits.data(), &bmi, DIB_RGB_COLORS);
}

// The pattern over the whole screen, above the probes, which go on reading
// the screen beneath the pointer and showing it in their controls.
struct PatternWindow {
    HWND hwnd = nullptr;

    PatternWindow()
    {
        const SIZE screen = ScreenSize();
        hwnd = CreateShownWindow(PaintPattern, RECT{0, 0, screen.cx, screen.cy});
    }
    ~PatternWindow() { DestroyWindow(hwnd); }
    PatternWindow(const PatternWindow &) = delete;
    PatternWindow &operator=(const PatternWindow &) = delete;
};

// The place of the pixel a probe shows, once it shows the one at `want`;
// else of the last one it showed.
POINT ShownPlace(const RunningProbe &p, POINT want)
{
    const std::string hex = Hex(PatternAt(want.x, want.y));
    std::string shown;
    WaitFor([&] { return (shown = p.Text(IDC_HEX)) == hex; }, 3000);
    const unsigned long rgb = std::strtoul(shown.c_str(), nullptr, 16);   // RRGGBB
    return PlaceOf(RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF));
}

} // namespace

void CaseManifestEffect(Scene &s)
{
    const char *pszUnaware = std::getenv("PIGMENTO_E2E_UNAWARE_EXE");
    ASSERT(pszUnaware && *pszUnaware, "PIGMENTO_E2E_UNAWARE_EXE names no copy without the manifest");
    // Whether this Wine scales programs that declare no DPI awareness, as
    // Windows does (Wine 10 on), or treats every program as aware (Wine 8).
    const char *pszScales = std::getenv("PIGMENTO_E2E_WINE_SCALES");
    ASSERT(pszScales && (*pszScales == '0' || *pszScales == '1') && !pszScales[1],
           "PIGMENTO_E2E_WINE_SCALES is neither 0 nor 1");
    const bool scales = *pszScales == '1';
    const int dpi = ScreenDpi();
    ASSERT(dpi > 96, "the screen is at %d DPI: nothing is scaled there", dpi);

    RunningProbe &aware = s.Launch();
    RunningProbe unaware;
    StartDialogProcess(unaware, pszUnaware, "Pigmento 2");
    // Both minimised, as they go on sampling: Wine 8 can raise a dialog over
    // the topmost pattern, and then a probe would read its own face.
    for (const RunningProbe *p : {&aware, &unaware}) {
        ShowWindow(p->hwnd, SW_MINIMIZE);
        ASSERT(WaitFor([&] { return IsIconic(p->hwnd) != FALSE; }, 5000), "a probe would not minimise");
    }
    PatternWindow pattern;
    const SIZE screen = ScreenSize();
    ASSERT(WaitFor([&] { return ScreenPixel(POINT{screen.cx - 1, screen.cy - 1}) ==
                                PatternAt(screen.cx - 1, screen.cy - 1); }, 5000),
           "the pattern never showed");

    const POINT points[] = {{30, 30},   {300, 600}, {513, 384},  {900, 150},
                            {900, 600}, {1020, 765}, {screen.cx - 1, screen.cy - 1}};
    for (const POINT &pt : points) {
        s.PointAt(pt);
        const POINT divided = {MulDiv(pt.x, 96, dpi), MulDiv(pt.y, 96, dpi)};
        const POINT want = scales ? divided : pt;
        ASSERT(WaitFor([&] {
                   return ScreenPixel(pt) == PatternAt(pt.x, pt.y) &&
                          ScreenPixel(divided) == PatternAt(divided.x, divided.y);
               }, 3000),
               "the pattern is not on screen at %ld,%ld and %ld,%ld", pt.x, pt.y, divided.x, divided.y);
        const POINT a = ShownPlace(aware, pt), u = ShownPlace(unaware, want);
        EXPECT(a.x == pt.x && a.y == pt.y, "pointer at %ld,%ld: Pigmento read the pixel at %ld,%ld", pt.x, pt.y,
               a.x, a.y);
        if (scales)
            EXPECT(u.x == divided.x && u.y == divided.y,
                   "pointer at %ld,%ld: the copy without the manifest read %ld,%ld, want the scaled %ld,%ld "
                   "(does it declare DPI awareness after all?)",
                   pt.x, pt.y, u.x, u.y, divided.x, divided.y);
        else
            EXPECT(u.x == pt.x && u.y == pt.y,
                   "pointer at %ld,%ld: the copy without the manifest read %ld,%ld; this Wine scales it, "
                   "but the tests were told it does not (see the Wine version in tests/e2e/tests.cmake)",
                   pt.x, pt.y, u.x, u.y);
    }
    if (!FailureCount())
        std::printf("  %s\n", scales ? "this Wine scales the copy without the manifest; Pigmento is not scaled"
                                     : "this Wine treats every program as DPI-aware: both read the pixel under the pointer");
}
