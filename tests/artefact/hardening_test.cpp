// The binary rules a Windows security review (such as BinSkim) applies to a
// 32-bit exe, read off the built file: its headers, its sections' flags, its
// load configuration and its debug directory. Each test is named for its rule.
#include <gtest/gtest.h>

#include "link_map.h"
#include "resources.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

// IMAGE_FILE_*, IMAGE_DLLCHARACTERISTICS_* and IMAGE_SCN_*.
constexpr unsigned kRelocsStripped = 0x0001;
constexpr unsigned kDynamicBase = 0x0040, kNxCompat = 0x0100, kNoSeh = 0x0400, kGuardCf = 0x4000,
                   kTerminalServerAware = 0x8000;
constexpr std::uint32_t kShared = 0x10000000, kExecute = 0x20000000, kWrite = 0x80000000;
// The debug entry of the extended DLL characteristics, and its CET bit.
constexpr std::uint32_t kDebugExDllCharacteristics = 20, kCetCompat = 0x01;
// IMAGE_GUARD_CF_INSTRUMENTED: the code checks its indirect calls.
constexpr std::uint32_t kGuardCfInstrumented = 0x100;
// The security cookie a Visual Studio image is linked with, which tells the
// loader to seed it.
constexpr std::uint32_t kDefaultSecurityCookie = 0xBB40E64E;

// Fields of the 32-bit IMAGE_LOAD_CONFIG_DIRECTORY, by offset.
constexpr std::size_t kSecurityCookie = 60, kSEHandlerTable = 64, kSEHandlerCount = 68,
                      kGuardCFCheckFunctionPointer = 72, kGuardFlags = 88;

// A field of the load configuration, or 0 where the structure stops short of it.
std::uint32_t LoadConfig(const PeImage &img, std::size_t field)
{
    return img.loadConfig.size() >= field + 4 ? U32(img.loadConfig, field) : 0;
}

std::string Hex(std::uint32_t v)
{
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}

// The link map the MinGW build writes beside the exe, whole.
std::string LinkMap()
{
    std::ifstream in(LinkMapOf(ExeUnderTest()));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Where the stack protector keeps its guard, as an address in the image: the
// load configuration's security cookie (Visual Studio's /GS), or else GCC's
// __stack_chk_guard as the link map beside the exe places it.
std::uint32_t GuardAddress(const PeImage &img)
{
    if (std::uint32_t cookie = LoadConfig(img, kSecurityCookie))
        return cookie;
    return LinkMapAddress(LinkMapOf(ExeUnderTest()), "__stack_chk_guard");
}

// The program's own functions, as the link map places them: each is a
// section .text$NAME of its own (-ffunction-sections), from an object of
// the build rather than of the toolchain's libraries.
struct Function {
    std::string name;   // as the compiler names it
    std::uint32_t address, size;
};

std::vector<Function> ProgramFunctions()
{
    static const std::regex section(
        R"(\n \.text\$(\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+) CMakeFiles/[^\n]*\.obj\))");
    std::vector<Function> found;
    const std::string map = LinkMap();
    for (std::sregex_iterator it(map.begin(), map.end(), section), end; it != end; ++it)
        found.push_back({(*it)[1], static_cast<std::uint32_t>(std::stoul((*it)[2], nullptr, 16)),
                         static_cast<std::uint32_t>(std::stoul((*it)[3], nullptr, 16))});
    return found;
}

// How often the executable sections hold the 32-bit value v: an absolute
// address in an instruction, such as the guard's in a prologue's load. Only
// in the image's addresses [from, from + size), if given.
int CodeReferences(const PeImage &img, std::uint32_t v, std::uint32_t from = 0, std::uint32_t size = ~0u)
{
    const Bytes pattern = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                           static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    int n = 0;
    for (const auto &s : img.sections)
        if (s.characteristics & kExecute)
            for (auto it = s.data.begin(); (it = std::search(it, s.data.end(), pattern.begin(), pattern.end())) !=
                                           s.data.end();
                 ++it) {
                const std::uint64_t at = img.imageBase + s.rva + static_cast<std::uint32_t>(it - s.data.begin());
                n += at >= from && at + 4 <= std::uint64_t(from) + size;
            }
    return n;
}

} // namespace

TEST(Hardening, BA2009_AslrWithRelocations)
{
    const PeImage &img = Exe();
    EXPECT_TRUE(img.dllCharacteristics & kDynamicBase) << "no DYNAMIC_BASE: " << Hex(img.dllCharacteristics);
    EXPECT_FALSE(img.characteristics & kRelocsStripped) << "relocations stripped";
    EXPECT_GT(img.relocationsSize, 0u) << "no base relocations: the loader could not move the image";
}

TEST(Hardening, BA2016_NxCompatible)
{
    EXPECT_TRUE(Exe().dllCharacteristics & kNxCompat) << "no NX_COMPAT: " << Hex(Exe().dllCharacteristics);
}

// A 32-bit image either lists its exception handlers (SafeSEH) or declares
// that it has none (NO_SEH).
TEST(Hardening, BA2018_SafeSehOrNoSeh)
{
    const PeImage &img = Exe();
    const bool noSeh = img.dllCharacteristics & kNoSeh;
    const bool safeSeh = LoadConfig(img, kSEHandlerTable) != 0 && LoadConfig(img, kSEHandlerCount) != 0;
    EXPECT_TRUE(noSeh || safeSeh) << "neither NO_SEH (" << Hex(img.dllCharacteristics)
                                  << ") nor a SafeSEH handler table in the load configuration";
}

