// Entry point: run the probe dialog until it is closed.
#include <windows.h>

#include "probe.h"
#include "resource.h"

int WINAPI WinMain(HINSTANCE hinst, HINSTANCE, LPSTR, int)
{
    DialogBoxParamA(hinst, MAKEINTRESOURCEA(IDD_PROBE), nullptr, ProbeDlgProc, 0);
    // The exit status is 1 however the dialog ended, even if it never opened.
    return 1;
}
