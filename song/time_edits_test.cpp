// Tests of song time editing: cutting time out of a track.
#include "song/time_edits.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "runtime/paths.h"
#include "song/test_song.h"
#include "song/work_files.h"

namespace {

using TimeEdits = SongEditTest;

// Checks cuts, added time and new timelines on a fixture song of 1000 blocks of 0.01 s, through
// the public functions and the global track array. The first tests look at notes, barlines and
// block counts in memory. Later ones write small work files into a temporary folder, cut through
// removeTimeFromSong and read the bytes back, so the file helpers are tested along the path the
// program takes. Tests that change shared globals such as the busy flag or the current track put
// them back themselves.
TEST_F(TimeEdits, CutMovesLaterNotesShortensOverlappingAndRemovesInside) {
  addNote(1.0f, 2.0f);
  addNote(1.6f, 1.9f);
  addNote(3.0f, 4.0f);
  ASSERT_EQ(removeTimeFromSong(1.5f, 0.5f, false), 1);
  ASSERT_EQ(count(), 2u) << "the note inside the cut is removed";
  EXPECT_NEAR(note(0).startTime, 1.0, 1e-4);
  EXPECT_NEAR(note(0).endTime, 1.5, 1e-4);
  EXPECT_NEAR(note(0).harmonicEndTime, 1.5, 1e-4);
  EXPECT_NEAR(note(1).harmonicStartTime, 2.5, 1e-4);
  EXPECT_NEAR(note(1).harmonicEndTime, 3.5, 1e-4);
  EXPECT_NEAR(note(1).origStartTime, 2.5, 1e-4);
  EXPECT_EQ(note(1).purifiedStartTime, -1.0f);
  EXPECT_EQ(tunewrightTracks.track[0].nSampleBlocks, 950u);
}

// The surviving note moves from index 1 to 0 when the first record is removed. Comparing the
// pointer shows that its group moved along with the record and was not freed or made anew.
TEST_F(TimeEdits, CutKeepsEveryPitchGroupOfRemainingNotesAndFreesRemovedOnes) {
  addNote(1.6f, 1.9f);
  NotesFound& kept = addNote(3.0f, 4.0f);
  HarmonicGroup* keptGroup = kept.pitch[0].harmonicGroup;
  ASSERT_EQ(removeTimeFromSong(1.5f, 0.5f, false), 1);
  ASSERT_EQ(count(), 1u);
  EXPECT_EQ(note(0).pitch[0].harmonicGroup, keptGroup);
  // A removed note's group is freed with it (run under AddressSanitizer the
  // leak check shows any that is not).
}

// With the cut from 1.5 to 2.0, the barline at 1.7 goes, the one at 2.5 moves to 2.0 and the score
// start moves from 2.2 to 1.7. The barline at 5.0 would be 4.5 if the last one moved too.
TEST_F(TimeEdits, BarlinesInsideTheCutGoAndTheLastNeverMoves) {
  TunewrightTrack& t = tunewrightTracks.track[0];
  const float bars[] = {0.5f, 1.7f, 2.5f, 5.0f};
  for (float b : bars) t.barlineTime[t.nBarlines++] = b;
  t.scoreStart = 2.2f;
  ASSERT_EQ(removeTimeFromSong(1.5f, 0.5f, false), 1);
  ASSERT_EQ(t.nBarlines, 3u);
  EXPECT_NEAR(t.barlineTime[0], 0.5, 1e-4);
  EXPECT_NEAR(t.barlineTime[1], 2.0, 1e-4);
  EXPECT_NEAR(t.barlineTime[2], 5.0, 1e-4) << "the last barline stays";
  EXPECT_NEAR(t.scoreStart, 1.7, 1e-4);
}

// The range covers blocks 0 to 999; the cut is turned into 999 blocks from block 1 on, which
// leaves one.
TEST_F(TimeEdits, CuttingTheWholeTrackKeepsItsFirstBlock) {
  ASSERT_EQ(removeTimeFromSong(0.0f, 10.0f, false), 1);
  EXPECT_EQ(tunewrightTracks.track[0].nSampleBlocks, 1u);
}

TEST_F(TimeEdits, EmptyRangeAndBusySongChangeNothing) {
  addNote(1.0f, 2.0f);
  EXPECT_EQ(removeTimeFromSong(1.0f, 0.0f, false), 0);
  // The flag is global, so it must be cleared again before the test ends or later edits would be
  // refused.
  g_TQLoadingWave = true;
  EXPECT_EQ(removeTimeFromSong(0.5f, 0.5f, false), 0);
  g_TQLoadingWave = false;
  EXPECT_NEAR(note(0).startTime, 1.0, 1e-6);
  EXPECT_EQ(tunewrightTracks.track[0].nSampleBlocks, 1000u);
}

TEST_F(TimeEdits, AddingLessThanHalfABlockDoesNothing) {
  // 0.4 of a block is under the half-block limit, so the answer is 1 for nothing to do, not 0 for
  // a failure.
  EXPECT_EQ(addTimeToSong(0, static_cast<float>(0.4 * kBlock), false), 1);
  EXPECT_EQ(tunewrightTracks.track[0].nSampleBlocks, 1000u);
}

// An index of {offset, size} entries and a data file of records whose bytes
// name their block.
void writePair(const std::string& data, const std::string& index, int blocks) {
  std::ofstream d(data, std::ios::binary), i(index, std::ios::binary);
  // Writes in the host's byte order, which on a little-endian machine is the order readU32
  // expects.
  auto u32 = [&](std::ofstream& f, uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  u32(i, static_cast<uint32_t>(blocks));
  uint32_t offset = 0;
  for (int b = 0; b < blocks; ++b) {
    const uint32_t size = 12 + (b % 3) * 12;  // records of different sizes
    for (uint32_t k = 0; k < size; ++k) d.put(static_cast<char>(b));
    u32(i, offset);
    u32(i, size);
    offset += size;
  }
}

std::string posix(uint32_t track, const char16_t* ext) {
  char16_t path[kPathMax];
  TQMakeWorkFilePath(path, track, ext);
  return Filename_SemiPosixToPosix(path);
}

TEST_F(TimeEdits, CutAlsoCutsBothFrequencyTablePairs) {
  useTemporaryDataFolder();
  // The block count must match the ten records, as the range is clamped to it before the files are
  // reached.
  tunewrightTracks.track[0].nSampleBlocks = 10;
  const std::string ft = posix(0, kTQFTDataExt), fi = posix(0, kTQFTIndexExt);
  const std::string hd = posix(0, kTQHiresDataExt), hi = posix(0, kTQHiresIndexExt);
  std::filesystem::create_directories(std::filesystem::path(ft).parent_path());
  writePair(ft, fi, 10);
  writePair(hd, hi, 10);
  // Blocks 3 to 6 go. Records of 12, 24 and 36 bytes in turn put block 3 at byte 72 and block 7 at
  // 156, so the tail moves down by 84 and the data shrinks from 228 to 144 bytes.
  ASSERT_EQ(removeTimeFromSong(static_cast<float>(3 * kBlock), static_cast<float>(4 * kBlock), false), 1);
  EXPECT_EQ(tunewrightTracks.track[0].nSampleBlocks, 6u);
  for (const auto& [data, index] : {std::pair{ft, fi}, std::pair{hd, hi}}) {
    std::ifstream d(data, std::ios::binary), i(index, std::ios::binary);
    // The size comes from the file itself, so an index that was not shortened shows up as too many
    // entries: 13 values are due, the count and six pairs.
    std::vector<uint32_t> entries((std::filesystem::file_size(index)) / 4);
    i.read(reinterpret_cast<char*>(entries.data()), entries.size() * 4);
    ASSERT_EQ(entries.size(), 1u + 2 * 6) << index;
    EXPECT_EQ(entries[0], 6u);
    const int expected[] = {0, 1, 2, 7, 8, 9};
    std::vector<char> bytes((std::istreambuf_iterator<char>(d)), std::istreambuf_iterator<char>());
    uint32_t end = 0;
    for (int k = 0; k < 6; ++k) {
      const uint32_t offset = entries[1 + 2 * k], size = entries[2 + 2 * k];
      EXPECT_EQ(offset, end) << "records stay back to back";
      ASSERT_LE(offset + size, bytes.size());
      // Checking the first and last byte of a record shows both that the right block was kept and
      // that its offset and size still fit it.
      EXPECT_EQ(bytes[offset], expected[k]) << "entry " << k;
      EXPECT_EQ(bytes[offset + size - 1], expected[k]);
      end = offset + size;
    }
    EXPECT_EQ(bytes.size(), end) << "the data file ends with the last record";
  }
}

TEST_F(TimeEdits, CutTakesTheSamplesOutOfTheWorkWave) {
  useTemporaryDataFolder();
  TunewrightTrack& t = tunewrightTracks.track[0];
  // With no flags set, the track counts as having a work wave, so the cut does not pass it by.
  t.flags = 0;
  t.nSampleBlocks = 10;
  t.sampleBlockSize = 441;
  const std::string wave = posix(0, kTQWaveExt);
  std::filesystem::create_directories(std::filesystem::path(wave).parent_path());
  {
    // The inner scope closes the stream, so the whole wave is on disk before the cut opens it.
    std::ofstream w(wave, std::ios::binary);
    auto u32 = [&](uint32_t v) { w.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { w.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t frames = 4410;
    w.write("RIFF", 4);
    u32(52 + frames * 2);
    w.write("WAVE", 4);
    w.write("fmt ", 4);
    u32(16);
    u16(1);
    u16(1);
    u32(44100);
    u32(88200);
    u16(2);
    u16(16);
    w.write("fact", 4);
    u32(4);
    u32(frames);
    w.write("data", 4);
    u32(frames * 2);
    // Samples hold their block number, so a frame read back tells which block it came from.
    for (uint32_t f = 0; f < frames; ++f) u16(static_cast<uint16_t>(f / 441));  // block number
  }
  ASSERT_EQ(removeTimeFromSong(static_cast<float>(2 * kBlock), static_cast<float>(3 * kBlock), false), 1);
  std::ifstream r(wave, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(r)), std::istreambuf_iterator<char>());
  // The 56 bytes are the RIFF header, the fmt and fact chunks and the data chunk's header; seven
  // of the ten blocks remain behind them.
  ASSERT_EQ(bytes.size(), 56u + 7 * 441 * 2);
  auto u32At = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, &bytes[at], 4);
    return v;
  };
  EXPECT_EQ(u32At(4), bytes.size() - 8);
  EXPECT_EQ(u32At(44), 7u * 441) << "fact frame count";
  EXPECT_EQ(u32At(52), 7u * 441 * 2) << "data size";
  auto frameAt = [&](size_t f) {
    uint16_t v;
    std::memcpy(&v, &bytes[56 + 2 * f], 2);
    return v;
  };
  // The frames on both sides of the seam are read: frame 881 is the last of block 1 and frame 882
  // the first of block 5.
  EXPECT_EQ(frameAt(2 * 441 - 1), 1);
  EXPECT_EQ(frameAt(2 * 441), 5) << "blocks 2 to 4 are gone";
  EXPECT_EQ(frameAt(7 * 441 - 1), 9);
}

}  // namespace

