// Tests of the wave view's selection of notes, barlines and time.
#include "waveview/selection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "song/noise_groups.h"
#include "song/note_edits.h"
#include "song/note_removal.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "waveview/display_modes.h"

namespace {

using Entry = std::pair<int32_t, int>;

// Copies only the first g_TQnSelectedNotes entries, since whatever lies past the count is left
// over from earlier selections. Comparing the resulting vector checks order, length and repeats in
// one step.
std::vector<Entry> selectedEntries() {
  std::vector<Entry> out;
  for (uint32_t s = 0; s < g_TQnSelectedNotes; ++s)
    out.emplace_back(g_TQSelectedNotes[s].note, g_TQSelectedNotes[s].pitch);
  return out;
}

// A song of two analysed tracks, each with ten notes of one pitch: note i
// is performed from i to i + 0.5 seconds at MIDI pitch 60 + i. Note 7 of
// the current track is a three-pitch chord and note 8 has no pitches.
class WaveviewSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    // Zeroing comes first because it also wipes the counts and pointers that the lines below fill
    // in. The cast to void* tells the compiler that overwriting the object byte by byte is meant.
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    tunewrightTracks.nTracks = 2;
    g_TQCurrentTrack = 0;
    g_TQSensitivity = 100.0f;
    for (uint32_t tr = 0; tr < 2; ++tr) {
      notes[tr].assign(10, NotesFound{});
      TunewrightTrack& t = tunewrightTracks.track[tr];
      // The track only borrows the vector's storage. A test that changes the vector's size must
      // bring the track's pointer and count back in line with it, as the removal test does.
      t.notes = notes[tr].data();
      t.nNotes = 10;
      t.flags = kTQTrackAnalysedAudio;
      // With blocks of 0.01 s, half a block is 0.005 s. The object range test relies on this: its
      // range from 1 to 1.004 has to fall below that limit.
      t.sampleBlockDuration = 0.01;
      for (uint32_t i = 0; i < 10; ++i) {
        NotesFound& n = notes[tr][i];
        // Both start times begin equal. The multitrack test later moves only harmonicStartTime,
        // which shows which of the two the selection reads.
        n.startTime = n.harmonicStartTime = static_cast<float>(i);
        n.endTime = n.harmonicEndTime = static_cast<float>(i) + 0.5f;
        n.nPitches = 1;
        // Fills every slot, not just the one that nPitches counts, so raising a count later
        // exposes usable pitches, and a slot past the count can only be refused because of the
        // count.
        for (uint32_t p = 0; p < kTQMaxPitchesInChord; ++p) {
          n.pitch[p].midiPitch = static_cast<uint8_t>(60 + i + p);
          // Every link is set to -1, so the one made at the end of SetUp is the only attachment
          // between a pitch and a noise group.
          for (int32_t& id : n.pitch[p].noiseId) id = -1;
        }
      }
    }
    // The three slots are already filled, so the chord sounds at 67, 68 and 69 (60 + 7 + 0 to 2).
    notes[0][7].nPitches = 3;
    notes[0][8].nPitches = 0;
    // Two noise groups of the current track, the first attached to pitch 1
    // of note 7.
    noise[0].noiseId = 500;
    noise[1].noiseId = 501;
    tunewrightTracks.track[0].noiseGroups = noise;
    tunewrightTracks.track[0].nNoiseGroups = 2;
    // The link holds the group's id, not its index in the noise array.
    notes[0][7].pitch[1].noiseId[0] = 500;
    clearAll();
  }
  // Runs before the fixture's members are destroyed, so the global tracks do not keep pointers
  // into notes and noise groups that are gone. The remembered copy is a separate global and has to
  // be dropped by its own call.
  void TearDown() override {
    clearAll();
    TQRememberCurrentSelection(false);
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
  }
  // Resets the selection globals, which lie outside tunewrightTracks and so survive the zeroing in
  // SetUp. The lists are emptied through their counts alone, and -1 stands for no time. The
  // selected flags of noise groups and the remembered copy are not touched; a test that needs
  // those reset must do it itself.
  static void clearAll() {
    g_TQnSelectedNotes = 0;
    g_TQnSelectedBarlines = 0;
    std::memset(g_TQSelectedTrack, 0, sizeof g_TQSelectedTrack);
    g_TQSelectedTimeStart = g_TQSelectedTimeEnd = -1.0f;
    g_TQUsingTimeSelection = false;
    g_TQMultitrackTimeSelection = false;
    g_TQEditSkeletonMode = false;
    for (float& v : g_TQSkeletonSelection) v = -1.0f;
  }
  // Makes a note of track 0 not present at the sensitivity chosen in SetUp. The note keeps its
  // place, so the indices of the others do not move.
  void hide(uint32_t note) { notes[0][note].sensitivity[2] = 255; }

  std::vector<NotesFound> notes[2];
  // Googletest builds a new fixture object for each test, so both groups start out unselected.
  NoiseGroup noise[2] = {};
};

