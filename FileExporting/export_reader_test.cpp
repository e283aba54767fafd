// Tests of the export score reader, its look-ahead readers, the export
// index and the text readers, on small stave channels built record by
// record.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FileExporting/export_index.h"
#include "FileExporting/export_lookahead.h"
#include "FileExporting/export_reader.h"
#include "FileExporting/stave_test_builder.h"
#include "FileExporting/text_readers.h"
#include "runtime/text.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"

using FileExporting::CTimeSig;
using stave_test::Stave;

namespace export_reader_test {

// Works on a copy because Simplify changes the counter. Expected values can then be given in
// lowest terms: 2/8 reads as 1/4, and a zero counter as 0/1.
std::string Str(const CBeatCounter& c) {
  CBeatCounter s(c);
  s.Simplify();
  return std::to_string(s.GetNumerator()) + "/" + std::to_string(s.GetDenominator());
}

// A note of one head, `step` staff positions above the bottom line: code 5
// a quarter, 4 an eighth, 6 a half; beam kBeamJoined or kBeamStart.
Bytes Note(int code, int voice = 0, int beam = kBeamNone, int step = 0) {
  Bytes r = noteRecord(code, voice, {makeNotehead(kNoteheadBottomLine + step, 0)});
  // The writer edits the finished record's bytes in place, so the beam is set after the record has
  // been built.
  NoteRecordWriter(r.data()).setBeam(beam);
  return r;
}
Bytes Rest(int code, int voice = 0) { return restRecord(code, voice); }
Bytes MultiBarRest(int bars) { return multiBarRestRecord(bars); }
Bytes Misc(int kind) { return miscRecord(kind, {0, 0}, stave_test::kVersion); }

// A reader that logs what it reports.
class LogReader : public CQLReader {
 public:
  // Entries stand in the order the handlers were called. The overrides log before they call the
  // base, so a bar's entry comes ahead of the padding rests that the base OnEndOfBar writes for
  // it.
  std::vector<std::string> log;
  void OnEndOfBar(QLBarlineType type) override {
    log.push_back("bar" + std::to_string(type));
    CQLReader::OnEndOfBar(type);
  }
  // Reached only for a start repeat that opens a system; barlines that close a bar are logged by
  // OnEndOfBar as "bar" and their type.
  void WriteBarline(QLBarlineType type) override { log.push_back("barline" + std::to_string(type)); }
  void OnReadChord(const CNiffDescriptionChord& chord) override {
    log.push_back("chord " + Str(chord.GetWrittenDuration()));
    CQLReader::OnReadChord(chord);
  }
  void OnReadRest(const CNiffDescriptionRest& rest) override {
    log.push_back("rest " + Str(rest.GetDuration()));
    CQLReader::OnReadRest(rest);
  }
  void OnReadText(const CNiffDescriptionText& text) override {
    // The base handler does nothing with texts, so it isn't called.
    log.push_back("text " + Uni_ToUTF8(std::u16string(text.GetText())));
  }
  void OnReadKeySig(signed char key) override {
    // Only the fact of the report is logged, not the key. That is enough to show that an ignored
    // key stays silent.
    log.push_back("key");
    CQLReader::OnReadKeySig(key);
  }
  void OnReadTimeSig(const CTimeSig& t, bool invisible) override {
    log.push_back("time");
    CQLReader::OnReadTimeSig(t, invisible);
  }
  void OnEndOfStaff() override {
    log.push_back("end");
    CQLReader::OnEndOfStaff();
  }
};

std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += (s.empty() ? "" : ", ") + x;
  return s;
}

// The channels, the stave line counts and the look-ahead readers are globals that the readers
// consult, so each test sets them up and gives them back. ReadClef, for instance, looks up the
// stave's line count.
class ExportReader : public ::testing::Test {
 protected:
  void SetUp() override {
    // Descriptions that look ahead in the score get their readers from this table, so it has to be
    // installed before a test reads records.
    LookAhead_InstallReaders(&ExportLookAheadReaders());
    for (int c = 0; c < 4; ++c) {
      StaveNumLines[c] = 5;
      TabStave[c] = 0;
    }
  }
  void TearDown() override {
    LookAhead_InstallReaders(nullptr);
    // Emptying the channels keeps one test's score from reaching the next.
    emptyAllChannels();
  }
  // Reads stave 1 from offset in timeSig and returns the log.
  std::string Read(LogReader& r, const CTimeSig& timeSig = CTimeSig(4, 4, false), int32_t offset = 0, int skip = 0) {
    // The order matters: PreOutputNewStaff resets the timing, so the signature and the start
    // position have to be set after it, and the first block before the walk starts.
    r.PreOutputNewStaff({});
    r.SetTimeSig(timeSig);
    r.SetPos(CBeatCounter());
    r.SetFirstBlock(manuscriptArea[1] + offset, 1);
    r.ReadScore(skip);
    return Joined(r.log);
  }
};

