// Tests of the frequency-table blocks of the time clipboard: what a copy
// writes into its temporaries (and which detected entries the selection
// keeps), how a paste puts blocks into the track's pair with the index
// following them, and the damaged clipboards a paste refuses untouched.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/alerts.h"
#include "runtime/paths.h"
#include "song/engine_test_fixture.h"
#include "song/selection.h"
#include "song/waveview_calls.h"
#include "song/work_files.h"
#include "waveview/clipboard_audio.h"
#include "waveview/song_calls.h"
#include "waveview/time_clipboard.h"
#include "waveview/undo_test_song.h"

namespace {

using namespace undo_test;

// One block's three tables, in the order that writeFTBlock and readFTBlock take them. The
// initialisers start each record with zero entries, so a test fills in only the entries it needs.
struct Record {
  LoudestFrequencies loudest{};
  LoudestFrequencies original{};
  DetectedFrequencies detected{};
};

std::string posix(const std::u16string& colonPath) { return Filename_SemiPosixToPosix(colonPath.c_str()); }

// The path of track 0's work file with this extension; the tests here work on that one track.
std::string trackFile(const char16_t* ext) {
  char16_t path[kPathMax];
  TQMakeWorkFilePath(path, 0, ext);
  return Filename_SemiPosixToPosix(path);
}

// Reads a file as little-endian 32-bit words, the inverse of writeWords. Up to three bytes left
// over at the end are dropped, and an empty file gives an empty vector.
std::vector<uint32_t> words(const std::string& path) {
  const std::vector<uint8_t> b = readFile(path);
  std::vector<uint32_t> w;
  // The bound is written as i + 4 <= size because size - 4 would wrap round to a huge value for a
  // file shorter than four bytes.
  for (size_t i = 0; i + 4 <= b.size(); i += 4)
    w.push_back(b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (static_cast<uint32_t>(b[i + 3]) << 24));
  return w;
}

// Gives each test a fresh data folder and a song whose two notes meet at 0.25 s, with nothing
// selected and no pitch adjustment. A test then writes its own track pair, copies from it and
// pastes back into it.
class ClipboardTablesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    useFreshDataFolder("cliptables");
    TQInstallWaveviewCalls();
    buildSong(2, 0, 1);  // notes [0, 0.25) and [0.25, 0.5) s, both MIDI 57
    Alert_ClearHistory();
    // The adjustment and the selection are globals, so a value left by an earlier test would
    // change what a paste or a selective copy does here.
    g_TQClipboardPitchAdjustment = 0;
    // The selection list is the fixture's own array; a test fills selected_ and then raises the
    // count, which starts at 0.
    g_TQSelectedNotes = selected_;
    g_TQnSelectedNotes = 0;
  }
  void TearDown() override {
    g_TQClipboardPitchAdjustment = 0;
    EngineTest::TearDown();
    Waveview_InstallCalls(nullptr);
  }

  // Block b's record: one peak at 100 + b Hz (width 2 Hz), detected entries
  // at 220 Hz (MIDI 57) and 330 Hz (MIDI 64).
  static Record record(uint32_t b) {
    Record r;
    r.loudest.nEntries = r.original.nEntries = 1;
    // The frequency names the block: after a copy or paste, a first peak of 106 Hz shows that the
    // record came from block 6, unmoved.
    r.loudest.entries[0] = r.original.entries[0] = LoudestFrequencyEntry{100.0f + b, 2.0f, 50, 50, 0, 0};
    r.detected.nEntries = 2;
    r.detected.entries[0] = DetectedFrequencyEntry{220.0f, 0.5f, 9};
    r.detected.entries[1] = DetectedFrequencyEntry{330.0f, 0.5f, 7};
    return r;
  }

  // The track's "ft"/"fi" pair of n blocks, written by the program's own
  // record writer.
  void writeTrackPair(uint32_t n) {
    FILE* data = std::fopen(trackFile(kTQFTDataExt).c_str(), "wb");
    // The track's index is the block count followed by an offset and a size for each block, so
    // block b has its offset at word 1 + 2b and its size at word 2 + 2b.
    std::vector<uint32_t> index{n};
    for (uint32_t b = 0; b < n; ++b) {
      const Record r = record(b);
      // The offset must be taken before the record is written, since the write moves the file
      // position on to the start of the next one.
      index.push_back(static_cast<uint32_t>(std::ftell(data)));
      index.push_back(writeFTBlock(data, b, &r.loudest, &r.original, &r.detected));
    }
    std::fclose(data);
    writeWords(trackFile(kTQFTIndexExt), index);
  }
  static void writeWords(const std::string& path, const std::vector<uint32_t>& w) {
    std::vector<uint8_t> b;
    for (uint32_t v : w)
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    writeFile(path, b);
  }

  // The records of the track's pair, read through its index.
  static std::vector<std::unique_ptr<Record>> trackRecords() {
    const std::vector<uint32_t> index = words(trackFile(kTQFTIndexExt));
    std::vector<std::unique_ptr<Record>> out;
    FILE* data = std::fopen(trackFile(kTQFTDataExt).c_str(), "rb");
    EXPECT_NE(data, nullptr);
    uint32_t expectedOffset = 0;
    // EXPECT_NE does not leave the function, so the loop tests data itself before using it.
    for (uint32_t b = 0; data && b < index[0]; ++b) {
      // Each offset must equal the sum of the sizes before it, so a paste that leaves a gap or an
      // overlap fails here even if the records themselves can be read.
      EXPECT_EQ(index[1 + 2 * b], expectedOffset) << "records lie back to back, block " << b;
      std::fseek(data, static_cast<long>(index[1 + 2 * b]), SEEK_SET);
      auto r = std::make_unique<Record>();
      // The reader's return value is compared with the size in the index, which ties the index to
      // what the data file really holds.
      EXPECT_EQ(readFTBlock(data, b, &r->loudest, &r->original, &r->detected), index[2 + 2 * b]) << "block " << b;
      expectedOffset += index[2 + 2 * b];
      out.push_back(std::move(r));
    }
    if (data) std::fclose(data);
    EXPECT_EQ(readFile(trackFile(kTQFTDataExt)).size(), expectedOffset) << "no bytes after the last record";
    return out;
  }

  TQSelectedNote selected_[8]{};
};

