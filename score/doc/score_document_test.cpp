// Tests of the score document: round trips at versions 5, 4 and 3, the
// conversions of older versions, and hostile files refused cleanly.
#include "score/doc/score_document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "platform/alerts.h"
#include "platform/whole_file_test_support.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "score/doc/page_data.h"
#include "score/doc/ql_doc_interface.h"
#include "score/doc/score_calls_null.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_test_util.h"

namespace fs = std::filesystem;

namespace {

// One record of the fixture, as kept at version 5 and as a file of version
// 4 and of version 3 (after a document of version 3 has its voices 2 and 3
// folded to 0 on opening) should give it back.
struct Converted {
  // A row whose three forms are equal proves that the conversions leave that record alone; a row
  // where v4 and v3 differ shows something that changes below version 4 alone, such as a clef or a
  // voice.
  Bytes v5, v4, v3;
};

// The first argument is the misc type, where 0 reads back as staff text; the last is the layout
// version, so 5 stores the characters as UTF-16.
Bytes relText(int s, const std::u16string& text) { return relativeText(s, 0, 5, text, 5); }

Bytes ending(const std::u16string& text) { return endingRecord(0, 5, 2, text, 5); }

// A misc record turned into a staff text, its length kept.
Bytes asStaffText(Bytes r) {
  // Only the type is rewritten in place, so the length stored in the header still matches the
  // bytes that follow.
  MiscHeaderWriter(r.data(), 5).setType(kMiscStaffText);
  return r;
}

// An ending as a staff text: its bar count dropped from the payload, the
// record padded back to its length.
Bytes endingAsStaffText(const std::u16string& text) {
  // The bar count is the one byte just behind the relative-text header. Erasing it moves the
  // characters to where a staff text has them, and the zero appended at the end keeps the record
  // as long as its unchanged length field claims. Without that zero, a reader would take the first
  // byte of the next record as part of this one.
  Bytes r = asStaffText(ending(text));
  r.erase(r.begin() + MiscHeader(r.data(), 5).payloadOffset() + kRelativeTextHeader);
  r.push_back(0);
  return r;
}

const Bytes kStaveStart = absoluteText(kMiscStaveStart, 0x10, 0x20, u"", 5);

// A pedal or ornament group showing sign 1 or 3 over no time.
Bytes signGroup(int type, int sign) {
  Bytes r = groupRecord(type, 0, 0);
  GroupRecordWriter(r.data()).setSign(sign);
  return r;
}

// The group r as one that every reader skips.
Bytes skipped(Bytes r) {
  // Overwriting the first byte alone keeps the record's size, so everything behind it in the
  // channel stays at the same offset.
  r[0] = kSkippedGroupByte;
  return r;
}

// A small accented quarter on the bottom line with a sharp; against the
// stave above and with the writer's same-time mark as a version 5 score
// keeps it.
Bytes smallChord(int voice, bool crossStaveAndMark) {
  // The mark and the cross-stave value are the two things version 4 loses; small size, accent and
  // sharp must survive each conversion. The voice is a parameter because version 3 ends up with
  // voice 0 as well.
  Bytes r = noteRecord(5, voice, {makeNotehead(kNoteheadBottomLine, 2)});
  const NoteRecordWriter note(r.data());
  note.setSmall(true);
  note.setArticulations(kArticAccent);
  note.setWriterSameTimeMark(crossStaveAndMark);
  note.setCrossStave(crossStaveAndMark ? 1 : 0);
  return r;
}

// A quarter rest in voice with rest mark `mark`.
Bytes markedRest(int voice, int mark) {
  Bytes r = restRecord(5, voice);
  RestRecordWriter(r.data()).setMark(mark);
  return r;
}

// A multi-bar rest of 92 bars in voice.
Bytes longRest(int voice) {
  // The builder takes no voice, so it is set on the finished record.
  Bytes r = multiBarRestRecord(92);
  RestRecordWriter(r.data()).setVoice(voice);
  return r;
}

// A clef takes two bytes, the record byte and an octave byte. Converting the percussion clef for
// version 3 changes the first and keeps the second.
Bytes clef(int type, int octave) { return {makeClefRecord(type), static_cast<uint8_t>(octave)}; }

// Builds the conversion table in channel order: pick joins one column of it into the bytes of a
// page, so moving a row moves the record in the score and in the expected results alike. A new
// kind of record is covered by adding one row with its three forms.
std::vector<Converted> stave1Records() {
  const Bytes chord = miscRecord(kMiscGuitarChord, {0, 7, 3, 0x64, 0x02, 0x12, 0x20}, 5);
  const Bytes fingering = miscRecord(kMiscFingering, {1, 0, 0, 0, 0}, 5);
  const Bytes hairpin =
      hairpinRecord(kMiscCrescendo, {.startHeight = 5, .length = 30, .endHeight = 5, .halfOpening = 1}, 5);
  // A misc type without a conversion of its own has to pass through byte for byte and must not be
  // dropped.
  const Bytes unknown = miscRecord(11, {1, 2, 3}, 5);
  // The two key records differ in the last argument alone, so the hidden key must come back as the
  // same key, now visible.
  const Bytes hiddenKey{makeKeyRecord(false, 1, true)}, shownKey{makeKeyRecord(false, 1, false)};
  const Bytes commonTime = timeRecord(4, 5, {.symbol = true});
  const Bytes pedal = signGroup(kGroupPedal, 1), ornament = signGroup(kGroupOrnament, 3);
  const Bytes building = upwardCurveRecord(kGroupSlurWhileBuilding, 0);
  // The voice folds to 0 at version 3, while version 4 still keeps voice 3.
  const Bytes slur = upwardCurveRecord(kGroupSlur, 3), slurFolded = upwardCurveRecord(kGroupSlur, 0);
  // Voice 1 is chosen because folding applies to voices 2 and 3; this triplet must keep its voice
  // even at version 3.
  const Bytes triplet = eighthsTripletRecord(1);
  return {
      {kStaveStart, kStaveStart, kStaveStart},
      {clef(1, 0), clef(1, 0), clef(1, 0)},                               // treble clef
      {hiddenKey, shownKey, shownKey},                                    // hidden key: shown
      {commonTime, commonTime, commonTime},                               // common time
      {pedal, skipped(pedal), skipped(pedal)},                            // pedal: skipped group
      {ornament, skipped(ornament), skipped(ornament)},                   // ornament: skipped group
      {building, building, building},                                     // carried group type 14
      {slur, slur, slurFolded},                                           // slur, voice 3
      {triplet, triplet, triplet},                                        // triplet, voice 1
      {smallChord(3, true), smallChord(3, false), smallChord(0, false)},  // cross-stave chord, voice 3
      {markedRest(1, 1), markedRest(1, 0), markedRest(1, 0)},             // rest with a fermata mark
      {restRecord(5, 3), restRecord(5, 3), restRecord(5, 0)},             // rest in voice 3
      {longRest(2), longRest(2), longRest(0)},                            // multi-bar rest
      {relText(0, u"dolce"), relText(0, u"dolce"), relText(0, u"dolce")},
      {relText(1, u"la"), relText(1, u"la"), relText(1, u"la")},
      {relText(9, u"To Coda"), asStaffText(relText(9, u"To Coda")), asStaffText(relText(9, u"To Coda"))},
      {relText(10, u"D.S."), asStaffText(relText(10, u"D.S.")), asStaffText(relText(10, u"D.S."))},
      {ending(u"1."), endingAsStaffText(u"1."), endingAsStaffText(u"1.")},
      {chord, chord, chord},
      {fingering, fingering, fingering},
      {hairpin, hairpin, hairpin},
      {unknown, unknown, unknown},
      {{makeBarlineRecord(7)}, {makeBarlineRecord(7)}, {makeBarlineRecord(7)}},  // final barline
  };
}

// Joins the records in table order. Versions 5 and 4 have their own columns, and any other number
// gets the version 3 column.
Bytes pick(const std::vector<Converted>& records, int version) {
  Bytes out;
  for (const Converted& c : records) {
    const Bytes& b = version == 5 ? c.v5 : version == 4 ? c.v4 : c.v3;
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// Channel 1 of a two-page score: the records on page 1, a system-start line
// and a plain bar on page 2.
Bytes stave1Channel(int version) {
  // The system-start line becomes a plain barline in both older versions. Each form is a single
  // byte, so the length of the channel does not change here.
  const Converted systemStart{{kSystemStartLine}, {makeBarlineRecord(0)}, {makeBarlineRecord(0)}};
  // Each page closes with a segment end and a page end, and one score end follows the last page.
  // These marks have to agree with kTwoPageSkeleton, because a channel whose pages differ from the
  // skeleton is refused on opening.
  return cat({pick(stave1Records(), version),
              {kEndOfSegment, kEndOfPage},
              kStaveStart,
              pick({systemStart}, version),
              restRecord(5, 0),
              {makeBarlineRecord(0), kEndOfSegment, kEndOfPage, kEndOfScore}});
}

// Covers what changes at version 3 alone: the percussion clef turns into clef type 1, and the
// chord moves from voice 2 to voice 0. Version 4 gives back the same bytes as version 5. Page 2 is
// left empty.
Bytes stave2Channel(int version) {
  const Converted percussion{clef(kClefPercussion, 1), clef(kClefPercussion, 1), clef(1, 1)};
  return cat({kStaveStart,
              pick({percussion}, version),
              noteRecord(5, version == 3 ? 0 : 2, {}),  // chord in voice 2
              {kEndOfSegment, kEndOfPage, kEndOfSegment, kEndOfPage, kEndOfScore}});
}

// Takes no version because the tests of the older versions compare channels 1 and 2; the title is
// checked by the round trip at version 5.
Bytes systemChannel() {
  return cat({absoluteText(kMiscTitle, 0x110, 0x40, u"Song", 5),
              {kEndOfSegment, kEndOfPage, kEndOfSegment, kEndOfPage, kEndOfScore}});
}

// Structure marks without any records, for two pages. It serves as the content of unused channels
// and as the skeleton that hand-built documents carry.
const Bytes kTwoPageSkeleton{kEndOfSegment, kEndOfPage, kEndOfSegment, kEndOfPage, kEndOfScore};

// The score lives in global variables, so each test starts by building the same two-page,
// three-stave score from scratch and ends by emptying it. Tests may therefore overwrite channels,
// version and page tables freely; a test that changes other globals has to put them back itself.
class ScoreDocument : public ::testing::Test {
 protected:
  // The order matters: the folder must exist before buildFixture writes a page-data file into it,
  // and the channels are emptied before they are filled again. ReadingThread is cleared because a
  // set one makes opening fail, and outputSaved is set because a changed score makes an ordinary
  // open ask a question first.
  void SetUp() override {
    shared = useFreshMusicPagesFolder();
    Alert_ClearHistory();
    Alert_ClearAnswers();
    emptyAllChannels();
    nScans = 0;
    currScan = -1;
    ReadingThread = 0;
    outputSaved = true;
    ManFileChecked[0] = 0;  // no earlier test's document to save again
    buildFixture();
  }
  // Some tests leave the version at 1 or 2, and queued alert answers may be left over, so both are
  // reset here.
  void TearDown() override {
    emptyAllChannels();
    CurrentScoreVersion = 5;
    Alert_ClearAnswers();
  }

  void buildFixture() {
    CurrentScoreVersion = 5;
    openScan.numStaves = 3;
    DocPageSizeX = 1050;
    DocPageSizeY = 1485;
    StaveSize = 30;
    StaveWidth = 4000;
    const char16_t* names[3] = {u"System", u"Flute", u"Drums"};
    for (int s = 0; s < 3; ++s) {
      Uni_strncpy(StaveInstrument[s], names[s], kInstrumentNameUnits);
      // The system stave has no lines, the flute five and the drums three. The three-line stave is
      // there for version 3, which turns it into five lines, and the stave without lines checks
      // that 0 is not raised as well.
      StaveNumLines[s] = s == 0 ? 0 : s == 1 ? 5 : 3;
      TabStave[s] = SmallStave[s] = 0;
      InvisibleStave[s] = s == 0;
      CurlyBracketId[s] = s == 0 ? 0 : 1;
      // The thick and thin bracket ids sit on different staves with different numbers, 31 and 17,
      // so mixing up the two fields or the staves would show in the round trip.
      ThickSqBracketId[s] = static_cast<int16_t>(s == 2 ? 31 : 0);
      ThinSqBracketId[s] = static_cast<int16_t>(s == 1 ? 17 : 0);
    }
    setChannel(0, systemChannel());
    setChannel(1, stave1Channel(5));
    setChannel(2, stave2Channel(5));
    // The channels above the three staves hold the bare skeleton, which is what opening a document
    // puts there. The round trip can therefore compare every used channel, not just the staves.
    for (int c = 3; c < kUsedChannels; ++c) setChannel(c, kTwoPageSkeleton);
    // Comes after the channels are set, because the page count and page table are worked out from
    // their contents.
    setPageStats();
    CurrentPage = 1;
    // The three values are the scan id, a second 16-bit value and the page uid; the uid repeats
    // the entry in pageids.
    PageList[0] = {4096, 300, 1111};
    PageList[1] = {4097, 300, 2222};
    pageids[0] = 1111;
    pageids[1] = 2222;
    ScoreId[0] = 77;
    ScoreId[1] = 88;
    pageData = Bytes{1, 6, 0, 0, 0, 0, 0, 0, 77, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The file name carries the scan id in hexadecimal: 4096 is 0x1000, hence Data1000. Page 2
    // would be Data1001 and is left without a file on purpose, so that saving has to cope with a
    // missing one.
    writeFile(shared / "TDir0080" / "Data1000", pageData);
  }

  // A copy of the score's contents that does not point into the live channels, so it stays valid
  // after a load has replaced them.
  struct Snapshot {
    std::vector<Bytes> channels;
    int numPages;
    int32_t pagePtr[kMaxPages][kPageTableColumns];
  };
  Snapshot snapshot() {
    Snapshot s;
    for (int c = 0; c < kUsedChannels; ++c) s.channels.push_back(channelBytes(c));
    s.numPages = NumPages;
    std::memcpy(s.pagePtr, PagePtr, sizeof PagePtr);
    return s;
  }

  // Saving and opening take colon-separated paths, while the test's own file helpers use POSIX
  // paths. The result is returned as a string, so it outlives the local buffer.
  std::u16string docPath(const char* leaf) {
    char16_t colon[kPathMax];
    Filename_PosixToSemiPosix((shared / leaf).c_str(), colon, kPathMax);
    return colon;
  }

  fs::path shared;
  Bytes pageData;
};

TEST_F(ScoreDocument, RoundTripAtVersion5KeepsEveryByte) {
  const Snapshot before = snapshot();
  const std::u16string path = docPath("song.opt");
  // With transfer 0 and version 0 the score is written at its own CurrentScoreVersion, here 5; a
  // version such as 3 or 4 asks for a converted file instead.
  ASSERT_TRUE(SaveManscrptFile(path.c_str(), {}, 0, 0));
  EXPECT_EQ(std::u16string(manscrptPath), u"song");
  EXPECT_FALSE(NotEverSaved);

  // Page data, channels and instrument names are wiped between saving and opening, so a match
  // afterwards can come from the document alone and not from leftovers in memory or on disc.
  fs::remove_all(shared / "TDir0080");
  emptyAllChannels();
  std::memset(StaveInstrument, 0, sizeof StaveInstrument);
  ASSERT_TRUE(LoadManscrptFile(path.c_str(), false, false));
  EXPECT_TRUE(Alert_History().empty());
  EXPECT_EQ(CurrentScoreVersion, 5);
  EXPECT_EQ(openScan.numStaves, 3);
  for (int c = 0; c < kUsedChannels; ++c) EXPECT_EQ(channelBytes(c), before.channels[c]) << "channel " << c;
  EXPECT_EQ(NumPages, 2);
  EXPECT_EQ(std::memcmp(PagePtr, before.pagePtr, sizeof PagePtr), 0);
  EXPECT_EQ(std::u16string(StaveInstrument[1]), u"Flute");
  EXPECT_EQ(StaveNumLines[2], 3);
  EXPECT_EQ(ThickSqBracketId[2], 31);
  EXPECT_EQ(ThinSqBracketId[1], 17);
  EXPECT_EQ(InvisibleStave[0], 1);
  EXPECT_EQ(pageids[1], 2222);
  EXPECT_EQ(ScoreId[0], 77);
  EXPECT_EQ(PageList[1].scanId, 4097);
  EXPECT_EQ(PageList[1].pageUid, 2222);
  // Page 1's page-data file comes back byte for byte; page 2 had none and
  // gets the 12-byte placeholder.
  EXPECT_EQ(readFile(shared / "TDir0080" / "Data1000"), pageData);
  EXPECT_EQ(readFile(shared / "TDir0080" / "Data1001"), (Bytes{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// What the document asks of the layers above it: the instrument names'
// abbreviations when it saves, and the editor's undo ring, the renderer's
// drawn objects and the clef memory reset when a score opens (a quiet open,
// as of an undo snapshot, resets only the clef memory).
TEST_F(ScoreDocument, SavingAndOpeningAskTheInstalledCalls) {
  // Counts the calls this test is about; the base class supplies the remaining ones.
  struct Calls : NullScoreCalls {
    std::vector<std::u16string> abbreviated;
    int undoResets = 0, drawnResets = 0, clefResets = 0;
    void instAbbr(const char16_t* name, char16_t* out, int size) override {
      abbreviated.push_back(name);
      Uni_strncpy(out, u"Abbr", size);
    }
    void resetUndoBuffer() override { ++undoResets; }
    void clearDrawnObjects() override { ++drawnResets; }
    void resetClefMemory() override { ++clefResets; }
  } calls;
  Score_InstallCalls(&calls);
  const std::u16string path = docPath("asked.opt");
  ASSERT_TRUE(SaveManscrptFile(path.c_str(), {}, 0, 0));
  // One call for each stave, in stave order, the system stave included.
  EXPECT_EQ(calls.abbreviated, (std::vector<std::u16string>{u"System", u"Flute", u"Drums"}));
  ASSERT_TRUE(LoadManscrptFile(path.c_str(), true, false));
  EXPECT_EQ(calls.undoResets + calls.drawnResets, 0) << "a quiet open leaves the editor and the renderer alone";
  EXPECT_EQ(calls.clefResets, 1);
  ASSERT_TRUE(LoadManscrptFile(path.c_str(), false, false));
  EXPECT_EQ(calls.undoResets, 1);
  EXPECT_GE(calls.drawnResets, 1) << "showing the opened page forgets the drawn objects too";
  EXPECT_EQ(calls.clefResets, 2);
  // The installed object is a local of this test, so it has to be taken out before it goes out of
  // scope, or a later save would call into a dead object.
  Score_InstallCalls(nullptr);
}

TEST_F(ScoreDocument, AnOpenedScoreGivesItsNameWithoutExtensionOrTrailingNumbers) {
  const struct {
    const char16_t* file;
    const char16_t* name;
  } cases[] = {
      {u"Etude 12.opt", u"Etude"},
      {u"Rondo_b.opt", u"Rondo_b"},
      {u"Air 2", u"Air"},
      {u"Song.backup", u"Song.backup"},  // an extension is at most three letters
      {u"1999.opt", u""},
  };
  // "Etude 12.opt" first loses ".opt", then the digits and the space before them, which leaves
  // "Etude". "1999.opt" consists of digits alone, so an empty name is a valid result.
  for (const auto& c : cases) {
    SCOPED_TRACE(Uni_ToUTF8(c.file));
    const std::u16string path = docPath(Uni_ToUTF8(c.file).c_str());
    ASSERT_TRUE(SaveManscrptFile(path.c_str(), {}, 0, 0));
    // The default name is put back for each case, so a quiet open that wrongly set the name would
    // be noticed even if the previous case had set it already.
    Uni_strncpy(lastScName, kDefaultScoreName, kPathMax);
    ASSERT_TRUE(LoadManscrptFile(path.c_str(), true, false));
    EXPECT_EQ(std::u16string(lastScName), kDefaultScoreName) << "a quiet open (an undo step) keeps the name";
    ASSERT_TRUE(LoadManscrptFile(path.c_str(), false, false));
    EXPECT_EQ(std::u16string(lastScName), c.name);
  }
}

TEST_F(ScoreDocument, SavingForVersion4ConvertsNewMarks) {
  const std::u16string path = docPath("v4.opt");
  ASSERT_TRUE(SaveManscrptFile(path.c_str(), {}, 0, 4));
  // The conversion has to work on a copy: whoever saves for an older program keeps editing the
  // full version 5 score.
  EXPECT_EQ(channelBytes(1), stave1Channel(5)) << "the score in memory is unchanged";
  ASSERT_TRUE(LoadManscrptFile(path.c_str(), false, false));
  EXPECT_EQ(CurrentScoreVersion, 5) << "opened documents of version 3 on are raised";
  EXPECT_EQ(channelBytes(1), stave1Channel(4));
  EXPECT_EQ(channelBytes(2), stave2Channel(4));
  EXPECT_EQ(StaveNumLines[2], 3);
  // The ending bracket became a staff text whose characters still read.
  const Bytes converted = endingAsStaffText(u"1.");
  char16_t* text;
  // ReadTextString allocates the string it hands back, and the caller frees it with delete[].
  QLDocInterface::ReadTextString(
      QLDocInterface::GetTextRelativeStringPtr(reinterpret_cast<const char*>(converted.data())),
      QLDocInterface::ReadTextRelativeLength(reinterpret_cast<const char*>(converted.data())), &text);
  EXPECT_EQ(std::u16string(text), u"1.");
  delete[] text;
}

TEST_F(ScoreDocument, SavingForVersion3AlsoConvertsVoicesClefsAndLines) {
  const std::u16string path = docPath("v3.opt");
  ASSERT_TRUE(SaveManscrptFile(path.c_str(), {}, 0, 3));
  ASSERT_TRUE(LoadManscrptFile(path.c_str(), false, false));
  EXPECT_EQ(channelBytes(1), stave1Channel(3));
  EXPECT_EQ(channelBytes(2), stave2Channel(3));
  EXPECT_EQ(StaveNumLines[2], 5) << "a three-line stave is five lines before version 4";
  // The system stave checks the other side of the rule: a stave without lines keeps 0 and is not
  // made a five-line stave.
  EXPECT_EQ(StaveNumLines[0], 0);
}

// Voices are folded when a version 3 document is opened but not when a backup is. An undo step
// taken from a version 3 score would otherwise lose its voices.
TEST_F(ScoreDocument, ABackupOfVersion3KeepsItsVoices) {
  CurrentScoreVersion = 3;
  // Voice 2 in a rest, a slur and a chord (a version 3 score has no voice 3).
  const Bytes voices = cat({kStaveStart,
                            restRecord(5, 2),
                            upwardCurveRecord(kGroupSlur, 2),
                            noteRecord(5, 2, {}),
                            {kEndOfSegment, kEndOfPage, kEndOfSegment, kEndOfPage, kEndOfScore}});
  setChannel(1, voices);
  const std::u16string path = docPath("backup");
  ASSERT_TRUE(SaveManscrptFile(path.c_str(), {.quiet = true, .backup = true}, 0, 0));
  const Bytes file = readFile(shared / "backup");
  EXPECT_EQ(std::string(file.begin(), file.begin() + 7), std::string("Backup\0", 7));
  // The magic "Backup" with its zero takes 7 bytes and the edition with its zero 24, so the
  // version byte is at offset 31. In a document the magic "Manscrpt" takes 9 bytes, which puts the
  // version at 33.
  EXPECT_EQ(file[7 + 24], 3) << "the version after the edition";
  emptyAllChannels();
  ASSERT_TRUE(LoadManscrptFile(path.c_str(), false, true));
  EXPECT_EQ(channelBytes(1), voices) << "a backup's voices are not folded";
  EXPECT_EQ(CurrentScoreVersion, 5);

  // The same score as a document of version 3 opens with voices 2 and 3 in voice 0.
  CurrentScoreVersion = 3;
  // The load above raised the version to 5, so it was set back to 3 before this save. The channel
  // still holds voice 2, because the backup brought it back unfolded.
  const std::u16string document = docPath("v3voices.opt");
  ASSERT_TRUE(SaveManscrptFile(document.c_str(), {}, 0, 0));
  ASSERT_TRUE(LoadManscrptFile(document.c_str(), false, false));
  EXPECT_EQ(channelBytes(1), cat({kStaveStart,
                                  restRecord(5, 0),
                                  upwardCurveRecord(kGroupSlur, 0),
                                  noteRecord(5, 0, {}),
                                  {kEndOfSegment, kEndOfPage, kEndOfSegment, kEndOfPage, kEndOfScore}}));
}

TEST_F(ScoreDocument, Version2ScoresKeepOrConvertTheirTexts) {
  // A score opened from version 2: 8-bit texts and names.
  CurrentScoreVersion = 2;
  // The last argument selects the version 2 layout with 8-bit characters.
  const Bytes text2 = relativeText(0, 0, 5, u"dolce", 2);
  const Bytes ending2 = endingRecord(0, 5, 2, u"1.", 2);
  setChannel(1, cat({absoluteText(kMiscStaveStart, 0x10, 0x20, u"", 2),
                     text2,
                     ending2,
                     {kEndOfSegment, kEndOfPage},
                     {kEndOfSegment, kEndOfPage, kEndOfScore}}));
  const std::u16string same = docPath("same.opt");
  ASSERT_TRUE(SaveManscrptFile(same.c_str(), {}, 0, 0));
  const Bytes file = readFile(shared / "same.opt");
  EXPECT_EQ(file[9 + 24], 2) << "kept at version 2";
  ASSERT_TRUE(LoadManscrptFile(same.c_str(), false, false));
  // Opening raises documents from version 3 on to 5, but a version 2 score stays at 2, since its
  // texts are still in the 8-bit layout and the readers must treat them so.
  EXPECT_EQ(CurrentScoreVersion, 2);
  EXPECT_EQ(std::u16string(StaveInstrument[1]), u"Flute");

  // Saved for version 3: the texts move to the UTF-16 layout and still read.
  const std::u16string v3 = docPath("v3text.opt");
  // Two conversions meet here: the characters are widened to UTF-16, which makes the records
  // longer, and the ending becomes a staff text.
  ASSERT_TRUE(SaveManscrptFile(v3.c_str(), {}, 0, 3));
  ASSERT_TRUE(LoadManscrptFile(v3.c_str(), false, false));
  EXPECT_EQ(CurrentScoreVersion, 5);
  // Walks the live channel record by record: getnumbytes gives the size of the record at a
  // pointer, so the first step passes the stave start and reaches the text. A wrong length after
  // widening would make the next step land in the middle of a record.
  const char* area = manuscriptArea[1];
  const int start = getnumbytes(area);
  const char* text = area + start;
  EXPECT_EQ(QLDocInterface::ReadMiscBlockType(text), 0);
  char16_t* out;
  QLDocInterface::ReadTextString(QLDocInterface::GetTextRelativeStringPtr(text),
                                 QLDocInterface::ReadTextRelativeLength(text), &out);
  EXPECT_EQ(std::u16string(out), u"dolce");
  delete[] out;
  const char* converted = text + getnumbytes(text);
  EXPECT_EQ(QLDocInterface::ReadMiscBlockType(converted), 0) << "the ending became staff text at version 3";
  QLDocInterface::ReadTextString(QLDocInterface::GetTextRelativeStringPtr(converted),
                                 QLDocInterface::ReadTextRelativeLength(converted), &out);
  EXPECT_EQ(std::u16string(out), u"1.");
  delete[] out;
  // Counting the pages again shows that the page marks behind the lengthened records are still
  // found.
  setPageStats();
  EXPECT_EQ(NumPages, 2);
}

// A save that cannot be made whole keeps the old document: a folder that
// cannot be written, a disc that fills up half way or at once (a file-size
// limit). No temporary file is left, and one message names the document as
// the user chose it, with the system's reason.
TEST_F(ScoreDocument, AFailedSaveKeepsTheOldFile) {
  const fs::path folder = shared / "documents";
  const fs::path file = folder / "keep.opt";
  const std::u16string path = docPath("documents/keep.opt");
  fs::create_directories(folder);
  ASSERT_TRUE(SaveManscrptFile(path.c_str(), {}, 0, 0));
  // The size of a complete save, used to set a limit that breaks off the write half way.
  const uintmax_t whole = fs::file_size(file);
  struct Case {
    const char* name;
    rlim_t sizeLimit;  // 0: the folder cannot be written instead
    // Null means that the test does not check the wording of the system's reason, just that the
    // message names the file.
    const char16_t* reason;
  };
  const Case cases[] = {
      {"nothing fits", 1, u": File too large."},
      {"half of it fits", whole / 2, u": File too large."},
      {"the folder cannot be written", 0, nullptr},
  };
  for (const Case& c : cases) {
    // Three known bytes stand in for the old document, so a file that was rewritten, shortened or
    // emptied cannot be taken for an untouched one.
    writeFile(file, {1, 2, 3});
    Alert_ClearHistory();
    bool saved = true;
    if (c.sizeLimit) {
      // The limit ends with this block, before the next round writes its own files.
      ScopedFileSizeLimit cut(c.sizeLimit);
      saved = SaveManscrptFile(path.c_str(), {}, 0, 0);
    } else {
      ScopedUnwritableFolder locked(folder);
      // A process with full rights, such as root, ignores folder permissions. The save would then
      // succeed, so the case is skipped.
      if (locked.writable()) continue;  // this process writes into any folder
      saved = SaveManscrptFile(path.c_str(), {}, 0, 0);
    }
    EXPECT_FALSE(saved) << c.name;
    EXPECT_EQ(readFile(file), (Bytes{1, 2, 3})) << c.name;
    EXPECT_TRUE(HiddenFilesIn(folder).empty()) << c.name;
    ASSERT_EQ(Alert_History().size(), 1u) << c.name << ": one message names the document";
    const std::u16string text = Alert_History()[0].params[0];
    EXPECT_NE(text.find(Uni_FromUTF8(file.string())), std::u16string::npos) << Uni_ToUTF8(text);
    if (c.reason) {
      // The reason must follow the path directly, which also shows that the message names the
      // chosen document and not a temporary file.
      EXPECT_NE(text.find(Uni_FromUTF8(file.string()) + c.reason), std::u16string::npos) << Uni_ToUTF8(text);
    }
  }
}

// Takes the part behind the last colon, or the whole string if there is none, and drops the
// extension from the last dot. ":a:my.song.tiff" gives "my.song", so a four-letter extension goes
// too, while the longer ".backup" stays part of the name.
TEST_F(ScoreDocument, CopyFilenameOnly) {
  char16_t out[kPathMax];
  struct Case {
    const char16_t* path;
    const char16_t* name;
  } cases[] = {{u":a:b:song.opt", u"song"},
               {u"song", u"song"},
               {u":a:my.song.tiff", u"my.song"},
               {u":a:archive.backup", u"archive.backup"}};
  for (const Case& c : cases) {
    copyFilenameOnlyTo(out, c.path);
    EXPECT_EQ(std::u16string(out), c.name);
  }
}

// ---- Hostile files ----

struct DocSpec {
  // The defaults describe a well-formed version 5 document of three staves and two pages. A test
  // changes the fields it is about, and makeDoc writes whatever they say without checking.
  std::string magic = "Manscrpt";
  bool backupFiller = false;
  // False ends the file right after the edition text.
  bool terminatedEdition = true;
  int version = 5;
  int staveCount = 3;
  std::vector<Bytes> channels = {systemChannel(), stave1Channel(5), stave2Channel(5)};
  // Replaces the length written in front of channel 1, while the channel's real bytes still
  // follow; skeletonLength and pageDataLength misstate their lengths in the same way.
  std::optional<uint32_t> channelLength1;
  Bytes skeleton = kTwoPageSkeleton;
  std::optional<uint32_t> skeletonLength;
  // The number of pages that get ids; pageCount below is the number of page entries. They are
  // separate so that a file can contradict itself.
  int pages = 2;
  uint32_t pageCount = 2;
  std::optional<uint32_t> pageDataLength;
  int pageHeaderLength = 8;
  bool unicodeNames = true;
};

// Writes the file field by field, independently of SaveManscrptFile, so an error shared by the
// program's writer and reader cannot hide. The fields follow each other without padding, and a
// change of the format has to be made here too.
Bytes makeDoc(const DocSpec& d) {
  LeWriter w;
  w.text(d.magic.c_str());
  w.text("Tamberlyn Quillora Lite", d.terminatedEdition);
  if (!d.terminatedEdition) return w.bytes;
  w.u8(d.version);
  if (d.backupFiller)
    for (int i = 0; i < 13; ++i) w.u8(i);
  w.u16(1050).u16(1485).u8(30).u16(4000).u8(d.staveCount);
  for (int s = 0; s < d.staveCount; ++s) {
    w.u24(5 << 18);
    if (d.unicodeNames)
      w.u16('F').u16(0).u16(0);
    else
      w.u8('F').u8(0).u8(0);
    // If there are more staves than channels, the last channel is repeated. The case with 12
    // staves thus needs no channels of its own.
    const Bytes& channel = d.channels[std::min<size_t>(s, d.channels.size() - 1)];
    w.u32(s == 1 && d.channelLength1 ? *d.channelLength1 : static_cast<uint32_t>(channel.size()));
    w.raw(channel);
  }
  w.u32(d.skeletonLength ? *d.skeletonLength : static_cast<uint32_t>(d.skeleton.size())).raw(d.skeleton);
  for (int p = 0; p < 2 * d.pages; ++p) w.u32(p);
  w.u32(d.pageCount);
  for (uint32_t p = 0; p < d.pageCount; ++p) {
    // The header length counts the 8 bytes that follow it here: two 16-bit values and one 32-bit
    // uid, 2 + 2 + 4. A greater length is filled up with 0xEE by the loop below.
    w.u16(d.pageHeaderLength).u16(4096 + p).u16(300).u32(p);
    for (int extra = 8; extra < d.pageHeaderLength; ++extra) w.u8(0xEE);
    // The data itself is four bytes whatever length is claimed: 0x600 in little-endian order, that
    // is 0, 6, 0, 0.
    w.u32(d.pageDataLength ? *d.pageDataLength : 4).u32(0x600);
  }
  return w.bytes;
}

TEST_F(ScoreDocument, HostileFilesAreRefusedAndTheScoreIsKept) {
  // The length bytes FF 7F read in little-endian order as 0x7FFF, or 32767, far more than is left
  // in the channel.
  Bytes truncatedMisc = stave1Channel(5);
  // A misc record claiming 32 KiB.
  truncatedMisc.insert(truncatedMisc.begin() + 7, {makeMiscKindByte(kMiscStaffText), 0xFF, 0x7F});
  // The page is inserted before the final score end, so the channel is properly closed in itself;
  // the fault lies in having three pages against the skeleton's two.
  Bytes extraPage = stave1Channel(5);
  extraPage.insert(extraPage.end() - 1, {kEndOfSegment, kEndOfPage});
  Bytes twentyOne;
  for (int p = 0; p < 21; ++p) twentyOne.insert(twentyOne.end(), {kEndOfSegment, kEndOfPage});
  twentyOne.push_back(kEndOfScore);

  struct Case {
    const char* what;
    DocSpec spec;
    bool asBackup;
    int message;
  };
  std::vector<Case> cases;
  // Each case starts from a fresh well-formed document and applies its own change, so the cases do
  // not influence each other.
  auto add = [&](const char* what, auto change, bool asBackup = false, int message = 486) {
    DocSpec d;
    change(d);
    cases.push_back({what, d, asBackup, message});
  };
  add("wrong magic", [](DocSpec& d) { d.magic = "Manuscript"; });
  add("a backup opened as a document", [](DocSpec& d) {
    d.magic = "Backup";
    d.backupFiller = true;
  });
  // The file is valid as a document; the flag passed to the loader is what makes it wrong.
  add(
      "a document opened as a backup", [](DocSpec&) {}, true);
  add("edition without its terminator", [](DocSpec& d) { d.terminatedEdition = false; });
  // Versions 0 and 6 lie directly outside the accepted range of 1 to 5.
  add("version 0", [](DocSpec& d) { d.version = 0; });
  add("version 6", [](DocSpec& d) { d.version = 6; });
  // One more than kMaxDocumentStaves allows.
  add(
      "12 staves", [](DocSpec& d) { d.staveCount = 12; }, false, 1320);
  // Added to a file position in 32 bits this length would wrap round: 0xFFFFFFF0 + 0x20 gives
  // 0x10, which would pass a careless check against the file size.
  add("huge channel length", [](DocSpec& d) { d.channelLength1 = 0xFFFFFFF0u; });
  // This length does not wrap; it simply reaches far beyond the end of the small file.
  add("channel length one past the end", [](DocSpec& d) { d.channelLength1 = 100000; });
  add("huge skeleton length", [](DocSpec& d) { d.skeletonLength = 0x7FFFFFFFu; });
  // makeDoc writes an entry for each counted page, so this file holds three page entries against a
  // skeleton of two pages.
  add("page count beyond the file", [](DocSpec& d) { d.pageCount = 3; });
  add("huge page data", [](DocSpec& d) { d.pageDataLength = 0xFFFFFFFFu; });
  add("record running past its channel", [&](DocSpec& d) { d.channels[1] = truncatedMisc; });
  add("channel with a page the skeleton lacks", [&](DocSpec& d) { d.channels[1] = extraPage; });
  add("skeleton with a record byte", [](DocSpec& d) { d.skeleton = {kEndOfSegment, 85, kEndOfPage, kEndOfScore}; });
  add("skeleton without its end", [](DocSpec& d) { d.skeleton = {kEndOfSegment, kEndOfPage}; });
  // Skeleton and channels agree on 21 pages, so the refusal cannot come from a mismatch between
  // them.
  add("21 pages", [&](DocSpec& d) {
    d.skeleton = twentyOne;
    d.channels = {twentyOne};
    d.pages = 21;
    d.pageCount = 0;
  });

  const Snapshot before = snapshot();
  for (const Case& c : cases) {
    writeFile(shared / "hostile.opt", makeDoc(c.spec));
    Alert_ClearHistory();
    EXPECT_FALSE(LoadManscrptFile(docPath("hostile.opt").c_str(), false, c.asBackup)) << c.what;
    // Exactly one message: a refusal must neither be silent nor report the same file twice.
    ASSERT_EQ(Alert_History().size(), 1u) << c.what;
    const Snapshot after = snapshot();
    EXPECT_EQ(after.channels, before.channels) << c.what;
    EXPECT_EQ(after.numPages, before.numPages) << c.what;
    // The version is checked too, as it is global and would change how the kept channels are read.
    EXPECT_EQ(CurrentScoreVersion, 5) << c.what;
  }

  // The well-formed file of the same writer opens, and every truncation of it
  // is refused.
  const Bytes good = makeDoc(DocSpec{});
  writeFile(shared / "good.opt", good);
  EXPECT_TRUE(LoadManscrptFile(docPath("good.opt").c_str(), false, false));
  const Snapshot loaded = snapshot();
  // Tries every seventh length from the empty file on, which cuts inside many different fields
  // without opening the file once per byte. The score loaded from the good file must survive each
  // attempt.
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    writeFile(shared / "cut.opt", Bytes(good.begin(), good.begin() + cut));
    EXPECT_FALSE(LoadManscrptFile(docPath("cut.opt").c_str(), false, false)) << "cut at " << cut;
    EXPECT_EQ(snapshot().channels, loaded.channels) << "cut at " << cut;
  }
}

TEST_F(ScoreDocument, OpeningAskesAboutAChangedScore) {
  writeFile(shared / "good.opt", makeDoc(DocSpec{}));
  const std::u16string path = docPath("good.opt");
  const Snapshot before = snapshot();
  // An unsaved score makes an ordinary open ask first. A refused or cancelled open leaves the flag
  // as it is, so the later attempts ask again.
  outputSaved = false;
  Alert_QueueAnswer(2);  // cancel
  EXPECT_FALSE(LoadManscrptFile(path.c_str(), false, false));
  EXPECT_EQ(snapshot().channels, before.channels);
  Alert_QueueAnswer(1);  // save first: the save cannot be made here, so nothing is lost
  EXPECT_FALSE(LoadManscrptFile(path.c_str(), false, false));
  EXPECT_EQ(snapshot().channels, before.channels);
  Alert_QueueAnswer(3);  // open without saving
  EXPECT_TRUE(LoadManscrptFile(path.c_str(), false, false));
  ReadingThread = 1;
  EXPECT_FALSE(LoadManscrptFile(path.c_str(), false, false));
  ReadingThread = 0;
}

TEST_F(ScoreDocument, LongerPageHeadersAreSkipped) {
  DocSpec d;
  // Four filler bytes follow the known header fields. A reader that assumed 8 bytes would take
  // them as the data length, 0xEEEEEEEE, and fail.
  d.pageHeaderLength = 12;
  writeFile(shared / "long.opt", makeDoc(d));
  ASSERT_TRUE(LoadManscrptFile(docPath("long.opt").c_str(), false, false));
  EXPECT_EQ(PageList[1].scanId, 4097);
  EXPECT_EQ(PageList[1].pageUid, 1);
  EXPECT_EQ(readFile(shared / "TDir0080" / "Data1001"), (Bytes{0, 6, 0, 0}));
}

// Transfer 1 looks at the first installed version and transfer 2 at the second. The whole part is
// used and kept within 3 to 5: 4.5 gives 4, 2.0 is raised to 3 and 9.0 is lowered to 5. With 0, no
// installed program, the file is written at version 5.
TEST_F(ScoreDocument, TransferCopiesTakeTheTargetProgramsVersion) {
  struct Case {
    double orvandel, v4;
    unsigned transfer;
    int version;
  } cases[] = {{4.2, 0, 1, 4}, {3.0, 0, 1, 3}, {9.0, 0, 1, 5}, {0, 2.0, 2, 3}, {0, 4.5, 2, 4}, {0, 0, 1, 5}};
  for (const Case& c : cases) {
    g_OrvandelVersionInstalled = c.orvandel;
    g_V4VersionInstalled = c.v4;
    const std::u16string path = docPath("transfer.opt");
    // The version argument 1 has no effect on the result, because a transfer chooses the version
    // itself.
    ASSERT_TRUE(SaveManscrptFile(path.c_str(), {}, c.transfer, 1));
    EXPECT_EQ(readFile(shared / "transfer.opt")[9 + 24], c.version) << c.orvandel << " " << c.v4;
  }
  // TearDown does not reset these two globals, so the test does it itself.
  g_OrvandelVersionInstalled = g_V4VersionInstalled = 0;
}

TEST_F(ScoreDocument, OlderDocumentsFoldVoicesAndVersion1HasNoPageIds) {
  DocSpec d;
  d.version = 1;
  // Names are stored with 8-bit characters at this version.
  d.unicodeNames = false;
  d.channels = {kTwoPageSkeleton, cat({restRecord(5, 3), noteRecord(5, 3, {}), kTwoPageSkeleton}), kTwoPageSkeleton};
  d.pageCount = 0;
  writeFile(shared / "v1.opt", makeDoc(d));
  ASSERT_TRUE(LoadManscrptFile(docPath("v1.opt").c_str(), false, false));
  EXPECT_EQ(CurrentScoreVersion, 1);
  EXPECT_EQ(channelBytes(1), cat({restRecord(5, 0), noteRecord(5, 0, {}), kTwoPageSkeleton}));
  // makeDoc still writes ids 0 to 3 into this file, so the -1 shows that the reader takes no ids
  // from a version 1 document and marks the pages as having none.
  EXPECT_EQ(pageids[0], -1);
  EXPECT_EQ(ScoreId[1], -1);
  EXPECT_EQ(PageList[0].scanId, -1);
  EXPECT_EQ(channelBytes(7), kTwoPageSkeleton) << "unused channels carry the skeleton";
}

}  // namespace
