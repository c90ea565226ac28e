// What the docs say of the sampling period follows SAMPLE_PERIOD, whatever
// it is: a change of the period in probe.h alone fails here, naming each
// phrase to mend and what to write, rather than leaving the docs wrong.
// docs/testing.md ("A new sampling period") says what else follows.
#include "probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{

std::string Slurp(const char *path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A figure as the docs write it: 50, 37.5, 12.5, 33.33.
std::string Figure(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

// How often a period samples, as the docs say it: "ten times a second",
// "twice a second", "12.5 times a second".
std::string TimesASecond(unsigned period)
{
    static const char *const kWords[] = {"",
                                         "once",
                                         "twice",
                                         "three times",
                                         "four times",
                                         "five times",
                                         "six times",
                                         "seven times",
                                         "eight times",
                                         "nine times",
                                         "ten times",
                                         "eleven times",
                                         "twelve times",
                                         "thirteen times",
                                         "fourteen times",
                                         "fifteen times",
                                         "sixteen times",
                                         "seventeen times",
                                         "eighteen times",
                                         "nineteen times",
                                         "twenty times"};
    if (1000 % period == 0 && 1000 / period < std::size(kWords))
        return std::string(kWords[1000 / period]) + " a second";
    return Figure(1000.0 / period) + " times a second";
}

struct Doc {
    const char *name;
    std::string text;
};

// A phrase that tells the period: each doc named says it at least once,
// and every phrase of its kind there reads as the period makes it.
struct Phrase {
    std::regex kind;
    std::string (*wanted)(unsigned period);
    bool readme, performance;   // which docs must say it
};

// Words as the docs wrap them: a line may break between any two.
const std::string kNumber = "[0-9]+(\\.[0-9]+)?", kGap = "\\s+";
const Phrase kPhrases[] = {
    {std::regex("\\b(once|twice|(" + kNumber + "|[a-z]+)" + kGap + "times)" + kGap + "a" + kGap + "second"),
     TimesASecond, true, true},
    {std::regex("every" + kGap + kNumber + kGap + "ms"), [](unsigned p) { return "every " + Figure(p) + " ms"; }, true,
     true},
    {std::regex("median" + kGap + kNumber + kGap + "ms," + kGap + "max" + kGap + kNumber + kGap + "ms"),
     [](unsigned p) { return "median " + Figure(p / 2.0) + " ms, max " + Figure(p) + " ms"; }, false, true},
    {std::regex("on" + kGap + "average" + kGap + kNumber + kGap + "ms" + kGap + "and" + kGap + "at" + kGap + "most" +
                kGap + kNumber + kGap + "ms"),
     [](unsigned p) { return "on average " + Figure(p / 2.0) + " ms and at most " + Figure(p) + " ms"; }, false, true},
};

// What is wrong with what the doc says of a period: a phrase of it missing,
// or one that reads otherwise (`at` is then where, `found` what it says).
struct Mistake {
    std::size_t at;
    std::string found, wanted;
};

std::vector<Mistake> MistakesOf(const std::string &text, bool isReadme, unsigned period)
{
    std::vector<Mistake> mistakes;
    for (const Phrase &phrase : kPhrases) {
        const std::string wanted = phrase.wanted(period);
        bool said = false;
        for (std::sregex_iterator m(text.begin(), text.end(), phrase.kind), end; m != end; ++m) {
            said = true;
            if (std::regex_replace(m->str(), std::regex(kGap), " ") != wanted)
                mistakes.push_back({static_cast<std::size_t>(m->position()), m->str(), wanted});
        }
        if (!said && (isReadme ? phrase.readme : phrase.performance))
            mistakes.push_back({std::string::npos, "", wanted});
    }
    return mistakes;
}

std::string Told(const Doc &doc, const Mistake &m, unsigned period)
{
    std::ostringstream s;
    s << doc.name;
    if (m.at == std::string::npos)
        s << ": say \"" << m.wanted << "\"";
    else
        s << ":" << 1 + std::count(doc.text.begin(), doc.text.begin() + static_cast<std::ptrdiff_t>(m.at), '\n')
          << ": \"" << std::regex_replace(m.found, std::regex(kGap), " ") << "\": write \"" << m.wanted << "\"";
    s << " of a period of " << period << " ms, or set SAMPLE_PERIOD back (what follows a new period:"
      << " docs/testing.md, \"A new sampling period\")";
    return s.str();
}

std::vector<Doc> TheDocs()
{
    return {{"README.md", Slurp(PIGMENTO_README)}, {"docs/performance.md", Slurp(PIGMENTO_PERFORMANCE_DOC)}};
}

}   // namespace

TEST(Docs, TellTheSamplingPeriod)
{
    for (const Doc &doc : TheDocs()) {
        ASSERT_FALSE(doc.text.empty()) << doc.name;
        for (const Mistake &m : MistakesOf(doc.text, doc.name == std::string("README.md"), SAMPLE_PERIOD))
            ADD_FAILURE() << Told(doc, m, SAMPLE_PERIOD);
    }
}

// Another period asks only for what this test's messages name: the docs,
// mended phrase by phrase as told, then pass. Periods that divide a second
// evenly and ones that do not.
TEST(Docs, AnyPeriodIsMendedAsTold)
{
    for (unsigned period : {80u, 50u, 30u, 250u}) {
        for (Doc doc : TheDocs()) {
            const bool isReadme = doc.name == std::string("README.md");
            std::vector<Mistake> told = MistakesOf(doc.text, isReadme, period);
            if (period != SAMPLE_PERIOD)
                EXPECT_FALSE(told.empty()) << doc.name << ": nothing to mend for " << period << " ms";
            // From the end back, so that each place stays where it was told.
            std::sort(told.begin(), told.end(), [](const Mistake &a, const Mistake &b) { return a.at > b.at; });
            for (const Mistake &m : told) {
                ASSERT_NE(m.at, std::string::npos) << Told(doc, m, period) << ": a phrase the doc no longer has";
                doc.text.replace(m.at, m.found.size(), m.wanted);
            }
            for (const Mistake &m : MistakesOf(doc.text, isReadme, period))
                ADD_FAILURE() << "after mending as told, still: " << Told(doc, m, period);
        }
    }
}
