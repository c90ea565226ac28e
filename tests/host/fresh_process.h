// A fresh process for every test: probe state back to zero, a new scripted world.
#ifndef PIGMENTO_FRESH_PROCESS_H
#define PIGMENTO_FRESH_PROCESS_H

#include <gtest/gtest.h>

#include "probe.h"
#include "resource.h"
#include "winstub.h"

class FreshProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        crCurrent = 0;
        hbrSwatch = nullptr;
        fPaused = 0;
        stub::Reset(ProbeDlgProc);
    }

    // Every brush created is deleted exactly once by the end, and no two lived at once.
    void ExpectBrushesBalanced()
    {
        EXPECT_EQ(stub::world.badDeletes, 0) << stub::Calls();
        EXPECT_LE(stub::world.maxLiveBrushes, 1) << stub::Calls();
        EXPECT_TRUE(stub::world.liveBrushes.empty()) << stub::Calls();
        EXPECT_EQ(stub::world.dcsHeld, 0);
    }

    // Point at a pixel of this colour and let one tick go by.
    INT_PTR TickOver(COLORREF cr)
    {
        stub::world.pixel = [cr](int, int) { return cr; };
        return stub::Send(WM_TIMER, IDT_SAMPLE);
    }

public:
    // What the dialog manager would send, for tests and the fuzz walk alike.
    static INT_PTR Command(int id, int code = 0)
    {
        return stub::Send(WM_COMMAND, static_cast<WPARAM>((code << 16) | id), 0);
    }

    static INT_PTR CtlColor(HWND hwndStatic)
    {
        return stub::Send(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(stub::PaintDC()),
                          reinterpret_cast<LPARAM>(hwndStatic));
    }

    static HBRUSH AsBrush(INT_PTR v) { return reinterpret_cast<HBRUSH>(v); }
};

#endif
