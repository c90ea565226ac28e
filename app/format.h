// The readout's texts, as pure functions of a colour value.
#ifndef PIGMENTO_FORMAT_H
#define PIGMENTO_FORMAT_H

#include <cstddef>
#include <cstdint>

// The three channels of a colour value in COLORREF layout (red in the low byte).
constexpr unsigned RedOf(std::uint32_t cr)   { return cr & 0xFF; }
constexpr unsigned GreenOf(std::uint32_t cr) { return (cr >> 8) & 0xFF; }
constexpr unsigned BlueOf(std::uint32_t cr)  { return (cr >> 16) & 0xFF; }

// One channel as at least three decimal digits, zero-padded: "007", "255".
void FormatChannel(char *psz, std::size_t cch, unsigned value);

// Red, green and blue as six upper-case hexadecimal digits: "ABCDEF".
void FormatHex(char *psz, std::size_t cch, std::uint32_t cr);

#endif
