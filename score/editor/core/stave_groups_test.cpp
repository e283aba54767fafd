// Tests of the stave-group and object helpers of score generation: staves
// in their systems, shift distances, the time signature at a system, the
// tidying of channels, the page's object lists, reading progress and the
// page-reading test.
#include <gtest/gtest.h>

#include <array>

#include "platform/toolbox/event_loop.h"
#include "score/doc/open_queue.h"
#include "score/doc/page_reading_control.h"
#include "score/doc/score_channels.h"
#include "score/editor/core/bar_test_records.h"
#include "score/editor/core/editor_core_calls_null.h"
#include "score/editor/core/stave_groups.h"

namespace {

using namespace bar_records;

// The value-initialised stave leaves unset fields at zero. By default it is kind 0 and 100 high,
// so percentages of the height can be read off directly. Numbers within a group count from 1,
// which is what getStavefromGroup relies on.
stave staveOf(int group, int number, int kind = 0, int top = 0, int bottom = 100, int lines = 5) {
  stave s{};
  s.group = static_cast<int16_t>(group);
  s.staveNumber = static_cast<int16_t>(number);
  s.kind = static_cast<int16_t>(kind);
  s.y1 = static_cast<int16_t>(top);
  s.y2 = static_cast<int16_t>(bottom);
  s.nlines = static_cast<int16_t>(lines);
  return s;
}

// The voice starts at 1, so a test can tell a rest whose voice was reset to 0 from one left
// untouched.
symbol restSymbol(int stave, int left, int right, int voice = 1) {
  symbol s{};
  s.type = kSymRest0 + 5;
  s.staveIndex = static_cast<int16_t>(stave);
  s.left = static_cast<int16_t>(left);
  s.right = static_cast<int16_t>(right);
  s.voice = static_cast<int16_t>(voice);
  return s;
}

// The state stays zero here; a test that needs a note left out of consideration sets kWrittenState
// itself.
note noteAt(int stave, int left, int right, int heads = 1) {
  note n{};
  n.staveIndex = static_cast<int16_t>(stave);
  n.left = static_cast<int16_t>(left);
  n.right = static_cast<int16_t>(right);
  n.nHeads = static_cast<int16_t>(heads);
  return n;
}

// The timing check as the renderer will answer it: fixed counts.
class CountingCalls : public NullEditorCoreCalls {
 public:
  // Answers from a field, so a test can switch the warning off while the bar counts still call for
  // a flag.
  bool ShowAccuracyWarning() override { return warn; }
  // Keeps the arguments it was called with and hands back the preset counts, so the verdict of
  // isExcessiveErrors depends only on values the test chose.
  bool reportBadTiming(bool draw, int* bars, int* badBars, bool* hasTimeSig, int page, BadTimingPos*) override {
    askedDraw = draw;
    askedPage = page;
    *bars = barCount;
    *badBars = badCount;
    *hasTimeSig = timeSig;
    return true;
  }
  // askedDraw starts as true and askedPage as 0, the opposite of what the test expects, so its
  // checks fail if the call is never made.
  bool warn = true, timeSig = true, askedDraw = true;
  int barCount = 10, badCount = 3, askedPage = 0;
};

// The helpers work on globals, so channels, installed calls, opening state and queued events are
// put back around each test. Other globals, such as ngreyblocks, nScans and ReadingPage, are not
// covered here and must be restored by the test that changes them.
class StaveGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    emptyAllChannels();
    // Record lengths are worked out for this score version, so it has to be set before any channel
    // is walked.
    CurrentScoreVersion = 5;
    AdvancedCorrection = true;
    g_FromTunewrightFormat = false;
    EditorCore_InstallCalls(nullptr);
    // Events left in the queue would be added to the exact counts that the progress test expects.
    tb::FlushEventQueue();
  }
  void TearDown() override {
    emptyAllChannels();
    EditorCore_InstallCalls(nullptr);
    g_FromTunewrightFormat = false;
    // The progress test ends with this set, which would keep later tests from seeing posted
    // events.
    g_OpeningFiles = false;
    tb::FlushEventQueue();
  }
};

