// Tests of the harmonic group and noise group file records: their bytes,
// round trips, and damaged or cut-short records.
#include "harmonics/group_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "harmonics/test_groups.h"
#include "song/harmonic_group.h"
#include "song/noise_groups.h"
#include "song/song_model.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Puts the global track table into a known state before each test, because reading and writing
// records depend on it as well as on the group passed in: an old version's read stores its own
// amplitude scale in the track, as the version 36 test checks.
class GroupRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing the whole table and then setting the scale to 1 keeps the 0.258 scale that the
    // version 36 read leaves in track 0 from reaching the next test.
    std::memset(&tunewrightTracks, 0, sizeof tunewrightTracks);
    tunewrightTracks.nTracks = 1;
    g_TQCurrentTrack = 0;
    tunewrightTracks.track[0].amplitudeScale = 1.0f;
    tunewrightTracks.track[0].sampleBlockDuration = 0.01;
  }
};

// Writes with `write` into a temporary file and returns the bytes.
template <typename Write>
Bytes written(Write write) {
  // The stream starts empty and the writer appends, so the position after the write is the
  // record's length. A writer that ended by seeking back would yield too few bytes here.
  FILE* f = std::tmpfile();
  write(f);
  std::fflush(f);
  const long n = std::ftell(f);
  Bytes bytes(n);
  std::rewind(f);
  EXPECT_EQ(std::fread(bytes.data(), 1, n, f), static_cast<size_t>(n));
  std::fclose(f);
  return bytes;
}

