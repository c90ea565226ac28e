// Drives the real Pigmento.exe from outside, as a user would: paints
// colour patches in windows of its own, moves the pointer over them, presses
// keys, and reads the probe's controls and the screen back.
//
//   pigmento-driver PIGMENTO.EXE CASE [--shot FAILURE.BMP] [--NAME NUMBER]...
//                                                     run one case; the screen at its first
//                                                     failure goes to FAILURE.BMP; the case
//                                                     reads its own numbers (soak: --changes 300)
//   pigmento-driver PIGMENTO.EXE --list               name the cases
//   pigmento-driver PIGMENTO.EXE --pose FLAGFILE      show a colour for a picture
//
// Every wait for something polls with a deadline. A fixed wait (Settle)
// is only ever a span in which something must not happen.
#include "cases.h"
#include "pose.h"

#include <cstdlib>
#include <cstring>

namespace {

struct Case {
    const char *name;
    void (*run)(Scene &);
};

// Each case is called from code at its own line of the list: a function
// the list names and no file defines is then an undefined reference that
// the linker places there ("cases.def:LINE: undefined reference to ...").
#define E2E_CASE(name, function, layouts, builds, shows) void Run##function(Scene &s) { function(s); }
#include "cases.def"
#undef E2E_CASE
#define E2E_SELFTEST(name, function, says) void Run##function(Scene &s) { function(s); }
#include "selftest.def"
#undef E2E_SELFTEST

const Case kCases[] = {
#define E2E_CASE(name, function, layouts, builds, shows) {name, Run##function},
#include "cases.def"
#undef E2E_CASE
#define E2E_SELFTEST(name, function, says) {"selftest-" name, Run##function},
#include "selftest.def"
#undef E2E_SELFTEST
};

// The arguments each case reads, by its name; the others read none.
const char *ArgsOf(const char *name)
{
    return !std::strcmp(name, "soak") || !std::strcmp(name, "monitors-soak") ? kSoakArgs : "";
}

int RunCase(const Case &c)
{
    std::printf("case %s\n", c.name);
    std::fflush(stdout);
    try {
        // A case meant for another screen DPI must not pass at this one.
        if (const char *pszDpi = std::getenv("PIGMENTO_E2E_DPI"))
            ASSERT(ScreenDpi() == std::atoi(pszDpi), "the screen is at %d DPI, want %s", ScreenDpi(), pszDpi);
        // Nor a two-monitor case on one screen.
        const char *pszLayout = std::getenv("PIGMENTO_E2E_LAYOUT");
        if (pszLayout && !std::strcmp(pszLayout, "dual")) {
            const RECT rc = VirtualScreen(), left = LeftMonitor();
            ASSERT(MonitorCount() == 2 && rc.left == left.left && rc.right == -left.left && rc.top == 0 &&
                       rc.bottom == left.bottom,
                   "%d monitors, virtual screen %ld,%ld-%ld,%ld; want two, %ld,0-%ld,%ld", MonitorCount(), rc.left,
                   rc.top, rc.right, rc.bottom, left.left, -left.left, left.bottom);
        }
        // The pointer starts where its X server put it, at the screen's
        // centre, where the probe opens: the probe's window mapped under it
        // brings it an event of the pointer there, which under load it may
        // handle late enough to move the pointer back from where the case
        // has put it since. Parked first in the primary screen's far corner,
        // it is under no window a case opens.
        const SIZE screen = ScreenSize();
        ASSERT(MovePointer(POINT{screen.cx - 1, screen.cy - 1}), "the pointer would not stay in the screen's corner");
        Scene s;
        c.run(s);
    } catch (const CaseAborted &) {
        std::printf("  (the case ended at that failure)\n");
    }
    std::printf("%s %s\n", FailureCount() ? "FAIL" : "PASS", c.name);
    return FailureCount() ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    UseBinaryOutput();
    if (argc < 3) {
        std::fprintf(stderr, "usage: pigmento-driver PIGMENTO.EXE CASE [--shot FAILURE.BMP] [--NAME NUMBER]...\n"
                             "       pigmento-driver PIGMENTO.EXE --list|--pose FLAGFILE\n");
        return 2;
    }
    SetProbeExe(argv[1]);
    if (!std::strcmp(argv[2], "--list")) {
        for (const Case &c : kCases)
            std::printf("%s\n", c.name);
        return 0;
    }
    if (!std::strcmp(argv[2], "--pose") && argc == 4) {
        try {
            return Pose(argv[3]);
        } catch (const CaseAborted &) {
            return 1;
        }
    }
    int first = 3;
    if (argc >= 5 && !std::strcmp(argv[3], "--shot")) {
        SetFailureScreenshot(argv[4]);
        first = 5;
    }
    for (const Case &c : kCases)
        if (!std::strcmp(argv[2], c.name)) {
            const std::string mistake = SetCaseArgs(argc - first, argv + first, ArgsOf(c.name));
            if (!mistake.empty()) {
                std::fprintf(stderr, "pigmento-driver: case %s: %s\n"
                                     "usage: pigmento-driver PIGMENTO.EXE CASE [--shot FAILURE.BMP] [--NAME NUMBER]...\n",
                             c.name, mistake.c_str());
                return 2;
            }
            return RunCase(c);
        }
    // run.sh reads this line and the list, and says what went wrong.
    std::fprintf(stderr, "unknown case %s: this driver has no case of that name (--list names them)\n", argv[2]);
    return 2;
}