// Adds the pitches out of order on purpose: each must be inserted at its sorted place, not
// appended.
TEST_F(WaveviewSelection, EntriesStayInNoteThenPitchOrderWithoutRepeats) {
  TQAddNoteSelection(7, 1);
  TQAddNoteSelection(3, 0);
  TQAddNoteSelection(7, 0);
  EXPECT_EQ(selectedEntries(), (std::vector<Entry>{{3, 0}, {7, 0}, {7, 1}}));

  // The first addition already set this flag. Without the reset, the check below would pass even
  // if the repeated addition did nothing.
  noise[0].selected = 0;
  TQAddNoteSelection(7, 1);
  EXPECT_EQ(selectedEntries(), (std::vector<Entry>{{3, 0}, {7, 0}, {7, 1}})) << "added again: list unchanged";
  EXPECT_EQ(noise[0].selected, 1) << "but its noise group is selected again";
  EXPECT_EQ(noise[1].selected, 0);

  // With one argument the whole-note overload is chosen. Note 9 goes to the end of the list and
  // note 0 to the front, which moves the first entry of note 7 from place 1 to place 2.
  TQAddNoteSelection(9);
  TQAddNoteSelection(0);
  EXPECT_EQ(selectedEntries(), (std::vector<Entry>{{0, 0}, {3, 0}, {7, 0}, {7, 1}, {9, 0}}));
  EXPECT_EQ(TQNoteSelectionIndex(7), 2) << "the first entry of the note";
  EXPECT_EQ(TQNoteSelectionIndex(5), -1);
}

TEST_F(WaveviewSelection, AdditionsThatCannotBeMadeLeaveEverythingAlone) {
  hide(7);
  TQAddNoteSelection(7, 1);
  EXPECT_EQ(g_TQnSelectedNotes, 0u) << "a note that is not present";
  EXPECT_EQ(noise[0].selected, 0) << "selects none of its noise groups";

  // Index 10 is the first one past the ten notes. Pitch 1 of note 3 has a filled slot, but the
  // note counts only one pitch, so the count must decide.
  const struct {
    int32_t note, pitch;
    const char* what;
  } refused[] = {{-1, 0, "no note"}, {10, 0, "past the last note"}, {3, -1, "no pitch"}, {3, 1, "past its pitches"}};
  for (const auto& c : refused) {
    TQAddNoteSelection(c.note, c.pitch);
    EXPECT_EQ(g_TQnSelectedNotes, 0u) << c.what;
  }

  // Writes the list directly, with repeats that the add functions would not produce, because only
  // its fullness matters here. Note 5 sorts after every entry, so without the limit it would be
  // placed beyond the last one.
  g_TQnSelectedNotes = kTQMaxSelectedNotes;
  for (uint32_t s = 0; s < kTQMaxSelectedNotes; ++s) g_TQSelectedNotes[s] = {0, 0};
  TQAddNoteSelection(5, 0);
  EXPECT_EQ(g_TQnSelectedNotes, kTQMaxSelectedNotes) << "a full list takes no more";
  EXPECT_EQ(g_TQSelectedNotes[kTQMaxSelectedNotes - 1].note, 0);
}

