// Checks the built Pigmento.exe itself: its headers, its imports and every
// resource it carries, byte for byte against what the program must ship;
// and the same resources as each resource compiler makes them.
#include <gtest/gtest.h>

#include "icon_art.h"
#include "resources.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace {

constexpr std::uint32_t kDebugRepro = 16;

// ---- the dialog template as the program must carry it ----------------------

struct Item {
    int id;
    unsigned cls;   // 0x80 button, 0x82 static
    const char *text;
    std::uint32_t style;
    int x, y, cx, cy;
};

constexpr unsigned kButton = 0x80, kStatic = 0x82;

const Item kItems[] = {
    {1000, kStatic, "000", 0x50020200, 34, 8, 19, 8},
    {1001, kStatic, "000", 0x50020200, 34, 18, 19, 8},
    {1002, kStatic, "000", 0x50020200, 34, 28, 19, 8},
    {-1, kStatic, "Red:", 0x50020202, 7, 8, 22, 8},
    {-1, kStatic, "Green:", 0x50020202, 7, 18, 22, 8},
    {-1, kStatic, "Blue:", 0x50020202, 7, 28, 22, 8},
    {1003, kStatic, "", 0x50021301, 76, 6, 50, 14},
    {1004, kButton, "&Pause", 0x50010001, 76, 26, 50, 14},
    {1005, kButton, "&Select", 0x50010000, 76, 42, 50, 14},
    {-1, kStatic, "Hex:", 0x50020202, 7, 45, 22, 8},
    {1006, kStatic, "000000", 0x50020000, 34, 45, 32, 8},
    {-1, kStatic, "", 0x50000012, 4, 4, 66, 52},
    {-1, kStatic, "", 0x50000010, 7, 40, 59, 1},
};

void W16(Bytes &b, unsigned v)
{
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void W32(Bytes &b, std::uint32_t v)
{
    W16(b, v & 0xFFFF);
    W16(b, v >> 16);
}
void WStr(Bytes &b, const char *s)
{
    for (; *s; ++s) W16(b, static_cast<unsigned char>(*s));
    W16(b, 0);
}
void Align4(Bytes &b)
{
    while (b.size() % 4) b.push_back(0);
}

// Classic DLGTEMPLATE, then one DLGITEMTEMPLATE a control, each on a DWORD boundary.
Bytes ExpectedTemplate()
{
    Bytes b;
    W32(b, 0x80CA00C0);
    W32(b, 0);
    W16(b, 13);
    W16(b, 0), W16(b, 0), W16(b, 130), W16(b, 61);
    W16(b, 0);                  // no menu
    W16(b, 0);                  // the standard dialog class
    WStr(b, "Pigmento 2");
    W16(b, 8);
    WStr(b, "MS Sans Serif");
    for (const Item &it : kItems) {
        Align4(b);
        W32(b, it.style);
        W32(b, 0);
        W16(b, it.x), W16(b, it.y), W16(b, it.cx), W16(b, it.cy);
        W16(b, static_cast<unsigned>(it.id) & 0xFFFF);
        W16(b, 0xFFFF), W16(b, it.cls);
        WStr(b, it.text);
        W16(b, 0);              // no creation data
    }
    return b;
}

// ---- the icon, described pixel by pixel ------------------------------------

// The icon's palette entry at row r, column c counted from the top left, as
// the text art in res/ draws it; -1 is transparent.
int ArtPixel(int r, int c)
{
    static const std::vector<std::string> rows = [] {
        std::string error;
        std::vector<std::string> art = ReadIconArt(ICON_ART, error);
        if (!error.empty())
            throw std::runtime_error("the icon's text art: " + error);
        return art;
    }();
    return IconEntryOf(rows.at(r).at(c));
}

void ExpectIconImage(const Bytes &img)
{
    ASSERT_EQ(img.size(), 40u + 64 + 512 + 128);
    EXPECT_EQ(U32(img, 0), 40u);
    EXPECT_EQ(U32(img, 4), 32u);
    EXPECT_EQ(U32(img, 8), 64u);     // colour image and mask
    EXPECT_EQ(U16(img, 12), 1u);
    EXPECT_EQ(U16(img, 14), 4u);
    EXPECT_EQ(U32(img, 16), 0u);     // uncompressed
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(img[40 + 4 * i + 2], kIconPalette[i][0]) << "palette " << i;
        EXPECT_EQ(img[40 + 4 * i + 1], kIconPalette[i][1]) << "palette " << i;
        EXPECT_EQ(img[40 + 4 * i + 0], kIconPalette[i][2]) << "palette " << i;
    }
    const std::size_t xorAt = 40 + 64, andAt = xorAt + 512;
    int wrong = 0;
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) {
            int bottomUp = 31 - r;
            std::uint8_t pair = img[xorAt + bottomUp * 16 + c / 2];
            int entry = c % 2 ? pair & 0x0F : pair >> 4;
            bool transparent = img[andAt + bottomUp * 4 + c / 8] & (0x80 >> (c % 8));
            int want = ArtPixel(r, c);
            bool ok = want < 0 ? transparent && entry == 0 : !transparent && entry == want;
            if (!ok && ++wrong <= 10)
                ADD_FAILURE() << "icon pixel row " << r << " column " << c << ": entry " << entry
                              << (transparent ? " masked" : " opaque") << ", want " << want;
        }
    EXPECT_EQ(wrong, 0);
}

