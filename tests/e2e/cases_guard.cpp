// The stack protector's guard in the running exe: seeded afresh in every
// process before the dialog shows, so no two runs share it. Its place comes
// from the link map the build writes beside the exe.
#include "cases.h"

#include <psapi.h>

#include <fstream>
#include <regex>

namespace {

// A symbol's address in the link map, as linked at the preferred base.
DWORD MapAddress(const std::string &map, const char *symbol)
{
    std::ifstream in(map);
    const std::regex line(std::string(R"(^\s+0x([0-9a-f]+)\s+_?)") + symbol + R"((\s.*)?$)");
    std::smatch m;
    for (std::string text; std::getline(in, text);)
        if (std::regex_match(text, m, line))
            return static_cast<DWORD>(std::stoul(m[1], nullptr, 16));
    return 0;
}

// Where the exe's image lies in its process: the first module is the exe.
std::uintptr_t ImageBase(const Probe &p)
{
    HMODULE modules[1];
    DWORD cb = 0;
    return EnumProcessModules(p.pi.hProcess, modules, sizeof modules, &cb) && cb >= sizeof modules[0]
               ? reinterpret_cast<std::uintptr_t>(modules[0])
               : 0;
}

} // namespace

void CaseStackGuard(Scene &s)
{
    std::string map = ProbeExe();
    map.replace(map.size() - 4, 4, ".map");
    const DWORD guard = MapAddress(map, "__stack_chk_guard"), base = MapAddress(map, "__image_base__");
    ASSERT(guard && base, "no __stack_chk_guard and __image_base__ in %s", map.c_str());

    DWORD seen[2] = {};
    for (DWORD &value : seen) {
        Probe &p = s.Launch();
        const std::uintptr_t at = ImageBase(p) + (guard - base);
        SIZE_T cb = 0;
        ASSERT(ImageBase(p) && ReadProcessMemory(p.pi.hProcess, reinterpret_cast<const void *>(at), &value,
                                                 sizeof value, &cb) && cb == sizeof value,
               "cannot read the guard at %p (error %lu)", reinterpret_cast<void *>(at), GetLastError());
        // Linked as zero: a zero here was never seeded.
        EXPECT(value != 0, "the guard is still zero with the dialog shown");
    }
    EXPECT(seen[0] != seen[1], "two runs share the guard 0x%08lX", seen[0]);
    std::printf("  guards of two runs: 0x%08lX, 0x%08lX\n", seen[0], seen[1]);
}
