// The probe's colour chooser, found among the probe's windows: its edit
// fields read and set, and its buttons pressed, from outside.
#include "chooser.h"

#include <colordlg.h>

// An edit control of another process answers WM_GETTEXT; GetWindowText would not ask it.
std::string EditText(HWND chooser, int id)
{
    char sz[32] = "";
    SendMessageA(GetDlgItem(chooser, id), WM_GETTEXT, sizeof sz, reinterpret_cast<LPARAM>(sz));
    return sz;
}

void SetEdit(HWND chooser, int id, const char *text)
{
    SendMessageA(GetDlgItem(chooser, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void ExpectChooserShows(HWND chooser, COLORREF cr, const char *what, const Here &where)
{
    const std::pair<int, unsigned> fields[] = {
        {COLOR_RED, GetRValue(cr)}, {COLOR_GREEN, GetGValue(cr)}, {COLOR_BLUE, GetBValue(cr)}};
    for (const auto &f : fields) {
        std::string want = std::to_string(f.second);
        // The chooser fills its fields in its own time, so each is polled for up to 3 seconds; a
        // mismatch is recorded and the loop still checks the remaining channels.
        if (!WaitFor([&] { return EditText(chooser, f.first) == want; }, 3000))
            FailAt(where, "%s: chooser field %d shows \"%s\", want \"%s\"", what, f.first,
                   EditText(chooser, f.first).c_str(), want.c_str());
    }
}

HWND FindChooser(const RunningProbe &p)
{
    return FindDialog(p.pi.dwProcessId, p.hwnd, nullptr);
}

void PressChooserButton(HWND chooser, int button)
{
    PostMessageA(chooser, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(chooser, button)));
}