// ---- the version block -------------------------------------------------------

struct VersionNode {
    std::string key;
    unsigned type = 0;
    Bytes value;
    std::vector<VersionNode> children;
};

std::string Utf16At(const Bytes &b, std::size_t &at, std::size_t end)
{
    std::string s;
    for (; at + 1 < end; at += 2) {
        unsigned ch = U16(b, at);
        if (!ch) {
            at += 2;
            return s;
        }
        s += static_cast<char>(ch < 0x80 ? ch : '?');
    }
    throw std::runtime_error("unterminated string in version block");
}

VersionNode ParseVersion(const Bytes &b, std::size_t at)
{
    VersionNode n;
    std::size_t end = at + U16(b, at);
    unsigned cbValue = U16(b, at + 2);
    n.type = U16(b, at + 4);
    std::size_t p = at + 6;
    n.key = Utf16At(b, p, end);
    p = (p + 3) & ~std::size_t(3);
    std::size_t cb = n.type == 1 ? cbValue * 2 : cbValue;
    if (p + cb > end) cb = end > p ? end - p : 0;
    n.value.assign(b.begin() + p, b.begin() + p + cb);
    p = (p + cb + 3) & ~std::size_t(3);
    while (p < end) {
        n.children.push_back(ParseVersion(b, p));
        p = (p + U16(b, p) + 3) & ~std::size_t(3);
    }
    return n;
}

std::string TextOf(const Bytes &v)
{
    std::size_t at = 0;
    return v.empty() ? std::string() : Utf16At(v, at, v.size());
}

const VersionNode *Child(const VersionNode &n, const std::string &key)
{
    for (const auto &c : n.children)
        if (c.key == key) return &c;
    return nullptr;
}

