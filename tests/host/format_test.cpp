#include <gtest/gtest.h>

#include "format.h"

#include <cstring>
#include <ostream>

struct FormatCase {
    std::uint32_t cr;
    const char *red, *green, *blue, *hex;
};

void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.hex << "_from_" << std::hex << c.cr; }

class Formats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formats, ChannelsAndHex)
{
    const FormatCase &c = GetParam();
    char sz[80];
    FormatChannel(sz, sizeof sz, RedOf(c.cr));
    EXPECT_STREQ(sz, c.red);
    FormatChannel(sz, sizeof sz, GreenOf(c.cr));
    EXPECT_STREQ(sz, c.green);
    FormatChannel(sz, sizeof sz, BlueOf(c.cr));
    EXPECT_STREQ(sz, c.blue);
    FormatHex(sz, sizeof sz, c.cr);
    EXPECT_STREQ(sz, c.hex);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, Formats,
    ::testing::Values(FormatCase{0x00000000, "000", "000", "000", "000000"},
                      FormatCase{0x00EFCDAB, "171", "205", "239", "ABCDEF"},   // red 171, green 205, blue 239
                      FormatCase{0x00070707, "007", "007", "007", "070707"},
                      FormatCase{0x000000FF, "255", "000", "000", "FF0000"},   // RRGGBB, not the value's byte order
                      FormatCase{0x00FF0000, "000", "000", "255", "0000FF"},
                      FormatCase{0x001E140A, "010", "020", "030", "0A141E"},
                      FormatCase{0x00FFFFFF, "255", "255", "255", "FFFFFF"},
                      FormatCase{0xFFFFFFFF, "255", "255", "255", "FFFFFF"},   // the invalid colour: top byte masked off
                      FormatCase{0x12FEDCBA, "186", "220", "254", "BADCFE"}));

// The bounded form never writes past the buffer it is given, and the C
// runtime's formatter leaves a text that fills the buffer exactly, or
// overflows it, without a terminating zero: the buffer must end in one anyway.
TEST(FormatBounds, TruncatesAndAlwaysEndsInAZero)
{
    struct Cut {
        std::size_t cch;
        const char *channel, *hex;
    };
    for (const Cut &c : {Cut{1, "", ""}, Cut{2, "2", "A"}, Cut{3, "25", "AB"}, Cut{4, "255", "ABC"},
                         Cut{6, "255", "ABCDE"}, Cut{7, "255", "ABCDEF"}}) {
        char sz[8];
        std::memset(sz, 'x', sizeof sz);
        FormatChannel(sz, c.cch, 255);
        EXPECT_STREQ(sz, c.channel) << c.cch;
        std::memset(sz, 'x', sizeof sz);
        FormatHex(sz, c.cch, 0x00EFCDAB);
        EXPECT_STREQ(sz, c.hex) << c.cch;
        EXPECT_EQ(sz[c.cch], 'x') << "wrote past " << c.cch;
    }
    // An empty buffer is left alone.
    char sz[2] = {'x', 'x'};
    FormatHex(sz, 0, 0x00EFCDAB);
    FormatChannel(sz, 0, 7);
    EXPECT_EQ(sz[0], 'x');
}
