// Tests of the high-resolution block codec.
#include <cmath>
#include <vector>

#include "song/hires_blocks.h"
#include "song/song_test_support.h"

namespace {

struct Buffer {
    explicit Buffer(uint32_t bins) : b(allocCompressedHiresBuffer(bins)) {}
    ~Buffer() { deallocCompressedHiresBuffer(b); }
    CompressedHiresBuffer* b;
};

TEST(HiresBlocks, GapsOfMoreThan255BinsAreBridged) {
    std::vector<double> row(700, -1.0);
    row[0] = 5.0;
    row[600] = 9.0;
    Buffer buf(700);
    TQEncodeHiresRow(row.data(), 700, buf.b);
    ASSERT_EQ(buf.b->nStored, 4);
    const int steps[] = {0, 255, 255, 87};
    for (int j = 0; j < 4; ++j) EXPECT_EQ(buf.b->steps[j], steps[j]) << j;
    std::vector<double> back(700, 7.0);
    TQDecodeHiresRow(buf.b, back.data(), nullptr, 700, nullptr);
    EXPECT_NEAR(back[0], 5.0, 5.0 * 1e-3);
    EXPECT_NEAR(back[600], 9.0, 9.0 * 1e-4);  // code 65535 gives the largest amplitude back
    EXPECT_EQ(back[256], 0.0);           // a bridging bin of a negative amplitude is 0
    EXPECT_EQ(back[1], 0.0);
}

TEST(HiresBlocks, TheScaleHasAFloor) {
    std::vector<double> row = {0.0, 0.25, -1.0};
    Buffer buf(3);
    TQEncodeHiresRow(row.data(), 3, buf.b);
    EXPECT_FLOAT_EQ(buf.b->amplitudeScale, static_cast<float>(std::log(1.0 + g_TQMinHiresAmpToStore)));
    EXPECT_EQ(buf.b->codes[0], 0);
    std::vector<double> back(3);
    TQDecodeHiresRow(buf.b, back.data(), nullptr, 3, nullptr);
    EXPECT_EQ(back[0], 0.0);
    EXPECT_NEAR(back[1], 0.25, 1e-3);
}

float binFrequency(uint32_t bin) { return 100.0f * (bin + 1); }

class HiresFileTest : public SongTest {};

TEST_F(HiresFileTest, RecordsRoundTripAndCorruptCountsAreRefused) {
    TQAddTrack(0, false, true);
    tunewrightTracks.track[0].nSampleBlocks = 4;
    std::vector<double> row(64);
    for (int i = 0; i < 64; ++i) row[i] = i % 3 ? 10.0 * i : -1.0;
    Buffer out(64);
    TQEncodeHiresRow(row.data(), 64, out.b);
    out.b->frequencyShift = 0.01f;
    ASSERT_EQ(openHiresFTFile(kFileAccessWrite, true), 1);
    EXPECT_TRUE(g_TQUsingTempHiresFile);
    const uint32_t size = writeHiresFTBlock(g_pHiresFTFile, out.b);
    EXPECT_EQ(size, 10u + 3u * out.b->nStored);
    File_Seek(g_pHiresFTFile, 0);
    Buffer in(64);
    EXPECT_EQ(readHiresFTBlock(g_pHiresFTFile, in.b), size);
    std::vector<double> back(64);
    std::vector<float> adjustments(64);
    TQDecodeHiresRow(in.b, back.data(), adjustments.data(), 64, binFrequency);
    for (int i = 0; i < 64; ++i) {
        if (row[i] < 0) {
            EXPECT_EQ(back[i], 0.0) << i;
        } else {
            EXPECT_NEAR(back[i], row[i], row[i] * 2e-4 + 1e-3) << i;
            EXPECT_NEAR(adjustments[i], binFrequency(i) * (std::exp(0.01) - 1.0), 1e-2) << i;
        }
    }
    // A buffer too small for the stored count reads nothing.
    File_Seek(g_pHiresFTFile, 0);
    Buffer small(8);
    EXPECT_EQ(readHiresFTBlock(g_pHiresFTFile, small.b), 0u);
    closeHiresFTFile(true);
    EXPECT_EQ(openHiresFTFile(kFileAccessRead, false), 0);  // no track pair yet
}

}  // namespace
