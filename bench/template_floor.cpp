// The least program with Pigmento's resources: it opens the probe's own
// template and does nothing with it. What the toolchain's start-up, the
// resources and the dialog's thirteen controls cost, with none of the
// probe's own code: the floor of the exe's size and of its start-up.
#include <windows.h>

#include "resource.h"

namespace {

INT_PTR CALLBACK TemplateFloorDlgProc(HWND hwnd, UINT uMsg, WPARAM, LPARAM)
{
    if (uMsg != WM_CLOSE)
        return FALSE;
    EndDialog(hwnd, 1);
    return TRUE;
}

} // namespace

int WINAPI WinMain(HINSTANCE hinst, HINSTANCE, LPSTR, int)
{
    DialogBoxParamA(hinst, MAKEINTRESOURCEA(IDD_PROBE), nullptr, TemplateFloorDlgProc, 0);
    return 1;
}
