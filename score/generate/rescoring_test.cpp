// Tests of rescoring: staves read back into tracks keep their chords,
// voices, tuplets, barline types and kept records, and a rescore makes a
// new score while the song's own tracks come back as they were.
#include "score/generate/rescoring.h"

#include <string>
#include <vector>

#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/score_records.h"
#include "score/doc/score_test_util.h"
#include "score/generate/generation_test_song.h"
#include "score/generate/score_generation.h"

namespace {

// Records of a stave channel, version 5 unless told.
const Bytes kTrebleClef{makeClefRecord(1), 0};
const Bytes kNoKey{makeKeyRecord(false, 0, false)};
const Bytes kFourFour = timeRecord(4, 5);
const Bytes kSystemEnd{kEndOfSegment};
const Bytes kScoreEnd{kEndOfSegment, kEndOfPage, kEndOfScore};

// A barline of the type (0 normal, 1 double, 2 start and 3 end repeat, 7
// final).
Bytes barline(int type = 0) { return {makeBarlineRecord(type)}; }

// Entry i of the dialog for stave `stave` with the voices chosen (bit 0
// the first voice) and present.
RescoreStaves entryFor(int stave, uint8_t chosen, uint8_t present = 3) {
  RescoreStaves e{};
  e.staveNumber = stave;
  e.chosenVoices = chosen;
  e.presentVoices = present;
  return e;
}

Bytes keptRecords(const TQNotationNoteDuration& e) {
  return e.attachedRecords ? Bytes(e.attachedRecords, e.attachedRecords + e.attachedLength) : Bytes{};
}

class RescoreDecoding : public GenerationSongTest {
 protected:
  void SetUp() override {
    GenerationSongTest::SetUp();
    emptyAllChannels();
    CurrentScoreVersion = 5;
    openScan.numStaves = 3;
    openScan.pageWidth = 1050;
    openScan.pageHeight = 1485;
    openScan.dpi = 300;
    barlines_.assign(kBarlineTypes, 0);
  }
  void TearDown() override {
    std::free(oldPage_.texts);
    oldPage_ = {};
    emptyAllChannels();
    CurrentScoreVersion = 5;
    GenerationSongTest::TearDown();
  }

  // Reads the staves of the entries into new tracks of the song.
  void decode(std::vector<RescoreStaves> entries) {
    QLFormatDecode(entries.data(), static_cast<unsigned>(entries.size()), barlines_.data(), &oldPage_);
  }

  std::vector<int> barlines_;
  AbsolutePageData oldPage_{};
};

TEST_F(RescoreDecoding, ChordsBecomeNotesOfTheChosenVoicesInTheirOrder) {
  setChannel(1, cat({kTrebleClef, kNoKey, kFourFour, noteRecord(5, 0, {14, 16, 18}), atSameTime(noteRecord(5, 1, {10})),
                     restRecord(5, 0), atSameTime(restRecord(5, 1)), noteRecord(6, 0, {20}), atSameTime(noteRecord(6, 1, {8})),
                     barline(), kScoreEnd}));
  decode({entryFor(1, 1)});
  ASSERT_EQ(tunewrightTracks.nTracks, 1u);
  const TunewrightTrack& t = track(0);
  ASSERT_EQ(t.nNotes, 4u) << "three heads, then a note after its rest";
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("head " + std::to_string(i));
    EXPECT_EQ(t.notes[i].voice, 0);
    EXPECT_FLOAT_EQ(t.notes[i].chordBaseNote, 0.0f) << "every head points at the chord's first note";
    EXPECT_EQ(t.notes[i].notation.noteCount, 1);
    EXPECT_EQ(t.notes[i].notation.restCount, i == 0 ? 0 : kTQRestCountChordMember);
    EXPECT_EQ(t.notes[i].notation.notes[0].valueCode, 5);
  }
  // The signatures in force go with the first note, then its one-head chord.
  EXPECT_EQ(keptRecords(t.notes[0].notation.notes[0]), cat({kTrebleClef, kNoKey, kFourFour, noteRecord(5, 0, {14})}));
  EXPECT_EQ(keptRecords(t.notes[2].notation.notes[0]), noteRecord(5, 0, {18}));
  const NotesFound& after = t.notes[3];
  EXPECT_FLOAT_EQ(after.chordBaseNote, -1.0f);
  ASSERT_EQ(after.notation.restCount, 1);
  EXPECT_EQ(after.notation.rests[0].valueCode, 5);
  EXPECT_EQ(keptRecords(after.notation.rests[0]), restRecord(5, 0));
  EXPECT_EQ(after.notation.notes[0].valueCode, 6);
  EXPECT_EQ(barlines_[0], '0');
}

