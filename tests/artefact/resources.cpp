/*
 * Finds the exe and caches its parsed image.
 */
#include "resources.h"

#include <cstdlib>

std::string ExeUnderTest()
{
    const char *psz = std::getenv("PIGMENTO_EXE_UNDER_TEST");
    // An empty variable counts as unset.
    return psz && *psz ? psz : PIGMENTO_EXE;
}

const PeImage &Exe()
{
    static const PeImage img = ReadPe(ReadFileBytes(ExeUnderTest()));
    return img;
}
