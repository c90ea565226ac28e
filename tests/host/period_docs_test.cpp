// What the docs say of the sampling period follows SAMPLE_PERIOD: a change
// of the period in probe.h alone fails here, naming the text to mend,
// rather than leaving it wrong.
#include "probe.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Slurp(const char *path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// "ten times a second", for the periods that divide a second evenly into
// few enough ticks to say so in words.
std::string TimesASecond(unsigned period)
{
    static const char *const kWords[] = {"",        "once",  "twice", "three times", "four times", "five times",
                                         "six times", "seven times", "eight times", "nine times", "ten times",
                                         "", "", "", "", "", "", "", "", "", "twenty times"};
    const unsigned n = 1000 / period;
    return 1000 % period == 0 && n < std::size(kWords) && *kWords[n] ? std::string(kWords[n]) + " a second" : "";
}

} // namespace

TEST(Docs, TellTheSamplingPeriod)
{
    const std::string readme = Slurp(PIGMENTO_README), performance = Slurp(PIGMENTO_PERFORMANCE_DOC);
    ASSERT_FALSE(readme.empty() || performance.empty());
    const std::string times = TimesASecond(SAMPLE_PERIOD);
    ASSERT_FALSE(times.empty()) << "README.md: say how often a period of " << SAMPLE_PERIOD << " ms samples";
    EXPECT_NE(readme.find(times), std::string::npos) << "README.md: the probe samples " << times;
    const std::string p = std::to_string(SAMPLE_PERIOD), half = std::to_string(SAMPLE_PERIOD / 2);
    for (const std::string &text : {"a " + p + " ms sampler", "median " + half + " ms, max " + p + " ms",
                                    "every " + p + " ms", "on average " + half + " ms and at most " + p + " ms"})
        EXPECT_NE(performance.find(text), std::string::npos)
            << "docs/performance.md: \"" << text << "\", for a period of " << p
            << " ms (its figures, too, are from a bench of another period: run tools/bench.sh)";
}
