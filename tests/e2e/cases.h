// The end-to-end cases: each gets a fresh Scene and says only what it does
// and what it expects. The list is cases.def.
#ifndef PIGMENTO_E2E_CASES_H
#define PIGMENTO_E2E_CASES_H

#include "scene.h"

#include <cstdio>

#define E2E_CASE(name, function, layouts, builds, shows) void function(Scene &s);
#include "cases.def"
#undef E2E_CASE
#define E2E_SELFTEST(name, function, says) void function(Scene &s);
#include "selftest.def"
#undef E2E_SELFTEST

// Steps that cases share, over the patches they are given.
// Pause holds the readout on `held` while the pointer moves to `next`;
// Resume follows it there.
void PauseResumeSteps(Scene &s, const Patch &held, const Patch &next);
// A typed colour confirmed is shown and held; cancel while paused keeps it;
// Resume follows `second`, and confirming its colour unchanged pauses again.
void ChooserConfirmSteps(Scene &s, const Patch &first, const Patch &second);
// With the chooser open, pointing at `patch` (which it must not cover)
// still changes the readout.
void ExpectSamplesBehindChooser(Scene &s, HWND chooser, const Patch &patch);

// The arguments the soaks read (--NAME NUMBER), a space between each.
extern const char kSoakArgs[];

#endif
