// The benchmark's figures, from fixture samples with no Wine run, against
// values worked out by hand (bench-samples/README.md shows the working).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string FiguresOf(const std::string &dir, int &status, const char *options = "")
{
    std::string out;
    FILE *p = popen(("bash '" BENCH_FIGURES "' " + std::string(options) + " '" + dir + "' 2>&1").c_str(), "r");
    char buf[4096];
    for (std::size_t n; p && (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    status = p ? pclose(p) : -1;
    return out;
}

std::string LineStarting(const std::string &text, const std::string &start)
{
    const std::size_t at = text.rfind("\n" + start);
    if (at == std::string::npos)
        return "";
    return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

} // namespace

TEST(BenchFigures, EveryFigureAsWorkedOutByHand)
{
    int status = 0;
    const std::string out = FiguresOf(BENCH_SAMPLES, status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out.find('\r'), std::string::npos) << "a carriage return in the output";
    // Each CPU ratio is the ratio of its medians, its range the least and
    // the greatest ratio of one window; the start-up ratio is the median of
    // the pairs' ratios, its range that median's 95 % confidence range.
    EXPECT_EQ(LineStarting(out, "bench:"),
              "bench: cpu-still 1.15 (1.00-1.50), cpu-changing 2.60 (2.00-3.25), latency median 60.0 p95 310.0 "
              "max 400 ms, startup 120 ms, startup-ratio 1.15 (1.00-1.40), rss-growth 0 KB, exe 19968 bytes");
    EXPECT_NE(out.find("  start-up (ms), 12 pairs   to window 120  to first readout 160; floor to window 100   (medians)"),
              std::string::npos) << out;
    EXPECT_NE(out.find("  CPU, pointer still       4.800 s      4.100 s      1.15 (1.00-1.50)              0.200 s"),
              std::string::npos) << out;
    EXPECT_NE(out.find("  CPU, colour changing     7.600 s      2.800 s      2.60 (2.00-3.25)              0.300 s"),
              std::string::npos) << out;
    // The latency's floor is that of a sampler of the probe's period, as the bench reported it.
    EXPECT_NE(out.find("max 400   (floor: median 40, max 80)"), std::string::npos) << out;
}

// The table of docs/performance.md is made from the same samples, not by hand.
TEST(BenchFigures, TheDocsTableFromTheSamples)
{
    int status = -1;
    const std::string out = FiguresOf(BENCH_SAMPLES, status, "--markdown");
    ASSERT_EQ(status, 0) << out;
    for (const char *row :
         {"| CPU, pointer still, 4 windows of 10 s | 4.800 s | 4.100 s | 1.15 (1.00-1.50) | 0.200 s |\n",
          "| latency, colour change to readout (10 changes) | median 60.0 ms, p95 310.0 ms, max 400.0 ms | median 40 ms, "
          "max 80 ms | | |\n",
          "| start-up to the window's face on screen (12 pairs, medians) | 120.0 ms | 100.0 ms | 1.15 (1.00-1.40) | |\n",
          "| resident memory before / after the soak's colour changes and pauses | 5,000 KB / 5,000 KB (+0 KB) | | | |\n",
          "| exe | 19,968 bytes | | | |\n"})
        EXPECT_NE(out.find(row), std::string::npos) << row << out;
}

TEST(BenchFigures, NoFiguresFromMissingSamples)
{
    int status = 0;
    const std::string out = FiguresOf(BENCH_SAMPLES "/none-here", status);
    EXPECT_NE(status, 0) << out;
    EXPECT_EQ(LineStarting(out, "bench:"), "") << out;
}
