// The probe state and the operations of the probe dialog.
#ifndef PIGMENTO_PROBE_H
#define PIGMENTO_PROBE_H

#include <windows.h>

// The probe state: process-wide, all zero at start, touched only from
// ProbeDlgProc and the operations it calls.
extern COLORREF crCurrent;   // last colour sampled or chosen
extern HBRUSH   hbrSwatch;   // solid brush of crCurrent, or null
extern BOOL     fPaused;     // 1 while sampling is stopped

// The sampling timer, the program's only one: its identifier, and its
// period in milliseconds.
constexpr UINT_PTR IDT_SAMPLE = 100;
constexpr UINT SAMPLE_PERIOD = 100;

INT_PTR CALLBACK ProbeDlgProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Live sampling and the readout.
void SampleTick(HWND hwnd);
void RefreshReadout(HWND hwnd);

// The two buttons.
enum class Sampling { Live, Paused };
void SetSampling(HWND hwnd, Sampling sampling);
void OnPauseResume(HWND hwnd);
void OnSelect(HWND hwnd);

#endif
