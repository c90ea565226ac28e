// What the docs say of the sampling period follows SAMPLE_PERIOD: every
// phrase of README.md and docs/performance.md that tells the period, the
// rate or the latency's floor tells this one, so that a new period in
// probe.h alone fails here, at each phrase to mend and with what to write.
// docs/testing.md ("A new sampling period") says what else follows.
#include "probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace
{

// A figure as the docs write it: 50, 37.5, 12.5, 33.33.
std::string Figure(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.')
        s.pop_back();
    return s;
}

}   // namespace

TEST(Docs, TellTheSamplingPeriod)
{
    const double period = SAMPLE_PERIOD;
    // Words as the docs wrap them: a line may break between any two.
    const std::string gap = "\\s+", number = "[0-9]+(\\.[0-9]+)?";
    const struct {
        std::string kind, wanted;
    } phrases[] = {
        {"(" + number + "|[a-z]+)" + gap + "times" + gap + "a" + gap + "second", Figure(1000 / period) + " times a second"},
        {"every" + gap + number + gap + "ms", "every " + Figure(period) + " ms"},
        {"median" + gap + number + gap + "ms," + gap + "max" + gap + number + gap + "ms",
         "median " + Figure(period / 2) + " ms, max " + Figure(period) + " ms"},
        {"on" + gap + "average" + gap + number + gap + "ms" + gap + "and" + gap + "at" + gap + "most" + gap + number +
             gap + "ms",
         "on average " + Figure(period / 2) + " ms and at most " + Figure(period) + " ms"},
    };
    for (const char *doc : {PIGMENTO_README, PIGMENTO_PERFORMANCE_DOC}) {
        std::ifstream in(doc);
        std::ostringstream read;
        read << in.rdbuf();
        const std::string text = read.str();
        ASSERT_FALSE(text.empty()) << doc;
        EXPECT_TRUE(std::regex_search(text, std::regex(phrases[1].kind))) << doc << ": say \"" << phrases[1].wanted << "\"";
        for (const auto &phrase : phrases) {
            const std::regex kind(phrase.kind);
            for (std::sregex_iterator m(text.begin(), text.end(), kind), end; m != end; ++m) {
                const std::string said = std::regex_replace(m->str(), std::regex(gap), " ");
                EXPECT_EQ(said, phrase.wanted)
                    << doc << ":" << 1 + std::count(text.begin(), text.begin() + m->position(), '\n') << ": \"" << said
                    << "\": write \"" << phrase.wanted << "\" of a period of " << SAMPLE_PERIOD
                    << " ms, or set SAMPLE_PERIOD back (docs/testing.md, \"A new sampling period\")";
            }
        }
    }
}
