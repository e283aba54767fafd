// Tests of making a score from the song: a score of the song's tracks fills
// its pages and shows page 1, a song that fits no stave size leaves no
// score and says so, a quiet score leaves the saved mark, undo ring and
// backup alone, and a declined question or a running recording changes
// nothing.
#include "score/generate/score_generation.h"

#include <string>
#include <vector>

#include "runtime/paths.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_calls_null.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/score_records.h"
#include "score/doc/score_test_util.h"
#include "score/generate/generate_messages.h"
#include "score/generate/generation_test_song.h"

namespace {

// Counts the score's undo ring being emptied.
class UndoCountingCalls : public NullScoreCalls {
 public:
  void resetUndoBuffer() override { ++resets; }
  int resets = 0;
};

class ScoreGenerationTest : public GenerationSongTest {
 protected:
  void SetUp() override {
    GenerationSongTest::SetUp();
    useFreshDataFolder("genscore");
    emptyAllChannels();
    openScan.numStaves = 0;
    outputSaved = true;
    NotEverSaved = false;
    CurrentScoreVersion = 5;
    Score_InstallCalls(&calls_);
  }
  void TearDown() override {
    DeleteScore(-1, false);
    Score_InstallCalls(nullptr);
    g_TQCapturingWave = g_TQCapturingMIDI = false;
    g_TQLoadingWave = false;
    GenerationSongTest::TearDown();
  }

  // A melody of 12 quarter notes and a piano on a grand staff, both
  // notated on regular barlines at 120.
  void makeSong() {
    const uint32_t melody = addTrack();
    addNotatedQuarters(melody, 12);
    const uint32_t piano = addTrack(2);
    for (unsigned i = 0; i < 6; ++i) {
      addNote(piano, 1.0f * i, 1.0f * i + 0.95f, static_cast<uint8_t>(72 + i));
      addNote(piano, 1.0f * i, 1.0f * i + 0.95f, static_cast<uint8_t>(43 + i), 1);
    }
    g_TQCurrentTrack = piano;
    TQRhythm_ProcessNewNotes(0u, kRhythmRegularBarlines | kRhythmScoreStartFromNotes);
    g_TQCurrentTrack = melody;
  }

  // A score of one empty page that making a new score replaces.
  static void oldScore() {
    for (int c = 0; c < kUsedChannels; ++c) setChannel(c, {kEndOfSegment, kEndOfPage, kEndOfScore});
    setPageStats();
    CurrentPage = 1;
  }

  static bool backupExists() {
    char16_t path[kPathMax];
    MakeBackupFileName(path);
    return File_Exists(path);
  }

  // The records of a channel that pass a test.
  template <typename Test>
  static int records(int c, Test test) {
    int found = 0;
    const Bytes bytes = channelBytes(c);
    for (size_t at = 0; at < bytes.size();) {
      const int32_t n = getnumbytesBounded(rec(bytes) + at, int64_t(bytes.size() - at), CurrentScoreVersion);
      if (n == 0) break;
      if (test(&bytes[at])) ++found;
      at += n;
    }
    return found;
  }
  // The misc records of one type over the whole score.
  static int miscRecords(int type) {
    int found = 0;
    for (int c = 0; c < kUsedChannels; ++c)
      found +=
          records(c, [type](const uint8_t* r) { return recordKind(r) == kBlockMisc && miscRecordType(r) == type; });
    return found;
  }