TEST_F(ClipboardTablesTest, ACopyWritesTheRangeWithOneOffsetPerBlock) {
  writeTrackPair(40);
  ASSERT_TRUE(copyFTBlocksToClipboard(2, 3, true));
  const std::vector<uint32_t> index = words(posix(TQClipboardFTIndexPath(false)));
  // The clipboard's index differs from the track's: it has one offset for each block and neither a
  // count nor sizes, so three blocks make three words.
  ASSERT_EQ(index.size(), 3u);
  EXPECT_EQ(index[0], 4u) << "the records follow the block count";
  FILE* f = std::fopen(posix(TQClipboardFTPath(false)).c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(File_Read32(f), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    std::fseek(f, static_cast<long>(index[i]), SEEK_SET);
    Record r;
    ASSERT_GT(readFTBlock(f, i, &r.loudest, &r.original, &r.detected), 0u);
    // Blocks 2, 3 and 4 were copied, so clipboard record 0 has its peak at 102 Hz and record 2 at
    // 104 Hz.
    EXPECT_FLOAT_EQ(r.loudest.entries[0].frequency, 102.0f + i);
    EXPECT_EQ(r.detected.nEntries, 2u) << "the whole range keeps every entry";
  }
  std::fclose(f);

  // A range past the blocks the pair holds is cut to them.
  ASSERT_TRUE(copyFTBlocksToClipboard(38, 10, true));
  // Of the ten blocks asked for from 38 on, a pair of 40 holds only 38 and 39, hence two offsets.
  EXPECT_EQ(words(posix(TQClipboardFTIndexPath(false))).size(), 2u);
}

TEST_F(ClipboardTablesTest, ACopyOfTheSelectionDropsTheUnselectedPitchesOfSoundingNotes) {
  // Blocks of 16 ms: block 5 lies in note 0 only, block 15 in both notes,
  // block 20 in note 1 only, block 40 after both.
  writeTrackPair(41);
  selected_[0] = TQSelectedNote{0, 0};
  g_TQnSelectedNotes = 1;
  // An entry is dropped when a note sounding in the block has its pitch and no selected note
  // sounding there shares it. Block 15 spans 240 to 256 ms, across the notes' border at 250 ms, so
  // selected note 0 still keeps 220 Hz. Block 20 starts at 320 ms, when note 0 is over and cannot
  // keep it.
  struct Case {
    uint32_t block;
    std::vector<float> kept;
  } cases[] = {
      {5, {220.0f, 330.0f}},   // its note's pitch is selected
      {15, {220.0f, 330.0f}},  // the selected note 0 has the same pitch as note 1
      {20, {330.0f}},          // note 1's pitch is left out; 330 Hz is no note's
      {40, {220.0f, 330.0f}},  // no note sounds
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(copyFTBlocksToClipboard(c.block, 1, false)) << c.block;
    FILE* f = std::fopen(posix(TQClipboardFTPath(false)).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Skips the four-byte block count to reach the single record copied.
    std::fseek(f, 4, SEEK_SET);
    Record r;
    readFTBlock(f, 0, &r.loudest, &r.original, &r.detected);
    std::fclose(f);
    std::vector<float> got;
    for (uint32_t i = 0; i < r.detected.nEntries; ++i) got.push_back(r.detected.entries[i].frequency);
    EXPECT_EQ(got, c.kept) << "block " << c.block;
    EXPECT_EQ(r.loudest.nEntries, 1u) << "the peak lists stay whole";
  }
}

TEST_F(ClipboardTablesTest, APasteInsertsTheBlocksMovedByThePitchAdjustment) {
  writeTrackPair(10);
  ASSERT_TRUE(copyFTBlocksToClipboard(6, 3, true));  // peaks 106, 107, 108 Hz
  // Twelve semitones are an octave, so each pasted frequency doubles: 106 Hz becomes 212 Hz.
  g_TQClipboardPitchAdjustment = 12;
  // The arguments are the block to paste at, the number of blocks to replace and the number of
  // empty blocks to write. With none replaced, the 10 blocks grow to 13 and old block 1 moves to
  // place 4.
  ASSERT_TRUE(pasteFTBlocksFromClipboard(1, 0, 0));
  const auto records = trackRecords();
  ASSERT_EQ(records.size(), 13u);
  const float expected[] = {100, 212, 214, 216, 101, 102, 103, 104, 105, 106, 107, 108, 109};
  for (size_t b = 0; b < records.size(); ++b) {
    EXPECT_FLOAT_EQ(records[b]->loudest.entries[0].frequency, expected[b]) << "block " << b;
    const bool pasted = b >= 1 && b <= 3;
    // The peak's width is scaled with its frequency, from 2 to 4 Hz, while the blocks around the
    // paste keep theirs.
    EXPECT_FLOAT_EQ(records[b]->loudest.entries[0].scaledFrequency, pasted ? 4.0f : 2.0f) << "block " << b;
    EXPECT_FLOAT_EQ(records[b]->detected.entries[1].frequency, pasted ? 660.0f : 330.0f) << "block " << b;
  }
}

TEST_F(ClipboardTablesTest, APasteReplacesBlocksOrWritesEmptyOnes) {
  writeTrackPair(10);
  ASSERT_TRUE(copyFTBlocksToClipboard(0, 2, true));  // 100, 101
  // Three blocks go and two come in, so 10 - 3 + 2 = 9 remain.
  ASSERT_TRUE(pasteFTBlocksFromClipboard(7, 3, 0));  // replaces 107..109 at the end
  auto records = trackRecords();
  ASSERT_EQ(records.size(), 9u);
  EXPECT_FLOAT_EQ(records[6]->loudest.entries[0].frequency, 106.0f);
  EXPECT_FLOAT_EQ(records[7]->loudest.entries[0].frequency, 100.0f);
  EXPECT_FLOAT_EQ(records[8]->loudest.entries[0].frequency, 101.0f);

  // A third argument above zero writes that many empty blocks in place of the clipboard's two,
  // giving 9 - 2 + 4 = 11. Old block 4 then stands at 6, and old block 8, pasted above with 101
  // Hz, at 10.
  ASSERT_TRUE(pasteFTBlocksFromClipboard(2, 2, 4));  // two blocks become four empty ones
  records = trackRecords();
  ASSERT_EQ(records.size(), 11u);
  for (uint32_t b = 2; b < 6; ++b) {
    EXPECT_EQ(records[b]->loudest.nEntries, 0u) << b;
    EXPECT_EQ(records[b]->detected.nEntries, 0u) << b;
  }
  EXPECT_FLOAT_EQ(records[6]->loudest.entries[0].frequency, 104.0f);
  EXPECT_FLOAT_EQ(records[10]->loudest.entries[0].frequency, 101.0f);
}

TEST_F(ClipboardTablesTest, ADamagedOrMissingClipboardLeavesTheTrackAsItWas) {
  writeTrackPair(6);
  // The bytes of both track files are kept before any paste, so that a refusal can be checked byte
  // for byte.
  const std::vector<uint8_t> data = readFile(trackFile(kTQFTDataExt));
  const std::vector<uint8_t> index = readFile(trackFile(kTQFTIndexExt));
  ASSERT_TRUE(copyFTBlocksToClipboard(0, 3, true));
  const std::string clip = posix(TQClipboardFTPath(false)), clipIndex = posix(TQClipboardFTIndexPath(false));
  const std::vector<uint8_t> goodClip = readFile(clip);
  const std::vector<uint32_t> goodIndex = words(clipIndex);
  struct Case {
    const char* what;
    std::vector<uint8_t> clip;
    std::vector<uint32_t> index;
  } cases[] = {
      {"a count the index does not hold", goodClip, {goodIndex[0], goodIndex[1]}},
      {"an offset past the data", goodClip, {goodIndex[0], goodIndex[1], 100000}},
      {"offsets out of order", goodClip, {goodIndex[0], goodIndex[2], goodIndex[1]}},
      {"an offset inside the count", goodClip, {0, goodIndex[1], goodIndex[2]}},
      {"a cut record", std::vector<uint8_t>(goodClip.begin(), goodClip.end() - 5), goodIndex},
      {"no data", {}, goodIndex},
  };
  for (const Case& c : cases) {
    // Both clipboard files are rewritten for every case, so each one tests its own damage and not
    // what the case before left behind.
    writeFile(clip, c.clip);
    writeWords(clipIndex, c.index);
    // This paste would replace block 1 with three blocks, so one that went ahead even partly would
    // show in the files compared below.
    EXPECT_FALSE(pasteFTBlocksFromClipboard(1, 1, 0)) << c.what;
    EXPECT_EQ(readFile(trackFile(kTQFTDataExt)), data) << c.what;
    EXPECT_EQ(readFile(trackFile(kTQFTIndexExt)), index) << c.what;
  }
  // Only the data file is removed; the index of the last case, which is a good one, stays in
  // place.
  std::remove(clip.c_str());
  EXPECT_FALSE(pasteFTBlocksFromClipboard(1, 1, 0)) << "no clipboard";
  EXPECT_EQ(readFile(trackFile(kTQFTDataExt)), data);
}

TEST_F(ClipboardTablesTest, HighResolutionRecordsTravelUnchanged) {
  // A track without the pair copies nothing and says so by success.
  ASSERT_TRUE(copyHiresFTBlocksToClipboard(0, 4));
  EXPECT_FALSE(pasteHiresFTBlocksFromClipboard(0, 0, 0)) << "the track has no pair to paste into";

  // Four raw records of 10 + 3k bytes.
  std::vector<uint8_t> data;
  std::vector<uint32_t> index{4};
  // The records are 10, 13, 16 and 19 bytes long, at offsets 0, 10, 23 and 39.
  for (uint32_t b = 0; b < 4; ++b) {
    index.push_back(static_cast<uint32_t>(data.size()));
    const uint32_t size = 10 + 3 * b;
    index.push_back(size);
    // The four records' byte values do not overlap (0 to 9, 40 to 52, 80 to 95, 120 to 138), so a
    // byte from the wrong record shows up in the comparison.
    for (uint32_t i = 0; i < size; ++i) data.push_back(static_cast<uint8_t>(b * 40 + i));
  }
  writeFile(trackFile(kTQHiresDataExt), data);
  writeWords(trackFile(kTQHiresIndexExt), index);
  g_TQClipboardPitchAdjustment = 5;  // not for high-resolution records

  ASSERT_TRUE(copyHiresFTBlocksToClipboard(2, 2));
  ASSERT_TRUE(pasteHiresFTBlocksFromClipboard(0, 1, 0));  // [2, 3, 1, 2, 3]
  const std::vector<uint8_t> got = readFile(trackFile(kTQHiresDataExt));
  // Cuts record b out of the data and index in memory, which still describe the track as it was
  // before the paste.
  auto rec = [&](uint32_t b) {
    return std::vector<uint8_t>(data.begin() + index[1 + 2 * b], data.begin() + index[1 + 2 * b] + index[2 + 2 * b]);
  };
  std::vector<uint8_t> expected;
  for (uint32_t b : {2u, 3u, 1u, 2u, 3u}) {
    const std::vector<uint8_t> r = rec(b);
    expected.insert(expected.end(), r.begin(), r.end());
  }
  EXPECT_EQ(got, expected);
  const std::vector<uint32_t> newIndex = words(trackFile(kTQHiresIndexExt));
  // The count of 5 is followed by offset and size pairs; each offset is the one before plus its
  // size, as in 16 + 19 = 35, and the last record ends at 64 + 19 = 83.
  EXPECT_EQ(newIndex, (std::vector<uint32_t>{5, 0, 16, 16, 19, 35, 13, 48, 16, 64, 19}));

  // Pasting at block 5 of 5 is allowed and appends.
  ASSERT_TRUE(pasteHiresFTBlocksFromClipboard(5, 0, 2));  // two empty records at the end
  const std::vector<uint32_t> last = words(trackFile(kTQHiresIndexExt));
  EXPECT_EQ(last[0], 7u);
  // Word 11 is the offset of block 5, 1 + 2 * 5, where the earlier data ended. An empty record
  // still takes 10 bytes, so two of them bring the file to 103.
  EXPECT_EQ(last[11], 83u);
  EXPECT_EQ(last[12], 10u);
  EXPECT_EQ(readFile(trackFile(kTQHiresDataExt)).size(), 103u);
}

}  // namespace
