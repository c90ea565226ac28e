// The two buttons: Pause/Resume, and Select with the real colour chooser.
#include "cases.h"

#include <colordlg.h>

#include "resource.h"

// Drives the Pause and Select buttons of a running probe and checks label, readout and swatch
// after each step. Each case shows its patches, launches the probe and runs its steps; the step
// functions act on the probe already launched in the Scene, so cases on other screen layouts can
// reuse them. The chooser steps come in pairs: OpenChooser, then CloseChooser with the button that
// ends it.
void CasePauseResume(Scene &s)
{
    const Patch &red = s.ShowPatch(RGB(255, 0, 0));
    const Patch &blue = s.ShowPatch(RGB(0, 0, 255));
    s.Launch();
    PauseResumeSteps(s, red, blue);
}

// Must start while sampling, since one button toggles both ways, and the two patches need
// different colours or a readout that moved would look held.
void PauseResumeSteps(Scene &s, const Patch &held, const Patch &next)
{
    RunningProbe &p = s.probe();
    s.ExpectFollows(held, "sampling");
    p.Click(IDC_PAUSE);
    EXPECT(WaitText(p, IDC_PAUSE, "&Resume"), "Pause left the label \"%s\"", p.Text(IDC_PAUSE).c_str());
    s.PointAt(next);
    EXPECT(Stays(p, Hex(held.cr).c_str()), "paused, yet the readout moved to \"%s\"", p.Text(IDC_HEX).c_str());
    // The swatch is checked by its screen pixel, as it could change while the hex text stayed.
    EXPECT(ScreenPixel(p.SwatchCentre()) == held.cr, "paused, the swatch changed");
    p.Click(IDC_PAUSE);
    EXPECT(WaitText(p, IDC_PAUSE, "&Pause"), "Resume left the label \"%s\"", p.Text(IDC_PAUSE).c_str());
    // The pointer has been on `next` since the pause, so resuming alone must bring its colour in.
    ExpectReadout(p, next.cr, "resumed");
}

void CaseChooserOpen(Scene &s)
{
    // Three unequal channels, ABCDEF in hex, so a swapped pair would show.
    const COLORREF crStart = RGB(171, 205, 239);
    const Patch &start = s.ShowPatch(crStart);
    const Patch &blue = s.ShowPatch(RGB(0, 0, 255));
    const Patch &red = s.ShowPatch(RGB(255, 0, 0));
    RunningProbe &p = s.Launch();
    s.ExpectFollows(start, "before Select");

    HWND chooser = s.OpenChooser();
    EXPECT(GetWindow(chooser, GW_OWNER) == p.hwnd, "the chooser is not owned by the probe");
    EXPECT(!IsWindowEnabled(p.hwnd), "the probe stays enabled under its chooser");
    ExpectChooserShows(chooser, crStart, "opened");
    // Fully expanded: the part that defines custom colours shows from the start.
    for (int id : {COLOR_RED, COLOR_GREEN, COLOR_BLUE, COLOR_ADD})
        EXPECT(IsWindowVisible(GetDlgItem(chooser, id)), "chooser control %d hidden: not fully open", id);
    EXPECT(!IsWindowEnabled(GetDlgItem(chooser, COLOR_MIX)), "\"Define Custom Colors\" still offered");

    // Blue here and red after the cancel: each differs from the colour before it, so a stalled
    // readout cannot pass.
    ExpectSamplesBehindChooser(s, chooser, blue);

    // Cancelled while sampling: still sampling.
    s.CloseChooser(IDCANCEL);
    EXPECT(p.Text(IDC_PAUSE) == "&Pause", "cancel changed the label to \"%s\"", p.Text(IDC_PAUSE).c_str());
    s.ExpectFollows(red, "after cancel");
}

// The patch's colour must differ from the current readout, or the wait succeeds at once. The
// pointer is left on the patch.
void ExpectSamplesBehindChooser(Scene &s, HWND chooser, const Patch &patch)
{
    RECT rcChooser;
    GetWindowRect(chooser, &rcChooser);
    EXPECT(!PtInRect(&rcChooser, patch.Centre()), "the chooser covers the test patch");
    s.PointAt(patch);
    EXPECT(WaitText(s.probe(), IDC_HEX, Hex(patch.cr)), "behind the chooser the readout stayed \"%s\"",
           s.probe().Text(IDC_HEX).c_str());
}

