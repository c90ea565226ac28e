// The Pause/Resume and Select commands, with a scripted colour chooser.
#include "fresh_process.h"

#include <ostream>

using stub::world;

namespace {

// A chooser that confirms the given colour, or cancels.
std::function<BOOL(CHOOSECOLORA *)> Confirms(COLORREF cr)
{
    return [cr](CHOOSECOLORA *pcc) {
        pcc->rgbResult = cr;
        return TRUE;
    };
}

std::function<BOOL(CHOOSECOLORA *)> Cancels()
{
    return [](CHOOSECOLORA *pcc) {
        pcc->rgbResult = RGB(1, 2, 3);   // whatever the user touched is dropped
        return FALSE;
    };
}

} // namespace

struct Transition {
    const char *name;
    BOOL startPaused;
    int command;
    bool confirm;
    const char *calls;     // what the command does, in order
    BOOL endPaused;
};

void PrintTo(const Transition &t, std::ostream *os) { *os << t.name; }

class StateTable : public FreshProcess, public ::testing::WithParamInterface<Transition> {};

TEST_P(StateTable, Row)
{
    const Transition &t = GetParam();
    stub::Send(WM_INITDIALOG);
    TickOver(RGB(9, 9, 9));
    if (t.startPaused)
        Command(IDC_PAUSE);
    world.chooser = t.confirm ? Confirms(RGB(10, 20, 30)) : Cancels();
    world.texts.emplace(IDC_PAUSE, "&Pause");   // the template's label, until a command sets one
    stub::ClearCalls();

    EXPECT_EQ(Command(t.command), 1);
    EXPECT_EQ(stub::Calls("\n"), t.calls);
    EXPECT_EQ(fPaused, t.endPaused);
    // The label always matches fPaused, and the timer runs exactly while sampling.
    EXPECT_EQ(world.texts[IDC_PAUSE], fPaused ? "&Resume" : "&Pause");
    EXPECT_EQ(world.timerRunning, !fPaused);
    EXPECT_EQ(crCurrent, t.confirm ? RGB(10, 20, 30) : RGB(9, 9, 9));
    stub::Send(WM_CLOSE);
    stub::Send(WM_DESTROY);
    ExpectBrushesBalanced();
}

// The first Select of a process finds the chooser in the system folder.
#define LOOKUP                                                                    \
    "LoadLibraryExA(\"comdlg32.dll\",null,SEARCH_SYSTEM32)=comdlg32\n"             \
    "GetProcAddress(comdlg32,\"ChooseColorA\")=ChooseColorA\n"

const char kConfirmed[] =
    LOOKUP
    "ChooseColorA\n"
    "DeleteObject(brush1)\n"
    "CreateSolidBrush(0x001E140A)=brush2\n"
    "SetDlgItemTextA(IDC_RED,\"010\")\n"
    "SetDlgItemTextA(IDC_GREEN,\"020\")\n"
    "SetDlgItemTextA(IDC_BLUE,\"030\")\n"
    "SetDlgItemTextA(IDC_HEX,\"0A141E\")\n"
    "SetDlgItemTextA(IDC_SWATCH,\"\")\n"
    "SetBkColor(paint,0x001E140A)\n"
    "KillTimer(dialog,IDT_SAMPLE)\n"
    "SetDlgItemTextA(IDC_PAUSE,\"&Resume\")";

