// Tests of the track edits.
#include "song/track_edits.h"

#include <cmath>

#include "runtime/dialog_items.h"
#include "song/note_blocks.h"
#include "song/song_saves.h"
#include "song/test_song.h"
#include "song/waveview_calls_null.h"
#include "spectrum/analysis_modes.h"

namespace {

class TrackEdits : public SongEditTest {
 protected:
  void SetUp() override {
    SongEditTest::SetUp();
    useTemporaryDataFolder();
  }
  void TearDown() override {
    // Track 0 is not touched here. The loop runs to kTQMaxTracks rather than nTracks, so notes
    // left in a slot beyond the current count are released as well.
    for (uint32_t t = 1; t < kTQMaxTracks; ++t) {
      TunewrightTrack& tr = tunewrightTracks.track[t];
      // The groups hang off the notes, so they go before the array that holds the notes is freed.
      for (uint32_t i = 0; i < tr.nNotes; ++i) freeTQNoteHarmonicGroupMemory(&tr.notes[i], -1, TQRemovedGroup::Freed);
      std::free(tr.notes);
      // A null pointer and a zero count keep later cleanup from reading or freeing the same array
      // twice.
      tr.notes = nullptr;
      tr.nNotes = 0;
    }
    SongEditTest::TearDown();
  }
};

TEST_F(TrackEdits, ASixthTrackIsRefused) {
  // Track 0 exists already, so with a limit of five this adds indices 1 to 4 and fills the song.
  for (uint32_t i = 1; i < kTQMaxTracks; ++i) ASSERT_TRUE(TQInsertNewTunewrightTrack(i, {.skipDialogs = true}, 2));
  ASSERT_EQ(tunewrightTracks.nTracks, kTQMaxTracks);
  EXPECT_FALSE(TQInsertNewTunewrightTrack(5, {.skipDialogs = true}, 2));
  EXPECT_EQ(tunewrightTracks.nTracks, kTQMaxTracks);
  EXPECT_EQ(g_TQCurrentTrack, 4u) << "each new track became current";
}

TEST_F(TrackEdits, NewTrackForTheKeyboardHasFixedBarlinesAndThePianoName) {
  ASSERT_TRUE(TQInsertNewTunewrightTrack(1, {.skipDialogs = true}, 4));
  const TunewrightTrack& t = tunewrightTracks.track[1];
  EXPECT_TRUE(t.flags & kTQTrackFixedBarlines);
  EXPECT_EQ(t.waveOwner, kTQNoWaveOwner);
  EXPECT_EQ(t.instrumentName[0], u'P');
  // A terminator at index 5 means the name has exactly five characters.
  EXPECT_EQ(t.instrumentName[5], 0);
}

TEST_F(TrackEdits, AFirstRecordingNamesTheExportsAfterItsNumber) {
  // The notes are freed before the record is overwritten, as that drops the only pointer used here
  // to reach them. With nTracks at 0, the next insertion is the song's first track.
  std::free(tunewrightTracks.track[0].notes);
  tunewrightTracks.track[0] = TunewrightTrack{};
  tunewrightTracks.nTracks = 0;
  g_TQNextFilenameIndex = 7;
  // Both paths start empty, so the names checked below can only come from the insertion. It uses
  // number 7 and leaves 8 for the next recording.
  TQwavePath[0] = TQmidinotePath[0] = 0;
  g_TQApplicationActive = true;  // other tests leave the engine in other modes
  ASSERT_TRUE(TQInsertNewTunewrightTrack(0, {.ownsWave = true, .skipDialogs = true}, 3));
  EXPECT_EQ(std::u16string(TQwavePath), u"Recording 7");
  EXPECT_EQ(std::u16string(TQmidinotePath), u"Recording 7");
  EXPECT_EQ(g_TQNextFilenameIndex, 8u);
  // A further recording track, or one made while the engine is not the
  // application, leaves the names alone; the latter asks nothing either.
  ASSERT_TRUE(TQInsertNewTunewrightTrack(1, {.ownsWave = true, .skipDialogs = true}, 3));
  EXPECT_EQ(g_TQNextFilenameIndex, 8u);
  uint16_t defaultName[kTQInstrumentNameLength];
  std::memcpy(defaultName, g_TQDefaultInstrumentName, sizeof defaultName);
  const char16_t organ[] = u"Organ";
  // Six steps copy the five letters and the terminator, so nothing of a longer default name
  // remains behind "Organ".
  for (int i = 0; i < 6; ++i) g_TQDefaultInstrumentName[i] = organ[i];
  g_TQApplicationActive = false;
  ASSERT_TRUE(TQInsertNewTunewrightTrack(2, {.skipDialogs = true}, 4));
  g_TQApplicationActive = true;
  std::memcpy(g_TQDefaultInstrumentName, defaultName, sizeof defaultName);
  EXPECT_EQ(tunewrightTracks.track[2].instrumentName[0], u'O') << "the default name, not the piano";
}

TEST_F(TrackEdits, DeletingTracks) {
  EXPECT_FALSE(TQDeleteTunewrightTrack(0, false)) << "the only track stays";
  EXPECT_FALSE(TQDeleteTunewrightTrack(3, false)) << "a bad index";
  ASSERT_TRUE(TQInsertNewTunewrightTrack(1, {.skipDialogs = true}, 2));
  // Marks track 1, so that its move down to index 0 shows once track 0 is deleted.
  tunewrightTracks.track[1].instrumentName[0] = u'Z';
  ASSERT_TRUE(TQDeleteTunewrightTrack(0, false));
  EXPECT_EQ(tunewrightTracks.nTracks, 1u);
  EXPECT_EQ(g_TQCurrentTrack, 0u);
  EXPECT_EQ(tunewrightTracks.track[0].instrumentName[0], u'Z') << "the former track 1 is current";
}

TEST_F(TrackEdits, InstrumentTracksAreFoundOrMade) {
  // Tracks follow the instrument list: Bass (7) comes before Voice (1).
  tunewrightTracks.track[0].instrumentId = 7;
  EXPECT_EQ(TQTrackWithInstrumentId(7), 0);
  EXPECT_EQ(TQTrackWithInstrumentId(1), -1);
  tunewrightTracks.track[0].nBarlines = 2;
  // The time and the score are both nonzero, so the checks below can tell the copied bar line time
  // from the score that is left at 0.
  tunewrightTracks.track[0].barlineTime[1] = 3.0f;
  tunewrightTracks.track[0].barScore[1] = 5.0;
  const int made = TQCreateTrackForInstrument(1, 0);
  ASSERT_EQ(made, 1);
  const TunewrightTrack& t = tunewrightTracks.track[1];
  EXPECT_EQ(t.instrumentId, 1);
  EXPECT_EQ(t.waveOwner, 0);
  EXPECT_TRUE(t.flags & kTQTrackScoreStartsAtZero);
  EXPECT_EQ(t.nBarlines, 2u);
  EXPECT_EQ(t.barlineTime[1], 3.0f);
  EXPECT_EQ(t.barScore[1], 0.0) << "bar scores are not copied";
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(t.instrumentName)), u"Inst 2");
  // The new track goes in at index 0 and moves the others up. The reference t names slot 1, not a
  // particular track, so it must not be used for the Voice track after this call.
  EXPECT_EQ(TQCreateTrackForInstrument(0, 0), 0) << "Unset leads the list";
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(tunewrightTracks.track[0].instrumentName)), u"Unset");
}

