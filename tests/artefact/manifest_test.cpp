// The application manifest the exe carries, parsed as XML with expat and
// compared, element by element with their namespaces, with what Windows must
// read: Windows silently ignores an element or namespace it does not know.
#include <gtest/gtest.h>

#include <expat.h>

#include "resources.h"

#include <memory>
#include <ostream>
#include <stdexcept>

namespace {

constexpr unsigned kManifest = 24, kEnglishUs = 1033;

const char kAsmV1[] = "urn:schemas-microsoft-com:asm.v1";
const char kAsmV3[] = "urn:schemas-microsoft-com:asm.v3";
const char kSettings2005[] = "http://schemas.microsoft.com/SMI/2005/WindowsSettings";
const char kSettings2016[] = "http://schemas.microsoft.com/SMI/2016/WindowsSettings";

// One line an element, indented by depth: {namespace}name, its attributes
// in document order as {namespace}name="value", and its text, trimmed.
// Expat resolves every namespace, inherited default ones included.
class Outline {
public:
    static std::string Of(const std::string &xml)
    {
        Outline o;
        std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreateNS("UTF-8", '}'),
                                                                              XML_ParserFree);
        XML_SetUserData(parser.get(), &o);
        XML_SetElementHandler(parser.get(), Start, End);
        XML_SetCharacterDataHandler(parser.get(), Text);
        if (XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE) != XML_STATUS_OK)
            throw std::runtime_error(std::string("not well-formed XML: ") +
                                     XML_ErrorString(XML_GetErrorCode(parser.get())) + " at line " +
                                     std::to_string(XML_GetCurrentLineNumber(parser.get())));
        return o.out_;
    }

private:
    static std::string Name(const XML_Char *name)
    {
        std::string s = name;
        return s.find('}') == std::string::npos ? s : "{" + s;
    }
    static void Start(void *self, const XML_Char *name, const XML_Char **attrs)
    {
        auto &o = *static_cast<Outline *>(self);
        o.Flush();
        o.out_ += std::string(2 * o.depth_++, ' ') + Name(name);
        for (; *attrs; attrs += 2)
            o.out_ += " " + Name(attrs[0]) + "=\"" + attrs[1] + "\"";
    }
    static void End(void *self, const XML_Char *)
    {
        auto &o = *static_cast<Outline *>(self);
        o.Flush();
        --o.depth_;
    }
    static void Text(void *self, const XML_Char *s, int len)
    {
        static_cast<Outline *>(self)->text_.append(s, len);
    }
    // Ends the current line with the text gathered since it began.
    void Flush()
    {
        auto first = text_.find_first_not_of(" \t\r\n"), last = text_.find_last_not_of(" \t\r\n");
        if (first != std::string::npos)
            out_ += " \"" + text_.substr(first, last - first + 1) + "\"";
        if (!out_.empty() && out_.back() != '\n')
            out_ += "\n";
        text_.clear();
    }

    std::string out_, text_;
    int depth_ = 0;
};

std::string Ns(const char *ns, const char *name) { return std::string("{") + ns + "}" + name; }

// Exactly what the manifest declares, and nothing else.
std::string ExpectedOutline()
{
    return Ns(kAsmV1, "assembly") + " manifestVersion=\"1.0\"\n" +
           "  " + Ns(kAsmV3, "trustInfo") + "\n" +
           "    " + Ns(kAsmV3, "security") + "\n" +
           "      " + Ns(kAsmV3, "requestedPrivileges") + "\n" +
           "        " + Ns(kAsmV3, "requestedExecutionLevel") + " level=\"asInvoker\"\n" +
           "  " + Ns(kAsmV3, "application") + "\n" +
           "    " + Ns(kAsmV3, "windowsSettings") + "\n" +
           "      " + Ns(kSettings2005, "dpiAware") + " \"true/pm\"\n" +
           "      " + Ns(kSettings2016, "dpiAwareness") + " \"PerMonitorV2, PerMonitor\"\n";
}

