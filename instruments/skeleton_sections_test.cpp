#include "instruments/skeleton_sections.h"

#include <random>

#include "instruments/percussion_notes.h"
#include "instruments/test_instruments.h"

namespace {

class SkeletonTest : public InstrumentTest {
 protected:
  // One frame of band values: value over bands [from, to), 0 elsewhere.
  static std::vector<float> bandRow(int from, int to, float value) {
    std::vector<float> row(kTQSkeletonBands, 0.0f);
    for (int b = from; b < to; ++b) row[static_cast<size_t>(b)] = value;
    return row;
  }

  // Adds noise made of many sines between f0 and f1 Hz over [start, end) s,
  // faded in and out over 30 ms (a hard edge is a click, broader than the
  // noise's band).
  static void addNoise(std::vector<float>& wave, double start, double end, double f0, double f1) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> phase(0, 6.283185307179586);
    const double rate = 44100;
    for (double f = f0; f < f1; f += 40) {
      const double p = phase(random);
      for (size_t i = static_cast<size_t>(start * rate); i < static_cast<size_t>(end * rate); ++i) {
      const double t = static_cast<double>(i) / rate;
      const double fade = std::min(1.0, std::min(t - start, end - t) / 0.03);
      wave[i] += static_cast<float>(100 * fade * std::sin(6.283185307179586 * f * t + p));
    }
    }
  }
};

TEST_F(SkeletonTest, ConsistentBandOfMadeSpectra) {
  struct Case {
    const char* what;
    int from, to;
    float value, threshold, minWidth, maxWidth;
    uint32_t consistency;
  } cases[] = {
      {"silence", 0, 0, 0, 10, 2500, 11000, 0},
      {"broad high band", 70, 150, 100, 10, 2500, 11000, 2},
      {"below the threshold", 70, 150, 100, 10000, 2500, 11000, 0},
      {"too narrow", 110, 113, 100, 10, 2500, 11000, 1},
      {"too wide", 20, 250, 100, 10, 2500, 11000, 1},
      {"centroid below 4500 Hz", 20, 45, 100, 10, 1000, 11000, 1},
  };
  for (const Case& c : cases) {
    const std::vector<float> row = bandRow(c.from, c.to, c.value);
    float low = 2000, high = 18000, strength = 0;
    EXPECT_EQ(TQConsistentBandAt(row.data(), 0, kTQSkeletonBands, 3000, 13000, c.minWidth, c.maxWidth, low, high,
                                 c.threshold, strength, 3),
              c.consistency)
        << c.what;
  }
  const std::vector<float> row = bandRow(70, 150, 100);
  float low = 0, high = 0, strength = 0;
  TQConsistentBandAt(row.data(), 0, kTQSkeletonBands, 0, 0, 2500, 11000, low, high, 10, strength, 0);
  // The band is widened by the spread on each side (1.7 deviations below,
  // 1.7 above on the mirrored upper side): bands 65 to 152.
  EXPECT_NEAR(low, 65 * 22050.0 / 256, 1);
  EXPECT_NEAR(high, 152 * 22050.0 / 256, 1);
  EXPECT_NEAR(strength, 80 * 100, 1e-3);  // bands 66 to 150, all of the band above 3500 Hz
}

