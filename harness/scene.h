// The fixture of one case: its patches, the probe and its chooser.
#ifndef PIGMENTO_HARNESS_SCENE_H
#define PIGMENTO_HARNESS_SCENE_H

#include "chooser.h"
#include "running_probe.h"
#include "shown_window.h"

#include <memory>
#include <vector>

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