TEST_F(ExportReader, WalksSegmentsAndReportsBarsInOrder) {
  // One stave's records, the signature they are read in, the number of records to step over, and
  // the whole log they should leave.
  struct Case {
    const char* name;
    std::vector<Bytes> records;
    CTimeSig timeSig;
    int skip;
    const char* expected;
  };
  // Two cases traced: in 3/4 the first half note leaves 1/4, so the second is dropped, and the
  // barline then pads the missing 1/4. In 4/4 a lone quarter before the end of the segment makes
  // the reader close the bar itself, which gives bar0 and three quarter rests before the end. In
  // the skip case the bar is empty because its only rest was stepped over, so a whole rest is
  // padded in after bar0.
  const Case cases[] = {
      {"empty segment", {stave_test::endOfSystem()}, CTimeSig(4, 4, false), 0, "end"},
      {"skip steps over the first record", {Rest(7), stave_test::barline(), stave_test::endOfSystem()},
       CTimeSig(4, 4, false), 1, "bar0, rest 1/1, end"},
      {"start repeat opens the system",
       {stave_test::barline(2), Rest(7), stave_test::barline(), stave_test::endOfSystem()}, CTimeSig(4, 4, false), 0,
       "barline2, rest 1/1, bar0, end"},
      {"start repeat after music ends the bar",
       {Rest(7), stave_test::barline(2), stave_test::endOfSystem()}, CTimeSig(4, 4, false), 0,
       "rest 1/1, bar2, end"},
      {"overrunning note dropped and the bar padded",
       {Note(6), Note(6), stave_test::barline(), stave_test::endOfSystem()}, CTimeSig(3, 4, false), 0,
       "chord 1/2, bar0, rest 1/4, end"},
      {"ignored key and hidden time report nothing",
       {stave_test::key(true, 1, true), stave_test::time(3, 5, true), stave_test::key(true, 2), Rest(7),
        stave_test::barline(), stave_test::endOfSystem()},
       CTimeSig(4, 4, false), 0, "key, rest 1/1, bar0, end"},
      {"bar left open is closed at the segment end", {Note(5), stave_test::endOfSystem()}, CTimeSig(4, 4, false), 0,
       "chord 1/4, bar0, rest 1/4, rest 1/4, rest 1/4, end"},
      {"multi-bar rest with its count", {MultiBarRest(4), stave_test::barline(), stave_test::endOfSystem()},
       CTimeSig(4, 4, false), 0, "rest 1/1, text 4, bar0, end"},
      {"bar rest of an empty voice after another voice's note is left out, the bar read on",
       {Note(6, 1), MultiBarRest(1), Note(6, 1), stave_test::barline(), stave_test::endOfSystem()},
       CTimeSig(4, 4, false), 0, "chord 1/2, chord 1/2, bar0, end"},
  };
  for (const Case& c : cases) {
    Stave s;
    for (const Bytes& r : c.records) s.add(r);
    stave_test::installScore({&s});
    LogReader reader;
    // The whole log is compared, so an extra, missing or misplaced report fails the case as surely
    // as a wrong one.
    EXPECT_EQ(Read(reader, c.timeSig, 0, c.skip), c.expected) << c.name;
    EXPECT_TRUE(reader.IsFinished()) << c.name;
  }
}

TEST_F(ExportReader, IgnoresUnknownMiscKinds) {
  // Each of these kinds must leave the log just as it would be without the record, and the walk
  // must go on to the rest behind it.
  for (int kind : {2, 3, 9, 10, 11, 12, 13, 15, 24, 26, 31}) {
    Stave s;
    s.add(Misc(kind)).add(Rest(7)).add(stave_test::barline()).add(stave_test::endOfSystem());
    stave_test::installScore({&s});
    LogReader reader;
    EXPECT_EQ(Read(reader), "rest 1/1, bar0, end") << kind;
  }
}

