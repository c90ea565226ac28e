// The exe the checks read, through the project's PE reader (tools/pe/).
#ifndef PIGMENTO_RESOURCES_H
#define PIGMENTO_RESOURCES_H

#include "pe.h"

// PIGMENTO_EXE_UNDER_TEST from the environment, or else the MinGW release
// build (PIGMENTO_EXE).
std::string ExeUnderTest();
// That exe, read once.
const PeImage &Exe();

#endif
