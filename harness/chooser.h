// The probe's colour chooser, read and driven from outside.
#ifndef PIGMENTO_HARNESS_CHOOSER_H
#define PIGMENTO_HARNESS_CHOOSER_H

#include "running_probe.h"

#include <string>

std::string EditText(HWND chooser, int id);
void SetEdit(HWND chooser, int id, const char *text);
void ExpectChooserShows(HWND chooser, COLORREF cr, const char *what, const Here &where = Here::current());
// The chooser: a visible dialog of the probe's process other than the probe.
HWND FindChooser(const RunningProbe &p);
// Posts what a click on OK or Cancel there sends.
void PressChooserButton(HWND chooser, int button);

#endif