void ExpectVersionBlock(const Bytes &data)
{
    VersionNode root = ParseVersion(data, 0);
    EXPECT_EQ(root.key, "VS_VERSION_INFO");
    ASSERT_EQ(root.value.size(), 52u);
    const std::uint32_t fixed[13] = {0xFEEF04BD, 0x00010000, 0x00020000, 0x00000001, 0x00020000, 0x00000001,
                                     0x3F,       0,          4,          1,          0,          0,
                                     0};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(U32(root.value, 4 * i), fixed[i]) << "fixed field " << i;

    const VersionNode *sfi = Child(root, "StringFileInfo");
    ASSERT_NE(sfi, nullptr);
    ASSERT_EQ(sfi->children.size(), 1u);
    const VersionNode &table = sfi->children[0];
    EXPECT_EQ(table.key, "040904b0");
    const std::pair<const char *, const char *> want[] = {
        {"Comments", "released: 5-26-2001"}, {"CompanyName", nullptr},      {"FileDescription", "Pigmento"},
        {"FileVersion", "2, 0, 0, 1"},       {"InternalName", "Pigmento"},  {"LegalCopyright", nullptr},
        {"LegalTrademarks", ""},             {"OriginalFilename", "Pigmento.exe"},
        {"PrivateBuild", ""},                {"ProductName", "  Pigmento"}, {"ProductVersion", "2, 0, 0, 1"},
        {"SpecialBuild", ""}};
    ASSERT_EQ(table.children.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(table.children[i].key, want[i].first);
        EXPECT_EQ(table.children[i].type, 1u) << want[i].first;
        if (want[i].second)
            EXPECT_EQ(TextOf(table.children[i].value), want[i].second) << want[i].first;
        else
            EXPECT_FALSE(TextOf(table.children[i].value).empty()) << want[i].first;   // the maker's own words
    }

    const VersionNode *vfi = Child(root, "VarFileInfo");
    ASSERT_NE(vfi, nullptr);
    const VersionNode *tr = Child(*vfi, "Translation");
    ASSERT_NE(tr, nullptr);
    EXPECT_EQ(tr->value, (Bytes{0x09, 0x04, 0xB0, 0x04}));
}

// Where two byte strings first differ, for a readable failure.
::testing::AssertionResult SameBytes(const Bytes &got, const Bytes &want)
{
    if (got == want) return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    auto at = [i](const Bytes &b) { return i < b.size() ? std::to_string(b[i]) : std::string("end"); };
    return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size()
                                         << "; first difference at byte " << i << ": " << at(got) << " vs "
                                         << at(want);
}

// ---- fixtures ----------------------------------------------------------------

const Resource &Need(const std::vector<Resource> &rs, unsigned type, unsigned id)
{
    const Resource *r = Find(rs, type, id);
    if (!r) throw std::runtime_error("resource " + std::to_string(type) + "/" + std::to_string(id) + " missing");
    return *r;
}

} // namespace

TEST(Exe, IsA32BitGuiProgramImportingOnlySystemDlls)
{
    const PeImage &img = Exe();
    EXPECT_EQ(img.machine, 0x14Cu);      // i386
    EXPECT_EQ(img.magic, 0x10Bu);        // PE32
    EXPECT_EQ(img.subsystem, 2u);        // Windows GUI
    // Not comdlg32.dll: Select loads it when it first needs the chooser.
    const std::vector<std::string> allowed = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll"};
    ASSERT_FALSE(img.imports.empty());
    for (std::string dll : img.imports) {
        std::transform(dll.begin(), dll.end(), dll.begin(), [](unsigned char ch) { return std::tolower(ch); });
        bool ok = std::find(allowed.begin(), allowed.end(), dll) != allowed.end() ||
                  dll.rfind("api-ms-win-crt-", 0) == 0;
        EXPECT_TRUE(ok) << "imports " << dll;
    }
}

// The chooser is found by name at the first Select: the library's name and
// the function's are in the file, as the loader will be asked for them.
TEST(Exe, NamesTheChooserItLoadsAtSelect)
{
    const Bytes file = ReadFileBytes(ExeUnderTest());
    for (const std::string name : {"comdlg32.dll", "ChooseColorA"}) {
        const std::string z = name + '\0';
        EXPECT_NE(std::search(file.begin(), file.end(), z.begin(), z.end()), file.end()) << name;
    }
}

// No link time, so two builds of the same sources are byte-identical. Each
// toolchain's reproducible mode writes its own: MinGW's --no-insert-timestamp
// a zero; /Brepro a hash of the contents instead, marked by a debug entry of
// type REPRO that carries the same stamp (reproducible.sh shows two builds
// share it).
TEST(Exe, CarriesNoLinkTime)
{
    const PeImage &img = Exe();
    const bool repro = std::any_of(img.debug.begin(), img.debug.end(),
                                   [](const DebugEntry &d) { return d.type == kDebugRepro; });
    if (!repro) {
        EXPECT_EQ(img.timestamp, 0u) << "a link time, and no reproducible-build marker";
        return;
    }
    EXPECT_NE(img.timestamp, 0u);
    for (const DebugEntry &d : img.debug)
        EXPECT_EQ(d.timestamp, img.timestamp) << "debug entry of type " << d.type;
}

