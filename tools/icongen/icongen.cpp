// Turns the icon's text art (32 lines of 32 letters) into a .ico file with
// one 32x32 image: 4 bits a pixel, the standard 16-colour palette, and an
// AND mask that makes '.' transparent.
//   icongen ART.txt OUT.ico
#include "icon_art.h"

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kSize = kIconSize;

void Put16(std::vector<std::uint8_t> &out, unsigned v)
{
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}

void Put32(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: icongen ART.txt OUT.ico\n";
        return 2;
    }
    std::string error;
    const std::vector<std::string> rows = ReadIconArt(argv[1], error);
    if (!error.empty()) {
        std::cerr << "icongen: " << error << "\n";
        return 1;
    }

    constexpr std::uint32_t cbXor = kSize * kSize / 2, cbAnd = kSize * 4;
    constexpr std::uint32_t cbImage = 40 + 16 * 4 + cbXor + cbAnd;
    std::vector<std::uint8_t> out;
    // ICONDIR and its one entry.
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, 1);
    out.push_back(kSize);
    out.push_back(kSize);
    out.push_back(16);
    out.push_back(0);
    Put16(out, 1);
    Put16(out, 4);
    Put32(out, cbImage);
    Put32(out, 6 + 16);
    // BITMAPINFOHEADER: the height counts the colour image and the mask.
    Put32(out, 40);
    Put32(out, kSize);
    Put32(out, kSize * 2);
    Put16(out, 1);
    Put16(out, 4);
    Put32(out, 0);
    Put32(out, cbXor + cbAnd);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    for (const auto &rgb : kIconPalette) {
        out.push_back(rgb[2]);
        out.push_back(rgb[1]);
        out.push_back(rgb[0]);
        out.push_back(0);
    }
    // Bitmaps run bottom-up; transparent pixels are black in the colour image.
    for (int y = kSize - 1; y >= 0; --y)
        for (int x = 0; x < kSize; x += 2) {
            int hi = IconEntryOf(rows[y][x]), lo = IconEntryOf(rows[y][x + 1]);
            out.push_back(static_cast<std::uint8_t>(((hi < 0 ? 0 : hi) << 4) | (lo < 0 ? 0 : lo)));
        }
    for (int y = kSize - 1; y >= 0; --y)
        for (int x = 0; x < kSize; x += 8) {
            std::uint8_t bits = 0;
            for (int i = 0; i < 8; ++i)
                if (IconEntryOf(rows[y][x + i]) < 0)
                    bits |= 0x80 >> i;
            out.push_back(bits);
        }

    std::FILE *f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::cerr << "icongen: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
