// The benchmark's driver, beside the probe under the same Windows (or
// Wine). It sets the scene and prints what it saw, one line a sample;
// tools/bench.sh reads the CPU times from outside and makes the figures.
//
//   pigmento-bench PROBE.EXE FLOOR.EXE cpu SECONDS WINDOWS ACKDIR
//       the probe and the floor side by side over one patch, in WINDOWS
//       pairs of windows of SECONDS each, alternately with the pointer
//       still and with the patch's colour changing faster than the ticks;
//       a new probe and a new floor for each pair.
//       At each window's edge it prints "mark K NAME begin|end" and waits
//       for the file ACKDIR\ackK: tools/bench.sh reads the CPU times there
//       and then makes the file, so no window's work falls into another
//   pigmento-bench PROBE.EXE FLOOR.EXE latency COUNT
//       "period MS" first, the probe's sampling period, which it was built
//       with; then "latency MS": from a colour change under the pointer to
//       the probe's readout
//   pigmento-bench PROBE.EXE FLOOR.EXE startup COUNT
//       "poll MS" first, how often a start-up's events are looked for; then
//       "startup MS MS MS FIRST": from process creation to the window's
//       face on the screen, and to the first readout with the pointer
//       resting on a colour; the floor's, to its face on the screen; and
//       which of the two ran first. Its floor opens the probe's own template
//       and does nothing, so the ratio is the probe's own cost.
#include "scene.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

#include "probe.h"
#include "resource.h"