TEST_F(WaveviewSelection, WholeNotesAndSinglePitchesAreAddedRemovedAndToggled) {
  TQAddNoteSelection(7);
  EXPECT_EQ(selectedEntries(), (std::vector<Entry>{{7, 0}, {7, 1}, {7, 2}}));
  EXPECT_TRUE(TQIsSelectedNote_CT(7));

  TQRemoveNoteSelection(7, 1);
  EXPECT_EQ(selectedEntries(), (std::vector<Entry>{{7, 0}, {7, 2}}));
  EXPECT_FALSE(TQIsSelectedNote_CT(7)) << "one pitch missing: the note is not wholly selected";
  EXPECT_TRUE(TQIsSelectedNote_CT(7, 2));
  EXPECT_EQ(noise[0].selected, 1) << "removing a pitch leaves its noise selected";

  // Toggling a whole note does not flip its pitches one by one: from pitches 0 and 2 that would
  // leave only pitch 1. A partly selected note is completed first, and only a complete one is
  // removed.
  TQToggleNoteSelection(7);
  EXPECT_EQ(selectedEntries(), (std::vector<Entry>{{7, 0}, {7, 1}, {7, 2}})) << "partly selected: toggling adds all";
  TQToggleNoteSelection(7);
  EXPECT_TRUE(selectedEntries().empty()) << "wholly selected: toggling removes all";

  TQToggleNoteSelection(7, 2);
  TQToggleNoteSelection(4, 0);
  EXPECT_EQ(selectedEntries(), (std::vector<Entry>{{4, 0}, {7, 2}}));
  TQToggleNoteSelection(7, 2);
  EXPECT_EQ(selectedEntries(), (std::vector<Entry>{{4, 0}}));

  TQRemoveNoteSelection(6);
  // Note 4 is selected, but not at pitch 3, so the removal must match both indices and leave the
  // entry for pitch 0.
  TQRemoveNoteSelection(4, 3);
  EXPECT_EQ(selectedEntries(), (std::vector<Entry>{{4, 0}})) << "removing what is not selected changes nothing";

  EXPECT_TRUE(TQIsSelectedNote_CT(8)) << "a note without pitches counts as selected";
  EXPECT_FALSE(TQIsSelectedNote_CT(-1));
  // The list does contain note 4, pitch 0, but its entries carry no track, so the query must
  // compare the track with the current one before searching.
  EXPECT_FALSE(TQIsSelectedNote(1, 4, 0)) << "the list names notes of the current track only";
}

TEST_F(WaveviewSelection, SelectAllSkipsHiddenNotesAndClearingUnselectsNoise) {
  hide(2);
  // Notes 0, 1, 3, 4, 5, 6 and 9 give one entry each and note 7 gives three, ten in all. Note 8 is
  // present but has no pitch to add, and note 2 is hidden.
  TQSelectAllNotes(true, false);
  EXPECT_EQ(g_TQnSelectedNotes, 10u) << "nine present notes, one of them a three-pitch chord, one without pitches";
  EXPECT_FALSE(TQIsSelectedNote_CT(2, 0));
  EXPECT_EQ(noise[1].selected, 1) << "every noise group too";

  TQClearNoteSelection(false);
  EXPECT_EQ(g_TQnSelectedNotes, 0u);
  EXPECT_EQ(noise[1].selected, 1) << "noise stays unless asked";
  TQClearNoteSelection(true);
  EXPECT_EQ(noise[1].selected, 0);
}

TEST_F(WaveviewSelection, PitchEntriesAreFoundByAddress) {
  TQAddNoteSelection(7, 2);
  int32_t note = 0, pitch = 0;
  getNoteAndPitchIndexFromPtr(0, &notes[0][7].pitch[2], &note, &pitch);
  EXPECT_EQ(Entry(note, pitch), Entry(7, 2));
  EXPECT_TRUE(TQIsSelectedNote(0, &notes[0][7].pitch[2]));
  EXPECT_FALSE(TQIsSelectedNote(0, &notes[0][7].pitch[1]));
  // Entries past the note's pitch count are no pitch of it.
  getNoteAndPitchIndexFromPtr(0, &notes[0][7].pitch[3], &note, &pitch);
  EXPECT_EQ(Entry(note, pitch), Entry(-1, -1));
  // A null entry belongs to no note and must come back as not selected, even while the list holds
  // entries.
  EXPECT_FALSE(TQIsSelectedNote(0, static_cast<const TQPitchInChord*>(nullptr)));
}

