// Tests of the upkeep of the learnt timbres: counting them by instrument,
// pitch and quality; writing a stored timbre into a group's blocks;
// adapting selected notes to an instrument's timbres or to the timbres of
// copied notes, after which they are identified as that instrument; the
// self test's report; and learning every stored note again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "instruments/identification.h"
#include "instruments/test_instruments.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "song/note_blocks.h"
#include "song/selection.h"

namespace {

class TimbreUpkeep : public InstrumentTest {
 protected:
  void TearDown() override {
    // The tests write to the global selection themselves, so it is emptied before the base class
    // takes down the notes it refers to.
    TQClearNoteSelection(false);
    InstrumentTest::TearDown();
  }
  // The group's inner memory and the structure itself are released in two steps, the structure
  // with free to match how it was allocated.
  static void freeGroup(HarmonicGroup* g) {
    freeHarmonicGroupMemory(g, false);
    std::free(g);
  }
  // Learns a made note of instrument id at f Hz, as a trusted note.
  static void learn(uint16_t id, const std::vector<double>& spectrum, float f, float time) {
    HarmonicGroup* g = madeGroup(10, 40, spectrum, f);
    // Learning reads the instrument from the first candidate, so it is set by hand here instead of
    // running an identification.
    g->candidates[0] = {id, 5, 0, 1.0f};
    TQAddHarmonicGroupFeaturesToTimbreArray(g, 5, time, nullptr);
    // The group can go at once because the learnt table keeps a group of its own.
    freeGroup(g);
  }
};

TEST_F(TimbreUpkeep, CountsByInstrumentPitchAndQuality) {
  teach(9, 72, kFluteSpectrum, 5);
  teach(9, 72, kFluteSpectrum, 3);
  teach(9, 75, kFluteSpectrum, 5);
  teach(11, 72, kClarinetSpectrum, 5);
  // A 0 leaves pitch or quality open. Instrument 9 has three notes: two at pitch 72, two of
  // quality 5, and one that is both pitch 72 and quality 3. Instrument 12 was never taught.
  const struct {
    uint32_t instrument;
    uint8_t pitch, quality;
    uint32_t count;
  } cases[] = {{9, 0, 0, 3}, {9, 72, 0, 2}, {9, 0, 5, 2}, {9, 72, 3, 1}, {11, 0, 0, 1}, {12, 0, 0, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(TQCountNTimbreDescs(c.instrument, c.pitch, c.quality), c.count)
        << c.instrument << " " << int{c.pitch} << " " << int{c.quality};
}

TEST_F(TimbreUpkeep, AWrittenTimbreScalesToEachBlocksTotalAndLeavesTheOtherBlocks) {
  HarmonicGroup* g = madeGroup(0, 20, {1000, 1000, 1000, 1000}, 440.0f);
  TQTimbreDesc t{};
  t.nHarmonics = 3;
  // The amplitudes add up to 4, so the first harmonic should take half of a block's total and the
  // second a quarter.
  t.amplitude[0] = 2, t.amplitude[1] = 1, t.amplitude[2] = 1;
  // Both values are read before writing. The amplitude from block 4 also serves for blocks 8 and
  // 10, as the made group is the same in all its blocks.
  const double total = harmonicBlockTotalAmp(g, 5, 0), before = harmonicBlockAmp(g, 0, 4, 0);
  int block = 5;
  TQWriteTimbreToBlocks(&t, g, block, 3);
  // A start of 5 and a width of 3 cover blocks 5, 6 and 7; blocks 4 and 8 are the neighbours that
  // must stay unchanged.
  for (int k = 5; k < 8; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(harmonicBlockAmp(g, 0, k, 0), total / 2, total * 0.01);
    EXPECT_NEAR(harmonicBlockAmp(g, 1, k, 0), total / 4, total * 0.01);
    EXPECT_EQ(harmonicBlockPhase(g, 0, k, 0), kTQNoPhaseValue);
  }
  EXPECT_EQ(harmonicBlockAmp(g, 0, 4, 0), before) << "before the window";
  EXPECT_EQ(harmonicBlockAmp(g, 0, 8, 0), before) << "after the window";
  // It has harmonics but no amplitude, so its total is 0 and the function must return before
  // dividing by it.
  TQTimbreDesc silent{};
  silent.nHarmonics = 2;
  block = 10;
  TQWriteTimbreToBlocks(&silent, g, block, 3);
  EXPECT_EQ(harmonicBlockAmp(g, 0, 10, 0), before) << "a timbre of no amplitude writes nothing";
  freeGroup(g);
}

TEST_F(TimbreUpkeep, SelectedNotesAdaptedToAnInstrumentAreIdentifiedAsIt) {
  teach(9, 72, kFluteSpectrum);
  teach(11, 72, kClarinetSpectrum);
  // 523.25 Hz is MIDI note 72, the pitch both instruments were taught at, so the spectrum alone
  // decides between them.
  NotesFound& played = madeNote(0.1f, 0.5f, kFluteSpectrum, 523.25f);
  HarmonicGroup* g = played.pitch[0].harmonicGroup;
  TQCalculateInstrumentIdsForGroup(g, -1);
  // The note must start out as instrument 9, or the later change to 11 would prove nothing.
  ASSERT_EQ(g->candidates[0].instrumentId, 9);
  g_TQSelectedNotes[g_TQnSelectedNotes++] = TQSelectedNote{0, 0};
  TQAdaptSelectionToInstrument(0, nullptr);
  EXPECT_EQ(g->candidates[0].instrumentId, 9) << "instrument 0 changes nothing";
  // No identification is called afterwards: adapting does that itself, and this checks that it
  // does.
  TQAdaptSelectionToInstrument(11, nullptr);
  EXPECT_EQ(g->candidates[0].instrumentId, 11);
}

TEST_F(TimbreUpkeep, SelectedNotesTakeTheTimbreOfTheCopiedNotes) {
  teach(9, 72, kFluteSpectrum);
  teach(11, 72, kClarinetSpectrum);
  NotesFound& played = madeNote(0.1f, 0.5f, kFluteSpectrum, 523.25f);
  HarmonicGroup* g = played.pitch[0].harmonicGroup;
  NotesFound copied = madeNote(1.0f, 1.4f, kClarinetSpectrum, 523.25f);
  // Learning a copied note reads its first candidate, so that candidate has to be filled before
  // the note is used as a source.
  TQCalculateInstrumentIdsForGroup(copied.pitch[0].harmonicGroup, -1);  // copied notes are identified
  g_TQSelectedNotes[g_TQnSelectedNotes++] = TQSelectedNote{0, 0};
  TQAdaptSelectionToClipboardNotes(&copied, 1);
  // Identified once more against the shared tables, not the private set, so the result shows that
  // the note's blocks now carry the other timbre.
  TQCalculateInstrumentIdsForGroup(g, -1);
  EXPECT_EQ(g->candidates[0].instrumentId, 11);
  EXPECT_EQ(g_TQnTimbreGroupDescs, 2u) << "the copied notes are learnt privately";
}

TEST_F(TimbreUpkeep, TheSelfTestReportsAndRelearningKeepsEveryInstrumentsNotes) {
  // The process id in the name keeps runs at the same time out of each other's folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("timbre-upkeep-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  char16_t saved[kPathMax];
  // The path is a global that other tests use too, so it is kept here and put back at the end.
  Uni_strncpy(saved, MusicPagesPath, kPathMax);
  Filename_PosixToSemiPosix(folder.string().c_str(), MusicPagesPath, kPathMax);
  char16_t reportPath[kPathMax];
  MakeMusicPagesFileName(reportPath, u"InstSelfTest.txt");
  const std::filesystem::path report = Filename_SemiPosixToPosix(reportPath);
  std::filesystem::create_directories(report.parent_path());

  // Two notes of each instrument a tone apart, each sounding a little
  // different: every one is new, and each is tested against its neighbour.
  learn(9, kFluteSpectrum, 523.25f, 1.0f);
  learn(9, {4000, 1700, 150, 180, 20, 10}, 587.33f, 2.0f);
  learn(11, kClarinetSpectrum, 523.25f, 3.0f);
  learn(11, {3000, 80, 2700, 60, 1000, 200, 600, 40}, 587.33f, 4.0f);
  ASSERT_EQ(g_TQnTimbreGroupDescs, 4u);
  for (uint32_t i = 0; i < g_TQnTimbreGroupDescs; ++i) EXPECT_NE(g_TQTimbreGroupDescs[i]->group, nullptr) << i;

  ASSERT_TRUE(TQSelfTestTimbreDescriptions());
  std::ifstream in(report, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::u16string text;
  // The report is made of 16-bit units with the low byte first; two bytes are joined into one
  // unit.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
  // Searching backwards from position 0 can match only at the very start, so this tests how the
  // text begins.
  EXPECT_EQ(text.rfind(u"Number of notes taught: 4\r\n", 0), 0u);
  EXPECT_NE(text.find(u"Overall match score: "), std::u16string::npos);
  EXPECT_NE(text.find(u"Flute\r\n-\r\nRatio: "), std::u16string::npos);
  EXPECT_NE(text.find(u"Clarinet\r\n-\r\nRatio: "), std::u16string::npos);

  TQRegenerateTimbreDescriptions();
  // The notes were learnt at quality 5, so finding two there shows that relearning kept both the
  // instrument and the quality.
  EXPECT_EQ(TQCountNTimbreDescs(9, 0, 5), 2u);
  EXPECT_EQ(TQCountNTimbreDescs(11, 0, 5), 2u);
  // The copies used for relearning have been freed by now, so the table must hold groups of its
  // own again.
  for (uint32_t i = 0; i < g_TQnTimbreGroupDescs; ++i) EXPECT_NE(g_TQTimbreGroupDescs[i]->group, nullptr) << i;

  Uni_strncpy(MusicPagesPath, saved, kPathMax);
  std::filesystem::remove_all(folder);
}

}  // namespace
