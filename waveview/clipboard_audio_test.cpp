// Tests of the clipboard audio: a copied range on the pasteboard as a RIFF
// WAVE whose sizes match the range (read back with libsndfile, a reader
// independent of ours), a paste of it and of silence into the work wave,
// and the refusals that leave everything as it was.
#include "waveview/clipboard_audio.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "audio_io/raw_wave.h"
#include "platform/alerts.h"
#include "platform/toolbox/pasteboard.h"
#include "song/engine_test_fixture.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "waveview/song_calls.h"
#include "waveview/undo_ring.h"
#include "waveview/selection.h"
#include "waveview/undo_test_song.h"

namespace {

using namespace undo_test;

// What libsndfile reads from a wave file.
struct SoundFile {
  // libsndfile wants the format field zeroed before a file is opened for reading, which the braces
  // take care of.
  SF_INFO info{};
  std::vector<short> samples;
  bool ok = false;
};

// A frame holds one sample per channel, so the buffer takes frames times channels shorts. A file
// that doesn't open returns with ok false and no samples, and ok also stays false when fewer
// samples arrive than the header announces, so a data size larger than the file shows up here.
SoundFile readSound(const std::string& path) {
  SoundFile s;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &s.info);
  if (!f) return s;
  s.samples.resize(static_cast<size_t>(s.info.frames * s.info.channels));
  s.ok = sf_read_short(f, s.samples.data(), static_cast<sf_count_t>(s.samples.size())) ==
         static_cast<sf_count_t>(s.samples.size());
  sf_close(f);
  return s;
}

// Little-endian, as RIFF stores its sizes; the caller makes sure that four bytes exist from at.
// The top byte is widened to unsigned before the shift because a byte of 0x80 or more shifted by
// 24 doesn't fit a signed int.
uint32_t u32At(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Gives each test a fresh data folder, a song built anew, an empty pasteboard and an empty alert
// history, so that change counts, alerts and files seen in a test come from that test. The song's
// track starts without a work wave of its own; a test that needs one calls giveTrackWave, keeps
// the bytes it returns and compares them with waveData after a paste.
class ClipboardAudioTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    folder_ = useFreshDataFolder("clipaudio");
    TQInstallWaveviewCalls();
    resetTQUndoBuffer();
    buildSong(2, 0, 1);
    tb::PasteboardClear();
    Alert_ClearHistory();
    g_TQClipboardObjectType = 0;
  }
  // The undo buffer is reset while the base fixture is still up, and the calls installed in SetUp
  // are taken out last.
  void TearDown() override {
    resetTQUndoBuffer();
    EngineTest::TearDown();
    Waveview_InstallCalls(nullptr);
  }

  TunewrightTrack& track() { return tunewrightTracks.track[0]; }
  // The sample bytes behind the 44-byte header (12 bytes RIFF, 24 format chunk, 8 data chunk
  // head), on the assumption that the data chunk runs to the end of the file. A missing or shorter
  // file gives an empty vector, so comparisons fail instead of reading out of range.
  std::vector<uint8_t> waveData() {
    const std::vector<uint8_t> file = readFile(workWavePath(0));
    return file.size() < 44 ? std::vector<uint8_t>{} : std::vector<uint8_t>(file.begin() + 44, file.end());
  }
  std::string clipboardFile() const { return Filename_SemiPosixToPosix(TQClipboardWavePath().c_str()); }

  std::string folder_;
};