TEST_F(ExportReader, RecordCrossingTheChannelEndIsTheExportError) {
  Stave s;
  s.add(Rest(7)).add(stave_test::barline());
  Bytes cut = Note(5);
  // With its last byte gone, the record claims more bytes than the channel has left, which
  // RecordLength refuses before the note is decoded.
  cut.pop_back();
  s.add(cut);
  stave_test::installScore({&s});
  LogReader reader;
  EXPECT_THROW(Read(reader), CNiffWriterError);
  // A walk off the end of a channel without an end marker fails the same way.
  Stave open;
  // After the barline the walk stands exactly at the used end, where no byte is left, so the check
  // in BytesLeftAt fails.
  open.add(Rest(7)).add(stave_test::barline());
  stave_test::installScore({&open});
  LogReader again;
  EXPECT_THROW(Read(again), CNiffWriterError);
}

TEST_F(ExportReader, StaveOutsideTheScoreIsTheExportError) {
  Stave s;
  s.add(stave_test::endOfSystem());
  stave_test::installScore({&s});
  CQLReader reader;
  // With one stave installed, stave 1 is the last valid number. SetFirstBlock itself refuses 2 and
  // -1, without a walk being started.
  EXPECT_THROW(reader.SetFirstBlock(manuscriptArea[1], 2), CNiffWriterError);
  EXPECT_THROW(reader.SetFirstBlock(manuscriptArea[1], -1), CNiffWriterError);
}

// ---- Look-ahead readers ----

TEST_F(ExportReader, BeamLengthStopsAtNewBeamUnbeamedNoteOrBarEnd) {
  // The marks name places in the channel from which a beam is measured. The run at "four" is a
  // beam start and three joined eighths, ended by the next beam start. The run at "next" is a
  // start and two joined eighths, ended by the barline.
  Stave s;
  s.mark("four").add(Note(4, 0, kBeamStart)).add(Note(4, 0, kBeamJoined)).add(Note(4, 0, kBeamJoined)).add(Note(4, 0, kBeamJoined));
  s.mark("next").add(Note(4, 0, kBeamStart)).add(Note(4, 0, kBeamJoined)).add(Note(4, 0, kBeamJoined)).add(stave_test::barline());
  s.add(Note(4, 0, kBeamStart)).add(Note(4, 1, kBeamJoined)).add(Note(4, 0, kBeamJoined)).add(Note(4, 0, kBeamNone)).add(stave_test::barline());
  s.add(stave_test::endOfSystem());
  stave_test::installScore({&s});
  // Each measurement uses a new reader set on the marked record, so no timing or position carries
  // over from the one before.
  auto length = [&](const char* at, int voice) {
    CQLReaderBeam beam;
    beam.PreOutputNewStaff({});
    beam.SetFirstBlock(manuscriptArea[1] + s.at[at], 1);
    return beam.GetBeamLength(voice);
  };
  EXPECT_EQ(length("four", 0), 4);
  EXPECT_EQ(length("next", 0), 3);
}

// Three look-aheads over one stave: the next note of whichever voice, the answer when no note is
// left, and whether a voice's next note carries on its beam.
TEST_F(ExportReader, NextNoteAndBeamContinuation) {
  Stave s;
  // Between the two beamed eighths of voice 0 stand a rest and an unbeamed quarter of voice 1, so
  // the readers have to tell the voices apart.
  s.mark("first").add(Note(4, 0, kBeamStart)).mark("rest").add(Rest(4)).add(Note(5, 1, kBeamNone)).add(Note(4, 0, kBeamJoined));
  s.add(Rest(4)).add(stave_test::barline()).mark("last").add(Rest(7)).add(stave_test::barline());
  s.add(stave_test::endOfSystem());
  stave_test::installScore({&s});
  auto start = [&](CQLReader& r, const char* at) {
    r.PreOutputNewStaff({});
    r.SetFirstBlock(manuscriptArea[1] + s.at[at], 1);
  };
  CQLReaderNextNote next;
  start(next, "rest");
  // The rest at the mark is passed over and the quarter of voice 1 is found, since this reader
  // takes the next note in either voice.
  EXPECT_EQ(Str(next.GetNextNoteLogicalDuration()), "1/4");
  EXPECT_EQ(next.GetNextNoteVoiceID(), 1);
  CQLReaderNextNote none;
  start(none, "last");
  // Only a whole rest follows this mark, and a zero duration is how the reader says that it found
  // no note.
  EXPECT_EQ(Str(none.GetNextNoteLogicalDuration()), "0/1");

  CQLReaderNextBeam beam0, beam1;
  start(beam0, "first");
  EXPECT_TRUE(beam0.IsNextNoteContinuationOfBeam(0)) << "voice 1's note is passed over";
  start(beam1, "first");
  // Voice 1's next note is the quarter, which has no beam, so the same start gives the opposite
  // answer for this voice.
  EXPECT_FALSE(beam1.IsNextNoteContinuationOfBeam(1));
}

