// Reads GNU ld's link map, which the MinGW build writes beside each exe:
// where the linker placed a symbol, at the image's preferred base. Both the
// checks on the exe and the end-to-end driver read it.
#ifndef PIGMENTO_TESTS_LINK_MAP_H
#define PIGMENTO_TESTS_LINK_MAP_H

#include <cstdint>
#include <fstream>
#include <regex>
#include <string>

// The map beside an exe: the same name, ending in .map.
inline std::string LinkMapOf(std::string exe)
{
    return exe.replace(exe.size() - 4, 4, ".map");
}

// A symbol's address in the map (a leading underscore, as i386 names are
// decorated, is allowed), or 0 if it is not there.
inline std::uint32_t LinkMapAddress(const std::string &map, const std::string &symbol)
{
    std::ifstream in(map);
    const std::regex line(R"(^\s+0x([0-9a-f]+)\s+_?)" + symbol + R"((\s.*)?$)");
    std::smatch m;
    for (std::string text; std::getline(in, text);)
        if (std::regex_match(text, m, line))
            return static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16));
    return 0;
}

#endif
