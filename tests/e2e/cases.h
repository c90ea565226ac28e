// The end-to-end cases: each gets a fresh Scene and says only what it does
// and what it expects. The list is cases.def.
#ifndef PIGMENTO_E2E_CASES_H
#define PIGMENTO_E2E_CASES_H

#include "probe_window.h"

#include <cstdio>

#define E2E_CASE(name, function, dpis) void function(Scene &s);
#include "cases.def"
#undef E2E_CASE

#endif