// A quarter chord of heads at these staff steps above the bottom line;
// sameTime: it starts with the chord before it.
Bytes Chord(std::initializer_list<int> steps, int voice = 0, bool sameTime = false) {
  Bytes heads;
  for (int step : steps) heads.push_back(makeNotehead(kNoteheadBottomLine + step, 0));
  Bytes r = noteRecord(5, voice, heads);
  // With the flag set, the reader aligns the chord with the last time slice, so it sounds together
  // with the other voice's chord before it.
  NoteRecordWriter(r.data()).setSameTime(sameTime);
  return r;
}

// A tie needs the same pitch in the next chord of the same voice. The cases vary what stands
// between the two chords: barlines, rests, other voices, clefs, and the ends of systems and pages.
TEST_F(ExportReader, TieLookAheadFindsTheSameStepInTheVoicesNextChord) {
  struct Case {
    const char* what;
    std::vector<Bytes> records;  // after the tied chord, which holds steps 0, 2 and 4 in voice 0
    int step;
    bool tied;
  };
  // Bars of one quarter: each chord of voice 0 stands in a bar of its own.
  const Bytes bar = stave_test::barline();
  // The clef cases follow the pitch, not the staff step. Step 2 under a treble clef is the G above
  // middle C. The bass clef's bottom line is the G two octaves lower, so the same note stands at
  // step 14 there. Under a treble clef sounding an octave lower it moves up by 7 steps, from 2 to
  // 9.
  const std::vector<Case> cases = {
      {"next chord, after the barline, holds the step", {Chord({0, 4})}, 0, true},
      {"next chord lacks the step", {Chord({0, 4})}, 2, false},
      {"the other step of that chord", {Chord({0, 4})}, 4, true},
      {"another voice's note is not the tie's end", {Chord({2}, 1), Chord({0}, 0, true)}, 2, false},
      {"another voice's note is passed over", {Chord({0}, 1), Chord({0}, 0, true)}, 0, true},
      {"a rest comes first", {Rest(5), bar, Chord({0})}, 0, false},
      {"the last note of the piece", {stave_test::endOfScore()}, 4, false},
      {"to the same pitch under a bass clef", {stave_test::clef(7), Chord({14})}, 2, true},
      {"to the step the pitch had under the old clef", {stave_test::clef(7), Chord({2})}, 2, false},
      {"to the same pitch under an octave-below treble clef", {stave_test::clef(1, 1), Chord({9})}, 2, true},
      {"across the end of a system",
       {stave_test::endOfSystem(), stave_test::clef(1), stave_test::key(false, 2), stave_test::time(1, 5, true), Chord({4})},
       4,
       true},
      {"across the end of a page",
       {stave_test::endOfSystem(), stave_test::endOfPage(), stave_test::clef(1), stave_test::key(false, 2), Chord({4})},
       4,
       true},
      {"the next system lacks the step", {stave_test::endOfSystem(), stave_test::clef(1), Chord({3})}, 4, false},
  };
  // Whether the note on `step` of the stave's record marked "tied" can be
  // tied, read in bars of `beats` quarters.
  auto canTie = [](Stave& s, int step, int beats) {
    stave_test::installScore({&s});
    // The reader is told the voice and the staff step of the note, and starts on the chord that
    // holds it.
    CQLReaderTie tie(0, static_cast<signed char>(step));
    tie.PreOutputNewStaff({});
    tie.SetTimeSig(CTimeSig(beats, 4, false));
    tie.SetFirstBlock(manuscriptArea[1] + s.at["tied"], 1);
    return tie.CanNoteBeTied();
  };
  for (const Case& c : cases) {
    Stave s;
    // The tied chord fills its one-quarter bar, so each case's own records begin in a new bar.
    s.add(stave_test::clef(1)).mark("tied").add(Chord({0, 2, 4})).add(bar);
    for (const Bytes& r : c.records) s.add(r);
    // The closing barline and end of score give each walk an end to stop at, even when no matching
    // note turns up.
    s.add(bar).add(stave_test::endOfScore());
    EXPECT_EQ(canTie(s, c.step, 1), c.tied) << c.what;
  }

  // A bar of two quarters that the tied quarter leaves short: the rest that
  // pads it out at the barline is not written and breaks no tie.
  Stave padded;
  // In bars of two quarters the barline after the tied quarter pads another 1/4. If the look-ahead
  // took that padding for a rest of the score, it would answer false.
  padded.mark("tied").add(Chord({0})).add(bar).add(Chord({0})).add(Chord({2})).add(bar).add(stave_test::endOfScore());
  EXPECT_TRUE(canTie(padded, 0, 2));

  // The reader's count of the bar can run out before the score's does (a
  // tuplet or a pickup it was not told of): the next chord is still read.
  Stave overrun;
  // In bars of one quarter the second chord would end at 2/4 and an ordinary reader would drop it
  // as overrunning.
  overrun.mark("tied").add(Chord({0})).add(Chord({0})).add(bar).add(stave_test::endOfScore());
  EXPECT_TRUE(canTie(overrun, 0, 1));

  // A channel whose last record ends a system ends the walk there.
  Stave last;
  // With no records behind the end of the system, the answer has to be a plain no and not the
  // export error for leaving the channel.
  last.mark("tied").add(Chord({0})).add(bar).add(stave_test::endOfSystem());
  EXPECT_FALSE(canTie(last, 0, 1));
}