TEST_F(StaveGroupsTest, StavesOfASystem) {
  const stave staves[] = {staveOf(0, 1), staveOf(0, 2, 1), staveOf(0, 3, 2), staveOf(1, 1), staveOf(1, 2)};
  EXPECT_EQ(getStavefromGroup(staves, 5, 0, 0), 0) << "number one less than the first stave's own";
  EXPECT_EQ(getStavefromGroup(staves, 5, 0, 2), 2);
  EXPECT_EQ(getStavefromGroup(staves, 5, 0, 3), -1) << "the system ends first";
  // The wanted stave does exist at index 4, but a count of 4 puts it out of reach, so the search
  // must stop at the count as well as at a change of group.
  EXPECT_EQ(getStavefromGroup(staves, 4, 3, 1), -1) << "the array ends first";
  EXPECT_EQ(getStavefromGroup(staves, 5, 3, 1), 4);
  EXPECT_EQ(numStavesinGroup(staves, 5, 0), 3);
  EXPECT_EQ(numStavesinGroup(staves, 5, 3), 2);
  EXPECT_EQ(numStavesinGroup(staves, 5, 5), 0);
  EXPECT_EQ(numNormalStavesinGroup(staves, 5, 0), 2) << "the tablature stave is not counted";

  stave list[] = {staveOf(0, 1), staveOf(0, 2), staveOf(1, 1)};
  int count = 3;
  removeStave(list, &count, 1);
  ASSERT_EQ(count, 2);
  // The stave of group 1 has moved from index 2 to 1, so indices held past a removed stave have to
  // be lowered by the caller.
  EXPECT_EQ(list[1].group, 1);
  removeStave(list, &count, 5);
  EXPECT_EQ(count, 2);
}

TEST_F(StaveGroupsTest, ShiftDistancesFollowTheStaveHeight) {
  struct Case {
    stave s;
    int slight, small;
    float fl;
  } cases[] = {{staveOf(0, 1, 0, 0, 100), 4, 2, 4.0f},
               {staveOf(0, 1, 1, 0, 100, 6), 3, 2, 3.0f},
               {staveOf(0, 1, 1, 0, 100, 4), 4, 2, 4.0f},
               {staveOf(0, 1, 0, 10, 15), 1, 1, 0.2f}};
  for (const Case& c : cases) {
    setSlightShift(&c.s, 0);
    EXPECT_EQ(SlightShift, c.slight) << c.s.y2 - c.s.y1 << " kind " << c.s.kind;
    EXPECT_EQ(smSlightShift, c.small);
    EXPECT_FLOAT_EQ(flSlightShift, c.fl);
  }
  // For kind 2 the height is ignored, so 0 is harmless below. 300 / 100 = 3 becomes 4 and then 2;
  // 300 / 200 = 1 becomes 2 and then 1; the float stays at 3.
  readScan.dpi = 300;
  const stave noLines = staveOf(0, 1, 2, 0, 0, 1);
  setSlightShift(&noLines, 0);
  EXPECT_EQ(SlightShift, 2) << "from the page's resolution";
  EXPECT_EQ(smSlightShift, 1);
  EXPECT_FLOAT_EQ(flSlightShift, 3.0f);
}