TEST_F(WaveviewSelection, AMultitrackTimeRangeSelectsByPerformedStart) {
  // Lies 0.00005 s before the range start of 2.0, inside the tolerance of 0.0001 s. The plain
  // startTime is still 1.0, so only the performed start can bring this note in.
  notes[1][1].harmonicStartTime = 1.99995f;
  notes[1][2].harmonicStartTime = 4.0f;
  notes[1][3].harmonicStartTime = 3.9f;
  g_TQMultitrackTimeSelection = true;
  g_TQSelectedTimeStart = 2.0f;
  g_TQSelectedTimeEnd = 4.0f;
  TQAddNoteSelection(9, 0);  // the list is not consulted

  const struct {
    bool pickTrack0;
    uint32_t track;
    int32_t note;
    bool selected;
    const char* what;
  } cases[] = {
      {false, 1, 1, true, "starting within the tolerance before the range"},
      {false, 1, 2, false, "starting at its end"},
      {false, 1, 3, true, "starting inside, on another track"},
      {false, 0, 9, false, "in the list but outside the range"},
      {true, 1, 3, false, "a track is picked and this is not it"},
      {true, 0, 3, true, "on the picked track"},
  };
  for (const auto& c : cases) {
    // While no track is picked, notes of both tracks can qualify. As soon as one is picked, only
    // notes of picked tracks do.
    g_TQSelectedTrack[0] = c.pickTrack0;
    EXPECT_EQ(TQIsSelectedNote(c.track, c.note, 0), c.selected) << c.what;
    // Pitch 5 does not exist in these notes. The answer stays the same because in this mode the
    // performed start alone decides.
    EXPECT_EQ(TQIsSelectedNote(c.track, c.note, 5), c.selected) << c.what << ": every pitch counts";
  }
  g_TQSelectedTrack[0] = false;
  // Note 1 starts just before 2.0, within the tolerance and below the end, so an empty range has
  // to be refused in its own right.
  g_TQSelectedTimeEnd = 2.0f;
  EXPECT_FALSE(TQIsSelectedNote(1, 1, 0)) << "start equal to end selects nothing";
}

TEST_F(WaveviewSelection, RangesOfAnEmptySelection) {
  // The results are preset to values that differ from the expected ones, so a query that returned
  // without writing them would fail.
  int32_t first = 7, last = 7;
  TQGetSelectedNoteRange(&first, &last);
  EXPECT_EQ(Entry(first, last), Entry(-1, -1));
  TQGetSelectedBarlineRange(&first, &last);
  // Barline 0 selected alone would give the same 0 and 0, so a caller has to look at
  // g_TQnSelectedBarlines to tell the two apart.
  EXPECT_EQ(Entry(first, last), Entry(0, 0));
  uint8_t low = 0, high = 9;
  TQGetSelectedPitchRange(3, &low, &high);
  // The lowest lying above the highest marks an empty result; a caller must test for that before
  // using the pair as a range.
  EXPECT_EQ(Entry(low, high), Entry(255, 0));
  float start = 0, end = 0;
  TQGetSelectedNoteTimeRange(&start, &end);
  EXPECT_EQ(start, -1.0f);
  EXPECT_EQ(end, -1.0f);
  EXPECT_FALSE(TQAnythingSelected());
}