TEST_F(ExportReader, DecodersCountBeamsTupletsAndMeasureSlurs) {
  // A triplet of eighths under one beam, then a slur over three eighths.
  Stave s;
  s.add(miscRecord(0, {0, 0}, stave_test::kVersion));
  Bytes triplet = groupRecord(kGroupTuplet, 32, 0);
  // The count of 3 set here is what GetTotalParts has to give back further down.
  GroupRecordWriter(triplet.data()).setTupletCount(3);
  GroupRecordWriter(triplet.data()).setTupletUnit(16);
  s.add(triplet);
  s.add(Note(4, 0, kBeamStart)).add(Note(4, 0, kBeamJoined)).add(Note(4, 0, kBeamJoined));
  s.add(groupRecord(kGroupSlur, 32, 0));
  // The eighth rest completes the three slurred eighths to a half, so the bar comes up short by
  // one quarter only.
  s.add(Note(4)).add(Note(4)).add(Note(4)).add(Rest(4)).add(stave_test::barline()).add(stave_test::endOfSystem());
  stave_test::installScore({&s});

  struct Counts : LogReader {
    std::vector<int> beams, tuplets;
    std::vector<std::string> slurs;
    // Descriptions may start look-ahead readers only when the reader allows it, and the beam and
    // slur lengths checked below lie in records further on.
    bool AllowRecursion() const override { return true; }
    void OnReadNoteStem(const CNiffDescriptionChord& chord) override {
      // Only the stem that starts a beam is asked, so a beam of three notes adds one entry and the
      // unbeamed eighths under the slur add none.
      if (chord.IsStartOfBeam()) beams.push_back(chord.GetNumNotesInBeam());
      CQLReader::OnReadNoteStem(chord);
    }
    void OnReadTuplet(const CNiffDescriptionTuplet& t) override {
      tuplets.push_back(t.GetTotalParts());
      CQLReader::OnReadTuplet(t);
    }
    void OnReadSlur(const CNiffDescriptionSlur& slur) override { slurs.push_back(Str(slur.GetDuration())); }
  } reader;
  Read(reader);
  EXPECT_EQ(reader.beams, std::vector<int>({3}));
  EXPECT_EQ(reader.tuplets, std::vector<int>({3}));
  // The slur's length is the time of the three eighths after it, 3 times 1/8; the rest behind them
  // is not part of it.
  EXPECT_EQ(reader.slurs, std::vector<std::string>({"3/8"}));
  // The triplet's three eighths take a quarter: the bar holds 1/4 + 3/8 +
  // 1/8 and is padded with a quarter.
  EXPECT_EQ(reader.log.back(), "end");
  EXPECT_EQ(reader.log[reader.log.size() - 2], "rest 1/4");
}

