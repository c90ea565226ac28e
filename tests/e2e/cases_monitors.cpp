// Two monitors side by side, the primary on the right, so the left one lies
// at negative x (the dual layout, LeftMonitor()). The probe reads the pixel under the pointer
// on either monitor, negative coordinates included, and works wherever its
// own window is.
#include "cases.h"

#include "resource.h"

namespace {

// A place on the left monitor for the probe's window, clear of the patches
// the cases show.
constexpr POINT kProbeOnLeft = {-760, 420};

} // namespace

void CaseMonitorsFollow(Scene &s)
{
    // Small patches that meet at the border, and two in the left monitor's
    // corners: a clamped, offset or mis-signed x reads another colour.
    const Patch &leftOfBorder = s.ShowPatchAt(-8, 200, 8, RGB(200, 30, 40));
    const Patch &rightOfBorder = s.ShowPatchAt(0, 200, 8, RGB(40, 30, 200));
    const RECT left = LeftMonitor();
    const Patch &topLeft = s.ShowPatchAt(left.left, 0, 8, RGB(12, 34, 56));
    const Patch &bottomRight = s.ShowPatchAt(-8, left.bottom - 8, 8, RGB(201, 102, 3));
    const Patch &onLeft = s.ShowPatchAt(-600, 100, 60, RGB(171, 205, 239));
    const Patch &onPrimary = s.ShowPatch(RGB(7, 7, 7));
    s.Launch();

    s.ExpectReadoutAt({-1, 203}, leftOfBorder.cr, "at x -1, left of the border");
    s.ExpectReadoutAt({0, 203}, rightOfBorder.cr, "at x 0, right of the border");
    s.ExpectReadoutAt({left.left, 0}, topLeft.cr, "the left monitor's top-left corner");
    s.ExpectReadoutAt({-1, left.bottom - 1}, bottomRight.cr, "the left monitor's bottom-right corner");
    for (int i = 0; i < 3; ++i) {
        s.ExpectFollows(onLeft, "on the left monitor");
        s.ExpectFollows(onPrimary, "on the primary");
    }
}

void CaseMonitorsProbeOnLeft(Scene &s)
{
    const Patch &red = s.ShowPatch(RGB(255, 0, 0));
    const Patch &green = s.ShowPatchAt(-300, 100, 60, RGB(0, 255, 0));
    RunningProbe &p = s.Launch();
    s.MoveProbe(kProbeOnLeft);

    // Its own face and its swatch are pixels of the left monitor now.
    const POINT ptFace = p.FacePoint();
    EXPECT(ptFace.x < 0, "the probe's face is at x %ld, not on the left monitor", ptFace.x);
    const COLORREF crFace = ScreenPixel(ptFace);
    s.PointAt(ptFace);
    ExpectReadout(p, crFace, "over its own face on the left monitor");
    s.ExpectFollows(red, "over red on the primary");
    s.PointAt(p.SwatchCentre());
    EXPECT(Stays(p, Hex(red.cr).c_str()), "over its own swatch the readout moved to \"%s\"", p.Text(IDC_HEX).c_str());
    ExpectReadout(p, red.cr, "over its own swatch on the left monitor");

    // And it follows the pointer on either monitor from there.
    s.ExpectFollows(green, "over green on the left monitor");
    s.ExpectFollows(red, "back on the primary");
}

void CaseMonitorsPauseResume(Scene &s)
{
    const Patch &held = s.ShowPatchAt(-300, 100, 60, RGB(255, 0, 0));
    const Patch &next = s.ShowPatchAt(-200, 100, 60, RGB(0, 0, 255));
    s.Launch();
    s.MoveProbe(kProbeOnLeft);
    PauseResumeSteps(s, held, next);
}

void CaseMonitorsChooser(Scene &s)
{
    const COLORREF crStart = RGB(171, 205, 239);
    const Patch &start = s.ShowPatchAt(-300, 100, 60, crStart);
    const Patch &blue = s.ShowPatch(RGB(0, 0, 255));
    RunningProbe &p = s.Launch();
    s.MoveProbe(kProbeOnLeft);
    s.ExpectFollows(start, "before Select");

    // Opened from the left monitor: owned, preset, and sampling goes on behind it.
    HWND chooser = s.OpenChooser();
    EXPECT(GetWindow(chooser, GW_OWNER) == p.hwnd, "the chooser is not owned by the probe");
    ExpectChooserShows(chooser, crStart, "opened");
    ExpectSamplesBehindChooser(s, chooser, blue);
    s.CloseChooser(IDCANCEL);

    ChooserConfirmSteps(s, start, blue);
}