TEST(Hardening, BA2019_NoSharedWritableSection)
{
    for (const auto &s : Exe().sections)
        EXPECT_FALSE((s.characteristics & kWrite) && (s.characteristics & kShared))
            << s.name << " is writable and shared: " << Hex(s.characteristics);
}

TEST(Hardening, BA2021_NoWritableExecutableSection)
{
    for (const auto &s : Exe().sections)
        EXPECT_FALSE((s.characteristics & kWrite) && (s.characteristics & kExecute))
            << s.name << " is writable and executable: " << Hex(s.characteristics);
}

// The guard lives in writable data that is not code, and the code reads it:
// every guarded function twice, in its prologue and its epilogue.
TEST(Hardening, BA2011_StackProtection)
{
    const PeImage &img = Exe();
    const std::uint32_t guard = GuardAddress(img);
    ASSERT_NE(guard, 0u) << "no stack guard: no security cookie in the load configuration, and no "
                            "__stack_chk_guard in the link map";
    const SectionHeader *s = SectionAt(img, guard - img.imageBase);
    ASSERT_NE(s, nullptr) << "the guard at " << Hex(guard) << " is in no section";
    EXPECT_TRUE((s->characteristics & kWrite) && !(s->characteristics & kExecute))
        << "the guard is in " << s->name << ", " << Hex(s->characteristics);
    const int references = CodeReferences(img, guard);
    EXPECT_GE(references, 2) << "the code reads the guard at " << Hex(guard) << " " << references
                             << " times: no function is guarded";
    // Visual Studio's cookie must keep its default in the file, the value
    // that tells the loader to seed it afresh.
    if (LoadConfig(img, kSecurityCookie)) {
        const std::uint32_t offset = guard - img.imageBase - s->rva;
        ASSERT_LE(offset + 4, s->data.size());
        EXPECT_EQ(U32(s->data, offset), kDefaultSecurityCookie) << "the security cookie's value in the file";
    }
}

// GCC's -fstack-protector-strong, not the plain -fstack-protector, which
// guards only functions with a character array: every function of the
// program whose frame holds a local array or a local whose address is taken
// must check the guard. These are they, by the program's own sources; an
// inlined helper's frame is its caller's (OnInitDialog's rectangles are
// ProbeDlgProc's).
TEST(Hardening, BA2011_EveryFunctionWithALocalArrayOrAddressChecksTheGuard)
{
    const char *const kMustCheck[] = {"SampleTick", "RefreshReadout", "OnSelect", "ProbeDlgProc"};
    const PeImage &img = Exe();
    const std::uint32_t guard = GuardAddress(img);
    ASSERT_NE(guard, 0u) << "no __stack_chk_guard in the link map";
    const std::vector<Function> functions = ProgramFunctions();
    ASSERT_FALSE(functions.empty()) << "no function of the program in the link map";
    for (const char *name : kMustCheck) {
        const auto f = std::find_if(functions.begin(), functions.end(),
                                    [&](const Function &fn) { return fn.name.find(name) != std::string::npos; });
        ASSERT_NE(f, functions.end()) << name << " is not in the link map";
        EXPECT_GE(CodeReferences(img, guard, f->address, f->size), 2)
            << name << " (" << f->name << ") does not check the stack guard";
    }
}

TEST(Hardening, BA2008_ControlFlowGuard)
{
    const PeImage &img = Exe();
    EXPECT_TRUE(img.dllCharacteristics & kGuardCf) << "no GUARD_CF: " << Hex(img.dllCharacteristics);
    const std::uint32_t check = LoadConfig(img, kGuardCFCheckFunctionPointer);
    EXPECT_NE(check, 0u) << "no CFG check function in the load configuration";
    // The pointer that Windows sets to its check must not be writable once
    // loaded, or an attacker who can write memory can turn the check off:
    // Visual Studio's runtime keeps it in a read-only section (.00cfg).
    if (check) {
        const SectionHeader *s = SectionAt(img, check - img.imageBase);
        ASSERT_NE(s, nullptr) << "the CFG check pointer at " << Hex(check) << " is in no section";
        EXPECT_FALSE(s->characteristics & kWrite)
            << "the CFG check pointer is in " << s->name << ", which is writable: " << Hex(s->characteristics);
    }
    EXPECT_TRUE(LoadConfig(img, kGuardFlags) & kGuardCfInstrumented)
        << "GuardFlags " << Hex(LoadConfig(img, kGuardFlags)) << " without CF_INSTRUMENTED";
}

TEST(Hardening, BA2025_CetShadowStackCompatible)
{
    bool cet = false;
    for (const auto &d : Exe().debug)
        if (d.type == kDebugExDllCharacteristics && d.data.size() >= 4)
            cet = cet || (U32(d.data, 0) & kCetCompat);
    EXPECT_TRUE(cet) << "no extended DLL characteristics entry with CET_COMPAT in the debug directory";
}

// Windows then gives the program no per-session compatibility shims under
// Remote Desktop: right for one that keeps no settings.
TEST(Hardening, TerminalServerAware)
{
    EXPECT_TRUE(Exe().dllCharacteristics & kTerminalServerAware)
        << "no TERMINAL_SERVER_AWARE: " << Hex(Exe().dllCharacteristics);
}
