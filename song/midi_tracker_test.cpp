// The MIDI note tracker: note events of the current track become notes
// that grow while their keys are held.

#include "song/midi_test_support.h"
#include "song/note_order.h"
#include "song/note_storage.h"
#include "song/sample_blocks.h"
#include "song/track_edits.h"

namespace {

// Plays note events at chosen song times into the live controller and checks the resulting song
// notes, the held-key flags and the tracker's entries. Each test begins with a newly inserted
// track and a tracker emptied by StartFileInput, whose default lets held notes grow at every
// update. Times are compared to within one sample block, because the tracker aligns them.
class MIDITracker : public MIDISongTest {
 protected:
  void SetUp() override {
    // The base set-up creates the controller that live() dereferences, so it must run first.
    MIDISongTest::SetUp();
    ASSERT_TRUE(TQInsertNewTunewrightTrack(0, {.skipDialogs = true}, -1));
    live().StartFileInput();
  }
  static MIDILivePortCntrl& live() { return *g_TQMIDILivePortCntrl; }
  static TunewrightTrack& track() { return TQCurrentTrack(); }
  static float align(double t) { return static_cast<float>(alignTimeToSampleBlock(t)); }
  static double block() { return track().sampleBlockDuration; }
};

TEST_F(MIDITracker, EdgeCases) {
  struct Step {
    bool on;
    float time;
    uint8_t key;
  };
  struct Expect {
    uint8_t key;
    double start, end;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<Expect> notes;
  } cases[] = {
      {"a tap lasts 0.15 s", {{true, 1.0f, 60}, {false, 1.0f, 60}}, {{60, 1.0, 1.15}}},
      {"a second note-on of a held key keeps one note",
       {{true, 1.0f, 60}, {true, 1.5f, 60}, {false, 2.0f, 60}},
       {{60, 1.0, 2.0}}},
      {"a note-off of a key never pressed makes nothing", {{false, 1.0f, 62}}, {}},
      {"three keys at once: three notes in the order played",
       {{true, 1.0f, 60}, {true, 1.0f, 64}, {true, 1.0f, 67}, {false, 2.0f, 60}, {false, 2.0f, 64}, {false, 2.0f, 67}},
       {{60, 1.0, 2.0}, {64, 1.0, 2.0}, {67, 1.0, 2.0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The track and the tracker are emptied together; an entry kept from the previous case would
    // point into a track without its note.
    TQSetNumNotes(g_TQCurrentTrack, 0);
    live().StartFileInput();
    for (const Step& s : c.steps) {
      if (s.on)
        live().NoteOn(s.time, s.key, 90);
      else
        live().NoteOff(s.time, s.key, 0);
    }
    // Stops here on a wrong count, since the loop below indexes the track by the expected notes.
    ASSERT_EQ(track().nNotes, c.notes.size());
    for (size_t i = 0; i < c.notes.size(); ++i) {
      const NotesFound& n = track().notes[i];
      EXPECT_EQ(n.nPitches, 1);
      EXPECT_EQ(n.pitch[0].midiPitch, c.notes[i].key);
      EXPECT_NEAR(n.startTime, c.notes[i].start, block());
      EXPECT_NEAR(n.endTime, c.notes[i].end, block());
      EXPECT_NE(n.pitch[0].harmonicGroup, nullptr);
    }
    uint8_t keys[128];
    live().QueryPlayingNotes(keys);
    // Every key pressed in a case is also released in it, so no flag may remain.
    for (int k = 0; k < 128; ++k) EXPECT_EQ(keys[k], 0) << k;
  }
}

TEST_F(MIDITracker, AHeldNoteGrowsAndTheSongWithIt) {
  live().NoteOn(0.5f, 60, 100);
  ASSERT_EQ(track().nNotes, 1u);
  // The first update, at 0.7, is already past the shortest end of 0.5 + 0.15 = 0.65, so each end
  // expected here is the update's own time.
  for (float t = 0.7f; t < 2.5f; t += 0.2f) {
    live().UpdateTunewright(t);
    EXPECT_NEAR(track().notes[0].endTime, align(t), block()) << "the note reaches the update";
    EXPECT_GE(track().nSampleBlocks * block(), t + 0.2 - block()) << "the song runs ahead of the newest event";
  }
  live().NoteOff(2.5f, 60, 0);
  EXPECT_NEAR(track().notes[0].endTime, 2.5, block());
  // The note-off wrote the final end and dropped the entry in one call, so later updates have
  // nothing to stretch.
  live().UpdateTunewright(3.0f);
  EXPECT_NEAR(track().notes[0].endTime, 2.5, block()) << "a released note is left alone";
  EXPECT_EQ(live().UpdateTunewright(3.2f), -1) << "nothing sounds";
}

TEST_F(MIDITracker, HeldKeysAndReleasedVelocity) {
  live().NoteOn(1.0f, 60, 100);
  live().NoteOn(1.0f, 64, 100);
  live().NoteOn(1.0f, 67, 100);
  uint8_t keys[128];
  // Asks through the global function, which reaches the same tracker as live().
  TQMIDILiveQueryPlayingNotes(keys);
  for (int k = 0; k < 128; ++k) EXPECT_EQ(keys[k], k == 60 || k == 64 || k == 67 ? 1 : 0) << k;
  live().NoteOff(1.5f, 64, 0);
  TQMIDILiveQueryPlayingNotes(keys);
  EXPECT_EQ(keys[64], 0);
  EXPECT_EQ(keys[60], 1);
}

TEST_F(MIDITracker, SwappedNotesKeepTheirKeys) {
  live().NoteOn(1.0f, 60, 100);
  live().NoteOn(1.0f, 64, 100);
  ASSERT_EQ(track().nNotes, 2u);
  // The notes are exchanged directly in the track, so the tracker learns of it only from SwapNote.
  // Without that call the release of key 60 would set the end of index 0, which now holds key 64.
  std::swap(track().notes[0], track().notes[1]);
  live().SwapNote(0);
  live().NoteOff(2.0f, 60, 0);
  EXPECT_EQ(track().notes[1].pitch[0].midiPitch, 60);
  EXPECT_NEAR(track().notes[1].endTime, 2.0, block()) << "the note now at index 1 ends";
  live().NoteOff(3.0f, 64, 0);
  EXPECT_NEAR(track().notes[0].endTime, 3.0, block());
}

TEST_F(MIDITracker, ANoteThatCannotBeAddedIsNeverBound) {
  // A current track that does not exist: no note can be added, and the
  // entry must not take another note's index.
  g_TQCurrentTrack = 3;
  // The 0 is the note count of track 3, returned because the first entry has no song note; it is
  // not the index of a note that was made.
  EXPECT_EQ(live().NoteOn(1.0f, 60, 100), 0);
  g_TQCurrentTrack = 0;
  // A reference to the tracker's own map, so the last check sees the index that the later update
  // writes.
  const auto& entries = live().tracker().notes();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries.begin()->second.inTrack, 0);
  EXPECT_EQ(entries.begin()->second.noteIndex, -1);
  EXPECT_EQ(tunewrightTracks.track[0].nNotes, 0u);
  // Once the track is there again, the next update gives it its note.
  live().UpdateTunewright(1.2f);
  ASSERT_EQ(track().nNotes, 1u);
  EXPECT_EQ(entries.begin()->second.noteIndex, 0);
}

}  // namespace