TEST_F(StaveGroupsTest, TheTimeSignatureInForceAtASystem) {
  readscanattr& page = readScan;
  // Stave channels are read from 1 up to numStaves - 1, so 3 brings in exactly channels 1 and 2.
  page.numStaves = 3;
  int beats = 0, unit = 0, length = 0;
  // For system 0 a barline ends the whole search, so the signature in channel 2 is not consulted
  // either.
  setChannel(1, cat({barlineRec(), timeSigRec(3, 5), Bytes{kEndOfSegment}}));
  setChannel(2, cat({timeSigRec(2, 6), noteOf(5)}));
  EXPECT_FALSE(calcStaveTimeSig(0, beats, unit, length, &page, false))
      << "a barline before any time signature in the first channel";

  setChannel(1, cat({noteOf(5), noteOf(5)}));
  EXPECT_TRUE(calcStaveTimeSig(0, beats, unit, length, &page, false)) << "the first channel holds neither";
  EXPECT_EQ(beats, 2);
  EXPECT_EQ(unit, 6);
  // The bar length is beats << unit << 3, here 2 << 6 = 128 and 128 << 3 = 1024.
  EXPECT_EQ(length, 1024);

  const std::array<uint8_t, 2> hidden = makeTimeRecord(5, 5, {.hidden = true});
  const Bytes hiddenFiveFour(hidden.begin(), hidden.end());
  setChannel(1, cat({timeSigRec(4, 5), Bytes{kEndOfSegment}, timeSigRec(3, 5), Bytes{kEndOfSegment},
                     hiddenFiveFour, Bytes{kEndOfSegment}}));
  setChannel(2, cat({timeSigRec(2, 4), Bytes{kEndOfSegment}, noteOf(5), Bytes{kEndOfSegment}}));
  // Channel 1 gives 3 beats after one marker. The signature in channel 2 was found after none, so
  // it cannot replace the later one.
  EXPECT_TRUE(calcStaveTimeSig(2, beats, unit, length, &page, false));
  EXPECT_EQ(beats, 3) << "the last one before the second marker";
  EXPECT_TRUE(calcStaveTimeSig(3, beats, unit, length, &page, false));
  EXPECT_EQ(beats, 3) << "a void time signature is not in force";
  // Both channels now have a signature before the first marker. Equal marker counts let the later
  // channel overwrite, so 2 beats replace the 4 of channel 1.
  EXPECT_TRUE(calcStaveTimeSig(1, beats, unit, length, &page, false));
  EXPECT_EQ(beats, 2) << "a later channel wins a tie";

  setChannel(1, cat({noteOf(5), Bytes{0x1C, 0x14, 0, 0, 0, 16}}));  // a chord cut short
  setChannel(2, {});
  EXPECT_FALSE(calcStaveTimeSig(0, beats, unit, length, &page, false)) << "nothing read past the data";
  // With one stave the function returns before it looks at a channel, and the output values keep
  // what they held.
  page.numStaves = 1;
  EXPECT_FALSE(calcStaveTimeSig(0, beats, unit, length, &page, false));
}

TEST_F(StaveGroupsTest, SetStaveInfoEndsEveryChannelWhereTheNextPageStarts) {
  setChannel(1, cat({noteOf(5), Bytes{kEndOfPage, kEndOfScore}}));
  // A chord whose last head byte happens to be 0x90: not an end marker.
  const Bytes chord{0x0C, 0x14, 0, 0, 0, 0x90};
  setChannel(2, chord);
  // The page table is indexed from 0, so with NumPages at 2 the channel ends go into row 1.
  NumPages = 2;
  ASSERT_TRUE(SetStaveInfo());
  EXPECT_EQ(manuscriptPtr[1], 7);
  // The end marker is looked for at the start of the last whole record, not in the last byte; here
  // that record starts at offset 0 with 0x0C.
  EXPECT_EQ(channelBytes(2), chord);
  EXPECT_EQ(PagePtr[1][1], 7);
  EXPECT_EQ(PagePtr[1][2], 6);
  // An empty channel has no last record, yet its end is still recorded, as 0.
  EXPECT_EQ(PagePtr[1][5], 0);
  EXPECT_GE(manuscriptArea_H[3]->size, 128) << "room made in every channel";
}