  UndoCountingCalls calls_;
};

TEST_F(ScoreGenerationTest, AScoreOfTheSongsTracksFillsItsPagesAndShowsPageOne) {
  makeSong();
  const auto melodyBefore = view(0), pianoBefore = view(1);
  ASSERT_TRUE(makeQuillora(false, nullptr, true, nullptr, nullptr, nullptr));

  ASSERT_GE(NumPages, 1);
  EXPECT_EQ(CurrentPage, 1);
  EXPECT_EQ(g_numStavesPerSystem, 3u);
  EXPECT_EQ(openScan.numStaves, 4) << "the system stave and three staves";
  // Every channel carries the same pages, and the page table says so.
  std::vector<int32_t> starts;
  for (int r = 0; r < NumPages; ++r)
    for (int c = 0; c < kUsedChannels; ++c) starts.push_back(PagePtr[r][c]);
  const int32_t pages = NumPages;
  setPageStats();
  EXPECT_EQ(NumPages, pages);
  for (int r = 0, k = 0; r < NumPages; ++r)
    for (int c = 0; c < kUsedChannels; ++c, ++k)
      EXPECT_EQ(PagePtr[r][c], starts[k]) << "page " << r + 1 << " channel " << c;
  for (int c = 0; c < kUsedChannels; ++c) {
    ASSERT_GT(manuscriptPtr[c], 0);
    EXPECT_EQ(uint8_t(manuscriptArea[c][manuscriptPtr[c] - 1]), kEndOfScore) << "channel " << c;
  }
  EXPECT_EQ(chordHeads(1), 12) << "every note of the melody, and no filler";
  EXPECT_EQ(chordHeads(2) + chordHeads(3), 12) << "every note of the piano, on whichever of its staves";
  EXPECT_EQ(miscRecords(kMiscTempo), 1) << "the tempo is written once, over the first system";
  EXPECT_EQ(g_TQTempo, 120u);

  EXPECT_FALSE(outputSaved);
  EXPECT_EQ(calls_.resets, 1);
  EXPECT_TRUE(backupExists());
  EXPECT_EQ(view(0), melodyBefore) << "the filler notes are gone again";
  EXPECT_EQ(view(1), pianoBefore);
}

TEST_F(ScoreGenerationTest, EachTrackWritesItsKeyOnItsOwnStaves) {
  // An audio track first, so that the tracks' slots are not their numbers.
  const uint32_t audio = addTrack();
  track(audio).flags = kRhythmTrackNoRhythm;
  track(audio).keySignature = -2;
  const uint32_t melody = addTrack();
  track(melody).keySignature = 3;
  addNotatedQuarters(melody, 8);
  const uint32_t bass = addTrack();
  track(bass).keySignature = -1;
  addNotatedQuarters(bass, 8);
  ASSERT_TRUE(makeQuillora(true, nullptr, true, nullptr, nullptr, nullptr));
  // The first visible key record of a channel.
  const auto firstKey = [](int c) {
    const Bytes bytes = channelBytes(c);
    for (size_t at = 0; at < bytes.size();) {
      const int32_t n = getnumbytesBounded(rec(bytes) + at, int64_t(bytes.size() - at), CurrentScoreVersion);
      if (n == 0) break;
      if (recordKind(&bytes[at]) == kBlockKeySig && !keyRecordHidden(&bytes[at])) return int(bytes[at]);
      at += n;
    }
    return -1;
  };
  EXPECT_EQ(firstKey(1), makeKeyRecord(true, 3, false)) << "three sharps on the melody's stave";
  EXPECT_EQ(firstKey(2), makeKeyRecord(false, 1, false)) << "one flat on the bass's stave";
}

TEST_F(ScoreGenerationTest, ALongOneStaveScoreKeepsEveryNoteOnPagesOfAtMostTwelveSystems) {
  const uint32_t melody = addTrack();
  addNotatedQuarters(melody, 300);
  ASSERT_TRUE(makeQuillora(true, nullptr, true, nullptr, nullptr, nullptr));
  ASSERT_GE(NumPages, 2);
  EXPECT_EQ(chordHeads(1), 300) << "no system is chosen that the page cannot hold";
  // Systems per page: the stave's segment ends between one page start and
  // the next.
  const Bytes channel = channelBytes(1);
  for (int page = 0; page < NumPages; ++page) {
    const int32_t from = PagePtr[page][1];
    const int32_t to = page + 1 < NumPages ? PagePtr[page + 1][1] : static_cast<int32_t>(channel.size());
    int systems = 0;
    for (int32_t at = from; at < to;) {
      const int32_t n = getnumbytesBounded(rec(channel) + at, to - at, CurrentScoreVersion);
      if (n == 0) break;
      if (channel[at] == kEndOfSegment) ++systems;
      at += n;
    }
    EXPECT_GE(systems, 1) << "page " << page + 1;
    EXPECT_LE(systems, 12) << "page " << page + 1;
  }
}

TEST_F(ScoreGenerationTest, FiveAttemptsThatFitNothingLeaveNoScoreAndSaySo) {
  makeSong();
  oldScore();
  const auto melodyBefore = view(0);
  // A page one inch high has no room between its margins for any stave.
  const ReScorePageSize tiny{{1.0f, 1.0f}};
  EXPECT_FALSE(makeQuillora(false, &tiny, true, nullptr, nullptr, nullptr));

  EXPECT_EQ(NumPages, 0);
  EXPECT_EQ(CurrentPage, 0) << "no page is shown";
  for (int c = 0; c < kUsedChannels; ++c) EXPECT_EQ(manuscriptPtr[c], 0);
  EXPECT_DOUBLE_EQ(g_staveHeight, 6.0 * 0.75 * 0.75 * 0.75 * 0.75) << "all five stave sizes were tried";
  EXPECT_EQ(alertsShown(), std::vector<std::u16string>{message(kMsgNotesDidNotFit)});
  EXPECT_TRUE(outputSaved) << "an empty score has nothing to save";
  EXPECT_FALSE(backupExists());
  EXPECT_EQ(view(0), melodyBefore);
}

TEST_F(ScoreGenerationTest, AQuietScoreLeavesTheSavedMarkUndoAndBackupAlone) {
  makeSong();
  ASSERT_TRUE(makeQuillora(true, nullptr, true, nullptr, nullptr, nullptr));
  EXPECT_GE(NumPages, 1);
  EXPECT_TRUE(outputSaved);
  EXPECT_EQ(calls_.resets, 0);
  EXPECT_FALSE(backupExists());
}

TEST_F(ScoreGenerationTest, ADeclinedQuestionOrARunningRecordingKeepsTheOldScore) {
  struct Case {
    const char* name;
    void (*busy)();  // makes the program busy, or null
    short message;
  };
  const Case cases[] = {{"a bar without a rhythm, declined", nullptr, kMsgBarsWithoutRhythm},
                        {"a wave being recorded", [] { g_TQCapturingWave = true; }, kMsgRecordingInProgress},
                        {"MIDI being recorded", [] { g_TQCapturingMIDI = true; }, kMsgRecordingInProgress}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    makeSong();
    oldScore();
    if (c.busy) {
      c.busy();
    } else {
      track(0).barScore[1] = -1.0;
      Alert_QueueAnswer(2);
    }
    const auto before = view(0);
    EXPECT_FALSE(makeQuillora(false, nullptr, true, nullptr, nullptr, nullptr));
    EXPECT_EQ(NumPages, 1);
    EXPECT_EQ(channelBytes(3), (Bytes{kEndOfSegment, kEndOfPage, kEndOfScore}));
    EXPECT_EQ(view(0), before);
    EXPECT_EQ(alertsShown(), std::vector<std::u16string>{message(c.message)});
  }
  TearDown();
  SetUp();
  makeSong();
  g_TQLoadingWave = true;
  EXPECT_FALSE(makeQuillora(false, nullptr, true, nullptr, nullptr, nullptr));
  EXPECT_EQ(alertsShown(), std::vector<std::u16string>{message(kMsgWaveBeingLoaded)});
}

}  // namespace