// The caller closes the stream. It is rewound because the reader starts at the current position,
// not at the file's beginning.
FILE* fileOf(const Bytes& bytes) {
  FILE* f = std::tmpfile();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

// The empty parts leave out the description and the undo id, which matches the empty parts that
// readGroup passes.
Bytes groupRecord(const HarmonicGroup* g, uint32_t flags = g_TQTTWCompressionFlags) {
  return written([&](FILE* f) { WriteHarmonicGroupToFile(f, g, flags, {}); });
}

// The flags are not stored in the record, so they must be the ones it was written with. After a
// successful read the caller frees the group; after a failed one there is nothing to free.
bool readGroup(const Bytes& bytes, HarmonicGroup* g, int version = 40, uint32_t flags = g_TQTTWCompressionFlags) {
  FILE* f = fileOf(bytes);
  const bool ok = ReadHarmonicGroupFromFile(f, g, version, flags, {}, -1);
  std::fclose(f);
  return ok;
}

// Copied byte by byte since floats in the record follow single bytes and need not be aligned: the
// first frequency sits at offset 14.
float floatAt(const Bytes& b, size_t at) {
  float v;
  std::memcpy(&v, &b[at], 4);
  return v;
}

// 4 + 4 + 4 + 1 + 1 bytes. The tests that look into the frequency stream count from here, so a
// change to the fixed header must change this sum.
constexpr size_t kFrequencyStreamAt = 14;  // tag, start, end, layers, harmonics

TEST_F(GroupRecords, NullRecordIsFourZeroBytes) {
  const Bytes bytes = groupRecord(nullptr);
  EXPECT_EQ(bytes, (Bytes{0, 0, 0, 0}));
  HarmonicGroup g{};
  // Any value but -1 will do; it shows that the -1 below comes from the reader.
  g.startBlock = 7;
  ASSERT_TRUE(readGroup(bytes, &g));
  EXPECT_EQ(g.startBlock, -1);
  EXPECT_EQ(g.frequency, nullptr);
}

TEST_F(GroupRecords, SteadyFrequencyStoresOneFloatThenARunBytePer64Blocks) {
  HarmonicGroup g = makeTestGroup(0, 130, 1);
  // A step is 0.12 / 1024 of the frequency, about 0.026 Hz at 220 Hz, so 0.01 Hz is roughly 0.4 of
  // a step and rounds to no change.
  for (int i = 0; i < 130; ++i) g.frequency[i] = (i % 2) ? 220.01f : 220.0f;  // within half a step
  const Bytes b = groupRecord(&g);
  EXPECT_EQ(floatAt(b, kFrequencyStreamAt), 220.0f);
  // A run byte is 0x40 plus the repeat count less one, so it covers 1 to 64 blocks. The 129 blocks
  // after the first split into 64 + 64 + 1.
  EXPECT_EQ(b[kFrequencyStreamAt + 4], 0x40 + 63);
  EXPECT_EQ(b[kFrequencyStreamAt + 5], 0x40 + 63);
  EXPECT_EQ(b[kFrequencyStreamAt + 6], 0x40 + 0);
  deleteHarmonicGroup(&g, false, false);
}

TEST_F(GroupRecords, FrequencyJumpsOfMoreThan31StepsAreEscaped) {
  HarmonicGroup g = makeTestGroup(0, 3, 1);
  g.frequency[0] = 100.0f;
  // The ratio is 0.5 / 100 = 0.005, and 0.005 / (0.12 / 1024) is 42.7, rounded to 43. That is
  // beyond the 31 steps a single byte can hold.
  g.frequency[1] = 100.5f;  // 43 steps above 100
  g.frequency[2] = 101.0f;  // 42 steps above 100.5
  const Bytes b = groupRecord(&g);
  size_t at = kFrequencyStreamAt;
  EXPECT_EQ(floatAt(b, at), 100.0f);
  // 0x80 announces a plain float in place of a step. Escaped frequencies therefore lose nothing,
  // which is why the values read back below are compared exactly.
  EXPECT_EQ(b[at + 4], 0x80);
  EXPECT_EQ(floatAt(b, at + 5), 100.5f);
  EXPECT_EQ(b[at + 9], 0x80);
  EXPECT_EQ(floatAt(b, at + 10), 101.0f);
  HarmonicGroup back{};
  ASSERT_TRUE(readGroup(b, &back));
  EXPECT_EQ(back.frequency[1], 100.5f);
  EXPECT_EQ(back.frequency[2], 101.0f);
  deleteHarmonicGroup(&back, false, false);
  deleteHarmonicGroup(&g, false, false);
}

TEST_F(GroupRecords, StereoRunsOfZeroOver1000Blocks) {
  // With no harmonics, only the per-block streams fill the front of the record, and their sizes
  // can be worked out by hand.
  HarmonicGroup g = makeTestGroup(0, 1000, 0);
  for (int i = 0; i < 1000; ++i) g.frequency[i] = 220.0f;
  const Bytes b = groupRecord(&g);
  // Frequency stream: one float and 16 run bytes for 999 blocks (15 x 64 + 39),
  // then the 1000 centre floats.
  const size_t stereo = kFrequencyStreamAt + 4 + 16 + 4000;
  // One literal position, then pairs of the mark 0x80 and a repeat count of at most 255: 1 + 3 x
  // 255 + 234 = 1000 blocks.
  const Bytes expected{0x00, 0x80, 255, 0x80, 255, 0x80, 255, 0x80, 234};
  ASSERT_GE(b.size(), stereo + expected.size());
  EXPECT_EQ(Bytes(b.begin() + stereo, b.begin() + stereo + expected.size()), expected);
  deleteHarmonicGroup(&g, false, false);
}

TEST_F(GroupRecords, TrailingInaudibleBlocksAreDroppedAndReadBackSilent) {
  HarmonicGroup g = makeTestGroup(0, 6, 2);
  // The last three levels lie below kTQMinAudibleHarmonicAmpSV, which is 4, so only three blocks
  // are stored and the reader fills the others with zero.
  const uint16_t levels[] = {1000, 900, 800, 3, 2, 1};
  for (int b = 0; b < 6; ++b) amp(g, 0, b) = levels[b];
  // Harmonic 1 is silent throughout.
  const Bytes bytes = groupRecord(&g);
  HarmonicGroup back{};
  ASSERT_TRUE(readGroup(bytes, &back));
  ASSERT_EQ(back.nHarmonics, 2);
  // Amplitudes are bytes against the layer's peak, so one step is 1000 / 255, just under 4 units.
  EXPECT_NEAR(amp(back, 0, 0), 1000, 4);
  EXPECT_NEAR(amp(back, 0, 2), 800, 8);
  EXPECT_EQ(amp(back, 0, 3), 0);
  EXPECT_EQ(amp(back, 0, 5), 0);
  // The multiple is stored after the block count and only for a harmonic that has blocks, so the
  // reader has to derive it for a silent one.
  EXPECT_EQ(back.harmonics[1]->multiple, 2) << "a silent harmonic reads back as its slot + 1";
  for (int b = 0; b < 6; ++b) EXPECT_EQ(amp(back, 1, b), 0);
  deleteHarmonicGroup(&back, false, false);

  // The silent harmonic's record is its layer byte and a zero count: the
  // record ends with those five bytes, then inharmonicity and effect count.
  const size_t tail = bytes.size() - 4 - 1;
  EXPECT_EQ(Bytes(bytes.begin() + tail - 5, bytes.begin() + tail), (Bytes{0, 0, 0, 0, 0}));
  deleteHarmonicGroup(&g, false, false);
}

TEST_F(GroupRecords, BytePhasesKeepTheNoPhaseMarkAndLoseTheLowByte) {
  HarmonicGroup g = makeTestGroup(0, 3, 1);
  // Audible levels in all three blocks keep them from being dropped as a silent tail.
  for (int b = 0; b < 3; ++b) amp(g, 0, b) = 500;
  g.harmonics[0]->phases[0] = 0x1234;
  g.harmonics[0]->phases[1] = kTQNoPhase;
  // Shows that the low byte is cut off, not rounded: rounding would give 0xFF00 where 0xFE00 is
  // expected.
  g.harmonics[0]->phases[2] = 0xFEFF;
  HarmonicGroup back{};
  ASSERT_TRUE(readGroup(groupRecord(&g), &back));
  EXPECT_EQ(back.harmonics[0]->phases[0], 0x1200);
  EXPECT_EQ(back.harmonics[0]->phases[1], kTQNoPhase);
  EXPECT_EQ(back.harmonics[0]->phases[2], 0xFE00);
  deleteHarmonicGroup(&back, false, false);
  deleteHarmonicGroup(&g, false, false);
}

TEST_F(GroupRecords, OldInstrumentIdsAreRenumbered) {
  HarmonicGroup g = makeTestGroup(0, 2, 1);
  // Ids 2 and 5 come back as 1 and 4, while 9 stays 9, so the renumbering is not a plain
  // subtraction for every id.
  g.candidates[0].instrumentId = 2;
  g.candidates[3].instrumentId = 5;
  g.candidates[4].instrumentId = 9;
  HarmonicGroup back{};
  ASSERT_TRUE(readGroup(groupRecord(&g), &back));
  EXPECT_EQ(back.candidates[0].instrumentId, 1);
  EXPECT_EQ(back.candidates[3].instrumentId, 4);
  EXPECT_EQ(back.candidates[4].instrumentId, 9);
  deleteHarmonicGroup(&back, false, false);
  deleteHarmonicGroup(&g, false, false);
}

TEST_F(GroupRecords, RoundTripWithinQuantisation) {
  // Blocks 100 up to, but not including, 300, with four harmonics and two layers. The per-block
  // arrays count from the group's start, whereas amp() takes absolute blocks, hence 100 + b there
  // and b elsewhere.
  HarmonicGroup g = makeTestGroup(100, 200, 4, 2);
  for (int b = 0; b < 200; ++b) {
    // The pitch swings half a semitone each way and moves by at most about 12 steps per block, so
    // this curve exercises the step bytes, not the escapes of the jump test.
    g.frequency[b] = 220.0f * std::pow(2.0f, std::sin(b * 0.05f) / 24.0f);  // vibrato
    g.centre[b] = 220.0f;
    g.stereoPosition[b] = static_cast<int8_t>(b < 100 ? 10 : -20);
    for (int h = 0; h < 4; ++h)
      for (int l = 0; l < 2; ++l) amp(g, h, 100 + b, l) = static_cast<uint16_t>(4000 / (h + 1) + 20 * ((b + l) % 7));
    g.harmonics[1]->phases[b] = static_cast<uint16_t>(b * 300);
  }
  g.flags = kTQGroupFromSlices | kTQGroupDetached;
  g.microId = 4242;
  g.inharmonicity = 0.0005f;
  g.formantShift = 1.06f;
  g.nEffects = 1;
  g.effects[0] = HarmonicGroupEffectRecord{kTQEffectVolume, 3.0f, 0.0f, 1};
  HarmonicGroup back{};
  ASSERT_TRUE(readGroup(groupRecord(&g), &back));
  EXPECT_EQ(back.startBlock, 100);
  EXPECT_EQ(back.endBlock, 300);
  EXPECT_EQ(back.nLayers, 2);
  EXPECT_EQ(back.flags, g.flags);
  EXPECT_EQ(back.microId, 4242u);
  EXPECT_EQ(back.inharmonicity, 0.0005f);
  EXPECT_EQ(back.formantShift, 1.06f);
  ASSERT_EQ(back.nEffects, 1);
  EXPECT_EQ(back.effects[0].amount, 3.0f);
  for (int b = 0; b < 200; ++b) {
    // One whole frequency step is allowed, plus a little for float rounding.
    EXPECT_NEAR(back.frequency[b], g.frequency[b], g.frequency[b] * 0.12 / 1024 + 1e-3) << b;
    EXPECT_EQ(back.centre[b], 220.0f);
    EXPECT_EQ(back.stereoPosition[b], g.stereoPosition[b]);
    // Only the high byte of a phase survives, so the loss is at most 255.
    EXPECT_NEAR(back.harmonics[1]->phases[b], g.harmonics[1]->phases[b], 256);
    // The bound is integer arithmetic, 8400 / 255 + 1 = 33, about two amplitude steps of the
    // largest peak, 4120.
    for (int h = 0; h < 4; ++h)
      for (int l = 0; l < 2; ++l)
        EXPECT_NEAR(amp(back, h, 100 + b, l), amp(g, h, 100 + b, l), 2 * 4200 / 255 + 1) << h << " " << l << " " << b;
  }
  deleteHarmonicGroup(&back, false, false);
  deleteHarmonicGroup(&g, false, false);
}

// A record read back and written again is the record it was read from: the
// amplitudes that came back are written as they are, so that a project
// opened and saved unchanged keeps every group, block for block.
TEST_F(GroupRecords, ARecordReadBackWritesTheSameBytes) {
  struct Shape {
    const char* name;
    int layers;
    uint16_t (*level)(int block, int layer);
  };
  // The loop below calls level with b + 13 * h and divides by h + 1, so harmonics differ in both
  // place and height. In the decay, harmonic 0 falls to 4 at its block 65 and to 3 at block 66,
  // right across the audible limit.
  const Shape shapes[] = {
      // A decay into silence: the last blocks lie around the audible limit.
      {"decay to the audible limit", 1,
       [](int b, int) { return static_cast<uint16_t>(3000.0 * std::exp(-b / 9.0) + 2); }},
      // Steps of a few units under a peak below 255: runs, steps and anchors.
      {"low peak", 1, [](int b, int) { return static_cast<uint16_t>(40 + (b * 7) % 60); }},
      // Irregular levels over the whole range, two layers of their own peaks.
      {"irregular, two layers", 2,
       [](int b, int l) {
         // Unsigned arithmetic wraps, so the levels look irregular yet are the same on every run
         // and a failure can be repeated.
         uint32_t x = static_cast<uint32_t>(b * 2654435761u + l * 40503u);
         x ^= x >> 13;
         return static_cast<uint16_t>(l == 0 ? x % 65535 : x % 900);
       }},
      // A swell and a fall with a long held middle.
      {"swell and fall", 1,
       [](int b, int) { return static_cast<uint16_t>(b < 20 ? 500 * b : b < 60 ? 10000 : 10000 - 240 * (b - 60)); }},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    HarmonicGroup g = makeTestGroup(10, 100, 3, shape.layers);
    for (int h = 0; h < 3; ++h)
      for (int l = 0; l < shape.layers; ++l)
        for (int b = 0; b < 100; ++b) amp(g, h, 10 + b, l) = static_cast<uint16_t>(shape.level(b + 13 * h, l) / (h + 1));
    const Bytes first = groupRecord(&g);
    HarmonicGroup once{};
    ASSERT_TRUE(readGroup(first, &once));
    // The first write may round the levels; this second one starts from levels already rounded and
    // must change nothing. Rounding that drifted, or a different choice of runs and anchors, would
    // show up as differing bytes.
    const Bytes second = groupRecord(&once);
    EXPECT_EQ(second, first) << "written again from what was read";
    HarmonicGroup twice{};
    ASSERT_TRUE(readGroup(second, &twice));
    for (int h = 0; h < 3; ++h)
      for (int l = 0; l < shape.layers; ++l)
        for (int b = 0; b < 100; ++b) {
          // Levels must match exactly between the two reads, whereas the comparison with the
          // original allows 258 units, one step of the highest possible peak.
          ASSERT_EQ(amp(twice, h, 10 + b, l), amp(once, h, 10 + b, l)) << h << " " << l << " " << b;
          // Still the analysis's level, to a step of the layer's peak.
          EXPECT_NEAR(amp(once, h, 10 + b, l), amp(g, h, 10 + b, l), 65535 / 255 + 1) << h << " " << l << " " << b;
        }
    deleteHarmonicGroup(&twice, false, false);
    deleteHarmonicGroup(&once, false, false);
    deleteHarmonicGroup(&g, false, false);
  }
}

TEST_F(GroupRecords, EveryCutShortRecordFailsWithoutMemory) {
  HarmonicGroup g = makeTestGroup(0, 40, 3);
  for (int b = 0; b < 40; ++b) {
    // A rise of 1 Hz per block is 43 steps at 200 Hz and still about 36 near the end, so each jump
    // is escaped and many cuts fall inside a float.
    g.frequency[b] = 200.0f + b;
    for (int h = 0; h < 3; ++h) amp(g, h, b) = static_cast<uint16_t>(300 + 50 * h + 17 * b);
  }
  const Bytes full = groupRecord(&g);
  // From 4 bytes on the tag is complete, so the failure has to come from the checks on the body.
  // Nothing is freed in the loop, since a failed read must leave no memory behind.
  for (size_t n = 4; n < full.size(); ++n) {
    HarmonicGroup back{};
    EXPECT_FALSE(readGroup(Bytes(full.begin(), full.begin() + n), &back)) << "cut at " << n;
    EXPECT_EQ(back.frequency, nullptr) << n;
    EXPECT_EQ(back.amplitudePool, nullptr) << n;
  }
  deleteHarmonicGroup(&g, false, false);
}

TEST_F(GroupRecords, DamagedCountsAreRefused) {
  HarmonicGroup g = makeTestGroup(0, 10, 2);
  for (int b = 0; b < 10; ++b) amp(g, 0, b) = 1000;
  const Bytes good = groupRecord(&g);
  // Works on a fresh copy of the good record, so each case carries just one kind of damage.
  auto patched = [&](size_t at, std::initializer_list<uint8_t> values) {
    Bytes b = good;
    size_t i = at;
    for (uint8_t v : values) b[i++] = v;
    return b;
  };
  struct Case {
    Bytes bytes;
    const char* what;
  };
  // Numbers are little-endian: the four bytes 0, 0, 0, 0x80 make the lowest 32-bit integer. As a
  // start block with end 10, the length no longer fits a signed 32-bit integer. The last case
  // claims 64 repeats where only 9 blocks remain.
  const Case cases[] = {
      {patched(0, {0x01}), "a tag that is neither 0 nor the record's size"},
      {patched(8, {0, 0, 0, 0x80}), "end block far before the start"},
      {patched(4, {0x00, 0x00, 0x00, 0x80}), "start block far before the end: a huge length"},
      {patched(12, {0}), "no layers"},
      {patched(13, {49}), "more than 48 harmonics"},
      {patched(kFrequencyStreamAt + 4, {0x40 + 63}), "a frequency run past the group's end"},
  };
  for (const Case& c : cases) {
    HarmonicGroup back{};
    EXPECT_FALSE(readGroup(c.bytes, &back)) << c.what;
    EXPECT_EQ(back.frequency, nullptr) << c.what;
  }
  deleteHarmonicGroup(&g, false, false);
}

TEST_F(GroupRecords, OlderVersionReadsFloatAmplitudesWithItsScale) {
  // A version 36 record: amplitudes as values (peak float, anchor bytes),
  // read through the scale of that era into stored codes.
  HarmonicGroup g = makeTestGroup(0, 2, 1);
  Bytes b;
  // The helpers build the record by hand, low byte first, since the writer produces only the
  // current form: u32(448) appends C0 01 00 00.
  auto u8 = [&](uint32_t v) { b.push_back(static_cast<uint8_t>(v)); };
  auto u16 = [&](uint32_t v) {
    u8(v);
    u8(v >> 8);
  };
  auto u32 = [&](uint32_t v) {
    u16(v);
    u16(v >> 16);
  };
  auto f32 = [&](float v) {
    uint32_t x;
    std::memcpy(&x, &v, 4);
    u32(x);
  };
  u32(448);
  u32(0);
  u32(2);
  u8(1);
  u8(1);
  f32(300.0f);
  u8(0x40);  // frequencies: 300 and a repeat
  // One centre per block; they are present because the default flags do not include
  // kTQRecordNoCentres.
  f32(300.0f);
  f32(300.0f);  // centres
  u8(0);
  u8(0x80);
  u8(2);  // stereo: 0 and a run of 2 (one too many: refused below)
  (void)g;
  Bytes header = b;
  b = header;
  // Replaces the mark and count with a second literal 0, which makes exactly two positions. The
  // untouched header, whose literal and run of 2 claim three, is kept for the refusal at the end.
  b.resize(header.size() - 2);  // stereo: 0, 0
  u8(0);
  for (int i = 0; i < 8; ++i) {
    u16(0xFFFF);
    u8(0);
    u8(0);
    f32(0);
  }
  u8(0);
  u16(0);
  u32(7);  // track, flags, micro id
  f32(0);  // formant shift
  u8(0);
  u32(2);
  u8(1);  // layer info, blocks stored, multiple
  f32(1000.0f);
  u8(255);
  u8(0x40);  // peak 1000, anchor at the peak, repeat
  u8(0);     // no phases
  f32(0);    // ratio
  f32(0);
  u8(0);  // inharmonicity, no effects
  HarmonicGroup back{};
  ASSERT_TRUE(readGroup(b, &back, 36));
  EXPECT_EQ(tunewrightTracks.track[0].amplitudeScale, 0.2580389678f);
  // 1000 x 0.258 is 258.04, cut to the stored code 258. The 0x40 byte repeats it for the second
  // block.
  EXPECT_EQ(amp(back, 0, 0), static_cast<uint16_t>(1000 * 0.2580389678f));
  EXPECT_EQ(amp(back, 0, 1), amp(back, 0, 0));
  EXPECT_EQ(back.harmonics[0]->phases[0], kTQNoPhase);
  EXPECT_EQ(back.microId, 7u);
  deleteHarmonicGroup(&back, false, false);
  deleteHarmonicGroup(&g, false, false);

  HarmonicGroup refused{};
  EXPECT_FALSE(readGroup(header, &refused, 36)) << "a stereo run past the end and a cut record";
}

// ---------------------------------------------------------------------------
// Noise groups

NoiseGroup makeNoise(bool selected) {
  // Three blocks of two bands, as bandEnd is exclusive (102 - 100), need six floats. The negative
  // start block checks that the sign survives the file.
  NoiseGroup g{};
  g.noiseId = 12;
  g.noiseType = 33;
  g.flags = kTQNoiseRelative;
  g.startBlock = -3;
  g.startTrim = 1;
  g.endTrim = 2;
  g.nBlocks = 3;
  g.lowestBand = 100;
  g.bandEnd = 102;
  g.undoId = 99;
  g.selected = selected ? 1 : 0;
  g.amplitudes = static_cast<float*>(std::malloc(6 * sizeof(float)));
  for (int i = 0; i < 6; ++i) g.amplitudes[i] = 0.5f * i;
  return g;
}

// The undo argument must match the one used for writing, because the record does not say whether
// it holds the id.
bool readNoise(const Bytes& bytes, NoiseGroup* g, bool undo, int version = 40) {
  FILE* f = fileOf(bytes);
  const bool ok = ReadNoiseGroupFromFile(f, g, version, undo);
  std::fclose(f);
  return ok;
}

TEST(NoiseRecords, LayoutAndRoundTrip) {
  NoiseGroup g = makeNoise(true);
  const Bytes b = written([&](FILE* f) { WriteNoiseGroupToFile(f, &g, true); });
  // 28 bytes of fixed fields and 24 of amplitudes, 52 in all. The tag stays 32 whatever the size.
  ASSERT_EQ(b.size(), 4u + 4 + 1 + 2 + 4 + 2 + 2 + 2 + 1 + 1 + 1 + 4 + 6 * 4);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{32, 0, 0, 0}));
  NoiseGroup back{};
  ASSERT_TRUE(readNoise(b, &back, true));
  EXPECT_EQ(back.noiseId, 12u);
  EXPECT_EQ(back.startBlock, -3);
  EXPECT_EQ(back.undoId, 99u);
  EXPECT_EQ(back.selected, 1);
  EXPECT_EQ(back.amplitudes[5], 2.5f);
  deleteNoiseGroup(&back);
  deleteNoiseGroup(&g);
}

