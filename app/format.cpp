// The readout's texts. They are formatted with the C runtime's own bounded
// formatter, msvcrt's _vsnprintf, rather than a printf linked into the exe:
// that keeps the exe small.
#include "format.h"

#include <windows.h>

#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>

namespace {

// _vsnprintf leaves a text that does not fit without its terminating zero:
// closing it here makes the buffer always end in one.
bool Format(char *psz, std::size_t cch, const char *pszFormat, ...)
{
    if (!cch)
        return false;
    va_list ap;
    va_start(ap, pszFormat);
    _vsnprintf(psz, cch, pszFormat, ap);
    va_end(ap);
    psz[cch - 1] = '\0';
    return true;
}

} // namespace

void FormatChannel(char *psz, std::size_t cch, unsigned value)
{
    Format(psz, cch, "%03d", static_cast<int>(value));
}

void FormatHex(char *psz, std::size_t cch, std::uint32_t cr)
{
    if (!Format(psz, cch, "%02x%02x%02x", RedOf(cr), GreenOf(cr), BlueOf(cr)))
        return;
    for (char *pch = psz; *pch; ++pch)
        *pch = static_cast<char>(toupper(static_cast<unsigned char>(*pch)));
}
