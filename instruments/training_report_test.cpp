/*
 * Exercises the instrument store, its comparison and its report through the store's own globals. A
 * fixture points the data folder at a fresh one, loads its empty store and catches the paths that
 * would be opened. A helper adds small made groups and then overwrites one characteristic of the
 * stored copy, so each test decides how near two instruments lie. The tests then read the results
 * back from the descriptions, the saved file, the report file or the report lines. The store and
 * the next id are process-wide, so setup and teardown both reset them.
 */
#include "instruments/training_report.h"

#include <fstream>
#include <iterator>

#include "instruments/instrument_group_store.h"
#include "instruments/test_instruments.h"
#include "runtime/paths.h"
#include "song/app_calls_null.h"
#include "song/instrument_description.h"

namespace {

// Stands in for the system's opener: it records the path and reports success, so a test can count
// the openings and read the report file without starting a program.
class OpenedDocuments final : public NullAppCalls {
 public:
  bool OpenWithSystem(const char16_t* path) override {
    opened.push_back(path);
    return true;
  }
  std::vector<std::u16string> opened;
};

class TrainingTest : public InstrumentTest {
 protected:
  void SetUp() override {
    InstrumentTest::SetUp();
    useFreshDataFolder("training");
    // The program now holds a pointer to a member of this fixture, so TearDown has to take it out
    // before the fixture is destroyed.
    App_InstallCalls(&opened_);
    g_TQNextUniqueInstrumentId = 0;
    loadInstrumentHarmonicGroups();  // the fresh folder's empty store
  }
  void TearDown() override {
    App_InstallCalls(nullptr);
    deallocateInstrumentHarmonicGroupsMemory();
    g_TQNextUniqueInstrumentId = 0;
    InstrumentTest::TearDown();
  }
  // Stores a made group of an instrument whose first characteristic is c.
  void store(uint8_t instrument, uint8_t pitch, float c) {
    HarmonicGroup* g = madeGroup(10, 5, kFluteSpectrum, 440);
    ASSERT_TRUE(addInstrumentHarmonicGroupsFromSelection(g, instrument, 1, pitch, 0));
    // The store holds its own copy, so the source group can go at once: first its buffers, then
    // the struct itself.
    freeHarmonicGroupMemory(g, false);
    std::free(g);
    // This write comes after the add has rebuilt the comparison data, so a test that depends on
    // the last c has to run the comparison again.
    g_TQInstrumentHarmonicGroup[g_TQNInstrumentHarmonicGroups - 1].instrumentDescription->pairs29[0][0] = c;
  }
  OpenedDocuments opened_;
};

TEST_F(TrainingTest, StoredGroupsGetIdsAndTheStoreIsSaved) {
  store(3, 60, 0.1f);
  store(3, 62, 0.2f);
  ASSERT_EQ(g_TQNInstrumentHarmonicGroups, 2u);
  // Ids count from the 0 set in SetUp: the first group got 0, the second 1, and 2 is next.
  EXPECT_EQ(g_TQInstrumentHarmonicGroup[1].instrumentDescription->instrumentId, 1);
  EXPECT_EQ(g_TQInstrumentHarmonicGroup[1].instrumentDescription->kind[0], 3);
  EXPECT_EQ(amp(g_TQInstrumentHarmonicGroup[1], 0, 10), 4000) << "a copy of the group";
  EXPECT_EQ(g_TQNextUniqueInstrumentId, 2u);
  // No save is called here; the adds alone must have written the file. Its first two 32-bit values
  // are checked by their low bytes, at 0 and 4.
  std::ifstream in(Filename_SemiPosixToPosix(MusicPagesFilePath(u"Default.ihg").c_str()), std::ios::binary);
  const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes[0], 2) << "next id";
  EXPECT_EQ(bytes[4], 2) << "count";
}