namespace {

// What a release is, whose size is worth holding to anything: stripped (no
// COFF symbol table, no debug sections; a section name of the form /N is
// a long one, kept in the string table that only symbols bring) and with
// no link time.
void ExpectReleaseBuilt(const PeImage &img, const std::string &what)
{
    EXPECT_EQ(img.symbolTable, 0u) << what << " carries a COFF symbol table: not stripped";
    EXPECT_EQ(img.symbolCount, 0u) << what << " carries COFF symbols: not stripped";
    for (const SectionHeader &sec : img.sections)
        EXPECT_TRUE(sec.name.rfind(".debug", 0) != 0 && sec.name.rfind("/", 0) != 0)
            << what << " has the section " << sec.name << ": debug information, not stripped";
}

} // namespace

TEST(Exe, IsStripped)
{
    ExpectReleaseBuilt(Exe(), ExeUnderTest());
}

// The exe against the least program of its make (bench/template_floor.cpp),
// built beside it by the same toolchain with the same resources and
// options: what the toolchain's start-up costs moves both alike, and what
// is left is the probe's own code.
TEST(Exe, SizeWithinItsFloor)
{
    constexpr double kMaxRatio = 1.12;
    const double exe = static_cast<double>(ReadFileBytes(ExeUnderTest()).size());
    const Bytes floorFile = ReadFileBytes(PIGMENTO_TEMPLATE_FLOOR_EXE);
    const double floor = static_cast<double>(floorFile.size());
    // The floor moves with every option it shares with the exe, so what the
    // exe's own checks require of those, the floor must show too.
    const PeImage floorImage = ReadPe(floorFile);
    ExpectReleaseBuilt(floorImage, PIGMENTO_TEMPLATE_FLOOR_EXE);
    EXPECT_EQ(floorImage.timestamp, 0u) << "the floor carries a link time";
    EXPECT_LE(exe, kMaxRatio * floor) << "the exe is " << exe << " bytes, the floor " << floor << ": "
                                      << exe / floor << " times, over " << kMaxRatio;
}

// The copy that shows what the manifest changes must differ from the exe
// in that alone: no manifest, and every other resource byte for byte.
TEST(UnawareCopy, CarriesNoManifestAndOtherwiseTheExesResources)
{
    const std::vector<Resource> copy = ReadPe(ReadFileBytes(PIGMENTO_UNAWARE_EXE)).resources;
    EXPECT_EQ(Find(copy, kManifest, 1), nullptr) << "pigmento-unaware.exe carries a manifest";
    std::size_t others = 0;
    for (const Resource &w : Exe().resources) {
        if (w.type == kManifest)
            continue;
        ++others;
        const Resource *r = Find(copy, w.type, w.id);
        ASSERT_NE(r, nullptr) << "resource " << w.type << "/" << w.id << " missing from the copy";
        EXPECT_EQ(r->language, w.language) << w.type << "/" << w.id;
        EXPECT_TRUE(SameBytes(r->data, w.data)) << w.type << "/" << w.id;
    }
    EXPECT_EQ(copy.size(), others) << "the copy carries resources the exe does not";
}

// A build through another toolchain carries the same resources as the
// MinGW release build, byte for byte.
TEST(OtherToolchain, ResourcesEqualTheMinGWBuilds)
{
    ASSERT_NE(ExeUnderTest(), std::string(PIGMENTO_EXE)) << "run against the other toolchain's exe";
    const std::vector<Resource> &got = Exe().resources;
    const std::vector<Resource> want = ReadPe(ReadFileBytes(PIGMENTO_EXE)).resources;
    ASSERT_EQ(got.size(), want.size());
    for (const Resource &w : want) {
        const Resource *r = Find(got, w.type, w.id);
        ASSERT_NE(r, nullptr) << "resource " << w.type << "/" << w.id << " missing";
        EXPECT_EQ(r->language, w.language) << w.type << "/" << w.id;
        EXPECT_TRUE(SameBytes(r->data, w.data)) << w.type << "/" << w.id;
    }
}