TEST_F(StaveGroupsTest, RestsThatSoundWithOthersAreMarkedAndMoved) {
  symbol symbols[] = {restSymbol(0, 100, 110), restSymbol(1, 50, 60), restSymbol(1, 55, 65), restSymbol(2, 10, 20)};
  // The note on stave 2 spans 30 to 40, clear of the rest at 10 to 20, so sharing a stave is not
  // enough to mark a rest.
  note notes[] = {noteAt(0, 95, 105), noteAt(0, 98, 104), noteAt(2, 30, 40)};
  int nSymbols = 4, nNotes = 3;
  // A mark already present must not keep the rest from being moved.
  symbols[0].sameTime = 1;
  setSymbolSameTimeFlags(symbols, &nSymbols, notes, &nNotes);
  EXPECT_EQ(symbols[0].sameTime, 1);
  EXPECT_EQ(symbols[0].left, 99) << "just after the latest start among the notes";
  // The right edge moves with the left one: 98 + 1 = 99, and the width of 10 is kept.
  EXPECT_EQ(symbols[0].right, 109);
  EXPECT_EQ(symbols[0].voice, 0);
  EXPECT_EQ(symbols[1].sameTime, 0) << "the earlier of two rests";
  EXPECT_EQ(symbols[2].sameTime, 1);
  EXPECT_EQ(symbols[2].left, 51);
  EXPECT_EQ(symbols[3].sameTime, 0) << "a rest alone on its stave";
  EXPECT_EQ(symbols[3].left, 10);
  EXPECT_EQ(symbols[3].voice, 1);

  symbol again[] = {restSymbol(0, 100, 110, 2)};
  int one = 1;
  g_FromTunewrightFormat = true;
  setSymbolSameTimeFlags(again, &one, notes, &nNotes);
  EXPECT_EQ(again[0].voice, 2) << "rests read back from a song keep their voice";
  // The rest is reused from the run above, so the 0 expected next also requires an earlier mark to
  // be cleared.
  notes[0].state = notes[1].state = kWrittenState;
  setSymbolSameTimeFlags(again, &one, notes, &nNotes);
  EXPECT_EQ(again[0].sameTime, 0) << "written notes take no part";
}

TEST_F(StaveGroupsTest, CountingAndFindingObjects) {
  note notes[] = {noteAt(1, 0, 5, 2), noteAt(3, 0, 5, 3)};
  symbol symbols[] = {restSymbol(2, 0, 5)};
  const int nNotes = 2, nSymbols = 1;
  EXPECT_EQ(getNumofObjects(notes, &nNotes, &nSymbols, 1), 1);
  EXPECT_EQ(getNumofObjects(notes, &nNotes, &nSymbols, 4), 2);
  EXPECT_EQ(getNumofObjects(notes, &nNotes, &nSymbols, 6), 5);
  EXPECT_EQ(getNumofObjects(notes, &nNotes, &nSymbols, 7), 0);
  // Heads are numbered through the notes in order: 0 and 1 belong to the first note, 2 to 4 to the
  // second.
  EXPECT_EQ(getStaveNum(notes, symbols, 6, 1, nNotes), 1);
  EXPECT_EQ(getStaveNum(notes, symbols, 6, 2, nNotes), 3);
  EXPECT_EQ(getStaveNum(notes, symbols, 6, 5, nNotes), 0) << "past the last head";
  EXPECT_EQ(getStaveNum(notes, symbols, 1, 0, nNotes), 2);
  // Staves 1 and 2 differ by 1 and pass; staves 1 and 3 in the next check differ by 2.
  EXPECT_TRUE(compatibleStaves(notes, symbols, 2, 0, 1, 0, nNotes));
  EXPECT_FALSE(compatibleStaves(notes, symbols, 2, 0, 2, 1, nNotes));
}

