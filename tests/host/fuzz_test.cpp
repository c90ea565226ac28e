// A long seeded walk through everything the dialog can be sent, nested
// under the chooser too, over many process lifetimes, checking after every
// step what must always hold. A violation names its seed and step, so that
// it can be replayed.
//
// A second kind of walk sends messages in any order at all, as no dialog
// manager would: WM_INITDIALOG and WM_DESTROY at any time, commands under
// the chooser. Then only what concerns resources must hold: no brush leaks,
// lives beside another or dies twice, and no screen context is kept.
//
// PIGMENTO_FUZZ_STEPS sets the steps a seed (default 100000).
#include "fresh_process.h"

#include <cstdlib>
#include <random>
#include <sstream>


using stub::world;

namespace {

class Walk {
public:
    Walk(unsigned seed, bool anyOrder) : seed_(seed), rng_(seed), anyOrder_(anyOrder) {}

    int Choosers() const { return choosers_; }

    // Runs until steps are done or an invariant breaks; returns what broke.
    std::string Run(long steps)
    {
        StartProcess();
        for (step_ = 0; step_ < steps && broken_.empty(); ++step_) {
            stub::ClearCalls();
            if (world.ended) {
                // The dialog manager destroys an ended dialog; the process exits.
                stub::Send(WM_DESTROY);
                Check();
                EndProcess();
                StartProcess();
            } else {
                Step(0);
            }
            Check();
        }
        return broken_;
    }

private:
    unsigned Next(unsigned n) { return static_cast<unsigned>(rng_() % n); }

    // A fresh process: the state all zero, a new world, the dialog opened.
    void StartProcess()
    {
        crCurrent = 0;
        hbrSwatch = nullptr;
        fPaused = 0;
        stub::Reset(ProbeDlgProc);
        world.texts[IDC_PAUSE] = "&Pause";   // the template's label, until a command sets one
        world.chooser = [this](CHOOSECOLORA *pcc) { return Chooser(pcc); };
        stub::Send(WM_INITDIALOG);
    }

    void EndProcess()
    {
        Require(world.liveBrushes.empty(), "a brush outlived the dialog");
        Require(world.dcsHeld == 0, "a screen context was kept");
    }

    COLORREF RandomColour()
    {
        switch (Next(6)) {
        case 0: return crCurrent;                      // a repeat: no change
        case 1: return RGB(255, 255, 255);
        case 2: return CLR_INVALID;                    // an unreadable pixel
        case 3: return RGB(Next(2), Next(2), Next(2)); // near black, the start colour
        default: return static_cast<COLORREF>(rng_() & 0x00FFFFFF);
        }
    }

    void Tick()
    {
        const COLORREF cr = RandomColour(), crBefore = crCurrent;
        world.pixel = [cr](int, int) { return cr; };
        world.cursorFails = Next(10) == 0;
        world.brushFails = Next(8) == 0;
        Require(stub::Send(WM_TIMER, Next(4) ? IDT_SAMPLE : Next(1000)) == 1, "a tick did not return 1");
        Require(crCurrent == (world.cursorFails ? crBefore : cr), "the tick did not take the pixel under the pointer");
    }

    void ColourRequest()
    {
        const int ids[] = {IDC_SWATCH, IDC_SWATCH, IDC_RED, IDC_GREEN, IDC_BLUE, IDC_HEX, IDC_STATIC};
        const int id = ids[Next(7)];
        INT_PTR answer = FreshProcess::CtlColor(stub::Control(id));
        if (id == IDC_SWATCH)
            Require(FreshProcess::AsBrush(answer) == hbrSwatch, "the swatch was not given the probe's brush");
        else
            Require(answer == 0, "another static was given a brush");
    }

    void CommandStep()
    {
        const int ids[] = {IDC_PAUSE, IDC_PAUSE, IDC_SELECT, IDOK, IDCANCEL, IDC_SWATCH, IDC_RED, 0, 0xFFFF};
        const int id = ids[Next(9)];
        const int code = Next(3) ? 0 : static_cast<int>(Next(0x10000));
        // Select may find no chooser: no library, no such function in it, or
        // a system that knows no search of the system folder alone.
        if (id == IDC_SELECT) {
            world.loadLibraryExFails = Next(4) == 0;
            world.loadLibraryFails = Next(6) == 0;
            world.chooseColorMissing = Next(6) == 0;
        }
        const COLORREF crBefore = crCurrent;
        const BOOL pausedBefore = fPaused;
        const int brushesBefore = world.brushesCreated;
        const std::size_t callsBefore = world.calls.size();
        const INT_PTR result = FreshProcess::Command(id, code);
        Require(result == (id == IDC_PAUSE || id == IDC_SELECT ? 1 : 0), "a command returned the wrong value");
        if (id != IDC_SELECT)
            return;
        bool chose = false;
        for (std::size_t i = callsBefore; i < world.calls.size(); ++i) {
            chose = chose || world.calls[i] == "ChooseColorA";
            lookups_ += world.calls[i].size() > 13 && world.calls[i].rfind("=ChooseColorA") == world.calls[i].size() - 13;
        }
        // Found once, the chooser is kept for the process's life: the walk
        // runs in one process, whatever it makes of the dialog's.
        Require(lookups_ <= 1, "ChooseColorA was looked up again after it was found");
        Require(world.libraryRefs <= 1, "comdlg32 was loaded and kept more than once");
        if (!chose)
            Require(crCurrent == crBefore && fPaused == pausedBefore && world.brushesCreated == brushesBefore,
                    "a Select that found no chooser changed something");
    }