// ---- Index ----

TEST_F(ExportReader, IndexSharesTimeSignatureChangesAcrossStaves) {
  // Two systems on one page; stave 2 sets 3/4 in the second bar of the
  // first system.
  Stave one, two;
  // Stave 1 has no time signature record of its own, so a 3/4 in its index entry can only have
  // come from stave 2.
  one.bars(3).add(stave_test::endOfSystem()).mark("second").bars(2).add(stave_test::endOfSystem());
  one.add(stave_test::endOfPage()).add(stave_test::endOfScore());
  two.bars(1).add(stave_test::time(3, 5)).add(Rest(6)).add(Rest(5)).add(stave_test::barline());
  two.add(Rest(6)).add(Rest(5)).add(stave_test::barline()).add(stave_test::endOfSystem());
  // Stave 2 has no bars in the second system: one end-of-system marker follows straight on the
  // other.
  two.add(stave_test::endOfSystem()).add(stave_test::endOfPage()).add(stave_test::endOfScore());
  stave_test::installScore({&one, &two});
  // Channel 0 holds no music, only the end markers, and they match the system and page ends of the
  // two staves.
  setChannel(0, cat({stave_test::endOfSystem(), stave_test::endOfSystem(), stave_test::endOfPage(),
                     stave_test::endOfScore()}));

  CQLReaderIndexer index;
  index.IndexWholeScore();
  EXPECT_EQ(index.GetPageCount(), 1);
  EXPECT_EQ(index.CountSystemsOnPage(0), 2);
  EXPECT_EQ(index.CountSystemsOnPage(1), 0);
  EXPECT_EQ(index.GetBaseStaffIndex(0), manuscriptArea[0]);
  for (int stave : {1, 2}) {
    const CStaffInfo* e = index.FindEntry(0, stave);
    ASSERT_NE(e, nullptr);
    // Bars count from 0, so the change in the second bar is found at 1, on both staves.
    EXPECT_EQ(Str(e->GetTimeSigAtBar(1)), "3/4") << stave;
    // The system has three bars; asking for one beyond them gives a zero signature and no error.
    EXPECT_EQ(Str(e->GetTimeSigAtBar(5)), "0/1");
  }
  // One bar of 4/4 and two of 3/4 make 4/4 + 6/4 = 10/4, which is 5/2 in lowest terms.
  EXPECT_EQ(Str(index.CountBeatsInSystem(1, 0)), "5/2");
  const CStaffInfo* second = index.FindEntry(1, 1);
  ASSERT_NE(second, nullptr);
  // The second system starts where the first one ended, and the 3/4 signature carries over into
  // it.
  EXPECT_EQ(Str(second->GetStartPos()), "5/2");
  EXPECT_EQ(Str(second->GetTimeSig()), "3/4");
  EXPECT_EQ(second->GetScorePtr(), manuscriptArea[1] + one.at["second"]);
  // Stave 2 is empty in the second system and stays so.
  EXPECT_EQ(Str(index.CountBeatsInSystem(2, 1)), "0/1");
  // Channel 0 is not counted as a staff of the system, so the first one is stave 1.
  EXPECT_EQ(index.GetFirstStaffInSystem(1)->GetStave(), 1);
  // Three bars in the first system and two in the second, counted once for the score and not once
  // per stave.
  EXPECT_EQ(index.CountBarsInScore(), 5);
  EXPECT_THROW(index.CountBeatsInSystem(1, 7), CNiffWriterError);
}

