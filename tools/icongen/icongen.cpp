// Turns the icon's text art (32 lines of 32 letters) into a .ico file with
// one 32x32 image: 4 bits a pixel, the standard 16-colour palette, and an
// AND mask that makes '.' transparent.
//   icongen ART.txt OUT.ico
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 32;

// The standard 16-colour palette as red, green, blue.
constexpr std::uint8_t kPalette[16][3] = {
    {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

// Palette entry of each letter; -1 is transparent.
int EntryOf(char ch)
{
    switch (ch) {
    case '.': return -1;
    case 'K': return 0;
    case 'L': return 7;
    case 'D': return 8;
    case 'B': return 12;
    case 'W': return 15;
    }
    return -2;
}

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
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "icongen: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        rows.push_back(line);
    }
    if (rows.size() != kSize) {
        std::cerr << "icongen: " << rows.size() << " rows of art, need " << kSize << "\n";
        return 1;
    }
    for (int y = 0; y < kSize; ++y) {
        if (rows[y].size() != kSize) {
            std::cerr << "icongen: row " << y << " has " << rows[y].size() << " letters\n";
            return 1;
        }
        for (char ch : rows[y])
            if (EntryOf(ch) == -2) {
                std::cerr << "icongen: unknown letter '" << ch << "' in row " << y << "\n";
                return 1;
            }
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
    for (const auto &rgb : kPalette) {
        out.push_back(rgb[2]);
        out.push_back(rgb[1]);
        out.push_back(rgb[0]);
        out.push_back(0);
    }
    // Bitmaps run bottom-up; transparent pixels are black in the colour image.
    for (int y = kSize - 1; y >= 0; --y)
        for (int x = 0; x < kSize; x += 2) {
            int hi = EntryOf(rows[y][x]), lo = EntryOf(rows[y][x + 1]);
            out.push_back(static_cast<std::uint8_t>(((hi < 0 ? 0 : hi) << 4) | (lo < 0 ? 0 : lo)));
        }
    for (int y = kSize - 1; y >= 0; --y)
        for (int x = 0; x < kSize; x += 8) {
            std::uint8_t bits = 0;
            for (int i = 0; i < 8; ++i)
                if (EntryOf(rows[y][x + i]) < 0)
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