namespace {

// The new track is both current and last in the list, the case that takes the first track's
// format. 24-bit stereo at 22050 Hz must come out as 16-bit mono with the same rate, hence 44100
// bytes per second.
TEST_F(TimeEdits, NewTimelineIsEmptyAndANewWaveTakesTheFirstTracksRate) {
  TunewrightTrack& t = tunewrightTracks.track[0];
  t.waveFormat.samplesPerSec = 22050;
  t.waveFormat.channels = 2;
  t.waveFormat.bitsPerSample = 24;
  tunewrightTracks.nTracks = 2;
  g_TQCurrentTrack = 1;
  TunewrightTrack& second = tunewrightTracks.track[1];
  second.nSampleBlocks = 50;
  // The work wave cannot be made here, so the answer is 0; the timeline is
  // empty and the format chosen all the same.
  EXPECT_EQ(initialiseNewSong(1, {.initialiseWave = true, .keepFiles = true}), 0);
  EXPECT_EQ(second.nSampleBlocks, 0u);
  EXPECT_EQ(second.waveFormat.samplesPerSec, 22050u);
  EXPECT_EQ(second.waveFormat.channels, 1) << "stereo is not kept";
  EXPECT_EQ(second.waveFormat.bitsPerSample, 16) << "the analysis works on 16-bit samples";
  EXPECT_EQ(second.waveFormat.avgBytesPerSec, 44100u);
  // Without a wave to make, no file is needed and the same call succeeds.
  EXPECT_EQ(initialiseNewSong(1, {.keepFiles = true}), 1);
  g_TQCurrentTrack = 0;
  tunewrightTracks.nTracks = 1;
}

}  // namespace
