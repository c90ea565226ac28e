// The benchmark's CPU floor beside the probe it is the floor of. The CPU
// ratio means the probe's own work only while the floor opens the probe's
// template, ticks at the probe's period, and on a tick makes the calls the
// probe makes to sample when nothing has changed; then the probe's extra
// is its readout alone.
#include "fresh_process.h"

#include <cstdint>

// The floor's entry point, renamed where it is compiled in beside the probe's.
int WINAPI CpuFloorWinMain(HINSTANCE, HINSTANCE, LPSTR, int);

using stub::world;

class CpuFloor : public FreshProcess {};

TEST_F(CpuFloor, OpensTheProbesTemplateTicksAndSamplesAsTheProbeDoes)
{
    // The probe: started, then a first tick that shows the colour, then a tick
    // over the same colour, which only samples.
    stub::Send(WM_INITDIALOG);
    TickOver(RGB(12, 200, 99));
    stub::ClearCalls();
    TickOver(RGB(12, 200, 99));
    const std::string probeTick = stub::Calls();
    ASSERT_NE(probeTick, "");

    stub::Reset(nullptr);
    char szCmd[] = "";
    EXPECT_EQ(CpuFloorWinMain(reinterpret_cast<HINSTANCE>(0x400000), nullptr, szCmd, 1), 1);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(world.dbTemplate), std::uintptr_t(IDD_PROBE));
    ASSERT_NE(world.dbProc, nullptr);
    world.proc = world.dbProc;
    stub::ClearCalls();

    stub::Send(WM_INITDIALOG);
    // The probe's timer, as the probe starts it after placing its window.
    EXPECT_EQ(stub::Calls(), "SetTimer(dialog,IDT_SAMPLE,SAMPLE_PERIOD,null)");

    for (int tick = 0; tick < 2; ++tick) {
        stub::ClearCalls();
        world.pixel = [tick](int, int) { return tick ? RGB(1, 2, 3) : RGB(12, 200, 99); };
        stub::Send(WM_TIMER, IDT_SAMPLE);
        EXPECT_EQ(stub::Calls(), probeTick) << "tick " << tick;
    }
    EXPECT_EQ(world.dcsHeld, 0);

    stub::ClearCalls();
    stub::Send(WM_CLOSE);
    EXPECT_EQ(stub::Calls(), "KillTimer(dialog,IDT_SAMPLE) EndDialog(dialog,1)");
}
