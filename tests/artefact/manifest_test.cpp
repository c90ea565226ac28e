// The application manifest the exe carries, parsed as XML with expat and
// compared, element by element with their namespaces, with what Windows must
// read: Windows silently ignores an element or namespace it does not know.
// It is parsed as Windows reads it, with no encoding given from outside: the
// byte-order mark and the document's own declaration decide, and a
// declaration that contradicts the bytes is a fatal error (XML 1.0, 4.3.3).
#include <gtest/gtest.h>

#include <expat.h>

#include "resources.h"

#include <memory>
#include <ostream>
#include <stdexcept>

namespace {


const char kAsmV1[] = "urn:schemas-microsoft-com:asm.v1";
const char kAsmV3[] = "urn:schemas-microsoft-com:asm.v3";
const char kSettings2005[] = "http://schemas.microsoft.com/SMI/2005/WindowsSettings";
const char kSettings2016[] = "http://schemas.microsoft.com/SMI/2016/WindowsSettings";

// The XML declaration on the first line, as version, encoding and standalone;
// then one line an element, indented by depth: {namespace}name, its
// attributes in document order as {namespace}name="value", and its text,
// trimmed. Expat resolves every namespace, inherited default ones included.
class Outline {
public:
    static std::string Of(const std::string &xml)
    {
        Outline o;
        std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreateNS(nullptr, '}'),
                                                                              XML_ParserFree);
        XML_SetUserData(parser.get(), &o);
        XML_SetXmlDeclHandler(parser.get(), Declaration);
        XML_SetElementHandler(parser.get(), Start, End);
        XML_SetCharacterDataHandler(parser.get(), Text);
        if (XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE) != XML_STATUS_OK)
            throw std::runtime_error(std::string("not well-formed XML: ") +
                                     XML_ErrorString(XML_GetErrorCode(parser.get())) + " at line " +
                                     std::to_string(LineOf(parser.get())));
        return (o.declaration_.empty() ? "no XML declaration\n" : o.declaration_) + o.out_;
    }

private:
    // Newer expat gives the line in 64 bits and deprecates the older call.
    static unsigned long long LineOf(XML_Parser parser)
    {
#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 9)
        return XML_GetCurrentLineNumber64(parser);
#else
        return XML_GetCurrentLineNumber(parser);
#endif
    }

    static std::string Name(const XML_Char *name)
    {
        std::string s = name;
        return s.find('}') == std::string::npos ? s : "{" + s;
    }
    // standalone is -1 when the declaration leaves it out.
    static void Declaration(void *self, const XML_Char *version, const XML_Char *encoding, int standalone)
    {
        auto &o = *static_cast<Outline *>(self);
        o.declaration_ = std::string("<?xml version=\"") + (version ? version : "") + "\" encoding=\"" +
                         (encoding ? encoding : "") + "\" standalone=\"" +
                         (standalone < 0 ? "" : standalone ? "yes" : "no") + "\"?>\n";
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

    std::string declaration_, out_, text_;
    int depth_ = 0;
};

std::string Ns(const char *ns, const char *name) { return std::string("{") + ns + "}" + name; }

// Exactly what the manifest declares, and nothing else.
std::string ExpectedOutline()
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n") +
           Ns(kAsmV1, "assembly") + " manifestVersion=\"1.0\"\n" +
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
    const Resource *r = Find(Exe().resources, kManifest, 1);
    if (!r)
        throw std::runtime_error("the exe carries no manifest of identifier 1");
    return std::string(r->data.begin(), r->data.end());
}

} // namespace

TEST(Manifest, ExactlyOneOfIdentifierOneInUsEnglish)
{
    int count = 0;
    for (const Resource &r : Exe().resources) {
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

// The driver's manifest too, as its source now says: the resource script
// reads the file, and an edit to it alone must rebuild the driver.
TEST(Driver, CarriesItsManifestAsWritten)
{
    const PeImage driver = ReadPe(ReadFileBytes(PIGMENTO_DRIVER_EXE));
    const Resource *r = Find(driver.resources, kManifest, 1);
    ASSERT_NE(r, nullptr) << PIGMENTO_DRIVER_EXE << " carries no manifest";
    const Bytes file = ReadFileBytes(DRIVER_MANIFEST_SOURCE);
    EXPECT_EQ(std::string(r->data.begin(), r->data.end()), std::string(file.begin(), file.end()))
        << PIGMENTO_DRIVER_EXE << " was not built from " << DRIVER_MANIFEST_SOURCE << " as it is now";
}

// The comparison catches what Windows would silently ignore, and the parser
// refuses what Windows would refuse.
enum class Written { Utf8, Utf8Bom, Utf16LeBom };

struct Spoilt {
    const char *name;
    const char *from, *to;
    bool malformed = false;            // then the parser itself must refuse it
    Written written = Written::Utf8;   // how the spoilt text is written out
};

void PrintTo(const Spoilt &s, std::ostream *os) { *os << s.name; }

// The text (ASCII, as the manifest is) written out with a byte-order mark.
std::string Encode(const std::string &text, Written written)
{
    switch (written) {
    case Written::Utf8:
        return text;
    case Written::Utf8Bom:
        return "\xEF\xBB\xBF" + text;
    case Written::Utf16LeBom: {
        std::string out = "\xFF\xFE";
        for (char ch : text)
            out += std::string{ch, '\0'};
        return out;
    }
    }
    return text;
}

class ManifestCheck : public ::testing::TestWithParam<Spoilt> {};

TEST_P(ManifestCheck, RejectsASpoiltManifest)
{
    std::string xml = ExeManifest();
    const Spoilt &s = GetParam();
    auto at = xml.find(s.from);
    ASSERT_NE(at, std::string::npos) << s.from;
    xml.replace(at, std::string(s.from).size(), s.to);
    xml = Encode(xml, s.written);
    if (s.malformed)
        EXPECT_THROW(Outline::Of(xml), std::runtime_error);
    else
        EXPECT_NE(Outline::Of(xml), ExpectedOutline());
}

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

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
                      Spoilt{"unbound_prefix", "<security>", "<asmv3:security>", true},
                      // The declaration against the bytes, and the byte-order mark against the declaration.
                      Spoilt{"declares_utf16_in_utf8_bytes", "encoding=\"UTF-8\"", "encoding=\"UTF-16\"", true},
                      Spoilt{"utf8_bom_declares_utf16", "encoding=\"UTF-8\"", "encoding=\"UTF-16\"", true,
                             Written::Utf8Bom},
                      Spoilt{"utf16_bom_declares_utf8", "encoding=\"UTF-8\"", "encoding=\"UTF-8\"", true,
                             Written::Utf16LeBom},
                      // Well-formed, but not the declaration the file is written to.
                      Spoilt{"declares_latin1", "encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\""},
                      Spoilt{"not_standalone", "standalone=\"yes\"", "standalone=\"no\""},
                      Spoilt{"no_declaration", kDeclaration, ""}),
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
