// The tick and the readout refresh.
#include "fresh_process.h"

using stub::world;

// Compares the whole log, so a call added, dropped or moved fails. The bytes run opposite ways:
// 171, 205, 239 are AB, CD, EF, which a COLORREF stores red lowest, as 0x00EFCDAB, while the hex
// field reads ABCDEF.
TEST_F(FreshProcess, TickReadsThePixelUnderThePointerThenRefreshesInOrder)
{
    world.cursor = {640, 99};
    // Only the exact point gives the colour; swapped or stale coordinates read 9, 9, 9.
    world.pixel = [](int x, int y) { return x == 640 && y == 99 ? RGB(171, 205, 239) : RGB(9, 9, 9); };
    EXPECT_EQ(stub::Send(WM_TIMER, IDT_SAMPLE), 1);
    EXPECT_EQ(stub::Calls("\n"),
              "GetCursorPos\n"
              "GetWindowDC(desktop)\n"
              "GetPixel(640,99)\n"
              "ReleaseDC(desktop)\n"
              "DeleteObject(null)\n"
              "CreateSolidBrush(0x00EFCDAB)=brush1\n"
              "SetDlgItemTextA(IDC_RED,\"171\")\n"
              "SetDlgItemTextA(IDC_GREEN,\"205\")\n"
              "SetDlgItemTextA(IDC_BLUE,\"239\")\n"
              "SetDlgItemTextA(IDC_HEX,\"ABCDEF\")\n"
              "SetDlgItemTextA(IDC_SWATCH,\"\")\n"
              "SetBkColor(paint,0x00EFCDAB)");
    EXPECT_EQ(crCurrent, RGB(171, 205, 239));
    // The swatch's repaint was answered with the new brush, the other
    // statics' repaints with the default colours.
    EXPECT_EQ(world.swatchPaints, 1);
    EXPECT_EQ(AsBrush(world.swatchBrush), hbrSwatch);
    EXPECT_EQ(world.brushColour[hbrSwatch], RGB(171, 205, 239));
    // Red, green, blue and hex each got one text, and each text makes its static ask for colours
    // once.
    ASSERT_EQ(world.otherStaticAnswers.size(), 4u);
    for (const auto &answer : world.otherStaticAnswers)
        EXPECT_EQ(answer.second, 0) << answer.first;
    EXPECT_EQ(world.dcsHeld, 0);
}

TEST_F(FreshProcess, SameColourIsNoChangeWhereverThePointerIs)
{
    TickOver(RGB(7, 7, 7));
    EXPECT_EQ(world.texts[IDC_RED], "007");
    EXPECT_EQ(world.texts[IDC_HEX], "070707");
    // This empties the log alone; brushesCreated and swatchPaints go on counting from the first
    // tick, hence the 1 expected of both.
    stub::ClearCalls();
    for (POINT pt : {POINT{0, 0}, POINT{1023, 767}, POINT{500, 3}}) {
        world.cursor = pt;
        TickOver(RGB(7, 7, 7));
    }
    EXPECT_EQ(world.brushesCreated, 1);
    EXPECT_EQ(world.swatchPaints, 1);
    EXPECT_EQ(stub::Calls().find("SetDlgItemTextA"), std::string::npos) << stub::Calls();
    EXPECT_EQ(stub::Calls().find("Brush"), std::string::npos) << stub::Calls();
}

TEST_F(FreshProcess, BlackAtStartIsNoChange)
{
    // crCurrent starts at black: the template's "000" texts and no brush stay.
    for (int i = 0; i < 5; ++i)
        TickOver(RGB(0, 0, 0));
    EXPECT_TRUE(world.texts.empty());
    EXPECT_EQ(world.brushesCreated, 0);
    EXPECT_EQ(AsBrush(CtlColor(stub::Control(IDC_SWATCH))), nullptr);
}

// White is 0x00FFFFFF and CLR_INVALID 0xFFFFFFFF: they differ in the top byte alone, which a
// comparison of just red, green and blue would miss.
TEST_F(FreshProcess, AllThirtyTwoBitsAreCompared)
{
    TickOver(RGB(255, 255, 255));
    stub::ClearCalls();
    // An unreadable pixel shows the same texts as white but is still a change.
    TickOver(CLR_INVALID);
    EXPECT_EQ(crCurrent, CLR_INVALID);
    EXPECT_NE(stub::Calls().find("DeleteObject(brush1) CreateSolidBrush(0xFFFFFFFF)=brush2"), std::string::npos)
        << stub::Calls();
    EXPECT_EQ(world.texts[IDC_RED], "255");
    EXPECT_EQ(world.texts[IDC_GREEN], "255");
    EXPECT_EQ(world.texts[IDC_BLUE], "255");
    EXPECT_EQ(world.texts[IDC_HEX], "FFFFFF");
    EXPECT_EQ(world.swatchPaints, 2);
    stub::Send(WM_CLOSE);
    ExpectBrushesBalanced();
}

TEST_F(FreshProcess, StillPointerOverChangingPixelRefreshesOnEveryChange)
{
    // Against the colour before, starting at black, the first, third, fourth and sixth entries are
    // changes: four refreshes. Returning to 1 or to black counts too.
    const COLORREF seq[] = {RGB(1, 0, 0), RGB(1, 0, 0), RGB(2, 0, 0), RGB(1, 0, 0), RGB(1, 0, 0), RGB(0, 0, 0)};
    int expectedRefreshes = 0;
    COLORREF previous = 0;
    for (COLORREF cr : seq) {
        TickOver(cr);
        expectedRefreshes += cr != previous;
        previous = cr;
        EXPECT_EQ(world.swatchPaints, expectedRefreshes);
        EXPECT_EQ(world.brushesCreated, expectedRefreshes);
        EXPECT_LE(world.liveBrushes.size(), 1u);
    }
    EXPECT_EQ(world.texts[IDC_HEX], "000000");
    stub::Send(WM_CLOSE);
    stub::Send(WM_DESTROY);
    ExpectBrushesBalanced();
}

TEST_F(FreshProcess, UnreadablePointerKeepsTheColour)
{
    TickOver(RGB(10, 20, 30));
    stub::ClearCalls();
    world.cursorFails = true;
    TickOver(RGB(200, 0, 0));
    // The log ends at the failed call: no screen context was taken and no pixel read, though one
    // was on offer.
    EXPECT_EQ(stub::Calls(), "GetCursorPos");
    EXPECT_EQ(crCurrent, RGB(10, 20, 30));
    EXPECT_EQ(world.texts[IDC_HEX], "0A141E");
}

TEST_F(FreshProcess, FailedBrushLeavesTheDefaultBackgroundUntilTheNextRefresh)
{
    TickOver(RGB(1, 1, 1));
    // The old brush is deleted before the new one is asked for, so a failure leaves none, while
    // the texts still move on.
    world.brushFails = true;
    TickOver(RGB(2, 2, 2));
    // The old brush is gone, no new one came: the swatch paints with the default.
    EXPECT_EQ(hbrSwatch, nullptr);
    EXPECT_EQ(world.swatchBrush, 0);
    EXPECT_EQ(world.texts[IDC_RED], "002");
    world.brushFails = false;
    // The colour must differ from 2, 2, 2: a repeat would be no change and bring no brush.
    TickOver(RGB(3, 3, 3));
    EXPECT_NE(hbrSwatch, nullptr);
    EXPECT_EQ(AsBrush(world.swatchBrush), hbrSwatch);
    stub::Send(WM_CLOSE);
    stub::Send(WM_DESTROY);
    ExpectBrushesBalanced();
}

