// The benchmark's driver, beside the probe under the same Windows (or
// Wine). It sets the scene and prints what it saw, one line a sample;
// tools/bench.sh reads the CPU times from outside and makes the figures.
//
//   pigmento-bench PROBE.EXE FLOOR.EXE cpu SECONDS
//       the probe and the floor side by side over one patch: a phase with
//       the pointer still, then one with the patch's colour changing faster
//       than the ticks; prints "phase NAME begin" and "phase NAME end"
//   pigmento-bench PROBE.EXE FLOOR.EXE latency COUNT
//       "latency MS": from a colour change under the pointer to the probe's readout
//   pigmento-bench PROBE.EXE FLOOR.EXE startup COUNT
//       "startup MS MS": from process creation to the window shown, and to
//       the first readout with the pointer resting on a colour
#include "probe_window.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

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
std::string HexShown(const Probe &p)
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

void Cpu(Scene &s, const std::string &floorExe, long seconds)
{
    Patch &patch = s.ShowPatchAt(40, 120, 120, RGB(171, 205, 239));
    s.PointAt(patch);
    Probe &p = s.Launch();
    Probe floor;
    StartDialogProcess(floor, floorExe, "Pigmento floor");
    ExpectReadout(p, patch.cr, "before the phases");
    ASSERT(FailureCount() == 0, "the probe does not read the patch");
    Settle(1000);

    Line("phase still begin");
    Settle(static_cast<DWORD>(seconds * 1000));
    Line("phase still end");

    // Twenty colours a second: every tick of either sees a new one.
    Line("phase changing begin");
    const double end = NowMs() + seconds * 1000.0;
    for (unsigned k = 1; NowMs() < end; ++k) {
        patch.Recolour(RGB(k & 0xFF, (k >> 8) & 0xFF, 128));
        Settle(50);
    }
    Line("phase changing end");
    EXPECT(HexShown(p) != "ABCDEF", "the probe stopped following during the changing phase");
    PostMessageA(floor.hwnd, WM_CLOSE, 0, 0);
    ExitsWith(floor, 1);
}

void Latency(Scene &s, long count)
{
    Patch &patch = s.ShowPatchAt(40, 120, 120, RGB(1, 2, 3));
    s.PointAt(patch);
    Probe &p = s.Launch();
    ExpectReadout(p, patch.cr, "before the changes");
    std::mt19937 rng(1);
    for (long i = 0; i < count; ++i) {
        // A pause of its own length before each change, so that changes fall
        // anywhere between two ticks.
        Settle(rng() % 100);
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

void Startup(Scene &s, long count)
{
    Patch &patch = s.ShowPatchAt(40, 120, 120, RGB(12, 200, 99));
    s.PointAt(patch);
    for (long i = 0; i < count; ++i) {
        const double t0 = NowMs();
        Probe &p = s.Launch();
        const double tWindow = NowMs() - t0;
        const std::string want = Hex(patch.cr);
        ASSERT(WaitFor([&] { return HexShown(p) == want; }, 5000), "run %ld: no first readout", i);
        const double tReadout = NowMs() - t0;
        Line("startup %.1f %.1f", tWindow, tReadout);
        PostMessageA(p.hwnd, WM_CLOSE, 0, 0);
        ExitsWith(p, 1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: pigmento-bench PROBE.EXE FLOOR.EXE cpu SECONDS|latency COUNT|startup COUNT\n");
        return 2;
    }
    SetProbeExe(argv[1]);
    const long n = std::atol(argv[4]);
    try {
        Scene s;
        if (!std::strcmp(argv[3], "cpu"))
            Cpu(s, argv[2], n);
        else if (!std::strcmp(argv[3], "latency"))
            Latency(s, n);
        else if (!std::strcmp(argv[3], "startup"))
            Startup(s, n);
        else
            ASSERT(false, "unknown measurement %s", argv[3]);
    } catch (const CaseAborted &) {
    }
    return FailureCount() ? 1 : 0;
}