TEST(Exe, CarriesExactlyTheFiveResourcesInUsEnglish)
{
    std::vector<std::pair<unsigned, unsigned>> got;
    for (const Resource &r : Exe().resources) {
        got.emplace_back(r.type, r.id);
        EXPECT_EQ(r.language, kEnglishUs) << r.type << "/" << r.id;
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::pair<unsigned, unsigned>>{
                       {kIcon, 1}, {kDialog, 101}, {kGroupIcon, 102}, {kVersion, 1}, {kManifest, 1}}));
}

TEST(Exe, DialogTemplateByteForByte)
{
    Bytes got = Need(Exe().resources, kDialog, 101).data;
    Bytes want = ExpectedTemplate();
    ASSERT_GE(got.size(), want.size());
    // Trailing alignment bytes after the last control, if any, are zero.
    for (std::size_t i = want.size(); i < got.size(); ++i) EXPECT_EQ(got[i], 0) << i;
    got.resize(want.size());
    EXPECT_TRUE(SameBytes(got, want));
}

TEST(Exe, IconGroupHoldsOne32By32SixteenColourImage)
{
    const Bytes &grp = Need(Exe().resources, kGroupIcon, 102).data;
    ASSERT_EQ(grp.size(), 6u + 14);
    EXPECT_EQ(U16(grp, 0), 0u);
    EXPECT_EQ(U16(grp, 2), 1u);
    EXPECT_EQ(U16(grp, 4), 1u);
    EXPECT_EQ(grp[6], 32);
    EXPECT_EQ(grp[7], 32);
    EXPECT_EQ(grp[8], 16);
    EXPECT_EQ(U16(grp, 10), 1u);
    EXPECT_EQ(U16(grp, 12), 4u);
    EXPECT_EQ(U32(grp, 14), 744u);
    EXPECT_EQ(U16(grp, 18), 1u);         // the image is icon 1
    ExpectIconImage(Need(Exe().resources, kIcon, 1).data);
}

TEST(Exe, VersionBlock)
{
    ExpectVersionBlock(Need(Exe().resources, kVersion, 1).data);
}

// Both resource compilers read the same script into the same resources.
class ResourceCompiler : public ::testing::TestWithParam<const char *> {};

TEST_P(ResourceCompiler, YieldsTheSameResources)
{
    std::vector<Resource> res = ReadRes(ReadFileBytes(GetParam()));
    Bytes want = ExpectedTemplate();
    EXPECT_TRUE(SameBytes(Need(res, kDialog, 101).data, want));
    for (const Resource &r : res) EXPECT_EQ(r.language, kEnglishUs);
    ExpectIconImage(Need(res, kIcon, 1).data);
    EXPECT_EQ(Need(res, kGroupIcon, 102).data, Need(Exe().resources, kGroupIcon, 102).data);
    ExpectVersionBlock(Need(res, kVersion, 1).data);
}

INSTANTIATE_TEST_SUITE_P(Compilers, ResourceCompiler, ::testing::Values(WINDRES_RES, LLVM_RC_RES),
                         [](const auto &info) { return info.index == 0 ? "windres" : "llvm_rc"; });

TEST(IconSource, TextArtCommittedIcoAndExeAgree)
{
    const std::string out = ICON_OUT;
    ASSERT_EQ(std::system((std::string("\"") + ICONGEN + "\" \"" + ICON_ART + "\" \"" + out + "\"").c_str()), 0);
    Bytes generated = ReadFileBytes(out), committed = ReadFileBytes(ICON_COMMITTED);
    EXPECT_TRUE(SameBytes(generated, committed)) << "res/pigmento.ico is stale: regenerate it from res/pigmento-icon.txt";
    ASSERT_EQ(committed.size(), 22u + 744);
    EXPECT_TRUE(SameBytes(Bytes(committed.begin() + 22, committed.end()), Need(Exe().resources, kIcon, 1).data));
}