TEST_F(SkeletonTest, SectionsAndPercussionNotesFromAMadeSkeletonWave) {
  std::vector<float> wave(88200, 0.0f);  // 2 s
  addNoise(wave, 0.5, 0.7, 5000, 15000);
  addNoise(wave, 1.3, 1.5, 5000, 15000);
  NotesFound& drum = madeNote(0.2f, 0.4f, kFluteSpectrum, 100);
  drum.pitch[0].harmonicGroup->candidates[0] = {kTQInstrumentId_Drums, 5, 0, 0.8f};
  TQFindSkeletonSectionsInSamples(wave.data(), static_cast<uint32_t>(wave.size()));
  const TunewrightTrack& t = tunewrightTracks.track[0];
  std::vector<TQSkeletonSection> percussion, drums;
  for (uint32_t i = 0; i < t.nSkeletonSections; ++i) {
    if (t.skeletonSections[i].instrument == kTQInstrumentId_Percussion) percussion.push_back(t.skeletonSections[i]);
    if (t.skeletonSections[i].instrument == TQSkeletonInstrumentId(kTQInstrumentId_Drums))
      drums.push_back(t.skeletonSections[i]);
  }
  ASSERT_EQ(drums.size(), 1u);
  EXPECT_EQ(drums[0].highFrequency, 500.0f);
  EXPECT_FLOAT_EQ(drums[0].level, 0.8f);
  // Each burst is one section over most of it (its faded edges may stand
  // apart), and no section lies outside the bursts.
  const double frame = 1024 / 44100.0;
  const double bursts[][2] = {{0.5, 0.7}, {1.3, 1.5}};
  for (const auto& b : bursts) {
    int long_ = 0;
    for (const TQSkeletonSection& p : percussion)
      if (p.startTime < b[1] && p.endTime > b[0] && p.endTime - p.startTime > 0.12) ++long_;
    EXPECT_EQ(long_, 1) << b[0];
  }
  for (const TQSkeletonSection& p : percussion) {
    const bool inside = (p.startTime > 0.5 - frame && p.endTime < 0.7 + frame) ||
                        (p.startTime > 1.3 - frame && p.endTime < 1.5 + frame);
    EXPECT_TRUE(inside) << p.startTime << " " << p.endTime;
    EXPECT_GT(p.lowFrequency, 3000);
    EXPECT_LT(p.highFrequency, 19000);
  }
  // One percussion note per section, in time order with the drum note.
  ASSERT_EQ(count(), percussion.size() + 1);
  EXPECT_EQ(note(0).pitch[0].harmonicGroup->candidates[0].instrumentId, kTQInstrumentId_Drums);
  for (uint32_t i = 1; i < count(); ++i) {
    EXPECT_EQ(note(i).pitch[0].harmonicGroup->candidates[0].instrumentId, kTQInstrumentId_Percussion);
    EXPECT_TRUE(note(i).pitch[0].harmonicGroup->flags & kTQGroupPercussionNote);
    EXPECT_LE(note(i - 1).startTime, note(i).startTime);
  }
  // A second run replaces the percussion notes rather than adding more (its
  // consonant scan also visits the old percussion notes, so it may find
  // fewer).
  const uint32_t notes = count();
  TQFindSkeletonSectionsInSamples(wave.data(), static_cast<uint32_t>(wave.size()));
  EXPECT_LE(count(), notes);
  EXPECT_GE(count(), 2u);
}

TEST_F(SkeletonTest, SilentSkeletonWaveGivesOnlyDrumsSections) {
  std::vector<float> wave(44100, 0.0f);
  madeNote(0.2f, 0.4f, kFluteSpectrum, 100);
  TQFindSkeletonSectionsInSamples(wave.data(), static_cast<uint32_t>(wave.size()));
  EXPECT_EQ(tunewrightTracks.track[0].nSkeletonSections, 0u);
  EXPECT_EQ(count(), 1u);
}

TEST_F(SkeletonTest, PercussionNotesGoToTheirPlaceInTime) {
  for (float s : {0.1f, 0.5f, 0.9f}) madeNote(s, s + 0.2f, kFluteSpectrum, 440);
  TQInsertPercussionNoteAt(0.05f, 0.08f, 8000, false);  // before every note
  TQInsertPercussionNoteAt(1.5f, 1.6f, 8000, false);    // after every note
  TQInsertPercussionNoteAt(0.5f, 0.6f, 8000, false);    // before the note of the same start
  ASSERT_EQ(count(), 6u);
  const float starts[] = {0.05f, 0.1f, 0.5f, 0.5f, 0.9f, 1.5f};
  for (uint32_t i = 0; i < 6; ++i) EXPECT_NEAR(note(i).startTime, starts[i], 0.011) << i;
  const HarmonicGroup* g = note(2).pitch[0].harmonicGroup;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->flags & (kTQGroupPercussive | kTQGroupPercussionNote), kTQGroupPercussive | kTQGroupPercussionNote);
  EXPECT_EQ(g->candidates[0].instrumentId, kTQInstrumentId_Percussion);
  EXPECT_EQ(g->candidates[7].instrumentId, 0xFFFF);
  EXPECT_NE(note(3).pitch[0].harmonicGroup, g);  // the moved note keeps its own group
  EXPECT_EQ(note(3).pitch[0].harmonicGroup->candidates[0].instrumentId, 0xFFFF);
}

}  // namespace