INSTANTIATE_TEST_SUITE_P(
    Rows, StateTable,
    ::testing::Values(
        Transition{"sampling_pause", FALSE, IDC_PAUSE, false,
                   "KillTimer(dialog,IDT_SAMPLE)\nSetDlgItemTextA(IDC_PAUSE,\"&Resume\")", TRUE},
        Transition{"paused_resume", TRUE, IDC_PAUSE, false,
                   "SetTimer(dialog,IDT_SAMPLE,SAMPLE_PERIOD,null)\nSetDlgItemTextA(IDC_PAUSE,\"&Pause\")", FALSE},
        Transition{"sampling_select_confirmed", FALSE, IDC_SELECT, true, kConfirmed, TRUE},
        Transition{"paused_select_confirmed", TRUE, IDC_SELECT, true, kConfirmed, TRUE},
        Transition{"sampling_select_cancelled", FALSE, IDC_SELECT, false, LOOKUP "ChooseColorA", FALSE},
        Transition{"paused_select_cancelled", TRUE, IDC_SELECT, false, LOOKUP "ChooseColorA", TRUE}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FreshProcess, ChooserRecordAndSlotsAreBuiltFreshFromTheCurrentColour)
{
    for (COLORREF cr : {RGB(171, 205, 239), COLORREF(CLR_INVALID), RGB(0, 0, 0)}) {
        crCurrent = cr;
        world.chooser = [](CHOOSECOLORA *pcc) {
            for (int i = 0; i < 16; ++i)
                pcc->lpCustColors[i] = RGB(5, 5, 5);   // the user edits custom colours...
            return FALSE;
        };
        Command(IDC_SELECT);
        const stub::ChooserCall &call = world.chooserCalls.back();
        EXPECT_EQ(call.cc.lStructSize, sizeof(CHOOSECOLORA));
        EXPECT_EQ(call.cc.hwndOwner, stub::Dialog());
        EXPECT_EQ(call.cc.hInstance, nullptr);
        EXPECT_EQ(call.cc.rgbResult, cr);
        EXPECT_EQ(call.cc.Flags, 0x103u);
        EXPECT_EQ(call.cc.lCustData, 0);
        EXPECT_EQ(call.cc.lpfnHook, nullptr);
        EXPECT_EQ(call.cc.lpTemplateName, nullptr);
        ASSERT_EQ(call.custom.size(), 16u);
        // ...but the next Select starts from the same pattern again.
        EXPECT_EQ(call.custom[0], cr);
        for (int i = 1; i < 16; ++i)
            EXPECT_EQ(call.custom[i], 0x00FFFFFFu) << i;
        // Cancelled: the invalid colour, like any other, stays current.
        EXPECT_EQ(crCurrent, cr);
    }
}

TEST_F(FreshProcess, ConfirmingTheSameColourStillRefreshesAndPauses)
{
    stub::Send(WM_INITDIALOG);
    TickOver(RGB(10, 20, 30));
    world.chooser = Confirms(RGB(10, 20, 30));
    stub::ClearCalls();
    Command(IDC_SELECT);
    EXPECT_EQ(stub::Calls("\n"), kConfirmed);
    EXPECT_TRUE(fPaused);
}

// How Select reaches the chooser: looked up at the first Select of the
// process, kept after, and when it cannot be found a cancelled chooser.
// Each row is the first Select of its process (ctest runs every test in a
// process of its own), with the failures given for its first `failing`
// Selects, then none.
struct Lookup {
    const char *name;
    bool exFails, allFail, procMissing;
    int failing;            // Selects the failures hold for
    BOOL startPaused;
    int selects;
    const char *calls;      // every Select's, in order
    int choosers;           // ChooseColorA calls among them
    int refs;               // loads of comdlg32 held at the end
};

void PrintTo(const Lookup &l, std::ostream *os) { *os << l.name; }

class ChooserLookup : public FreshProcess, public ::testing::WithParamInterface<Lookup> {};

TEST_P(ChooserLookup, Row)
{
    const Lookup &l = GetParam();
    stub::Send(WM_INITDIALOG);
    TickOver(RGB(9, 9, 9));
    if (l.startPaused)
        Command(IDC_PAUSE);
    world.chooser = Cancels();
    world.texts.emplace(IDC_PAUSE, "&Pause");   // the template's label, until a command sets one
    const int brushes = world.brushesCreated;
    stub::ClearCalls();
    for (int i = 0; i < l.selects; ++i) {
        world.loadLibraryExFails = l.exFails && i < l.failing;
        world.loadLibraryFails = l.allFail && i < l.failing;
        world.chooseColorMissing = l.procMissing && i < l.failing;
        EXPECT_EQ(Command(IDC_SELECT), 1);
    }
    std::string want = l.calls;   // a row may end with its last call's newline
    if (!want.empty() && want.back() == '\n')
        want.pop_back();
    EXPECT_EQ(stub::Calls("\n"), want);
    EXPECT_EQ(static_cast<int>(world.chooserCalls.size()), l.choosers);
    EXPECT_EQ(world.libraryRefs, l.refs);
    // Nothing else changed, whether the chooser was found or not.
    EXPECT_EQ(fPaused, l.startPaused);
    EXPECT_EQ(world.timerRunning, !l.startPaused);
    EXPECT_EQ(world.texts[IDC_PAUSE], l.startPaused ? "&Resume" : "&Pause");
    EXPECT_EQ(crCurrent, RGB(9, 9, 9));
    EXPECT_EQ(world.texts[IDC_HEX], "090909");
    EXPECT_EQ(world.brushesCreated, brushes);
    stub::Send(WM_CLOSE);
    stub::Send(WM_DESTROY);
    ExpectBrushesBalanced();
}

#define NO_LIBRARY                                                                \
    "LoadLibraryExA(\"comdlg32.dll\",null,SEARCH_SYSTEM32)=null\n"                 \
    "LoadLibraryA(\"comdlg32.dll\")=null\n"
#define NO_FUNCTION                                                               \
    "LoadLibraryExA(\"comdlg32.dll\",null,SEARCH_SYSTEM32)=comdlg32\n"             \
    "GetProcAddress(comdlg32,\"ChooseColorA\")=null\n"                               \
    "FreeLibrary(comdlg32)\n"

INSTANTIATE_TEST_SUITE_P(
    Rows, ChooserLookup,
    ::testing::Values(
        Lookup{"found_once_for_many_selects", false, false, false, 0, FALSE, 3,
               LOOKUP "ChooseColorA\nChooseColorA\nChooseColorA", 3, 1},
        Lookup{"system_folder_flag_not_understood", true, false, false, 1, FALSE, 2,
               "LoadLibraryExA(\"comdlg32.dll\",null,SEARCH_SYSTEM32)=null\n"
               "LoadLibraryA(\"comdlg32.dll\")=comdlg32\n"
               "GetProcAddress(comdlg32,\"ChooseColorA\")=ChooseColorA\n"
               "ChooseColorA\nChooseColorA",
               2, 1},
        Lookup{"library_missing", false, true, false, 2, FALSE, 2, NO_LIBRARY NO_LIBRARY, 0, 0},
        Lookup{"library_missing_while_paused", false, true, false, 1, TRUE, 1, NO_LIBRARY, 0, 0},
        Lookup{"function_missing", false, false, true, 2, FALSE, 2, NO_FUNCTION NO_FUNCTION, 0, 0},
        Lookup{"found_after_a_failed_lookup", false, true, false, 1, FALSE, 3,
               NO_LIBRARY LOOKUP "ChooseColorA\nChooseColorA", 2, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FreshProcess, PauseTwiceThenResumeAfterAChoice)
{
    stub::Send(WM_INITDIALOG);
    Command(IDC_PAUSE);
    Command(IDC_PAUSE);
    EXPECT_FALSE(fPaused);
    EXPECT_EQ(world.texts[IDC_PAUSE], "&Pause");
    EXPECT_TRUE(world.timerRunning);
    TickOver(RGB(0, 0, 255));
    EXPECT_EQ(world.texts[IDC_HEX], "0000FF");

    world.chooser = Confirms(RGB(255, 0, 0));
    Command(IDC_SELECT);
    Command(IDC_PAUSE);   // Resume
    EXPECT_EQ(world.texts[IDC_PAUSE], "&Pause");
    int refreshes = world.swatchPaints;
    TickOver(RGB(255, 0, 0));   // the chosen colour is under the pointer: no change
    EXPECT_EQ(world.swatchPaints, refreshes);
    TickOver(RGB(0, 255, 0));
    EXPECT_EQ(world.texts[IDC_HEX], "00FF00");
    stub::Send(WM_CLOSE);
    stub::Send(WM_DESTROY);
    ExpectBrushesBalanced();
}

// The chooser's own modal loop keeps the probe's ticks and repaints going.
class NestedChooser : public FreshProcess, public ::testing::WithParamInterface<bool> {};

TEST_P(NestedChooser, TicksBehindTheChooserAndTheBrushReleasedIsTheCurrentOne)
{
    const bool confirm = GetParam();
    stub::Send(WM_INITDIALOG);
    TickOver(RGB(1, 1, 1));   // brush1
    world.chooser = [this, confirm](CHOOSECOLORA *pcc) {
        EXPECT_EQ(pcc->rgbResult, RGB(1, 1, 1));
        TickOver(RGB(2, 2, 2));   // brush2
        CtlColor(stub::Control(IDC_SWATCH));
        TickOver(RGB(3, 3, 3));   // brush3
        TickOver(RGB(3, 3, 3));
        CtlColor(stub::Control(IDC_RED));
        pcc->rgbResult = RGB(200, 100, 50);
        return confirm ? TRUE : FALSE;
    };
    stub::ClearCalls();
    EXPECT_EQ(Command(IDC_SELECT), 1);
    if (confirm) {
        // The command releases the brush the nested ticks left, not the one it started with.
        EXPECT_NE(stub::Calls().find("DeleteObject(brush3) CreateSolidBrush(0x003264C8)=brush4"),
                  std::string::npos)
            << stub::Calls();
        EXPECT_EQ(crCurrent, RGB(200, 100, 50));
        EXPECT_EQ(world.texts[IDC_HEX], "C86432");
        EXPECT_TRUE(fPaused);
        EXPECT_FALSE(world.timerRunning);
    } else {
        // Cancelled: what the nested ticks sampled stays, and sampling goes on.
        EXPECT_EQ(crCurrent, RGB(3, 3, 3));
        EXPECT_EQ(world.texts[IDC_HEX], "030303");
        EXPECT_FALSE(fPaused);
        EXPECT_TRUE(world.timerRunning);
    }
    EXPECT_EQ(world.maxLiveBrushes, 1);
    stub::Send(WM_CLOSE);
    stub::Send(WM_DESTROY);
    ExpectBrushesBalanced();
}

// A close request reaching the dialog while the chooser is open tears down
// nested; the window is destroyed only once the chooser has returned.
TEST_P(NestedChooser, CloseWhileTheChooserIsOpen)
{
    const bool confirm = GetParam();
    stub::Send(WM_INITDIALOG);
    TickOver(RGB(1, 1, 1));
    world.chooser = [this, confirm](CHOOSECOLORA *pcc) {
        TickOver(RGB(2, 2, 2));
        EXPECT_EQ(stub::Send(WM_CLOSE), 0);
        EXPECT_EQ(hbrSwatch, nullptr);
        EXPECT_TRUE(world.liveBrushes.empty());
        pcc->rgbResult = RGB(7, 8, 9);
        return confirm ? TRUE : FALSE;
    };
    EXPECT_EQ(Command(IDC_SELECT), 1);
    EXPECT_TRUE(world.ended);
    EXPECT_EQ(world.endResult, IDOK);
    // After a confirm the refresh made one more brush; destruction releases it.
    EXPECT_EQ(world.liveBrushes.size(), confirm ? 1u : 0u);
    stub::Send(WM_DESTROY);
    ExpectBrushesBalanced();
    EXPECT_FALSE(world.timerRunning);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, NestedChooser, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "confirmed" : "cancelled"; });
