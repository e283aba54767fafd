/*
 * Checks the learning of note models from the file name to the stored definition. The fixture puts
 * a table of made blocks behind the global track 0, and the tests write peaks into it and run
 * findNotes and AnalyseNote over them. Expected values follow from the block numbers and
 * amplitudes written, so changing a made sound means working them out again. Refused input is
 * checked through the growth of the alert history and the text of its entries.
 */
#include "instruments/note_learning.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "instruments/instrument_definitions.h"
#include "instruments/test_instruments.h"
#include "platform/alerts.h"
#include "runtime/paths.h"
#include "song/frequency_records.h"
#include "spectrum/instrument_models.h"

namespace {

// A track whose frequency-table window holds 100 made blocks of 10 ms.
class NoteLearningTest : public InstrumentTest {
 protected:
  // The track only points into blocks, so the vector must not be resized while a test runs.
  void SetUp() override {
    InstrumentTest::SetUp();
    blocks.assign(100, LoudestFrequencies{});
    TunewrightTrack& t = tunewrightTracks.track[0];
    t.ftLoudest = blocks.data();
    t.ftFirstBlockInMem = 0;
    t.ftEndBlockInMem = 100;
  }
  // The track is global and outlives the fixture; its pointer is cleared before the vector goes.
  void TearDown() override {
    tunewrightTracks.track[0].ftLoudest = nullptr;
    InstrumentTest::TearDown();
  }
  // Appends without a check for room, so a test must keep the peaks of a block within its entries.
  void peak(uint32_t block, float f, uint8_t amplitude) {
    LoudestFrequencies& b = blocks[block];
    b.entries[b.nEntries++] = {f, 0, amplitude, amplitude, 0, 0};
  }
  // Tests compare this with an earlier count, so alerts already in the history do not matter.
  static size_t alerts() { return Alert_History().size(); }

