// The least program with Pigmento's resources: it opens the dialog and
// does nothing with it. What the toolchain's start-up and the resources
// cost, with none of the probe's own code.
#include <windows.h>

#include "resource.h"

namespace {

INT_PTR CALLBACK FloorDlgProc(HWND hwnd, UINT uMsg, WPARAM, LPARAM)
{
    if (uMsg != WM_CLOSE)
        return FALSE;
    EndDialog(hwnd, 1);
    return TRUE;
}

} // namespace

int WINAPI WinMain(HINSTANCE hinst, HINSTANCE, LPSTR, int)
{
    DialogBoxParamA(hinst, MAKEINTRESOURCEA(IDD_PROBE), nullptr, FloorDlgProc, 0);
    return 1;
}
