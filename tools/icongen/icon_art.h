// The icon's text art (res/pigmento-icon.txt): 32 lines of 32 letters, one
// letter a pixel, each a palette entry. Read by icongen, which makes the .ico
// from it, and by the checks on the exe, which compare the exe's icon with it.
#ifndef PIGMENTO_ICON_ART_H
#define PIGMENTO_ICON_ART_H

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

constexpr int kIconSize = 32;

// The standard 16-colour palette as red, green, blue.
constexpr std::uint8_t kIconPalette[16][3] = {
    {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

// Palette entry of each letter; -1 is transparent, -2 no letter of the art.
inline int IconEntryOf(char ch)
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

// The art's rows, top first, without its comment lines; an empty error on
// success.
inline std::vector<std::string> ReadIconArt(const std::string &path, std::string &error)
{
    std::ifstream in(path);
    std::vector<std::string> rows;
    if (!in) {
        error = "cannot read " + path;
        return rows;
    }
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        rows.push_back(line);
    }
    error.clear();
    if (rows.size() != kIconSize)
        error = std::to_string(rows.size()) + " rows of art, need " + std::to_string(kIconSize);
    for (std::size_t y = 0; error.empty() && y < rows.size(); ++y) {
        if (rows[y].size() != kIconSize)
            error = "row " + std::to_string(y) + " has " + std::to_string(rows[y].size()) + " letters";
        for (char ch : rows[y])
            if (error.empty() && IconEntryOf(ch) == -2)
                error = std::string("unknown letter '") + ch + "' in row " + std::to_string(y);
    }
    return rows;
}

#endif