TEST(NoiseRecords, ReadWithoutUndoIdComesBackUnselected) {
  NoiseGroup g = makeNoise(true);
  const Bytes b = written([&](FILE* f) { WriteNoiseGroupToFile(f, &g, false); });
  NoiseGroup back{};
  ASSERT_TRUE(readNoise(b, &back, false));
  // The group was written as selected, so the 0 shows that the selection comes back only along
  // with the undo id.
  EXPECT_EQ(back.selected, 0);
  deleteNoiseGroup(&back);
  deleteNoiseGroup(&g);
}

TEST(NoiseRecords, NullAndDamagedRecords) {
  NoiseGroup back{};
  ASSERT_TRUE(readNoise(written([](FILE* f) { WriteNoiseGroupToFile(f, nullptr, false); }), &back, false));
  EXPECT_EQ(back.startBlock, -1);

  NoiseGroup g = makeNoise(false);
  const Bytes good = written([&](FILE* f) { WriteNoiseGroupToFile(f, &g, false); });
  for (size_t n = 4; n < good.size(); ++n) {
    NoiseGroup cut{};
    EXPECT_FALSE(readNoise(Bytes(good.begin(), good.begin() + n), &cut, false)) << n;
    EXPECT_EQ(cut.amplitudes, nullptr) << n;
  }
  Bytes inverted = good;
  // The index adds up the fields before it and lands on byte 22, the band end. With the lowest
  // band at 100, a band end of 50 would give a negative band count.
  inverted[4 + 4 + 1 + 2 + 4 + 6 + 1] = 50;  // band end below the lowest band
  // Used for both failing reads without a release between them, as a refused read leaves the group
  // owning no array.
  NoiseGroup bad{};
  EXPECT_FALSE(readNoise(inverted, &bad, false));
  Bytes huge = good;
  // Both count bytes become 0xFF, so the record claims 65535 blocks of two bands, about 512 KB of
  // floats, with only 24 bytes there.
  huge[4 + 4 + 1 + 2 + 4 + 4] = 0xFF;  // block count 0xFF03: far beyond the file
  huge[4 + 4 + 1 + 2 + 4 + 5] = 0xFF;
  EXPECT_FALSE(readNoise(huge, &bad, false));
  deleteNoiseGroup(&g);
}

}  // namespace
