// The real Pigmento.exe seen from outside: colour patches to point at, the
// probe's window and controls, its colour chooser, and the fixture that
// owns all three for one case.
#ifndef PIGMENTO_E2E_PROBE_WINDOW_H
#define PIGMENTO_E2E_PROBE_WINDOW_H

#include "control_names.h"
#include "harness.h"

#include <memory>
#include <string>
#include <vector>

// A window of one solid colour, topmost, that never takes the focus.
struct Patch {
    HWND hwnd = nullptr;
    RECT rc{};
    COLORREF cr = 0;
    POINT Centre() const { return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }
    void Recolour(COLORREF crNew);   // repaints it at once, without waiting for the screen
};

// One running Pigmento.exe and its dialog.
struct RunningProbe {
    PROCESS_INFORMATION pi{};
    HWND hwnd = nullptr;

    RunningProbe() = default;
    RunningProbe(const RunningProbe &) = delete;
    RunningProbe &operator=(const RunningProbe &) = delete;
    ~RunningProbe();   // ends the process if it still runs

    bool Running() const;
    DWORD ExitCode() const;
    std::string Text(int id) const;
    HWND Item(int id) const;
    RECT ItemRect(int id) const;
    POINT SwatchCentre() const;
    POINT FacePoint() const;    // a point of the dialog's own face, clear of every control

    // Posts what a click on button id sends: Select returns only when its chooser closes.
    void Click(int id) const;
    bool Activate() const;      // brings it to the foreground
    std::size_t ResidentBytes() const;   // its working set, as Windows counts it
};

// The exe every RunningProbe starts, from the command line.
// A topmost popup of the driver's own that never takes the focus, at rc on
// the screen, shown before this returns; `paint` fills its client area, and
// the window keeps userData (GWLP_USERDATA) for it.
using PaintFn = void (*)(HWND hwnd, HDC hdc, const RECT &rcClient);
HWND CreateShownWindow(PaintFn paint, RECT rc, LONG_PTR userData = 0);

void SetProbeExe(const std::string &exe);
const std::string &ProbeExe();

// Starts exe and waits until its dialog captioned title shows, painted.
void StartDialogProcess(RunningProbe &probe, const std::string &exe, const char *title, const Here &where = Here::current());

// ---- waits and checks on the probe ---------------------------------------------------

bool WaitText(const RunningProbe &p, int id, const std::string &want, DWORD ms = 5000);
// The hex field reads `hex` at every poll for ms.
bool Stays(const RunningProbe &p, const char *hex, DWORD ms = 500);
// All four fields show cr and the swatch on screen is filled with it.
void ExpectReadout(const RunningProbe &p, COLORREF cr, const char *what, const Here &where = Here::current());
bool ExitsWith(const RunningProbe &p, DWORD code, const Here &where = Here::current());

// ---- the colour chooser --------------------------------------------------------------

std::string EditText(HWND chooser, int id);
void SetEdit(HWND chooser, int id, const char *text);
void ExpectChooserShows(HWND chooser, COLORREF cr, const char *what, const Here &where = Here::current());
// The chooser: a visible dialog of the probe's process other than the probe.
HWND FindChooser(const RunningProbe &p);

// ---- the fixture -------------------------------------------------------------------------

// Everything one case sets up: its patches, the probe, the chooser. Each is
// started by a call that ends the case if it fails, and all are stopped on
// every way out of the case.
class Scene {
public:
    Scene() = default;
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;
    ~Scene();

    // A patch in the next free place along the top of the screen, clear of
    // the probe, once it shows on screen.
    Patch &ShowPatch(COLORREF cr, const Here &where = Here::current());
    // A patch at x, y of the given size.
    Patch &ShowPatchAt(int x, int y, int size, COLORREF cr, const Here &where = Here::current());

    // Starts Pigmento.exe and waits for its dialog to show; a probe launched
    // before is ended first.
    RunningProbe &Launch(const Here &where = Here::current());
    RunningProbe &probe() { return *probe_; }
    // Moves the probe's window so that its top left is at pt, as a user
    // would drag it, and waits until it is painted there.
    void MoveProbe(POINT pt, const Here &where = Here::current());

    // Clicks Select and waits for the chooser, ready to be read and driven.
    HWND OpenChooser(const Here &where = Here::current());
    // Presses OK or Cancel there and waits until the probe is usable again.
    void CloseChooser(int button, const Here &where = Here::current());
    // Presses OK or Cancel there and waits for nothing: the probe may be ending.
    void DismissChooser(int button);
    // Opened with the keyboard or some other way: wait for it and own it.
    HWND AwaitChooser(const char *how, const Here &where = Here::current());

    // Points at the patch (or the point) and waits until the pointer is there.
    void PointAt(const Patch &patch, const Here &where = Here::current());
    void PointAt(POINT pt, const Here &where = Here::current());
    // Points at the patch and expects the probe to show its colour.
    void ExpectFollows(const Patch &patch, const char *what, const Here &where = Here::current());
    // Expects the probe to show cr while the pointer rests at pt, putting the
    // pointer back there whenever something else moved it.
    void ExpectReadoutAt(POINT pt, COLORREF cr, const char *what, const Here &where = Here::current());

private:
    std::vector<std::unique_ptr<Patch>> patches_;
    int nextSlot_ = 0;
    std::unique_ptr<RunningProbe> probe_;
    HWND chooser_ = nullptr;
};

#endif