void CaseChooserConfirm(Scene &s)
{
    const Patch &green = s.ShowPatch(RGB(0, 255, 0));
    const Patch &red = s.ShowPatch(RGB(255, 0, 0));
    s.Launch();
    ChooserConfirmSteps(s, green, red);
}

// Needs a probe that is sampling, and patches that differ from each other and from 10/20/30. It
// ends paused on the second colour with the pointer on the first patch.
void ChooserConfirmSteps(Scene &s, const Patch &first, const Patch &second)
{
    RunningProbe &p = s.probe();
    s.ExpectFollows(first, "before Select");

    // A typed colour, confirmed, is shown and held.
    HWND chooser = s.OpenChooser();
    SetEdit(chooser, COLOR_RED, "10");
    SetEdit(chooser, COLOR_GREEN, "20");
    SetEdit(chooser, COLOR_BLUE, "30");
    s.CloseChooser(IDOK);
    ExpectReadout(p, RGB(10, 20, 30), "confirmed 10/20/30");
    EXPECT(p.Text(IDC_PAUSE) == "&Resume", "after a choice the label reads \"%s\"", p.Text(IDC_PAUSE).c_str());
    s.PointAt(second);
    // 10, 20 and 30 in hex are 0A, 14 and 1E, hence 0A141E.
    EXPECT(Stays(p, "0A141E"), "the choice was replaced by \"%s\"", p.Text(IDC_HEX).c_str());

    // Cancelled while paused: still paused, on the same colour; it opened on that colour.
    chooser = s.OpenChooser();
    ExpectChooserShows(chooser, RGB(10, 20, 30), "reopened");
    s.CloseChooser(IDCANCEL);
    EXPECT(p.Text(IDC_PAUSE) == "&Resume", "cancel while paused set \"%s\"", p.Text(IDC_PAUSE).c_str());
    EXPECT(Stays(p, "0A141E"), "cancel while paused moved the readout to \"%s\"", p.Text(IDC_HEX).c_str());

    // Resume follows the pointer again; confirming the unchanged colour pauses once more.
    p.Click(IDC_PAUSE);
    EXPECT(WaitText(p, IDC_PAUSE, "&Pause"), "Resume left \"%s\"", p.Text(IDC_PAUSE).c_str());
    ExpectReadout(p, second.cr, "resumed");
    chooser = s.OpenChooser();
    ExpectChooserShows(chooser, second.cr, "opened on the second patch's colour");
    s.CloseChooser(IDOK);
    // The colour is unchanged, so the label is the first sign of the pause; moving to the first
    // patch then shows that it holds.
    EXPECT(WaitText(p, IDC_PAUSE, "&Resume"), "confirming the same colour left \"%s\"", p.Text(IDC_PAUSE).c_str());
    s.PointAt(first);
    EXPECT(Stays(p, Hex(second.cr).c_str()), "paused on %s, yet the readout moved to \"%s\"",
           Hex(second.cr).c_str(), p.Text(IDC_HEX).c_str());
}

void CaseChooserClose(Scene &s)
{
    // Closing ends the process, so each button gets a probe of its own.
    for (int button : {IDOK, IDCANCEL}) {
        const RunningProbe &p = s.Launch();
        std::printf("  close request, then %s\n", button == IDOK ? "OK" : "Cancel");
        HWND chooser = s.OpenChooser();
        // Sent, not posted: it returns once the probe, under its chooser, has
        // run the teardown.
        DWORD_PTR result;
        EXPECT(SendMessageTimeoutA(p.hwnd, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 5000, &result),
               "the probe did not take the close request under its chooser");
        // The process waits for the chooser, then ends as usual.
        if (IsWindow(chooser))
            s.DismissChooser(button);
        // The same exit status, 1, is expected whichever button dismissed the chooser.
        ExitsWith(p, 1);
    }
}
