#include "format.h"

#include <cctype>
#include <cstdio>

void FormatChannel(char *psz, std::size_t cch, unsigned value)
{
    std::snprintf(psz, cch, "%03d", static_cast<int>(value));
}

void FormatHex(char *psz, std::size_t cch, std::uint32_t cr)
{
    std::snprintf(psz, cch, "%02x%02x%02x", RedOf(cr), GreenOf(cr), BlueOf(cr));
    for (char *pch = psz; *pch; ++pch)
        *pch = static_cast<char>(std::toupper(static_cast<unsigned char>(*pch)));
}