TEST_F(WaveviewSelection, RangesOfNotesPitchesAndBarlines) {
  TQAddNoteSelection(7, 2);
  TQAddNoteSelection(7, 0);
  TQAddNoteSelection(2, 0);
  int32_t first = 0, last = 0;
  TQGetSelectedNoteRange(&first, &last);
  EXPECT_EQ(Entry(first, last), Entry(2, 7));
  uint8_t low = 0, high = 0;
  TQGetSelectedPitchRange(7, &low, &high);
  EXPECT_EQ(Entry(low, high), Entry(67, 69)) << "pitches 0 and 2 of the chord";
  float start = 0, end = 0;
  TQGetSelectedNoteTimeRange(&start, &end);
  EXPECT_FLOAT_EQ(start, 2.0f);
  EXPECT_FLOAT_EQ(end, 7.5f);

  // Barlines keep the order they were picked in; their range is sorted.
  for (int32_t b : {5, 3, 9}) g_TQSelectedBarlines[g_TQnSelectedBarlines++] = b;
  // Picked as 5, 3, 9, so taking the first and last entries would give 5 and 9; every entry has to
  // be compared. The track has no barlines here, which shows that only indices are looked at.
  TQGetSelectedBarlineRange(&first, &last);
  EXPECT_EQ(Entry(first, last), Entry(3, 9));
  int position = -1;
  EXPECT_TRUE(TQIsSelectedBarline(3, &position));
  EXPECT_EQ(position, 1);
  EXPECT_TRUE(TQIsSelectedBarline(9, nullptr));
  EXPECT_FALSE(TQIsSelectedBarline(4, &position));
  EXPECT_FALSE(TQIsSelectedBarline(-1, &position));
  EXPECT_EQ(position, 1) << "a miss leaves the position alone";
}

TEST_F(WaveviewSelection, TheTimeRangeGrowsAroundTheSelectedNotes) {
  // Note 2 is performed from 2.0 to 2.5. In the last case a start of -1 must count as unset: taken
  // as a time, it would stay the minimum and the range would run from -1 to 6.
  const struct {
    float start, end;
    bool reset;
    float wantStart, wantEnd;
    const char* what;
  } cases[] = {
      {5.0f, 6.0f, false, 2.0f, 6.0f, "an existing range is widened"},
      {2.2f, 2.3f, false, 2.0f, 2.5f, "and never narrowed"},
      {5.0f, 6.0f, true, 2.0f, 2.5f, "reset: the notes alone"},
      {-1.0f, 6.0f, false, 2.0f, 2.5f, "half a range counts as none"},
  };
  TQAddNoteSelection(2, 0);
  for (const auto& c : cases) {
    g_TQSelectedTimeStart = c.start;
    g_TQSelectedTimeEnd = c.end;
    // Cleared in each round, so that the display check below proves the call itself turned the
    // range on.
    g_TQUsingTimeSelection = false;
    selectTQTimeAroundNoteSelection(c.reset);
    EXPECT_FLOAT_EQ(g_TQSelectedTimeStart, c.wantStart) << c.what;
    EXPECT_FLOAT_EQ(g_TQSelectedTimeEnd, c.wantEnd) << c.what;
    EXPECT_TRUE(TQDisplayingTimeSelection()) << c.what;
  }

  TQClearNoteSelection(false);
  g_TQSelectedTimeStart = 5.0f;
  g_TQSelectedTimeEnd = 6.0f;
  g_TQUsingTimeSelection = false;
  selectTQTimeAroundNoteSelection(false);
  EXPECT_EQ(g_TQSelectedTimeStart, 5.0f) << "no notes: the range is left as it was";
  EXPECT_TRUE(g_TQUsingTimeSelection);
  // Reset clears the range even with no notes to build a new one from, and the flag is still set.
  // A set flag therefore does not prove that there is a range.
  selectTQTimeAroundNoteSelection(true);
  EXPECT_EQ(g_TQSelectedTimeStart, -1.0f);
  EXPECT_TRUE(g_TQUsingTimeSelection);
}

TEST_F(WaveviewSelection, NotesWithinOrTouchingTheTimeRange) {
  hide(4);
  g_TQSelectedTimeStart = 2.25f;
  g_TQSelectedTimeEnd = 5.5f;
  // Note 2 starts at 2.0, before the range, and is left out. Note 5 ends exactly at 5.5 and still
  // counts as inside.
  selectTQNotesWithinTimeSelection(false);
  EXPECT_EQ(selectedEntries(), (std::vector<Entry>{{3, 0}, {5, 0}})) << "inside; the hidden note 4 is skipped";
  selectTQNotesWithinTimeSelection(true);
  EXPECT_EQ(selectedEntries(), (std::vector<Entry>{{2, 0}, {3, 0}, {5, 0}})) << "touching";

  // These are local values: the function widens the range it is handed, not the global time
  // selection.
  float start = 2.25f, end = 5.25f;
  expandTimeRangeForOverlappingNotes(&start, &end);
  EXPECT_FLOAT_EQ(start, 2.0f) << "note 2 reaches into the range";
  EXPECT_FLOAT_EQ(end, 5.5f) << "note 5 runs past its end";
  start = 2.5f;
  end = 3.0f;
  expandTimeRangeForOverlappingNotes(&start, &end);
  EXPECT_FLOAT_EQ(start, 2.5f) << "a note ending where the range starts does not overlap it";
  EXPECT_FLOAT_EQ(end, 3.0f) << "nor one starting where it ends";
}