TEST_F(ClipboardAudioTest, TheCopiedRangeIsAWholeWaveOnThePasteboard) {
  const std::vector<uint8_t> data = giveTrackWave(2, 16, 30 * kBlockSamples);
  ASSERT_TRUE(copyWavesToClipboard(4, 3));

  std::vector<uint8_t> riff;
  ASSERT_TRUE(tb::PasteboardCopyFlavor(tb::kPasteboardFlavorWave, riff));
  // Two channels of 16 bits make 4 bytes a frame. The range starts 4 blocks in and is 3 blocks
  // long, so an offset counted in samples instead of frames would pick other bytes.
  const size_t frame = 4, first = 4 * kBlockSamples * frame, bytes = 3 * kBlockSamples * frame;
  // The RIFF size leaves out the "RIFF" tag and the size field itself, hence 8 less than the
  // whole; offset 40 is the data chunk's size in a 44-byte header.
  EXPECT_EQ(u32At(riff, 4), riff.size() - 8) << "RIFF size";
  EXPECT_EQ(u32At(riff, 40), bytes) << "data size";
  const std::string path = folder_ + "/pasteboard.wav";
  writeFile(path, riff);
  const SoundFile sound = readSound(path);
  ASSERT_TRUE(sound.ok);
  EXPECT_EQ(sound.info.channels, 2);
  EXPECT_EQ(sound.info.samplerate, static_cast<int>(kRate));
  EXPECT_EQ(sound.info.frames, static_cast<sf_count_t>(3 * kBlockSamples));
  EXPECT_EQ(sound.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
  EXPECT_EQ(std::vector<uint8_t>(riff.begin() + 44, riff.end()),
            std::vector<uint8_t>(data.begin() + static_cast<long>(first),
                                 data.begin() + static_cast<long>(first + bytes)));
  EXPECT_TRUE(std::filesystem::exists(clipboardFile()));
  // The process id in the path keeps two running copies from overwriting each other's copied
  // audio.
  EXPECT_NE(clipboardFile().find(std::to_string(getpid())), std::string::npos) << "one running copy's file";
}

TEST_F(ClipboardAudioTest, APasteInsertsTheCopiedAudioAndMovesTheRest) {
  const std::vector<uint8_t> data = giveTrackWave(1, 16, 20 * kBlockSamples);
  ASSERT_TRUE(copyWavesToClipboard(2, 2));
  ASSERT_TRUE(pasteWavesFromClipboard(10, 1, 0));  // replaces block 10

  const size_t block = kBlockSamples * 2;
  // The wave is pieced together from the original: blocks 0 to 9, the copied blocks 2 and 3, then
  // blocks 11 to 19. Block 10 is replaced, so 20 blocks become 10 + 2 + 9 = 21.
  std::vector<uint8_t> expected(data.begin(), data.begin() + static_cast<long>(10 * block));
  expected.insert(expected.end(), data.begin() + static_cast<long>(2 * block), data.begin() + static_cast<long>(4 * block));
  expected.insert(expected.end(), data.begin() + static_cast<long>(11 * block), data.end());
  EXPECT_EQ(waveData(), expected);
  const SoundFile sound = readSound(workWavePath(0));
  ASSERT_TRUE(sound.ok);
  EXPECT_EQ(sound.info.frames, static_cast<sf_count_t>(21 * kBlockSamples));
  // The RIFF size counts the 36 header bytes behind its own field plus the data, while the write
  // pointer below counts data bytes alone. Both must follow the wave's new length.
  EXPECT_EQ(u32At(readFile(workWavePath(0)), 4), expected.size() + 36);
  EXPECT_EQ(g_TQCurrentWaveFileWritePointer, expected.size());
  EXPECT_FALSE(std::filesystem::exists(Filename_SemiPosixToPosix(TQClipboardTailPath().c_str())));
}

// 8-bit WAVE samples are unsigned, with silence at 0x80, while 16-bit samples are signed, with
// silence at 0. Filling 8-bit audio with zeros would give full negative deflection instead of
// silence.
TEST_F(ClipboardAudioTest, SilenceIsTheMidpointOfEachSampleSize) {
  struct Case {
    uint16_t channels, bits;
    uint8_t silence;
  };
  for (const Case c : {Case{1, 8, 0x80}, Case{2, 8, 0x80}, Case{1, 16, 0}, Case{2, 16, 0}}) {
    const std::vector<uint8_t> data = giveTrackWave(c.channels, c.bits, 8 * kBlockSamples);
    // Block 8 of an 8-block wave is exactly its end, which still counts as a valid place and
    // appends; only a block beyond the end is ignored. The wave grows from 8 to 10 blocks, and the
    // old bytes must stay in front.
    ASSERT_TRUE(pasteWavesFromClipboard(8, 0, 2)) << c.channels << " x " << c.bits;  // at the end
    const std::vector<uint8_t> now = waveData();
    ASSERT_EQ(now.size(), data.size() * 10 / 8) << c.channels << " x " << c.bits;
    EXPECT_TRUE(std::equal(data.begin(), data.end(), now.begin()));
    EXPECT_TRUE(std::all_of(now.begin() + static_cast<long>(data.size()), now.end(),
                            [&](uint8_t b) { return b == c.silence; }))
        << c.channels << " x " << c.bits;
  }
}

// Audio of another format is refused before anything changes.
TEST_F(ClipboardAudioTest, AnotherFormatIsRefusedAndNothingChanges) {
  giveTrackWave(1, 16, 10 * kBlockSamples);
  ASSERT_TRUE(copyWavesToClipboard(0, 2));
  struct Case {
    const char* what;
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
  };
  // The copied audio is mono, 16 bits, at kRate. Each case differs from it in one field only, so a
  // comparison that skipped that field would let the paste through and fail here.
  for (const Case c : {Case{"another rate", 1, 11025, 16}, Case{"another channel count", 2, kRate, 16},
                       Case{"another sample size", 1, kRate, 8}}) {
    writeFile(workWavePath(0), riffWave(c.channels, c.rate, c.bits, std::vector<uint8_t>(2048, 7)));
    const std::vector<uint8_t> before = readFile(workWavePath(0));
    // Cleared for each case, so that the count of one below means exactly one message per refusal.
    Alert_ClearHistory();
    EXPECT_FALSE(pasteWavesFromClipboard(1, 0, 0)) << c.what;
    EXPECT_EQ(readFile(workWavePath(0)), before) << c.what;
    ASSERT_EQ(Alert_History().size(), 1u) << c.what;
    EXPECT_EQ(TQUndo.count, 0) << c.what;
  }
}

TEST_F(ClipboardAudioTest, ATrackWithoutItsOwnWaveIsLeftAlone) {
  tb::PasteboardPutText("kept");
  // The change count reveals even a write that would put the same contents back on the pasteboard.
  const uint32_t changes = tb::PasteboardChangeCount();
  EXPECT_TRUE(copyWavesToClipboard(0, 2));  // the song's track has no work wave
  EXPECT_EQ(tb::PasteboardChangeCount(), changes);
  EXPECT_FALSE(std::filesystem::exists(clipboardFile()));

  const std::vector<uint8_t> data = giveTrackWave(1, 16, 10 * kBlockSamples);
  // The work wave file still exists here, so the paste has to go by waveOwner and not by the file.
  // Silence is pasted because no copied audio exists at this point.
  track().waveOwner = kTQNoWaveOwner;
  EXPECT_TRUE(pasteWavesFromClipboard(1, 0, 2));
  EXPECT_EQ(waveData(), data);
  track().waveOwner = 0;
  EXPECT_TRUE(pasteWavesFromClipboard(11, 0, 2)) << "past the end";
  EXPECT_EQ(waveData(), data);
}

// ---- Percussion sections ----

// The song's track with a percussion wave of known samples, notes whose
// groups are percussion instruments, and a selection array of its own.
class PercussionClipboardTest : public ClipboardAudioTest {
 protected:
  // Runs after the base SetUp, which builds the song. The selection points at this fixture's own
  // array of 16 entries, -1 in the rectangle means none is drawn, and both sets are emptied
  // because they are globals that outlive a test.
  void SetUp() override {
    ClipboardAudioTest::SetUp();
    g_TQSelectedNotes = selection_;
    g_TQnSelectedNotes = 0;
    g_TQEditSkeletonMode = false;
    for (float& v : g_TQSkeletonSelection) v = -1.0f;
    clearSkeletonClipboard(false);
    clearSkeletonClipboard(true);
  }
  void TearDown() override {
    clearSkeletonClipboard(false);
    clearSkeletonClipboard(true);
    g_TQEditSkeletonMode = false;
    g_TQnSelectedNotes = 0;
    ClipboardAudioTest::TearDown();
  }

  static std::string percussionPath() {
    char16_t path[kPathMax];
    TQMakeWorkFilePath(path, 0, kTQSkeletonWaveExt);
    return Filename_SemiPosixToPosix(path);
  }
  // Writes mono 16-bit samples, low byte first. Going through uint16_t keeps the bit pattern of
  // negative values: -2 becomes FE FF.
  static void writePercussion(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> data;
    for (int16_t v : samples) {
      data.push_back(static_cast<uint8_t>(v));
      data.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
    writeFile(percussionPath(), riffWave(1, kRate, 16, data));
  }
  static std::vector<int16_t> readPercussion() {
    const std::vector<uint8_t> file = readFile(percussionPath());
    std::vector<int16_t> out;
    // Starts behind the 44-byte header; the i + 1 bound drops an odd last byte.
    for (size_t i = 44; i + 1 < file.size(); i += 2)
      out.push_back(static_cast<int16_t>(file[i] | (file[i + 1] << 8)));
    return out;
  }
  static std::vector<int16_t> tone(double hz, double seconds, double amplitude) {
    std::vector<int16_t> out(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = static_cast<int16_t>(amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / kRate));
    return out;
  }

  // Gives a note's group an instrument and selects the note.
  void selectPercussionNote(uint32_t note, uint16_t instrument) {
    // The instrument is set on the first candidate of the note's harmonic group, which is what
    // ties a note to sections of that instrument. Selected notes are appended, so a loop over
    // cases has to set the count back to 0 first.
    track().notes[note].pitch[0].harmonicGroup->candidates[0].instrumentId = instrument;
    selection_[g_TQnSelectedNotes++] = TQSelectedNote{static_cast<int32_t>(note), 0};
  }
  void addSection(float start, float end, float low, float high, uint16_t instrument) {
    track().skeletonSections[track().nSkeletonSections++] = TQSkeletonSection{start, end, low, high, instrument, 0, 0, 0};
  }

  TQSelectedNote selection_[16] = {};
  undo_test::KeepSelectionAndView kept_;
};

// The notes span 0 to 0.5 s, so the first section, 0.1 to 1.5 s, is taken as 0.1 to 0.5 s: 0.4 s
// at 8000 samples per second is 3200 samples. The other two are left out, one for its instrument
// and one for starting at 0.6 s.
TEST_F(PercussionClipboardTest, CopyingNotesTakesTheirSectionsWithBandPassedSamples) {
  const std::vector<int16_t> wave = tone(1000.0, 2.0, 8000.0);
  writePercussion(wave);
  selectPercussionNote(0, 5);  // 0 to 0.25 s; kind 5 is paired with kind 4
  selectPercussionNote(1, 4);  // 0.25 to 0.5 s

  struct Case {
    const char* what;
    float low, high;
    double level;  // of the tone in the copied samples
  };
  for (const Case& c : {Case{"the band holds the tone", 500.0f, 1500.0f, 1.0},
                        Case{"the band misses it", 2500.0f, 3500.0f, 0.0}}) {
    track().nSkeletonSections = 0;
    addSection(0.1f, 1.5f, c.low, c.high, 4);
    addSection(0.1f, 1.5f, c.low, c.high, 6);  // not the notes' instrument
    addSection(0.6f, 0.9f, c.low, c.high, 4);  // after the notes
    ASSERT_TRUE(copySkeletonSectionsToClipboard(SkeletonCopy::kClipboard)) << c.what;
    ASSERT_EQ(g_TQnSkeletonsInClipboard, 1u) << c.what << ": a copy empties the set first";
    const TQSkeletonSection& s = g_TQSkeletonSectionClipboard[0];
    EXPECT_NEAR(s.startTime, 0.1f, 1e-5) << c.what << ": from the first note's start";
    EXPECT_NEAR(s.endTime, 0.5f, 1e-5) << c.what << ": cut at the last note's end";
    EXPECT_EQ(s.instrument, 4) << c.what;
    ASSERT_EQ(g_TQSkeletonClipboardLength[0], 3200u) << c.what;  // 0.1 to 0.5 s
    double worst = 0;
    // Copied sample i lies at 800 + i in the wave, as 0.1 s is 800 samples. The 300 samples at
    // either end are not compared, and elsewhere the error may reach 3% of the amplitude, 240.
    for (uint32_t i = 300; i < 2900; ++i)
      worst = std::max(worst, std::fabs(g_TQSkeletonClipboard[0][i] - c.level * wave[800 + i]));
    EXPECT_LT(worst, 0.03 * 8000) << c.what;
  }
  clearSkeletonClipboard(false);
  EXPECT_FALSE(skeletonsInClipboard(false));
  EXPECT_EQ(g_TQSkeletonClipboard[0], nullptr);
}

TEST_F(PercussionClipboardTest, SectionsAttachedToSelectedNotesAreFoundWithoutTouchingTheSet) {
  writePercussion(std::vector<int16_t>(2 * kRate, 0));
  // A set that must survive the look-up.
  addSection(0.0f, 0.5f, 100.0f, 900.0f, 4);
  // The negative origin makes the section's own start its time 0. The count of 1 checked in the
  // loop is this entry, which a look-up that emptied or filled the set would disturb.
  ASSERT_TRUE(addSkeletonSectionToClipboard(track().skeletonSections[0], -1.0f, false));
  track().nSkeletonSections = 0;

  struct Case {
    const char* what;
    uint16_t noteInstrument;
    TQSkeletonSection section;
    bool editMode;
    bool found;
  };
  // The "no overlap" section begins at 0.25 s, just where the note ends, so touching is not
  // overlapping. In percussion editing the answer is no even for a section that matches.
  const Case cases[] = {
      {"a section of the note's instrument under it", 4, {0.1f, 0.3f, 100, 900, 4, 0, 0, 0}, false, true},
      {"paired kinds count as one", 17, {0.1f, 0.3f, 100, 900, 14, 0, 0, 0}, false, true},
      {"another instrument", 4, {0.1f, 0.3f, 100, 900, 6, 0, 0, 0}, false, false},
      {"no overlap", 4, {0.25f, 0.6f, 100, 900, 4, 0, 0, 0}, false, false},
      {"a note without an instrument", 0xFFFF, {0.1f, 0.3f, 100, 900, 0, 0, 0, 0}, false, false},
      {"percussion editing", 4, {0.1f, 0.3f, 100, 900, 4, 0, 0, 0}, true, false},
  };
  for (const Case& c : cases) {
    g_TQnSelectedNotes = 0;
    selectPercussionNote(0, c.noteInstrument);  // 0 to 0.25 s
    track().nSkeletonSections = 0;
    addSection(c.section.startTime, c.section.endTime, c.section.lowFrequency, c.section.highFrequency,
               c.section.instrument);
    g_TQEditSkeletonMode = c.editMode;
    EXPECT_EQ(skeletonsAttachedToSelectedNotes(), c.found) << c.what;
    EXPECT_EQ(g_TQnSkeletonsInClipboard, 1u) << c.what;
  }
}

TEST_F(PercussionClipboardTest, InPercussionEditingTheRectangleIsTheOneSection) {
  writePercussion(tone(440.0, 2.0, 4000.0));
  addSection(0.0f, 1.0f, 100.0f, 900.0f, 4);
  selectPercussionNote(0, 4);
  g_TQEditSkeletonMode = true;
  const float rectangle[4] = {0.5f, 1.0f, 300.0f, 600.0f};
  std::copy(std::begin(rectangle), std::end(rectangle), g_TQSkeletonSelection);
  ASSERT_TRUE(copySkeletonSectionsToClipboard(SkeletonCopy::kClipboard));
  ASSERT_EQ(g_TQnSkeletonsInClipboard, 1u);
  const TQSkeletonSection& s = g_TQSkeletonSectionClipboard[0];
  EXPECT_FLOAT_EQ(s.startTime, 0.0f) << "its own start is the origin";
  EXPECT_FLOAT_EQ(s.endTime, 0.5f);
  EXPECT_FLOAT_EQ(s.lowFrequency, 300.0f);
  EXPECT_EQ(g_TQSkeletonClipboardLength[0], 4000u);

  g_TQSkeletonSelection[2] = -1.0f;  // a cleared rectangle is no section
  EXPECT_FALSE(copySkeletonSectionsToClipboard(SkeletonCopy::kClipboard));
  // The refused copy has still emptied the set, so the section of the earlier copy is gone.
  EXPECT_FALSE(skeletonsInClipboard(false));
}

TEST_F(PercussionClipboardTest, APasteMixesTheSamplesIntoThePercussionWaveWithFades) {
  writePercussion(std::vector<int16_t>(kRate, 100));  // one second
  // Fills the set directly, past the band-pass filter, so the samples are known constants. The
  // array comes from malloc like the others of the set, the added 0.5 keeps float error from
  // losing a sample, and the count becomes k + 1, so slots must be filled in order.
  auto put = [](uint32_t k, TQSkeletonSection s, float value) {
    const uint32_t n = static_cast<uint32_t>((s.endTime - s.startTime) * kRate + 0.5f);
    g_TQSkeletonSectionClipboard[k] = s;
    g_TQSkeletonClipboard[k] = static_cast<float*>(std::malloc(n * sizeof(float)));
    std::fill(g_TQSkeletonClipboard[k], g_TQSkeletonClipboard[k] + n, value);
    g_TQSkeletonClipboardLength[k] = n;
    g_TQnSkeletonsInClipboard = k + 1;
  };
  put(0, TQSkeletonSection{0.1f, 0.2f, 100, 900, 4, 0, 0, 0}, 1000.0f);
  put(1, TQSkeletonSection{0.875f, 1.0f, 100, 900, 0, 0, 0, 0}, -2000.0f);  // no instrument: mixed only
  const uint32_t sectionsBefore = track().nSkeletonSections;

  // With times relative to 0.5 s, the first section lands at 0.6 s (sample 4800, 800 long) and the
  // second at 1.375 s (sample 11000, 1000 long), past the end of the 8000-sample wave.
  ASSERT_TRUE(pasteSkeletonsFromClipboard(0.5f, 0.0f, false));

  const std::vector<int16_t> wave = readPercussion();
  ASSERT_EQ(wave.size(), 12000u) << "grown to the end of the second section (1.5 s)";
  const std::vector<uint8_t> file = readFile(percussionPath());
  EXPECT_EQ(u32At(file, 40), 24000u) << "data size";
  EXPECT_EQ(u32At(file, 4), file.size() - 8) << "RIFF size";
  const uint32_t F = kRate / 100;  // fade
  // The weight of a pasted sample, i samples into a section of m, with F = 80. The first sample
  // gets 1/81 and sample 79 gets 80/81; full weight holds from 80 to m - 80, then it falls to 2/81
  // at the last one. The weighted value is added to what the wave held.
  auto expected = [&](uint32_t at, uint32_t from, uint32_t m, float base, float value) {
    const uint32_t i = at - from;
    float w = 1.0f;
    if (i < F)
      w = (i + 1.0f) / (F + 1.0f);
    else if (i + F > m)
      w = (m - i + 1.0f) / (F + 1.0f);
    return base + w * value;
  };
  for (uint32_t at : {0u, 4799u, 5600u, 7999u}) EXPECT_EQ(wave[at], 100) << "untouched at " << at;
  for (uint32_t at : {4800u, 4810u, 4879u, 4880u, 5200u, 5530u, 5599u})
    EXPECT_NEAR(wave[at], expected(at, 4800, 800, 100, 1000), 1.0) << "first section at " << at;
  for (uint32_t at : {8000u, 10999u}) EXPECT_EQ(wave[at], 0) << "silence added at " << at;
  for (uint32_t at : {11000u, 11050u, 11600u, 11999u})
    EXPECT_NEAR(wave[at], expected(at, 11000, 1000, 0, -2000), 1.0) << "second section at " << at;

  ASSERT_EQ(track().nSkeletonSections, sectionsBefore + 1) << "the section without an instrument is not added";
  const TQSkeletonSection& placed = track().skeletonSections[sectionsBefore];
  EXPECT_NEAR(placed.startTime, 0.6f, 1e-5);
  EXPECT_NEAR(placed.endTime, 0.7f, 1e-5);
  EXPECT_EQ(placed.instrument, 4);
}

// The notes spanned 0.5 s and now span 1 s, a factor of 2, so the start 0.25 s into the span
// becomes 0.5 s and lands at 1.0 + 0.5 = 1.5 s. Only the place is stretched: the section keeps its
// length of 0.25 s and ends at 1.75 s.
TEST_F(PercussionClipboardTest, ADragPasteStretchesThePlacesWithTheNotes) {
  writePercussion(std::vector<int16_t>(2 * kRate, 0));
  addSection(0.25f, 0.5f, 100.0f, 900.0f, 4);
  selectPercussionNote(0, 4);  // 0 to 0.25 s
  selectPercussionNote(1, 4);  // 0.25 to 0.5 s
  ASSERT_TRUE(copySkeletonSectionsToClipboard(SkeletonCopy::kDrag));
  EXPECT_FALSE(skeletonsInClipboard(false)) << "the drag set is its own";
  ASSERT_TRUE(skeletonsInClipboard(true));
  EXPECT_FLOAT_EQ(g_TQSkeletonSectionsDragFirstNoteStart, 0.0f);
  EXPECT_FLOAT_EQ(g_TQSkeletonSectionsDragLastNoteEnd, 0.5f);

  // The notes now last twice as long from 1 s: the section moves to 1.5 s.
  const uint32_t before = track().nSkeletonSections;
  ASSERT_TRUE(pasteSkeletonsFromClipboard(1.0f, 1.0f, true));
  ASSERT_EQ(track().nSkeletonSections, before + 1);
  EXPECT_NEAR(track().skeletonSections[before].startTime, 1.5f, 1e-5);
  EXPECT_NEAR(track().skeletonSections[before].endTime, 1.75f, 1e-5);
}

}  // namespace
