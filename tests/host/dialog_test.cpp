// The entry point, the message table and the dialog's life from start to close.
#include "fresh_process.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int);

#include <cstdint>
#include <ostream>

using stub::world;

TEST_F(FreshProcess, WinMainOpensTemplate101AndReturnsOneWhateverTheResult)
{
    for (INT_PTR result : {INT_PTR(IDOK), INT_PTR(0), INT_PTR(-1)}) {
        world.dialogBoxResult = result;
        HINSTANCE hinst = reinterpret_cast<HINSTANCE>(0x400000);
        char szCmd[] = "ignored";
        EXPECT_EQ(WinMain(hinst, nullptr, szCmd, 1), 1);
        EXPECT_EQ(world.dbInstance, hinst);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(world.dbTemplate), std::uintptr_t(IDD_PROBE));
        EXPECT_EQ(world.dbOwner, nullptr);
        EXPECT_EQ(world.dbProc, &ProbeDlgProc);
        EXPECT_EQ(world.dbParam, 0);
    }
}

struct CentreCase {
    const char *name;
    RECT desktop, dialog;
    int x, y;
};

void PrintTo(const CentreCase &c, std::ostream *os) { *os << c.name << "_at_" << c.x << "_" << c.y; }

class Centring : public FreshProcess, public ::testing::WithParamInterface<CentreCase> {};

TEST_P(Centring, MovesOnlyThenStartsTheTimer)
{
    const CentreCase &c = GetParam();
    world.rcDesktop = c.desktop;
    world.rcDialog = c.dialog;
    EXPECT_EQ(stub::Send(WM_INITDIALOG), FALSE);
    EXPECT_EQ(stub::Calls(), "SetWindowPos(dialog,null," + std::to_string(c.x) + "," + std::to_string(c.y) +
                                 ",0,0,5) SetTimer(dialog,IDT_SAMPLE,SAMPLE_PERIOD,null)");
    // Nothing is sampled or shown yet.
    EXPECT_TRUE(world.texts.empty());
    EXPECT_EQ(world.brushesCreated, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Centring,
    ::testing::Values(
        // Each half truncated on its own: 512 - 100, not (1024 - 201) / 2.
        CentreCase{"halves_truncated_apart", {0, 0, 1024, 768}, {10, 20, 211, 121}, 412, 334},
        // Only sizes count: the rectangles' own origins are not added.
        CentreCase{"origins_not_added", {100, 50, 1124, 818}, {300, 300, 500, 400}, 412, 334},
        // A dialog larger than the desktop is placed off its top left, as computed.
        CentreCase{"larger_than_desktop", {0, 0, 640, 480}, {0, 0, 801, 603}, -80, -61},
        // Truncation is toward zero for odd sizes of either.
        CentreCase{"odd_sizes", {0, 0, 1023, 767}, {0, 0, 199, 99}, 412, 334}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FreshProcess, MessageTableReturnValues)
{
    EXPECT_EQ(stub::Send(WM_INITDIALOG), 0);
    EXPECT_EQ(stub::Send(WM_TIMER, IDT_SAMPLE), 1);
    EXPECT_EQ(stub::Send(WM_TIMER, 12345), 1);   // any timer identifier samples
    EXPECT_EQ(Command(IDC_PAUSE), 1);
    EXPECT_EQ(Command(IDC_PAUSE, 1), 1);         // the notification code is ignored
    // Unhandled messages get the default.
    for (UINT msg : {0x0000u, 0x0005u, 0x000Fu, 0x0112u, 0x0200u, 0x0133u, 0x0136u, 0xC000u})
        EXPECT_EQ(stub::Send(msg, 1, 1), 0) << msg;
}

TEST_F(FreshProcess, UnknownCommandsDoNothing)
{
    // OK, Cancel (what Escape sends), the swatch's click and stray identifiers.
    for (int id : {IDOK, IDCANCEL, IDC_SWATCH, IDC_RED, IDC_HEX, 0, 0xFFFF}) {
        stub::ClearCalls();
        EXPECT_EQ(Command(id), 0) << id;
        EXPECT_EQ(stub::Calls(), "") << id;
    }
    EXPECT_FALSE(world.ended);
}

TEST_F(FreshProcess, SwatchColourMessage)
{
    // Before the first refresh the swatch gets a null brush: the default
    // background. After one, its repaint gets the brush (readout_test.cpp).
    EXPECT_EQ(CtlColor(stub::Control(IDC_SWATCH)), 0);
    EXPECT_EQ(stub::Calls(), "SetBkColor(paint,0x00000000)");

    // Other statics, known or not, keep the default look and their context is left alone.
    for (int id : {IDC_RED, IDC_GREEN, IDC_BLUE, IDC_HEX, -1, 4242}) {
        stub::ClearCalls();
        EXPECT_EQ(CtlColor(stub::Control(id)), 0) << id;
        EXPECT_EQ(stub::Calls(), "") << id;
    }
}

// The teardown kills the timer and ends the dialog on both messages, with a
// brush to release or without one: never refreshed, or its creation failed.
struct TeardownCase {
    const char *name;
    bool tick;           // a refresh ran before the close
    bool brushFails;     // and its brush could not be made
    const char *onClose;
};

void PrintTo(const TeardownCase &c, std::ostream *os) { *os << c.name; }

class Teardown : public FreshProcess, public ::testing::WithParamInterface<TeardownCase> {};

TEST_P(Teardown, CloseThenDestroyReleasesTheBrushOnce)
{
    const TeardownCase &c = GetParam();
    stub::Send(WM_INITDIALOG);
    world.brushFails = c.brushFails;
    if (c.tick)
        TickOver(RGB(1, 2, 3));
    ASSERT_EQ(world.brushesCreated, c.tick && !c.brushFails ? 1 : 0);
    stub::ClearCalls();

    EXPECT_EQ(stub::Send(WM_CLOSE), 0);
    EXPECT_EQ(stub::Calls(), c.onClose);
    EXPECT_EQ(hbrSwatch, nullptr);
    EXPECT_TRUE(world.ended);
    EXPECT_FALSE(world.timerRunning);

    stub::ClearCalls();
    EXPECT_EQ(stub::Send(WM_DESTROY), 0);
    EXPECT_EQ(stub::Calls(), "KillTimer(dialog,IDT_SAMPLE) EndDialog(dialog,1)");
    EXPECT_EQ(world.endResult, IDOK);
    ExpectBrushesBalanced();
}

INSTANTIATE_TEST_SUITE_P(
    Brushes, Teardown,
    ::testing::Values(
        TeardownCase{"with_a_brush", true, false,
                     "KillTimer(dialog,IDT_SAMPLE) DeleteObject(brush1) EndDialog(dialog,1)"},
        TeardownCase{"never_refreshed", false, false, "KillTimer(dialog,IDT_SAMPLE) EndDialog(dialog,1)"},
        TeardownCase{"brush_creation_failed", true, true, "KillTimer(dialog,IDT_SAMPLE) EndDialog(dialog,1)"}),
    [](const auto &info) { return std::string(info.param.name); });