TEST_F(WaveviewSelection, TheObjectTimeRangeAndItsKind) {
  tunewrightTracks.track[0].nBarlines = 8;
  // Barlines stand 1.5 s apart, so barline 3 is at 4.5 s and barline 5 at 7.5 s.
  for (uint32_t b = 0; b < 8; ++b) tunewrightTracks.track[0].barlineTime[b] = 1.5f * static_cast<float>(b);
  // The cases fix the precedence: a shown time range, then notes, then barlines. A hidden range
  // reports the time kind with -1 and -1, so callers must check the times as well as the kind.
  const struct {
    std::vector<int32_t> barlines;
    std::vector<int32_t> notes;
    float timeStart, timeEnd;
    bool shown;
    float wantStart, wantEnd;
    uint8_t kind;
    const char* what;
  } cases[] = {
      {{5, 3}, {}, -1, -1, false, 4.5f, 7.5f, kTQObjectRangeObjects, "barlines 3 and 5"},
      {{5}, {2, 6}, -1, -1, false, 2.0f, 6.5f, kTQObjectRangeObjects, "notes before barlines"},
      {{5}, {2}, 1, 2, true, 1.0f, 2.0f, kTQObjectRangeTime, "a shown time range before both"},
      {{}, {}, 1, 2, false, -1.0f, -1.0f, kTQObjectRangeTime, "a hidden range keeps its kind only"},
      {{}, {}, 1, 1.004f, true, 1.0f, 1.004f, kTQObjectRangeNone, "shorter than half a block"},
      {{}, {}, -1, 2, true, -1.0f, -1.0f, kTQObjectRangeNone, "half a range"},
  };
  for (const auto& c : cases) {
    clearAll();
    for (int32_t b : c.barlines) g_TQSelectedBarlines[g_TQnSelectedBarlines++] = b;
    for (int32_t n : c.notes) TQAddNoteSelection(n);
    g_TQSelectedTimeStart = c.timeStart;
    g_TQSelectedTimeEnd = c.timeEnd;
    g_TQUsingTimeSelection = c.shown;
    float start = 0, end = 0;
    EXPECT_EQ(TQGetSelectedObjectTimeRange(&start, &end), c.kind) << c.what;
    EXPECT_FLOAT_EQ(start, c.wantStart) << c.what;
    EXPECT_FLOAT_EQ(end, c.wantEnd) << c.what;
  }

  clearAll();
  // Selected so that the checks below show percussion editing passing over the note selection:
  // note 2 would give 2.0 to 2.5.
  TQAddNoteSelection(2, 0);
  g_TQEditSkeletonMode = true;
  const float rectangle[4] = {3.0f, 4.0f, 100.0f, 200.0f};
  std::memcpy(g_TQSkeletonSelection, rectangle, sizeof rectangle);
  float start = 0, end = 0;
  EXPECT_EQ(TQGetSelectedObjectTimeRange(&start, &end), kTQObjectRangeObjects) << "the percussion rectangle";
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(3.0f, 4.0f));
  // One negative value is enough to make the whole rectangle count as absent. The time range is
  // then returned although it is not shown, and with kind none.
  g_TQSkeletonSelection[2] = -1.0f;
  g_TQSelectedTimeStart = 1.0f;
  g_TQSelectedTimeEnd = 2.0f;
  EXPECT_EQ(TQGetSelectedObjectTimeRange(&start, &end), kTQObjectRangeNone) << "no rectangle: the range, kind 0";
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(1.0f, 2.0f));
}