TEST_F(StaveGroupsTest, RemovingObjects) {
  note notes[] = {noteAt(0, 0, 5, 2), noteAt(0, 10, 15, 1), noteAt(1, 20, 25, 1)};
  int nNotes = 3, index = 1;
  removeObject(notes, &nNotes, nullptr, nullptr, 6, &index, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(notes[0].nHeads, 1) << "head 1 belongs to the first note";
  // The index is passed by pointer and may be adjusted by the call, so it is set again before it
  // is used to name a note.
  index = 1;
  removeObject(notes, &nNotes, nullptr, nullptr, 2, &index, 0, nullptr, nullptr, nullptr);
  ASSERT_EQ(nNotes, 2);
  EXPECT_EQ(notes[1].staveIndex, 1);

  // A clef takes the key signatures after it on its stave, up to the next
  // clef, and the indices given stay on their symbols.
  symbol symbols[6]{};
  // Types 2 and 7 serve as the clefs. Removing entry 1 takes entry 2 along, passes over entry 3 on
  // the other stave and stops at entry 4, so 6 symbols become 4.
  const struct {
    uint16_t type;
    int stave, left;
  } layout[] = {{kSymKeySharps, 0, 5},  {2, 0, 10}, {kSymKeyFlats, 0, 20},
                {kSymKeySharps, 1, 20}, {7, 0, 30}, {kSymKeySharps, 0, 40}};
  for (int i = 0; i < 6; ++i) {
    symbols[i].type = layout[i].type;
    symbols[i].staveIndex = static_cast<int16_t>(layout[i].stave);
    symbols[i].left = static_cast<int16_t>(layout[i].left);
    symbols[i].right = static_cast<int16_t>(layout[i].left + 5);
  }
  int nSymbols = 6, clef = 1, other = 4, count1 = 6, count2 = 6;
  removeObject(notes, &nNotes, symbols, &nSymbols, 1, &clef, 1, &other, &count1, &count2);
  ASSERT_EQ(nSymbols, 4);
  EXPECT_EQ(symbols[0].type, kSymKeySharps);
  EXPECT_EQ(symbols[1].staveIndex, 1) << "the other stave's key stays";
  EXPECT_EQ(symbols[2].type, 7);
  EXPECT_EQ(symbols[3].left, 40) << "the key after the next clef stays";
  EXPECT_EQ(clef, 1);
  EXPECT_EQ(other, 3) << "moved down past the key signature taken away";
  EXPECT_EQ(count1, 5);
  EXPECT_EQ(count2, 5);
}

TEST_F(StaveGroupsTest, ReadingProgressIsPostedUnlessFilesAreOpening) {
  ngreyblocks = 10;
  greyblockn = 0;
  updateGreyBlocks(50);
  EXPECT_EQ(greyblockn, 5);
  updateGreyBlocks(-1);
  EXPECT_EQ(greyblockn, 6);
  EXPECT_EQ(tb::QueuedEventCount(), 2u);
  g_HNPSLRemovalTimePerc = 20;
  updateGreyBlocks_HNP(50);
  EXPECT_EQ(greyblockn, 6) << "20 + 80 x 50 % = 60 %";
  g_OpeningFiles = true;
  updateGreyBlocks(100);
  EXPECT_EQ(greyblockn, 10);
  // The third event comes from updateGreyBlocks_HNP, which posted although the block number stayed
  // at 6. With files opening, the last call moved greyblockn to 10 without posting.
  EXPECT_EQ(tb::QueuedEventCount(), 3u);
  ngreyblocks = 1;
}

TEST_F(StaveGroupsTest, APageWithManyBadBarsIsFlagged) {
  nScans = 2;
  ReadingPage = 1;
  // A page number different from the list slot 1 shows which of the two the timing check is asked
  // about.
  readPage = 3;
  ScanList[1].flags = 0;
  EXPECT_FALSE(isExcessiveErrors()) << "without a timing check, no counts, no flag";

  CountingCalls calls;
  EditorCore_InstallCalls(&calls);
  // 3 x 100 / 10 = 30 lies exactly on the limit, which counts as too many; 2 bad bars below give
  // 20 and do not.
  EXPECT_TRUE(isExcessiveErrors()) << "3 of 10 bars";
  EXPECT_FALSE(calls.askedDraw);
  EXPECT_EQ(calls.askedPage, 3);
  EXPECT_EQ(ScanList[1].flags, 0x10);

  // The flag is cleared once here, so the final check for 0 covers all the refused cases that
  // follow.
  ScanList[1].flags = 0;
  calls.badCount = 2;
  EXPECT_FALSE(isExcessiveErrors());
  calls.badCount = 9;
  // Nine bad bars would be far over the limit, but with a total of 0 there is no percentage to
  // form.
  calls.barCount = 0;
  EXPECT_FALSE(isExcessiveErrors()) << "no bars counted";
  calls.barCount = 10;
  calls.timeSig = false;
  AdvancedCorrection = false;
  EXPECT_FALSE(isExcessiveErrors()) << "no time signature and no correction";
  // Correction is switched back on so that the next refusal cannot be due to its being off.
  AdvancedCorrection = true;
  calls.warn = false;
  EXPECT_FALSE(isExcessiveErrors()) << "the warning is off";
  EXPECT_EQ(ScanList[1].flags, 0);
  nScans = 0;
  ReadingPage = 0;
}

}  // namespace
