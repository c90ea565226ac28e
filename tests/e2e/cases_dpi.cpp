// The probe at the screen's DPI: laid out from dialog units in the dialog
// font's own size, every text whole, and exact sampling into the corners.
// What the manifest changes is cases_manifest.cpp's.
#include "cases.h"

#include <cstring>

#include "resource.h"

namespace {

// The dialog's font, "MS Sans Serif" 8 points, at a DPI, and the dialog base
// units the dialog manager derives from it: the average width of the 52
// letters and the character height.
struct DialogFont {
    HFONT hfont;
    int cxBase, cyBase;

    explicit DialogFont(int dpi)
    {
        hfont = CreateFontA(-MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                            "MS Sans Serif");
        HDC hdc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(hdc, hfont);
        const char szLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        SIZE size;
        GetTextExtentPoint32A(hdc, szLetters, 52, &size);
        TEXTMETRICA tm;
        GetTextMetricsA(hdc, &tm);
        SelectObject(hdc, old);
        ReleaseDC(nullptr, hdc);
        cxBase = (size.cx / 26 + 1) / 2;
        cyBase = tm.tmHeight;
    }
    ~DialogFont() { DeleteObject(hfont); }

    SIZE Pixels(int cxUnits, int cyUnits) const
    {
        return {MulDiv(cxUnits, cxBase, 4), MulDiv(cyUnits, cyBase, 8)};
    }
    SIZE TextSize(const std::string &text) const
    {
        HDC hdc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(hdc, hfont);
        SIZE size{};
        GetTextExtentPoint32A(hdc, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(hdc, old);
        ReleaseDC(nullptr, hdc);
        return size;
    }
};

// Every text the probe shows, with the accelerator's & dropped.
std::string Shown(const char *psz)
{
    std::string s;
    for (; *psz; ++psz)
        if (*psz != '&')
            s += *psz;
    return s;
}

} // namespace

void CaseHighDpiLayout(Scene &s)
{
    const int dpi = ScreenDpi();
    RunningProbe &p = s.Launch();

    // The client area is the template's 130 x 61 units in the dialog font at
    // this DPI, and so larger than in that font at 96 DPI. Not by exactly the
    // ratio of the DPIs: Wine 10 draws "MS Sans Serif" from bitmap fonts
    // made for the screen's DPI, and a 96-DPI size asked for at 144 gets a
    // nearby strike (260 x 122 where 195 x 102 would be the ratio's).
    DialogFont font(dpi), font96(96);
    SIZE want = font.Pixels(130, 61), at96 = font96.Pixels(130, 61);
    RECT rc;
    GetClientRect(p.hwnd, &rc);
    EXPECT(rc.right == want.cx && rc.bottom == want.cy, "client area %ld x %ld at %d DPI, want %ld x %ld",
           rc.right, rc.bottom, dpi, want.cx, want.cy);
    if (dpi > 96)
        EXPECT(rc.right * 10 >= at96.cx * 11 && rc.bottom * 10 >= at96.cy * 11,
               "client area %ld x %ld at %d DPI is not larger than its %ld x %ld at 96 DPI", rc.right, rc.bottom,
               dpi, at96.cx, at96.cy);

    // Every text fits its control whole, the longest readouts included.
    struct Text {
        int id;        // a control the code names, or 0 for a label found by its text
        const char *text;
    };
    const Text texts[] = {{IDC_RED, "255"},      {IDC_GREEN, "255"},     {IDC_BLUE, "255"},
                          {IDC_HEX, "DDDDDD"},   {IDC_PAUSE, "&Resume"}, {IDC_PAUSE, "&Pause"},
                          {IDC_SELECT, "&Select"}, {0, "Red:"},          {0, "Green:"},
                          {0, "Blue:"},          {0, "Hex:"}};
    for (const Text &t : texts) {
        HWND hwnd = t.id ? p.Item(t.id) : FindWindowExA(p.hwnd, nullptr, "Static", t.text);
        ASSERT(hwnd, "no control shows \"%s\"", t.text);
        RECT rcItem;
        GetClientRect(hwnd, &rcItem);
        // A push button draws its text inside a frame of about 3 pixels a side.
        const int margin = t.id == IDC_PAUSE || t.id == IDC_SELECT ? 6 : 0;
        SIZE size = font.TextSize(Shown(t.text));
        EXPECT(size.cx <= rcItem.right - margin && size.cy <= rcItem.bottom,
               "\"%s\" needs %ld x %ld, %s gives %ld x %ld", t.text, size.cx, size.cy, ControlName(t.id).c_str(),
               rcItem.right - margin, rcItem.bottom);
    }

    // The pixel under the pointer exactly, near the top left and near the
    // bottom right of the screen.
    const SIZE screen = ScreenSize();
    const Patch &topLeft = s.ShowPatchAt(0, 0, 12, RGB(12, 34, 56));
    const Patch &bottomRight = s.ShowPatchAt(screen.cx - 12, screen.cy - 12, 12, RGB(201, 102, 3));
    s.PointAt(POINT{2, 2});
    ExpectReadout(p, topLeft.cr, "near the top left");
    s.PointAt(POINT{screen.cx - 3, screen.cy - 3});
    ExpectReadout(p, bottomRight.cr, "near the bottom right");
    // One pixel beside a patch is not the patch.
    s.PointAt(POINT{screen.cx - 13, screen.cy - 3});
    EXPECT(WaitFor([&] { return p.Text(IDC_HEX) != Hex(bottomRight.cr); }, 3000),
           "one pixel off the bottom-right patch still reads it");
}
