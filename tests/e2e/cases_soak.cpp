// The soak: one probe through hundreds of colour changes, Pause/Resume
// cycles and chooser round trips, every step checked on screen, then closed.
// Its memory is read before the colour changes and after the Pause/Resume
// cycles; the choosers come after that reading, since Wine's own working
// set moves in steps as they come and go.
//
//   --changes N (300)  --pauses N (50)  --choosers N (20)  --seed N (1)
//   --rss-growth-kb N (256): the growth allowed.
#include "cases.h"

#include <colordlg.h>

#include <random>

#include "resource.h"

namespace {

class Soak {
public:
    // Across monitors, the first patch is on the left monitor and the
    // second on the primary, so the moves alternate between the two.
    Soak(Scene &s, unsigned seed, bool acrossMonitors) : s_(s), rng_(seed), acrossMonitors_(acrossMonitors) {}

    void Run(long changes, long pauses, long choosers, long rssGrowthKb)
    {
        patches_[0] = acrossMonitors_ ? &s_.ShowPatchAt(-400, 100, 60, RGB(255, 0, 0)) : &s_.ShowPatch(RGB(255, 0, 0));
        patches_[1] = &s_.ShowPatch(RGB(0, 0, 255));
        under_ = patches_[0];
        RunningProbe &p = s_.Launch();
        s_.PointAt(under_->Centre());
        ExpectOnScreen(patches_[0]->cr, "the first colour", 0);
        // One step of every kind first, so that what Wine loads and touches
        // once is counted at the start, not as growth.
        ColourChange(1);
        ColourChange(2);
        PauseCycle(0);
        ChooserRoundTrip(0, true);
        Resume(0);
        ChooserRoundTrip(0, false);
        const std::size_t rssStart = QuietResidentBytes(p);
        ASSERT(rssStart > 0, "the probe's resident memory cannot be read");

        for (long i = 1; i <= changes; ++i)
            ColourChange(i);
        for (long i = 1; i <= pauses; ++i)
            PauseCycle(i);
        const std::size_t rssEnd = QuietResidentBytes(p);
        const long growthKb = (static_cast<long>(rssEnd) - static_cast<long>(rssStart)) / 1024;
        std::printf("  rss start %zu KB, end %zu KB, growth %ld KB after %ld changes, %ld pauses\n",
                    rssStart / 1024, rssEnd / 1024, growthKb, changes, pauses);

        for (long i = 1; i <= choosers; ++i) {
            ChooserRoundTrip(i, i % 2 == 1);
            Resume(i);
        }
        PostMessageA(p.hwnd, WM_CLOSE, 0, 0);
        ExitsWith(p, 1);
        EXPECT(growthKb <= rssGrowthKb, "resident memory grew by %ld KB, more than %ld KB", growthKb, rssGrowthKb);
    }

private:
    // Read with nothing happening, the least of a few readings: Wine's
    // working set moves while it draws.
    static std::size_t QuietResidentBytes(const RunningProbe &p)
    {
        Settle(1500);
        std::size_t least = 0;
        for (int i = 0; i < 5; ++i) {
            Settle(200);
            std::size_t now = p.ResidentBytes();
            if (!least || now < least)
                least = now;
        }
        return least;
    }

    COLORREF NewColour()
    {
        COLORREF cr;
        do
            cr = static_cast<COLORREF>(rng_() & 0x00FFFFFF);
        while (cr == shown_);
        return cr;
    }

    // Every step is checked on screen; the first failure ends the soak.
    void ExpectOnScreen(COLORREF cr, const char *what, long i)
    {
        const int before = FailureCount();
        s_.ExpectReadoutAt(pointer_(), cr, what);
        ExpectLabel(what, i);
        ASSERT(FailureCount() == before, "%s, step %ld: the readout did not follow", what, i);
        shown_ = cr;
    }