    // One message as the dialog manager, or the chooser's modal loop, would deliver it.
    void Step(int depth)
    {
        if (anyOrder_) {
            switch (Next(10)) {
            case 0: stub::Send(WM_INITDIALOG); return;
            case 1: stub::Send(WM_DESTROY); return;
            case 2: CommandStep(); return;
            }
        }
        // Under the chooser only ticks, colour requests and closes arrive: the
        // probe is disabled as its owner.
        switch (depth ? Next(4) : Next(10)) {
        case 0: case 1: Tick(); break;
        case 2: ColourRequest(); break;
        case 3:
            if (!depth || Next(4) == 0)
                stub::Send(WM_CLOSE);
            else
                Tick();
            break;
        default: CommandStep(); break;
        }
    }

    BOOL Chooser(CHOOSECOLORA *pcc)
    {
        ++choosers_;
        Require(pcc->rgbResult == crCurrent, "the chooser did not open on the current colour");
        switch (Next(3)) {
        case 0: return FALSE;   // fails at once
        default:
            for (unsigned i = Next(5); i > 0 && !world.ended && broken_.empty(); --i) {
                Step(1);
                Check();
            }
            pcc->rgbResult = RandomColour();
            return Next(2) ? TRUE : FALSE;   // confirmed or cancelled
        }
    }

    // What must hold after every step.
    void Check()
    {
        Require(world.badDeletes == 0, "a brush was deleted twice, or one never made");
        Require(world.liveBrushes.size() <= 1, "two brushes alive at once");
        Require(world.liveBrushes.empty() ? hbrSwatch == nullptr : *world.liveBrushes.begin() == hbrSwatch,
                "the live brush is not the probe's");
        if (hbrSwatch) {
            Require(world.brushColour[hbrSwatch] == crCurrent, "the brush is not of the current colour");
            const unsigned red = crCurrent & 0xFF, green = crCurrent >> 8 & 0xFF, blue = crCurrent >> 16 & 0xFF;
            Require(world.texts[IDC_HEX] == HexDigits(red) + HexDigits(green) + HexDigits(blue),
                    "the hex field does not show the current colour");
            Require(world.texts[IDC_RED] == ThreeDigits(red), "the red field does not show the current colour");
            Require(world.texts[IDC_GREEN] == ThreeDigits(green), "the green field does not show the current colour");
            Require(world.texts[IDC_BLUE] == ThreeDigits(blue), "the blue field does not show the current colour");
        }
        Require(world.dcsHeld == 0, "a screen context was kept");
        if (anyOrder_)
            return;
        Require(fPaused == 0 || fPaused == 1, "fPaused is neither 0 nor 1");
        Require(world.texts[IDC_PAUSE] == (fPaused ? "&Resume" : "&Pause"), "the button's label is not the state's");
        if (world.ended) {
            Require(!world.timerRunning, "the timer runs after the close");
            Require(world.endResult == IDOK, "the dialog did not end with 1");
        } else {
            Require(world.timerRunning == !fPaused, "the timer does not run exactly while sampling");
        }
    }

    // The readout's texts written out by hand, not by the code under test.
    static std::string ThreeDigits(unsigned v)
    {
        return {char('0' + v / 100), char('0' + v / 10 % 10), char('0' + v % 10)};
    }
    static std::string HexDigits(unsigned v) { return {"0123456789ABCDEF"[v >> 4], "0123456789ABCDEF"[v & 0xF]}; }

    void Require(bool ok, const char *what)
    {
        if (ok || !broken_.empty())
            return;
        std::ostringstream os;
        os << "seed " << seed_ << ", step " << step_ << ": " << what << "\ncalls: " << stub::Calls();
        broken_ = os.str();
    }

    unsigned seed_;
    std::mt19937 rng_;
    bool anyOrder_;
    int choosers_ = 0;
    int lookups_ = 0;   // ChooseColorA found
    long step_ = 0;
    std::string broken_;
};

long StepsASeed()
{
    const char *psz = std::getenv("PIGMENTO_FUZZ_STEPS");
    return psz ? std::atol(psz) : 100000;
}

} // namespace

class Fuzz : public FreshProcess, public ::testing::WithParamInterface<unsigned> {};

TEST_P(Fuzz, InvariantsHoldAfterEveryStep)
{
    EXPECT_EQ(Walk(GetParam(), false).Run(StepsASeed()), "");
}

TEST_P(Fuzz, NoMessageOrderLeaksOrDoubleFrees)
{
    Walk walk(GetParam(), true);
    EXPECT_EQ(walk.Run(StepsASeed() / 10), "");
    EXPECT_GT(walk.Choosers(), 10) << "the walk hardly reached the chooser";
}

INSTANTIATE_TEST_SUITE_P(Seeds, Fuzz, ::testing::Values(1u, 2u, 3u, 20261222u, 0xC0FFEEu),
                         [](const auto &info) { return "seed_" + std::to_string(info.param); });