std::string ExeManifest()
{
    static const PeImage img = ReadPe(ReadFileBytes(PIGMENTO_EXE));
    const Resource *r = Find(img.resources, kManifest, 1);
    if (!r)
        throw std::runtime_error("the exe carries no manifest of identifier 1");
    return std::string(r->data.begin(), r->data.end());
}

} // namespace

TEST(Manifest, ExactlyOneOfIdentifierOneInUsEnglish)
{
    int count = 0;
    for (const Resource &r : ReadPe(ReadFileBytes(PIGMENTO_EXE)).resources) {
        if (r.type != kManifest)
            continue;
        ++count;
        EXPECT_EQ(r.id, 1u);          // CREATEPROCESS_MANIFEST_RESOURCE_ID: read when the process starts
        EXPECT_EQ(r.language, kEnglishUs);
    }
    EXPECT_EQ(count, 1);
}

TEST(Manifest, DeclaresPerMonitorDpiAwarenessAndAsInvokerOnly)
{
    EXPECT_EQ(Outline::Of(ExeManifest()), ExpectedOutline());
}

TEST(Manifest, IsTheReadableFileInRes)
{
    Bytes file = ReadFileBytes(MANIFEST_SOURCE);
    EXPECT_EQ(ExeManifest(), std::string(file.begin(), file.end()));
}

// The comparison catches what Windows would silently ignore.
struct Spoilt {
    const char *name;
    const char *from, *to;
    bool malformed = false;   // then the parser itself must refuse it
};

void PrintTo(const Spoilt &s, std::ostream *os) { *os << s.name; }

class ManifestCheck : public ::testing::TestWithParam<Spoilt> {};

TEST_P(ManifestCheck, RejectsASpoiltManifest)
{
    std::string xml = ExeManifest();
    const Spoilt &s = GetParam();
    auto at = xml.find(s.from);
    ASSERT_NE(at, std::string::npos) << s.from;
    xml.replace(at, std::string(s.from).size(), s.to);
    if (s.malformed)
        EXPECT_THROW(Outline::Of(xml), std::runtime_error);
    else
        EXPECT_NE(Outline::Of(xml), ExpectedOutline());
}

INSTANTIATE_TEST_SUITE_P(
    Spoilt, ManifestCheck,
    ::testing::Values(Spoilt{"misspelt_namespace", "SMI/2016/WindowsSettings", "SMI/2016/WindowSettings"},
                      Spoilt{"misspelt_element", "<requestedExecutionLevel ", "<requestedExecutionLvl "},
                      Spoilt{"wrong_value", "true/pm", "true"},
                      Spoilt{"other_level", "asInvoker", "requireAdministrator"},
                      Spoilt{"more_declared", "</windowsSettings>", "<gdiScaling>true</gdiScaling></windowsSettings>"},
                      Spoilt{"default_namespace_lost", "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">",
                             "<application>"},
                      Spoilt{"malformed", "</trustInfo>", "</trustinfo>", true},
                      Spoilt{"unbound_prefix", "<security>", "<asmv3:security>", true}),
    [](const auto &info) { return std::string(info.param.name); });

// Both resource compilers embed the same manifest.
class ManifestCompiler : public ::testing::TestWithParam<const char *> {};

TEST_P(ManifestCompiler, EmbedsItUnchanged)
{
    std::vector<Resource> res = ReadRes(ReadFileBytes(GetParam()));
    const Resource *r = Find(res, kManifest, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->language, kEnglishUs);
    EXPECT_EQ(std::string(r->data.begin(), r->data.end()), ExeManifest());
}

INSTANTIATE_TEST_SUITE_P(Compilers, ManifestCompiler, ::testing::Values(WINDRES_RES, LLVM_RC_RES),
                         [](const auto &info) { return info.index == 0 ? "windres" : "llvm_rc"; });