TEST_F(TrackEdits, TransposeSkipsPitchesLeavingTheEditorRange) {
  addNote(1.0f, 1.5f, 440.0f);
  addNote(2.0f, 2.5f, 2000.0f);  // near the top of the editor's range
  DoTQTranspose(false, 0, 12.0f);
  // Twelve semitones double the frequency: 440 Hz becomes 880 Hz, and MIDI pitch 69 becomes 81.
  EXPECT_NEAR(note(0).pitch[0].frequency, 880.0f, 0.01);
  EXPECT_EQ(note(0).pitch[0].midiPitch, 81);
  EXPECT_NEAR(harmonicBlockFreq(note(0).pitch[0].harmonicGroup, 0, 10), 880.0f, 0.01) << "the blocks follow";
  // Compared exactly, because a skipped pitch must not be altered at all; 2000 Hz would have
  // become 4000 Hz.
  EXPECT_EQ(note(1).pitch[0].frequency, 2000.0f) << "an octave up would leave the range";
}

}  // namespace

namespace {

TEST_F(TrackEdits, MovingNotesKeepsTheOriginalsWhenTheyCannotBeCopied) {
  addNote(1.0f, 1.5f);
  addNote(2.0f, 2.5f);
  TQSelectedNote selection[] = {{1, 0}};
  // The global points into a local array, so it has to be cleared before the test returns.
  g_TQSelectedNotes = selection;
  g_TQnSelectedNotes = 1;
  // No other track is selected: one is made after the current track. The
  // note paste is not there, so the note stays where it was.
  ASSERT_TRUE(moveSelectedNotesToSelectedTracks(false, false));
  EXPECT_EQ(tunewrightTracks.nTracks, 2u);
  EXPECT_EQ(tunewrightTracks.track[1].waveOwner, 0);
  EXPECT_EQ(count(), 2u) << "nothing is lost";
  g_TQSelectedNotes = nullptr;
  g_TQnSelectedNotes = 0;
}

// The pastes a move asks of the wave view, answered "not pasted".
struct PasteCalls : NullWaveviewCalls {
  // One entry for each paste request, in order, so comparing the whole vector checks the number of
  // requests as well as their flag.
  std::vector<bool> removeDecay;
  bool pasteRelativeNoteToTime(const NotesFound*, float, bool, bool remove) override {
    removeDecay.push_back(remove);
    return false;
  }
};

TEST_F(TrackEdits, NotesMovedOntoANotatedTrackLeaveTheirDecayBehind) {
  // An analysed note's end holds its decay; on a notated track that tail
  // would overlap the next note and split a melody into two voices. A move
  // onto another analysed audio track keeps the note as it was found.
  addNote(1.0f, 1.5f);
  ASSERT_TRUE(TQInsertNewTunewrightTrack(1, {.skipDialogs = true}, 2));
  // Inserting made track 1 current; the note to be copied is on track 0.
  g_TQCurrentTrack = 0;
  TQSelectedNote selection[] = {{0, 0}};
  g_TQSelectedNotes = selection;
  g_TQnSelectedNotes = 1;
  PasteCalls calls;
  Waveview_InstallCalls(&calls);
  for (const bool analysed : {false, true}) {
    TunewrightTrack& target = tunewrightTracks.track[1];
    // Only the analysed bit changes. The cast is needed because the bit operators promote the
    // flags to int.
    target.flags = static_cast<uint8_t>(analysed ? target.flags | kTQTrackAnalysedAudio
                                                 : target.flags & ~kTQTrackAnalysedAudio);
    // Exactly one other track is selected, so the existing track 1 is the target and no new track
    // is made.
    for (auto& selected : g_TQSelectedTrack) selected = false;
    g_TQSelectedTrack[1] = true;
    calls.removeDecay.clear();
    // Copying, not moving, keeps the source note in place for the second pass.
    EXPECT_TRUE(moveSelectedNotesToSelectedTracks(true, false));
    EXPECT_EQ(calls.removeDecay, std::vector<bool>{!analysed}) << (analysed ? "analysed" : "notated") << " target";
  }
  // Uninstalled while calls still exists, since the wave view would otherwise keep a pointer to a
  // dead local.
  Waveview_InstallCalls(nullptr);
  g_TQSelectedNotes = nullptr;
  g_TQnSelectedNotes = 0;
}

TEST_F(TrackEdits, MovingToANewTrackIsRefusedWithFiveTracks) {
  addNote(1.0f, 1.5f);
  for (uint32_t i = 1; i < kTQMaxTracks; ++i) ASSERT_TRUE(TQInsertNewTunewrightTrack(i, {.skipDialogs = true}, 2));
  g_TQCurrentTrack = 0;
  // With no track selected the move needs a new one, which a full song cannot take, so it fails
  // before the note is touched.
  for (auto& selected : g_TQSelectedTrack) selected = false;
  TQSelectedNote selection[] = {{0, 0}};
  g_TQSelectedNotes = selection;
  g_TQnSelectedNotes = 1;
  EXPECT_FALSE(moveSelectedNotesToSelectedTracks(false, false));
  EXPECT_EQ(tunewrightTracks.nTracks, kTQMaxTracks);
  EXPECT_EQ(count(), 1u);
  g_TQSelectedNotes = nullptr;
  g_TQnSelectedNotes = 0;
}

TEST_F(TrackEdits, SeparatingMakesInstrumentTracksAndLosesNoNote) {
  // The instrument id of the group's first candidate is what marks a note as identified. Ids 3 and
  // 6 each need a track, which with the source makes three.
  addNote(1.0f, 1.5f).pitch[0].harmonicGroup->candidates[0].instrumentId = 3;
  addNote(2.0f, 2.5f).pitch[0].harmonicGroup->candidates[0].instrumentId = 6;
  addNote(3.0f, 3.5f);  // no instrument: stays
  TQSeparateInstruments();
  EXPECT_EQ(tunewrightTracks.nTracks, 3u) << "one track per instrument";
  EXPECT_GE(TQTrackWithInstrumentId(3), 0);
  EXPECT_GE(TQTrackWithInstrumentId(6), 0);
  // The source track is current again; it follows the new tracks' order.
  EXPECT_EQ(TQCurrentTrack().nNotes, 3u) << "notes that could not be copied stay";
  // Finding the first added note here shows that the current track is the source, whatever index
  // it now has.
  EXPECT_EQ(TQCurrentTrack().notes[0].pitch[0].harmonicGroup->candidates[0].instrumentId, 3);
}

TEST_F(TrackEdits, SeparatingNothingIdentifiedChangesNothing) {
  addNote(1.0f, 1.5f);
  TQSeparateInstruments();
  EXPECT_EQ(tunewrightTracks.nTracks, 1u);
}

// What the wave view is told about its display when a track becomes current.
struct DisplayCalls : NullWaveviewCalls {
  std::vector<bool> hires;
  void setHiresInLoresDisplay(bool on) override { hires.push_back(on); }
};

TEST_F(TrackEdits, MakingATrackCurrentShowsGroupsOnlyOnTheFirstTrackWhileTheAnalysisKeepsThem) {
  ASSERT_TRUE(TQInsertNewTunewrightTrack(1, {.skipDialogs = true}, 2));
  const bool saved = g_TQStraightToNotes;
  DisplayCalls calls;
  Waveview_InstallCalls(&calls);
  const struct {
    bool straightToNotes;
    uint32_t track;
    bool hires;
  } cases[] = {{false, 0, true}, {false, 1, false}, {true, 0, false}, {true, 1, false}};
  for (const auto& c : cases) {
    g_TQStraightToNotes = c.straightToNotes;
    calls.hires.clear();
    EXPECT_TRUE(TQSetCurrentTunewrightTrack(c.track, false));
    // Expects exactly one display call per switch, so a missing or repeated call fails as well as
    // a wrong value.
    EXPECT_EQ(calls.hires, std::vector<bool>{c.hires}) << c.straightToNotes << " track " << c.track;
  }
  Waveview_InstallCalls(nullptr);
  g_TQStraightToNotes = saved;
}

}  // namespace
