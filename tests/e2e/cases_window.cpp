// The window's life: what closes it and what does not, and the keyboard.
#include "cases.h"

#include "resource.h"

void CaseNotClosing(Scene &s)
{
    const Patch &red = s.ShowPatch(RGB(255, 0, 0));
    const Patch &blue = s.ShowPatch(RGB(0, 0, 255));
    RunningProbe &p = s.Launch();
    EXPECT(p.Activate(), "the probe did not become the foreground window");
    Keys({VK_ESCAPE});
    // OK, Cancel and the swatch's click notification arrive as commands too.
    PostMessageA(p.hwnd, WM_COMMAND, IDOK, 0);
    PostMessageA(p.hwnd, WM_COMMAND, IDCANCEL, 0);
    PostMessageA(p.hwnd, WM_COMMAND, MAKEWPARAM(IDC_SWATCH, STN_CLICKED),
                 reinterpret_cast<LPARAM>(p.Item(IDC_SWATCH)));
    // Nothing shows that Escape was read: the probe has 600 ms to end, if it would.
    Settle(600);
    EXPECT(p.Running(), "the process ended");
    EXPECT(IsWindow(p.hwnd) && IsWindowVisible(p.hwnd), "the window went away");
    EXPECT(p.Text(IDC_PAUSE) == "&Pause", "a command paused it: \"%s\"", p.Text(IDC_PAUSE).c_str());
    // And it still samples.
    s.ExpectFollows(red, "after Escape");
    s.ExpectFollows(blue, "after the ignored commands");
}

void CaseEnter(Scene &s)
{
    const Patch &red = s.ShowPatch(RGB(255, 0, 0));
    const Patch &blue = s.ShowPatch(RGB(0, 0, 255));
    RunningProbe &p = s.Launch();
    s.ExpectFollows(red, "before Enter");
    EXPECT(p.Activate(), "the probe did not become the foreground window");
    // Enter presses the default button, Pause.
    Keys({VK_RETURN});
    EXPECT(WaitText(p, IDC_PAUSE, "&Resume"), "after Enter the button reads \"%s\"", p.Text(IDC_PAUSE).c_str());
    EXPECT(p.Running(), "Enter closed the probe");
    s.PointAt(blue);
    EXPECT(Stays(p, "FF0000"), "paused by Enter, yet the readout moved to \"%s\"", p.Text(IDC_HEX).c_str());
    Keys({VK_RETURN});
    EXPECT(WaitText(p, IDC_PAUSE, "&Pause"), "the second Enter left \"%s\"", p.Text(IDC_PAUSE).c_str());
    ExpectReadout(p, RGB(0, 0, 255), "resumed by Enter");
}

void CaseClose(Scene &s)
{
    struct Way {
        const char *name;
        void (*request)(const RunningProbe &);
    };
    const Way ways[] = {
        {"WM_CLOSE", [](const RunningProbe &p) { PostMessageA(p.hwnd, WM_CLOSE, 0, 0); }},
        {"system menu Close", [](const RunningProbe &p) { PostMessageA(p.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"Alt+F4", [](const RunningProbe &p) {
             ASSERT(p.Activate(), "Alt+F4: the probe did not become the foreground window");
             Keys({VK_MENU, VK_F4});
         }},
    };
    const Patch &red = s.ShowPatch(RGB(255, 0, 0));
    for (const Way &way : ways) {
        const RunningProbe &p = s.Launch();
        // A colour shown is a brush made, which the teardown must release.
        s.ExpectFollows(red, way.name);
        std::printf("  %s\n", way.name);
        way.request(p);
        ExitsWith(p, 1);
    }
}

// The keyboard alone: the buttons' accelerators, and Enter on the focused button.
void CaseKeyboard(Scene &s)
{
    const Patch &red = s.ShowPatch(RGB(255, 0, 0));
    RunningProbe &p = s.Launch();
    s.ExpectFollows(red, "before any key");
    EXPECT(p.Activate(), "the probe did not become the foreground window");
    Keys({VK_MENU, 'P'});
    EXPECT(WaitText(p, IDC_PAUSE, "&Resume"), "Alt+P left \"%s\"", p.Text(IDC_PAUSE).c_str());
    Keys({VK_MENU, 'R'});
    EXPECT(WaitText(p, IDC_PAUSE, "&Pause"), "Alt+R left \"%s\"", p.Text(IDC_PAUSE).c_str());

    // Tab takes the focus to Select; Enter then gives Select's command, not the default button's.
    Keys({VK_TAB});
    EXPECT(WaitFor([&] { return SendMessageA(p.Item(IDC_SELECT), BM_GETSTATE, 0, 0) & BST_FOCUS; }, 3000),
           "Tab did not move the focus to Select");
    Keys({VK_RETURN});
    s.AwaitChooser("Enter on the focused Select button");
    EXPECT(p.Text(IDC_PAUSE) == "&Pause", "Enter on Select also paused");
    s.CloseChooser(IDCANCEL);

    EXPECT(p.Activate(), "the probe did not come back to the foreground");
    Keys({VK_MENU, 'S'});
    s.AwaitChooser("Alt+S");
    s.CloseChooser(IDCANCEL);
    EXPECT(p.Running(), "the keys closed the probe");
}