TEST_F(WaveviewSelection, ARememberedSelectionIsRecalledAsOftenAsAsked) {
  TQRecallPreviousSelection();
  EXPECT_EQ(g_TQnSelectedNotes, 0u) << "nothing remembered: the selection empties";

  TQAddNoteSelection(3, 0);
  TQAddNoteSelection(7);
  TQRememberCurrentSelection(true);
  const std::vector<Entry> remembered = selectedEntries();
  // Two rounds show that a recall does not use up the copy. Note 5 is added in between because a
  // recall that merged instead of replacing would leave it between notes 3 and 7.
  for (int round = 0; round < 2; ++round) {
    TQClearNoteSelection(false);
    TQAddNoteSelection(5, 0);
    TQRecallPreviousSelection();
    EXPECT_EQ(selectedEntries(), remembered) << "recall " << round;
  }
  TQRememberCurrentSelection(false);
  EXPECT_EQ(g_TQRememberedSelectedNotes, nullptr);
  // The list still holds the last recalled selection at this point, so the recall really has to
  // empty it.
  TQRecallPreviousSelection();
  EXPECT_EQ(g_TQnSelectedNotes, 0u);
}

TEST_F(WaveviewSelection, TheSelectionStaysValidWhenNotesAreRemoved) {
  TQAddNoteSelection(2, 0);
  TQAddNoteSelection(5, 0);
  TQAddNoteSelection(7);
  // Drops the entry of note 5 and lowers higher note indices by one, so the chord's entries move
  // from 7 to 6.
  TQRemoveNoteFromSelection(5);  // what deleting note 5 does to the list
  notes[0].erase(notes[0].begin() + 5);
  // The list holds indices, not pointers, so it needs no change here; only the track must be
  // matched to the shortened vector.
  tunewrightTracks.track[0].notes = notes[0].data();
  tunewrightTracks.track[0].nNotes = 9;
  EXPECT_EQ(selectedEntries(), (std::vector<Entry>{{2, 0}, {6, 0}, {6, 1}, {6, 2}}));
  EXPECT_TRUE(TQIsSelectedNote_CT(6)) << "the chord, now note 6, is still wholly selected";
  TQAddNoteSelection(4, 0);
  EXPECT_EQ(selectedEntries(), (std::vector<Entry>{{2, 0}, {4, 0}, {6, 0}, {6, 1}, {6, 2}}));

  // Entries naming notes that are gone are passed over by the queries.
  tunewrightTracks.track[0].nNotes = 3;
  float start = 0, end = 0;
  TQGetSelectedNoteTimeRange(&start, &end);
  // Notes 4 and 6 now lie past the count of 3. Only note 2 contributes, although their entries
  // remain in the list.
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(2.0f, 2.5f));
  uint8_t low = 0, high = 0;
  TQGetSelectedPitchRange(6, &low, &high);
  EXPECT_EQ(Entry(low, high), Entry(255, 0));
}

TEST_F(WaveviewSelection, AnythingSelected) {
  // Each source is tried alone. The range from 1 to 2 counts although clearAll has switched its
  // display flag off; an empty range and one with an unset start do not.
  const struct {
    bool note, barline, noise;
    float start, end;
    bool want;
  } cases[] = {
      {true, false, false, -1, -1, true}, {false, true, false, -1, -1, true}, {false, false, true, -1, -1, true},
      {false, false, false, 1, 2, true},  {false, false, false, 2, 2, false}, {false, false, false, -1, 2, false},
  };
  for (const auto& c : cases) {
    clearAll();
    // Needed besides clearAll, which leaves the noise groups' selected flags as the previous round
    // set them.
    TQClearNoteSelection(true);
    if (c.note) TQAddNoteSelection(1, 0);
    if (c.barline) g_TQSelectedBarlines[g_TQnSelectedBarlines++] = 0;
    noise[1].selected = c.noise ? 1 : 0;
    g_TQSelectedTimeStart = c.start;
    g_TQSelectedTimeEnd = c.end;
    EXPECT_EQ(TQAnythingSelected(), c.want) << c.note << c.barline << c.noise << " " << c.start << "-" << c.end;
  }
}

}  // namespace
