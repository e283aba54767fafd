// Tests of the work-file names.
#include <string>

#include "song/song_test_support.h"

namespace {

std::u16string name(uint32_t number, const char16_t* ext, uint8_t suffix = 0, size_t capacity = 32) {
    char16_t buffer[32] = {};
    TQConstructBufferFilename(buffer, capacity, number, ext, suffix);
    return buffer;
}

TEST(WorkFileNames, HexNumberExtensionAndSuffix) {
    struct Case {
        uint32_t number;
        const char16_t* ext;
        uint8_t suffix;
        std::u16string expected;
    } cases[] = {
        {3, u"ft", 0, u"0003.ft"},   {3, u"ft", 12, u"0003.ft12"}, {11, u"ft", 0, u"000b.ft"},
        {0, u"fi+", 0, u"0000.fi+"}, {0x10000, u"fw", 0, u"ffff.fw"}, {4, u"ssk", 255, u"0004.ssk255"},
    };
    for (const Case& c : cases) EXPECT_EQ(name(c.number, c.ext, c.suffix), c.expected);
}

TEST(WorkFileNames, AShortBufferIsCutAndTerminated) {
    EXPECT_EQ(name(3, u"ft", 12, 6), u"0003.");
}

TEST(WorkFileNames, EachCallerKeepsItsOwnName) {
    char16_t a[kTQWorkFileNameSize];
    char16_t b[kTQWorkFileNameSize];
    TQConstructBufferFilename(a, kTQWorkFileNameSize, 1, u"fw");
    TQConstructBufferFilename(b, kTQWorkFileNameSize, 2, u"ft");
    EXPECT_EQ(std::u16string(a), u"0001.fw");
    EXPECT_EQ(std::u16string(b), u"0002.ft");
}

}  // namespace