TEST_F(ExportReader, NewSectionStepsOverTheEndOfPage) {
  Stave s;
  // The mark stands on the end-of-system marker itself, with the end of the page directly behind
  // it.
  s.bars(1).mark("end1").add(stave_test::endOfSystem()).add(stave_test::endOfPage()).mark("page2").bars(1);
  s.add(stave_test::endOfSystem()).add(stave_test::endOfPage()).add(stave_test::endOfScore());
  stave_test::installScore({&s});
  setChannel(0, cat({stave_test::endOfSystem(), stave_test::endOfPage(), stave_test::endOfSystem(),
                     stave_test::endOfPage(), stave_test::endOfScore()}));
  CQLReaderIndexer index;
  index.SetFirstBlock(manuscriptArea[1], 1);
  // The new section starts at the first record after both markers. Stopping after the end of the
  // system alone would give the end-of-page marker.
  EXPECT_EQ(index.GetFirstBlockOfNewSection(manuscriptArea[1] + s.at["end1"]), manuscriptArea[1] + s.at["page2"]);
  index.IndexWholeScore();
  EXPECT_EQ(index.GetPageCount(), 2);
  // The two markers of the first page take two bytes in channel 0, so its second page starts at
  // offset 2.
  EXPECT_EQ(index.GetBaseStaffIndex(1), manuscriptArea[0] + 2);
  EXPECT_EQ(index.FindEntry(1, 1, 1)->GetScorePtr(), manuscriptArea[1] + s.at["page2"]);
}

// ---- Texts ----

TEST_F(ExportReader, LyricsNumberedFromTheTopAndReadersStopAtTheNextNote) {
  // The lyrics are stored in the order 10, 30, 20, so numbering them as they come would give the
  // wrong verses. The one behind the second note must not be taken for the first note's.
  Stave s;
  s.mark("note").add(Note(5));
  s.add(relativeText(kMiscLyric, 0, 10, u"low", stave_test::kVersion));
  s.add(relativeText(kMiscLyric, 0, 30, u"high", stave_test::kVersion));
  s.add(relativeText(kMiscLyric, 0, 20, u"mid", stave_test::kVersion));
  s.add(stave_test::text(kMiscDynamic, u"mf"));
  s.add(Note(5)).add(relativeText(kMiscLyric, 0, 40, u"next", stave_test::kVersion));
  s.add(Rest(6)).add(stave_test::barline()).add(stave_test::endOfSystem());
  stave_test::installScore({&s});

  // Collects each text with its verse number in the order of output, so that one comparison checks
  // both.
  struct Output : CQLLyricList {
    std::vector<std::string> order;
    void OutputLyricToFile(const CNiffDescriptionTextLyric& l) override {
      order.push_back(Uni_ToUTF8(std::u16string(l.GetText())) + std::to_string(l.GetVerseID()));
    }
  } out;
  CQLReaderLyrics lyrics;
  lyrics.PreOutputNewStaff({});
  lyrics.SetFirstBlock(manuscriptArea[1] + s.at["note"], 1);
  CQLLyricList& list = lyrics.ReadLyrics();
  // The dynamic among the lyrics is passed over, and the reader stops at the second note before it
  // gets to the fourth lyric.
  ASSERT_EQ(list.GetCount(), 3);
  // Verse 0 is the lyric displaced furthest.
  std::vector<std::pair<long, std::string>> byHeight;
  // The expected order is taken from the displacements as decoded, so the test doesn't depend on
  // how the values 10, 20 and 30 are turned into them.
  for (auto* e = list.GetFirst(); e; e = static_cast<CQLLyricListEntry*>(e->GetNext()))
    byHeight.emplace_back(e->GetPrivateData()->GetVerticalDisplacement(),
                          Uni_ToUTF8(std::u16string(e->GetPrivateData()->GetText())));
  // Sorting through reverse iterators puts the largest displacement first, which is the order of
  // the verse numbers.
  std::sort(byHeight.rbegin(), byHeight.rend());
  // The lyrics are copied into the collecting list because the output goes through a virtual
  // method that only that list overrides.
  for (auto* e = list.GetFirst(); e; e = static_cast<CQLLyricListEntry*>(e->GetNext()))
    out.AddLyric(*e->GetPrivateData());
  out.OutputToFile();
  ASSERT_EQ(out.order.size(), 3u);
  for (int v = 0; v < 3; ++v) EXPECT_EQ(out.order[size_t(v)], byHeight[size_t(v)].second + std::to_string(v));

  CNiffStringTable table;
  CQLReaderStrings strings;
  strings.PreOutputNewStaff({});
  strings.SetFirstBlock(manuscriptArea[1], 1);
  // Unlike the lyrics reader, this walk does not stop at the second note, so the lyric behind it
  // is counted as well.
  strings.PopulateStringTable(&table);
  // Four lyrics; the matched dynamic needs no entry.
  EXPECT_EQ(table.GetCount(), 4);
}

}  // namespace export_reader_test