TEST_F(RescoreDecoding, OnlyTheSecondVoiceChosenBecomesTheFirstVoice) {
  setChannel(1,
             cat({kTrebleClef, kFourFour, noteRecord(5, 0, {14, 16}), atSameTime(noteRecord(5, 1, {10})), restRecord(5, 0),
                  atSameTime(restRecord(5, 1)), noteRecord(6, 0, {20}), atSameTime(noteRecord(6, 1, {8})), barline(), kScoreEnd}));
  decode({entryFor(1, 2)});
  const TunewrightTrack& t = track(0);
  ASSERT_EQ(t.nNotes, 2u);
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    EXPECT_EQ(t.notes[i].voice, 0) << i;
    EXPECT_EQ(t.notes[i].notation.noteCount, 1) << i;
  }
  EXPECT_EQ(t.notes[0].notation.notes[0].valueCode, 5);
  EXPECT_EQ(t.notes[1].notation.rests[0].valueCode, 5);
  EXPECT_EQ(t.notes[1].notation.notes[0].valueCode, 6);
}

TEST_F(RescoreDecoding, ATripletOfEighthsEndsExactlyOnItsExtent) {
  // Three eighths in the time of two, then the bar is filled by rests.
  setChannel(1, cat({kTrebleClef, kFourFour, eighthsTripletRecord(0), noteRecord(4, 0, {14}), noteRecord(4, 0, {16}),
                     noteRecord(4, 0, {18}), barline(), kScoreEnd}));
  decode({entryFor(1, 1)});
  const TunewrightTrack& t = track(0);
  ASSERT_EQ(t.nNotes, 4u);
  const uint8_t states[] = {kTQTupletStart, kTQTupletInside, kTQTupletEnd};
  for (uint32_t i = 0; i < 3; ++i) {
    const TQNotationNoteDuration& e = t.notes[i].notation.notes[0];
    EXPECT_EQ(e.tupletNormal, 2) << i;
    EXPECT_EQ(e.tupletActual, 3) << i;
    EXPECT_EQ(e.tupletUnitCode, 4) << i;
    EXPECT_EQ(e.tupletState, states[i]) << i;
  }
  // From the half bar's quarter on: a quarter rest to the half bar, then a
  // half; a position a unit short would have asked for a 128th first.
  const TQNoteNotation& rests = t.notes[3].notation;
  ASSERT_EQ(rests.restCount, 2);
  EXPECT_EQ(rests.rests[0].valueCode, 5);
  EXPECT_EQ(rests.rests[1].valueCode, 6);
  EXPECT_EQ(rests.rests[0].tupletNormal, rests.rests[0].tupletActual) << "a rest after the tuplet is outside it";
}

TEST_F(RescoreDecoding, BarlineTypesComeFromTheFirstStaveThatSetsThem) {
  const Bytes whole = noteRecord(7, 0, {14});
  setChannel(1, cat({kFourFour, whole, barline(), whole, barline(7), kScoreEnd}));
  setChannel(2, cat({kFourFour, whole, barline(1), whole, barline(), kScoreEnd}));
  decode({entryFor(1, 1), entryFor(2, 1)});
  EXPECT_EQ(tunewrightTracks.nTracks, 2u);
  EXPECT_EQ(barlines_[0], '1') << "a normal barline gives way to a later stave's double barline";
  EXPECT_EQ(barlines_[1], '7') << "a final barline is kept";
  EXPECT_EQ(barlines_[2], 0);
}

