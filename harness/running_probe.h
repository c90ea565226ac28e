// A running Pigmento.exe seen from outside: its process, its window and
// controls, and the waits and checks on what it shows.
#ifndef PIGMENTO_HARNESS_RUNNING_PROBE_H
#define PIGMENTO_HARNESS_RUNNING_PROBE_H

#include "control_names.h"
#include "harness.h"

#include <string>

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
void SetProbeExe(const std::string &exe);
const std::string &ProbeExe();

// Starts exe and waits until its dialog captioned title shows, painted.
void StartDialogProcess(RunningProbe &probe, const std::string &exe, const char *title, const Here &where = Here::current());

// A visible dialog of the process pid other than exclude, captioned title
// (or any caption when it is null), if it has one.
HWND FindDialog(DWORD pid, HWND exclude, const char *title);

bool WaitText(const RunningProbe &p, int id, const std::string &want, DWORD ms = 5000);
// The hex field reads `hex` at every poll for ms.
bool Stays(const RunningProbe &p, const char *hex, DWORD ms = 500);
// All four fields show cr and the swatch on screen is filled with it.
void ExpectReadout(const RunningProbe &p, COLORREF cr, const char *what, const Here &where = Here::current());
bool ExitsWith(const RunningProbe &p, DWORD code, const Here &where = Here::current());

#endif
