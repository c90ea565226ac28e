// The screenshot pose: the probe on show over a colour for a picture.
#include "pose.h"

#include "scene.h"

#include <cstdio>

// Puts the patch up and the pointer on it before the probe starts, then follows the probe from its
// readout to its exit status.
int Pose(const char *pszFlag)
{
    Scene s;
    const Patch &patch = s.ShowPatchAt(40, 40, 120, RGB(171, 205, 239));
    s.PointAt(patch);
    RunningProbe &p = s.Launch();
    ExpectReadout(p, patch.cr, "posing");
    RECT rc;
    GetWindowRect(p.hwnd, &rc);
    std::printf("window %ld %ld %ld %ld\n", rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    // Output to a pipe is held in a buffer, so a reader would otherwise miss the rectangle while
    // this function waits for the flag.
    std::fflush(stdout);
    EXPECT(WaitFor([&] { return GetFileAttributesA(pszFlag) != INVALID_FILE_ATTRIBUTES; }, 60000),
           "nobody asked to close within a minute");
    PostMessageA(p.hwnd, WM_CLOSE, 0, 0);
    ASSERT(WaitFor([&] { return !p.Running(); }, 10000), "the probe did not end");
    std::printf("exit status %lu\n", p.ExitCode());
    return FailureCount() ? 1 : 0;
}