TEST_F(RescoreDecoding, AStartRepeatAtTheHeadOfASystemClosesTheBarBefore) {
  const Bytes whole = noteRecord(7, 0, {14});
  struct Case {
    const char* name;
    Bytes channel;
    std::vector<int> types;
  };
  const std::vector<Case> cases = {
      {"at the head of the second system",
       cat({kFourFour, whole, barline(), kSystemEnd, barline(2), whole, barline(), kScoreEnd}),
       {'2', '0', 0}},
      {"after an end repeat",
       cat({kFourFour, whole, barline(3), kSystemEnd, barline(2), whole, barline(), kScoreEnd}),
       {'4', '0', 0}},
      {"at the very start, with no bar before it",
       cat({kFourFour, barline(2), whole, barline(), whole, barline(1), kScoreEnd}),
       {'0', '1', 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    setChannel(1, c.channel);
    decode({entryFor(1, 1)});
    EXPECT_EQ(std::vector<int>(barlines_.begin(), barlines_.begin() + 3), c.types);
  }
}

TEST_F(RescoreDecoding, RecordsGoWithTheNoteTheyBelongToInTheNewLayout) {
  struct Case {
    const char* name;
    unsigned version;
  };
  for (const Case& c : {Case{"a current score", 5}, Case{"a score of version 2", 2}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    CurrentScoreVersion = static_cast<uint8_t>(c.version);
    const Bytes slur = upwardCurveRecord(kGroupSlur, 0);
    setChannel(1,
               cat({kFourFour, slur, noteRecord(5, 0, {14}), relativeText(kMiscStaffText, 0, 135, u"dolce", c.version),
                    noteRecord(5, 0, {16}), restRecord(6, 0), barline(), kScoreEnd}));
    decode({entryFor(1, 1)});
    const TunewrightTrack& t = track(0);
    ASSERT_GE(t.nNotes, 2u);
    // The slur stood before the first chord, the text after it; the text
    // is kept in the layout of the new score.
    EXPECT_EQ(keptRecords(t.notes[0].notation.notes[0]),
              cat({kFourFour, slur, noteRecord(5, 0, {14}), relativeText(kMiscStaffText, 0, 135, u"dolce", 5)}));
    EXPECT_EQ(keptRecords(t.notes[1].notation.notes[0]), noteRecord(5, 0, {16}));
  }
}

class RescoreSong : public GenerationSongTest {
 protected:
  void SetUp() override {
    GenerationSongTest::SetUp();
    useFreshDataFolder("rescore");
    emptyAllChannels();
    outputSaved = true;
    CurrentScoreVersion = 5;
  }
  void TearDown() override {
    DeleteScore(-1, false);
    GenerationSongTest::TearDown();
  }
};

TEST_F(RescoreSong, ARescoreMakesANewScoreAndKeepsTheSongsTracks) {
  // A full song: a melody and a bass in the score, and three tracks of
  // audio, which take no part in it.
  const uint32_t melody = addTrack();
  addNotatedQuarters(melody, 12);
  const uint32_t bass = addTrack();
  addNotatedQuarters(bass, 8);
  for (int k = 0; k < 3; ++k) {
    const uint32_t audio = addTrack();
    track(audio).flags = kRhythmTrackNoRhythm;
    addNote(audio, 0.0f, 1.0f);
  }
  g_TQCurrentTrack = bass;
  ASSERT_TRUE(makeQuillora(false, nullptr, true, nullptr, nullptr, nullptr));
  ASSERT_EQ(openScan.numStaves, 3);
  outputSaved = true;
  // The old score's title, on its system stave.
  setChannel(0, cat({absoluteTextRecord(kMiscTitle, 400, 60, u"Suite"), channelBytes(0)}));
  std::vector<std::vector<NoteView>> before;
  for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t) before.push_back(view(t));

  // The bass alone, on a landscape page.
  std::vector<RescoreStaves> entries{entryFor(1, 0), entryFor(2, 1, 1)};
  ReScorePageSize a4{{8.27f, 11.69f}};
  EXPECT_TRUE(extractParts(entries.data(), 2, &a4, false));
  EXPECT_FALSE(g_Rescoring);
  EXPECT_GE(NumPages, 1);
  EXPECT_EQ(openScan.numStaves, 2) << "the system stave and the bass";
  EXPECT_GT(openScan.pageWidth, openScan.pageHeight);
  EXPECT_EQ(chordHeads(1), 8) << "every note of the bass";
  int titles = 0;
  const Bytes system = channelBytes(0);
  for (size_t at = 0; at < system.size();) {
    const int32_t n = getnumbytesBounded(rec(system) + at, int64_t(system.size() - at), CurrentScoreVersion);
    if (n == 0) break;
    const MiscHeader misc(system.data() + at, CurrentScoreVersion);
    if (recordKind(system.data() + at) == kBlockMisc && misc.type() == kMiscTitle &&
        misc.payloadLength() == kAbsoluteTextHeader + 10 &&
        Bytes(misc.payload() + kAbsoluteTextHeader, misc.payload() + misc.payloadLength()) ==
            (Bytes{'S', 0, 'u', 0, 'i', 0, 't', 0, 'e', 0}))
      ++titles;
    at += n;
  }
  EXPECT_EQ(titles, 1) << "the old first page's title is on the new first page";

  ASSERT_EQ(tunewrightTracks.nTracks, before.size());
  for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t) EXPECT_EQ(view(t), before[t]) << "track " << t;
  EXPECT_EQ(g_TQCurrentTrack, bass);
}

}  // namespace
