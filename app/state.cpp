// The probe state. Static storage, so all three start at zero.
#include "probe.h"

COLORREF crCurrent;
HBRUSH   hbrSwatch;
BOOL     fPaused;