TEST_F(TrainingTest, CharacteristicsThatTellInstrumentsApartRankThemAndTheReportSaysSo) {
  // Two instruments, each two groups close in the first characteristic and
  // far from the other instrument's.
  store(3, 60, 0.10f);
  store(3, 61, 0.12f);
  store(9, 60, 0.80f);
  store(9, 61, 0.83f);
  TQCreateInstrumentComparisonData(true, false);
  TQInstrumentDescription* d = g_TQInstrumentHarmonicGroup[0].instrumentDescription;
  // In the first characteristic group 0 differs by 0.02 from its own instrument's other group and
  // by 0.70 or more from instrument 9.
  EXPECT_LT(d->pairs30[0][0], 1.0f) << "effective: same instrument nearer than the other";
  EXPECT_GT(d->pairs30[0][1], 0.0f);
  TQInstrumentCandidate out[8];
  // The last argument leaves out group 0 itself, which would otherwise be its own closest match.
  const int n = createInstrumentCandidatesForInstrumentDescription(d, out, 8, 1, 0);
  ASSERT_GE(n, 1);
  EXPECT_EQ(out[0].group, 1u) << "the other group of the same instrument first";
  EXPECT_EQ(out[0].characteristic, 0);

  ASSERT_EQ(opened_.opened.size(), 1u);
  const std::string path = Filename_SemiPosixToPosix(opened_.opened[0].c_str());
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes[0], '>') << "UTF-16LE without a byte-order mark";
  EXPECT_EQ(bytes[1], 0);
  std::u16string text;
  // Each byte goes through uint8_t first, since a negative char would set the high bits of the
  // joined unit.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
  EXPECT_EQ(text.rfind(u">> Local Pitches\r\nCharacteristic,At Top:,Correct,Usage,Accuracy,Score,Overall:", 0), 0u);
  // Correct 4 of usage 4 gives 100.0: one decision for each of the four stored groups.
  EXPECT_NE(text.find(u"\r\nSpectral Centroid,,4,4,100.0,"), std::u16string::npos) << "first: it decided every group";
  EXPECT_NE(text.find(u"\r\nUNDETERMINED,,0,0,"), std::u16string::npos);
  EXPECT_NE(text.find(u"INSTRUMENT DEFINITION USAGE:"), std::u16string::npos);
}

TEST_F(TrainingTest, AGroupWithNothingToCompareWithIsUndetermined) {
  store(3, 60, 0.1f);
  const std::vector<std::u16string> lines = TQInstrumentComparisonReport();
  const auto at = std::find(lines.begin(), lines.end(), u"SUITABLE CHARACTERISTIC UNDETERMINED FOR:");
  ASSERT_NE(at, lines.end());
  ASSERT_NE(at + 1, lines.end());
  // The quotes keep the comma in the label inside one CSV field. Blocks 10-15 are start 10 plus 5
  // blocks, the end being exclusive.
  EXPECT_EQ(*(at + 1), u"\"Group 0 (blocks 10-15) [3, Medium-Loud]\"");
  EXPECT_EQ(lines.back().rfind(u"TOTAL,,0,0,", 0), 0u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), u"Group 0 (blocks 10-15),,INACTIVE"), lines.end());
}

TEST_F(TrainingTest, AFullStoreTakesNoMore) {
  ASSERT_TRUE(allocateInstrumentHarmonicGroupsMemory(false));
  // Only the count is raised, no slot is filled; it must be 0 again before TearDown frees the
  // store. The check below is an EXPECT, so that clean-up runs even when it fails.
  g_TQNInstrumentHarmonicGroups = kTQMaxInstrumentHarmonicGroups;
  HarmonicGroup* g = madeGroup(10, 5, kFluteSpectrum, 440);
  EXPECT_FALSE(addInstrumentHarmonicGroupsFromSelection(g, 3, 0, 60, 0));
  g_TQNInstrumentHarmonicGroups = 0;
  freeHarmonicGroupMemory(g, false);
  std::free(g);
}

}  // namespace