  std::vector<LoudestFrequencies> blocks;
};

TEST_F(NoteLearningTest, SampleFileNames) {
  std::u16string a, b, c;
  float tuning;
  uint8_t lowest, highest, pitch;
  int count;
  ASSERT_TRUE(parseInstrumentFilename(u"/samples/Flute_Wood_Solo_442_C4_C7.wav", a, b, c, tuning, lowest, highest,
                                      count));
  EXPECT_EQ(a, u"Flute");
  EXPECT_EQ(c, u"Solo");
  EXPECT_EQ(tuning, 442.0f);
  EXPECT_EQ(lowest, 60);
  EXPECT_EQ(highest, 96);
  EXPECT_EQ(count, 0);
  // The two underscores leave the tuning field empty, and the seventh field is the count.
  ASSERT_TRUE(parseInstrumentFilename(u"Oboe_x_y__A3_A5_1.aif", a, b, c, tuning, lowest, highest, count));
  EXPECT_EQ(tuning, 440.0f) << "an empty tuning is 440 Hz";
  EXPECT_EQ(count, 1);
  ASSERT_TRUE(parseInstrumentFilenameSP(u"Oboe_x_y_415_G#4.wav", a, b, c, tuning, pitch, count));
  // G#4 is 12 * 5 + 7 + 1 = 68.
  EXPECT_EQ(pitch, 68);
  EXPECT_EQ(tuning, 415.0f);

  // Three fields, then eight, then a lowest note without its octave: each call must add exactly
  // one alert.
  const size_t before = alerts();
  EXPECT_FALSE(parseInstrumentFilename(u"/s/Flute_Wood_C4.wav", a, b, c, tuning, lowest, highest, count));
  EXPECT_FALSE(parseInstrumentFilename(u"/s/F_W_S_440_C4_C7_1_9.wav", a, b, c, tuning, lowest, highest, count));
  EXPECT_FALSE(parseInstrumentFilename(u"/s/F_W_S_440_C_C7.wav", a, b, c, tuning, lowest, highest, count));
  const auto history = Alert_History();
  // Asserted, as the lines below index the three new entries.
  ASSERT_EQ(history.size(), before + 3);
  EXPECT_EQ(history[before].params[0],
            u"There are too few instrument definition parameters in filename data in 'Flute_Wood_C4'");
  EXPECT_EQ(history[before + 1].params[0],
            u"There are too many instrument definition parameters in filename data in 'F_W_S_440_C4_C7_1_9'");
  EXPECT_EQ(history[before + 2].params[0], u"Cannot interpret pitch in 'C'");
}

TEST_F(NoteLearningTest, PitchNames) {
  // Covers small letters, accidentals apart from the letter, a missing octave in both modes and a
  // letter beyond G; 0 stands for a refusal.
  const struct {
    const char16_t* text;
    bool strict;
    uint8_t note;
  } cases[] = {
      {u"C4", true, 60},  {u"c#4", true, 61}, {u"Bb3", true, 58}, {u"b3", true, 59},  {u"A4", true, 69},
      {u"E b5", true, 75}, {u"Eb", false, 63}, {u"Eb", true, 0},   {u"H4", true, 0},   {u"C-1x9", true, 24},
  };
  for (const auto& c : cases) EXPECT_EQ(convertPitchToSemitones(c.text, c.strict), c.note) << (&c - cases);
  EXPECT_FLOAT_EQ(closestSemitonalFrequency(450, 440), 440);
  // 225 Hz lies 11.7 semitones under 442, which rounds to 12: an octave down, 221.
  EXPECT_NEAR(closestSemitonalFrequency(225, 442), 221, 1e-3);
  // Takes the programs on both sides of the range edges, such as 5 and 6 or 39 and 40.
  const struct {
    uint8_t program, notes;
  } chords[] = {{0, 12}, {5, 12}, {6, 1}, {8, 12}, {11, 4}, {24, 6}, {31, 6}, {32, 4}, {39, 4}, {40, 2}, {41, 1}};
  for (const auto& c : chords) EXPECT_EQ(getMaxNotesInChord(c.program), c.notes) << int(c.program);
}

TEST_F(NoteLearningTest, RunsAndTheirHarmonics) {
  // Two steady tones an octave apart in blocks 10 to 29, each slightly above an A of the 440
  // tuning, so that measured and nominal frequency differ.
  for (uint32_t k = 10; k < 30; ++k) {
    peak(k, 220.5f, k < 25 ? 100 : 40);  // falls for the last 50 ms
    peak(k, 441.0f, 60);
  }
  // At 90 it is well over a quarter of the loudest, so it is analysed, but one block is short of
  // the three in a row a harmonic needs.
  peak(12, 1000.0f, 90);  // passes by in one block
  for (uint32_t k = 50; k < 54; ++k) peak(k, 300.0f, 100);  // too short
  // Each block sums to 30, under the 64 a run must exceed.
  for (uint32_t k = 70; k < 90; ++k) peak(k, 300.0f, 30);   // too quiet
  TQNoteRun runs[kTQMaxLearntRuns];
  ASSERT_EQ(findNotes(runs), 1);
  EXPECT_EQ(runs[0].first, 9u) << "one block before the sound";
  EXPECT_EQ(runs[0].end, 30u);
  EXPECT_EQ(findNotes(runs, 0), 0);

  TQ_Pitch pitch{};
  ASSERT_TRUE(AnalyseNote(runs[0], &pitch, 440));
  // 21 blocks of 10 ms, the silent one included.
  EXPECT_NEAR(pitch.first, 0.21, 1e-6);
  ASSERT_EQ(pitch.nHarmonics, 2);
  const TQ_Harmonic& first = *pitch.harmonics[0];
  EXPECT_FLOAT_EQ(first.frequency, 220.5f);
  EXPECT_FLOAT_EQ(first.nominalFrequency, 220.0f);
  EXPECT_EQ(first.amplitude, (15 * 100 + 5 * 40) / 21u);
  // Found from the second of 21 blocks on, 1 / 20 of the way.
  EXPECT_EQ(first.startFraction, 255 / 20);
  EXPECT_EQ(first.endFraction, 255);
  EXPECT_EQ(first.onset & 0xF, 0u) << "silent in the run's first block";
  // The second block is already at the loudest level, 15 on the scale.
  EXPECT_EQ((first.onset >> 4) & 0xF, 15u);
  EXPECT_EQ(first.unused & 0xF, 15u * 16 / 21) << "falls from the 16th block on";
  EXPECT_EQ(first.tailAmplitude, 40u);
  EXPECT_EQ(pitch.harmonics[1]->unused & 0xF, 15u) << "the second never falls";
  EXPECT_EQ(pitch.totalAmplitude, first.amplitude + pitch.harmonics[1]->amplitude);

  // The learnt model goes into a definition, which the table owns and frees
  // with the allocator it reads files with, and it survives the file.
  const TQ_Harmonic firstLearnt = first, secondLearnt = *pitch.harmonics[1];
  const uint32_t total = pitch.totalAmplitude;
  TQInstrument& ins = TQInstruments[0];
  ins = TQInstrument{40, 2, 0.0f, 440.0f, 57, 57, new TQ_Pitches[1]()};
  ins.pitches[0].nPitches = 1;
  ins.pitches[0].pitch[0] = new TQ_Pitch(pitch);  // takes over the harmonics
  g_TQnInstruments = 1;
  const std::string file = useFreshDataFolder("notelearning") + "/TQInst.dat";
  char16_t path[kPathMax];
  Filename_PosixToSemiPosix(file.c_str(), path, kPathMax);
  ASSERT_TRUE(TQWriteInstrumentDefinitions(path));
  // Emptied before reading, so that what is compared afterwards can only come from the file.
  eraseTQInstruments();
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(TQReadInstrumentDefinitions(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})));
  ASSERT_EQ(g_TQnInstruments, 1u);
  const TQ_Pitch& read = *TQInstruments[0].pitches[0].pitch[0];
  ASSERT_EQ(read.nHarmonics, 2);
  EXPECT_EQ(read.totalAmplitude, total);
  EXPECT_EQ(read.harmonics[0]->onset, firstLearnt.onset);
  EXPECT_EQ(read.harmonics[0]->modulation, firstLearnt.modulation);
  EXPECT_EQ(read.harmonics[0]->unused, firstLearnt.unused);
  EXPECT_EQ(read.harmonics[1]->frequency, secondLearnt.frequency);
  eraseTQInstruments();
}

TEST_F(NoteLearningTest, TooManyHarmonicsAreRefused) {
  // 33 tones a semitone apart, far enough for the half-semitone test to keep them separate, and
  // all equally loud and steady, so each one counts as a harmonic.
  for (uint32_t k = 10; k < 30; ++k)
    for (int s = 0; s < 33; ++s) peak(k, getFrequencyFromSemitone(40 + s, 440), 100);
  TQNoteRun run{9, 30};
  TQ_Pitch pitch{};
  const size_t before = alerts();
  EXPECT_FALSE(AnalyseNote(run, &pitch, 440));
  // The refusal comes before the pitch is given any harmonics.
  EXPECT_EQ(pitch.nHarmonics, 0);
  ASSERT_EQ(alerts(), before + 1);
  EXPECT_EQ(Alert_History().back().params[0],
            u"Cannot learn note as found too many harmonics - Increase MAX_TQ_HARMONICS definition in Instruments.h");
}

}  // namespace