namespace {

double NowMs()
{
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

// The readout's hex text as the system holds it: read without a message to
// the probe, so that watching it costs the probe nothing.
std::string HexShown(const RunningProbe &p)
{
    char sz[16] = "";
    GetWindowTextA(p.Item(IDC_HEX), sz, sizeof sz);
    return sz;
}

void Line(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void Line(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
    std::printf("\n");
    std::fflush(stdout);
}

// Says where the windows' edges are, and waits until they have been read.
class Marks {
public:
    explicit Marks(std::string ackDir) : ackDir_(std::move(ackDir)) {}
    void Mark(const char *name, long window, const char *edge)
    {
        Line("mark %d %s %ld %s", k_, name, window, edge);
        const std::string ack = ackDir_ + "\\ack" + std::to_string(k_++);
        ASSERT(WaitFor([&] { return GetFileAttributesA(ack.c_str()) != INVALID_FILE_ATTRIBUTES; }, 10000),
               "no one read the CPU times at %s", ack.c_str());
    }

private:
    std::string ackDir_;
    int k_ = 0;
};

// Each pair of windows has a probe and a floor of its own: their timers
// tick in a phase to each other that is fixed for their lives and changes
// what each tick costs, so fresh processes give every pair a new one.
void Cpu(Scene &s, const std::string &floorExe, long seconds, long windows, const std::string &ackDir)
{
    Patch &patch = s.ShowPatchAt(40, 120, 120, RGB(171, 205, 239));
    s.PointAt(patch);
    Marks marks(ackDir);
    unsigned k = 1;
    for (long w = 1; w <= windows; ++w) {
        // The pointer still over one colour.
        patch.Recolour(RGB(171, 205, 239));
        RunningProbe &p = s.Launch();
        RunningProbe floor;
        StartDialogProcess(floor, floorExe, "Pigmento 2");
        ExpectReadout(p, patch.cr, "before the window");
        ASSERT(FailureCount() == 0, "window %ld: the probe does not read the patch", w);
        Settle(1000);
        marks.Mark("still", w, "begin");
        Settle(static_cast<DWORD>(seconds * 1000));
        marks.Mark("still", w, "end");

        // Two colours a tick: every tick of either sees a new one.
        marks.Mark("changing", w, "begin");
        const double end = NowMs() + seconds * 1000.0;
        for (; NowMs() < end; ++k) {
            patch.Recolour(RGB(k & 0xFF, (k >> 8) & 0xFF, 128));
            Settle(SAMPLE_PERIOD / 2);
        }
        marks.Mark("changing", w, "end");
        EXPECT(HexShown(p) != "ABCDEF", "window %ld: the probe stopped following while the colour changed", w);
        PostMessageA(floor.hwnd, WM_CLOSE, 0, 0);
        PostMessageA(p.hwnd, WM_CLOSE, 0, 0);
        ExitsWith(floor, 1);
        ExitsWith(p, 1);
    }
}

void Latency(Scene &s, long count)
{
    std::printf("period %u\n", SAMPLE_PERIOD);
    Patch &patch = s.ShowPatchAt(40, 120, 120, RGB(1, 2, 3));
    s.PointAt(patch);
    RunningProbe &p = s.Launch();
    ExpectReadout(p, patch.cr, "before the changes");
    std::mt19937 rng(1);
    for (long i = 0; i < count; ++i) {
        // A pause of up to a period before each change, so that changes fall
        // anywhere between two ticks.
        Settle(rng() % SAMPLE_PERIOD);
        const COLORREF cr = RGB(rng() % 256, rng() % 256, (i % 2) ? 0 : 255);
        patch.Recolour(cr);
        GdiFlush();
        const double t0 = NowMs();
        const std::string want = Hex(cr);
        bool seen = false;
        while (!(seen = HexShown(p) == want) && NowMs() - t0 < 5000) {
            Pump();
            Sleep(1);
        }
        ASSERT(seen, "change %ld: the readout shows %s, want %s after 5 s", i, HexShown(p).c_str(), want.c_str());
        Line("latency %.1f", NowMs() - t0);
    }
}

// COUNT pairs of start-ups, the probe's and the floor's, each timed from
// its process's creation to the same event, the dialog's face on the
// screen, looked for every millisecond. The pairs take turns at which runs
// first, so that neither always finds Wine the warmer.
void Startup(Scene &s, const std::string &floorExe, long count)
{
    Patch &patch = s.ShowPatchAt(40, 120, 120, RGB(12, 200, 99));
    s.PointAt(patch);
    SetPollPeriod(1);
    Line("poll %lu", PollPeriod());
    const std::string want = Hex(patch.cr);
    for (long i = 0; i < count; ++i) {
        const bool probeFirst = i % 2 == 0;
        double tWindow = 0, tReadout = 0, tFloor = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == probeFirst) {
                const double t0 = NowMs();
                RunningProbe &p = s.Launch();
                tWindow = NowMs() - t0;
                ASSERT(WaitFor([&] { return HexShown(p) == want; }, 5000), "run %ld: no first readout", i);
                tReadout = NowMs() - t0;
                PostMessageA(p.hwnd, WM_CLOSE, 0, 0);
                ExitsWith(p, 1);
            } else {
                RunningProbe floor;
                const double t0 = NowMs();
                StartDialogProcess(floor, floorExe, "Pigmento 2");
                tFloor = NowMs() - t0;
                PostMessageA(floor.hwnd, WM_CLOSE, 0, 0);
                ExitsWith(floor, 1);
            }
        }
        Line("startup %.1f %.1f %.1f %s", tWindow, tReadout, tFloor, probeFirst ? "probe" : "floor");
    }
}

} // namespace

int main(int argc, char **argv)
{
    UseBinaryOutput();
    const bool cpu = argc == 7 && !std::strcmp(argv[3], "cpu");
    if (argc != 5 && !cpu) {
        std::fprintf(stderr, "usage: pigmento-bench PROBE.EXE FLOOR.EXE cpu SECONDS WINDOWS ACKDIR|latency COUNT|startup COUNT\n");
        return 2;
    }
    SetProbeExe(argv[1]);
    const long n = std::atol(argv[4]);
    try {
        Scene s;
        if (cpu)
            Cpu(s, argv[2], n, std::atol(argv[5]), argv[6]);
        else if (!std::strcmp(argv[3], "latency"))
            Latency(s, n);
        else if (!std::strcmp(argv[3], "startup"))
            Startup(s, argv[2], n);
        else
            ASSERT(false, "unknown measurement %s", argv[3]);
    } catch (const CaseAborted &) {
    }
    return FailureCount() ? 1 : 0;
}
