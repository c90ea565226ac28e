// Start-up and live sampling: what the probe shows before and as the
// pointer moves, wherever it is.
#include "cases.h"

#include <cstring>
#include <vector>

#include "resource.h"

namespace {
const COLORREF kBlack = RGB(0, 0, 0);
}

void CaseStart(Scene &s)
{
    // The pointer waits on black, the starting colour: nothing changes.
    const Patch &black = s.ShowPatch(kBlack);
    s.PointAt(black);
    RunningProbe &p = s.Launch();
    Settle(600);

    char szTitle[32] = "";
    GetWindowTextA(p.hwnd, szTitle, sizeof szTitle);
    EXPECT(!std::strcmp(szTitle, "Pigmento 2"), "caption \"%s\"", szTitle);
    for (int id : {IDC_RED, IDC_GREEN, IDC_BLUE})
        EXPECT(p.Text(id) == "000", "%s shows \"%s\"", ControlName(id).c_str(), p.Text(id).c_str());
    EXPECT(p.Text(IDC_HEX) == "000000", "hex shows \"%s\"", p.Text(IDC_HEX).c_str());
    EXPECT(p.Text(IDC_PAUSE) == "&Pause", "pause button \"%s\"", p.Text(IDC_PAUSE).c_str());
    EXPECT(p.Text(IDC_SELECT) == "&Select", "select button \"%s\"", p.Text(IDC_SELECT).c_str());

    // The real window lies centred on the screen, to the pixel that halving
    // odd sizes leaves (the host tests pin the arithmetic).
    RECT rcDesk, rc;
    GetWindowRect(GetDesktopWindow(), &rcDesk);
    GetWindowRect(p.hwnd, &rc);
    const long dx = (rc.left + rc.right) - (rcDesk.left + rcDesk.right);
    const long dy = (rc.top + rc.bottom) - (rcDesk.top + rcDesk.bottom);
    EXPECT(dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2,
           "window %ld,%ld-%ld,%ld is not centred on the screen %ld,%ld-%ld,%ld", rc.left, rc.top, rc.right,
           rc.bottom, rcDesk.left, rcDesk.top, rcDesk.right, rcDesk.bottom);

    // No brush yet: the swatch shows the dialog's own background.
    COLORREF crFace = ScreenPixel(p.FacePoint()), crSwatch = ScreenPixel(p.SwatchCentre());
    EXPECT(crSwatch == crFace, "swatch shows %s before any colour, dialog face is %s", Hex(crSwatch).c_str(),
           Hex(crFace).c_str());

    // The first colour that differs fills it.
    s.ExpectFollows(s.ShowPatch(RGB(255, 0, 0)), "on red");
}

void CaseFollow(Scene &s)
{
    const COLORREF colours[] = {RGB(255, 0, 0), RGB(171, 205, 239), RGB(7, 7, 7), RGB(0, 0, 255),
                                RGB(0, 255, 0), RGB(255, 255, 255), kBlack};
    std::vector<const Patch *> patches;
    for (COLORREF cr : colours)
        patches.push_back(&s.ShowPatch(cr));
    s.Launch();
    for (const Patch *patch : patches)
        s.ExpectFollows(*patch, ("over " + Hex(patch->cr)).c_str());
    // The whole screen counts, not just the patch: two patches of one colour read alike.
    s.ExpectFollows(s.ShowPatch(RGB(171, 205, 239)), "over a second ABCDEF patch");
}

void CaseOwnWindow(Scene &s)
{
    const Patch &red = s.ShowPatch(RGB(255, 0, 0));
    RunningProbe &p = s.Launch();
    // The probe's own face is a pixel like any other.
    POINT ptFace = p.FacePoint();
    COLORREF crFace = ScreenPixel(ptFace);
    s.PointAt(ptFace);
    ExpectReadout(p, crFace, "over the probe's face");

    s.ExpectFollows(red, "over red");
    // Pointing at the swatch reads the swatch: it stays red.
    s.PointAt(p.SwatchCentre());
    EXPECT(Stays(p, "FF0000"), "over its own swatch the readout moved to \"%s\"", p.Text(IDC_HEX).c_str());
    ExpectReadout(p, RGB(255, 0, 0), "over its own swatch");
}

void CaseMinimised(Scene &s)
{
    const Patch &green = s.ShowPatch(RGB(0, 255, 0));
    const Patch &blue = s.ShowPatch(RGB(0, 0, 255));
    RunningProbe &p = s.Launch();
    s.PointAt(green);
    WaitText(p, IDC_HEX, "00FF00");
    PostMessageA(p.hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT(WaitFor([&] { return IsIconic(p.hwnd) != FALSE; }, 5000), "the window did not minimise");
    s.PointAt(blue);
    EXPECT(WaitText(p, IDC_HEX, "0000FF"), "minimised, hex stayed \"%s\"", p.Text(IDC_HEX).c_str());
    EXPECT(p.Text(IDC_BLUE) == "255", "minimised, blue shows \"%s\"", p.Text(IDC_BLUE).c_str());
    EXPECT(IsIconic(p.hwnd), "the window came back by itself");
    PostMessageA(p.hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT(WaitFor([&] { return !IsIconic(p.hwnd); }, 5000), "the window did not restore");
}
