// The program's own names for its controls, as the output of the tests and
// the harness shows them: the stand-in's call log and the driver's failures.
#ifndef PIGMENTO_HARNESS_CONTROL_NAMES_H
#define PIGMENTO_HARNESS_CONTROL_NAMES_H

#include <string>

#include "resource.h"

inline std::string ControlName(int id)
{
    switch (id) {
    case IDC_RED:    return "IDC_RED";
    case IDC_GREEN:  return "IDC_GREEN";
    case IDC_BLUE:   return "IDC_BLUE";
    case IDC_SWATCH: return "IDC_SWATCH";
    case IDC_PAUSE:  return "IDC_PAUSE";
    case IDC_SELECT: return "IDC_SELECT";
    case IDC_HEX:    return "IDC_HEX";
    }
    return std::to_string(id);
}

#endif