    void ExpectLabel(const char *what, long i)
    {
        const char *want = paused_ ? "&Resume" : "&Pause";
        ASSERT(WaitText(s_.probe(), IDC_PAUSE, want), "%s, step %ld: the button reads \"%s\", want \"%s\"", what, i,
               s_.probe().Text(IDC_PAUSE).c_str(), want);
    }

    // Alternately the colour under a still pointer changes, and the pointer
    // moves to the other patch, in a new colour.
    void ColourChange(long i)
    {
        const COLORREF cr = NewColour();
        if (i % 2) {
            under_->Recolour(cr);
        } else {
            Patch *other = under_ == patches_[0] ? patches_[1] : patches_[0];
            other->Recolour(cr);
            under_ = other;
            s_.PointAt(under_->Centre());
        }
        ExpectOnScreen(cr, "colour change", i);
    }

    // Paused, the readout and the swatch hold while the colour underneath
    // changes; resumed, they follow it.
    void PauseCycle(long i)
    {
        RunningProbe &p = s_.probe();
        p.Click(IDC_PAUSE);
        paused_ = true;
        ExpectLabel("pause", i);
        const COLORREF cr = NewColour(), crHeld = shown_;
        under_->Recolour(cr);
        ASSERT(Stays(p, Hex(crHeld).c_str(), 250), "pause, step %ld: the paused readout moved to \"%s\"", i,
               p.Text(IDC_HEX).c_str());
        ASSERT(ScreenPixel(p.SwatchCentre()) == crHeld, "pause, step %ld: the paused swatch shows %s, want %s", i,
               Hex(ScreenPixel(p.SwatchCentre())).c_str(), Hex(crHeld).c_str());
        Resume(i);
    }

    // Confirms random channels, or cancels.
    void ChooserRoundTrip(long i, bool confirm)
    {
        HWND chooser = s_.OpenChooser();
        ExpectChooserShows(chooser, shown_, "chooser opened");
        if (!confirm) {
            s_.CloseChooser(IDCANCEL);
            ExpectOnScreen(shown_, "chooser cancelled", i);
            return;
        }
        const unsigned r = rng_() % 256, g = rng_() % 256, b = rng_() % 256;
        SetEdit(chooser, COLOR_RED, std::to_string(r).c_str());
        SetEdit(chooser, COLOR_GREEN, std::to_string(g).c_str());
        SetEdit(chooser, COLOR_BLUE, std::to_string(b).c_str());
        s_.CloseChooser(IDOK);
        paused_ = true;
        ExpectOnScreen(RGB(r, g, b), "chooser confirmed", i);
    }

    void Resume(long i)
    {
        if (!paused_)
            return;
        s_.probe().Click(IDC_PAUSE);
        paused_ = false;
        ExpectLabel("resume", i);
        // The patch under the pointer shows again, if it is not what shows already.
        if (under_->cr != shown_)
            ExpectOnScreen(under_->cr, "resumed", i);
    }

    POINT pointer_() const { return under_->Centre(); }

    Scene &s_;
    std::mt19937 rng_;
    bool acrossMonitors_;
    Patch *patches_[2] = {};
    Patch *under_ = nullptr;   // the patch under the pointer
    COLORREF shown_ = 0;
    bool paused_ = false;
};

} // namespace

const char kSoakArgs[] = "seed changes pauses choosers rss-growth-kb";

void CaseSoak(Scene &s)
{
    Soak(s, static_cast<unsigned>(CaseArg("seed", 1)), false)
        .Run(CaseArg("changes", 300), CaseArg("pauses", 50), CaseArg("choosers", 20), CaseArg("rss-growth-kb", 256));
}

// Shorter, with every other colour change on the other monitor.
void CaseMonitorsSoak(Scene &s)
{
    Soak(s, static_cast<unsigned>(CaseArg("seed", 2)), true)
        .Run(CaseArg("changes", 60), CaseArg("pauses", 10), CaseArg("choosers", 4), CaseArg("rss-growth-kb", 256));
}
