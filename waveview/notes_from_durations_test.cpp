// Tests of where the wave view's beams and tuplets begin and whether they
// run on past a note: a table of piece lists for the open test, and short
// runs of notes of one voice (with notes of other voices, chord members and
// a note outside any voice between them) for the search back to the start.
#include "waveview/notes_from_durations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rhythm/solver/note_notation.h"
#include "song/song_model.h"

namespace {

struct Piece {
  int32_t beam;
  uint8_t tupletActual;  // 1 outside a tuplet; tuplets are n in the time of 2
  uint8_t tupletState;
};

class BeamsAndTuplets : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    tunewrightTracks.nTracks = 1;
  }
  void TearDown() override { std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks); }

  // Appends a note of the voice at start with the pieces.
  NotesFound& add(float start, std::vector<Piece> pieces, uint8_t voice = 0, uint8_t stave = 0) {
    notes.emplace_back();
    NotesFound& n = notes.back();
    n.startTime = start;
    n.endTime = start + 0.25f;
    n.voice = voice;
    n.stave = stave;
    n.notation.noteCount = static_cast<int32_t>(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
      TQNotationNoteDuration& d = n.notation.notes[i];
      d.valueCode = kTQValueEighth;
      d.beamOrBars = pieces[i].beam;
      d.tupletNormal = pieces[i].tupletActual == 1 ? 1 : 2;
      d.tupletActual = pieces[i].tupletActual;
      d.tupletState = pieces[i].tupletState;
    }
    return n;
  }
  void install() {
    tunewrightTracks.track[0].notes = notes.data();
    tunewrightTracks.track[0].nNotes = static_cast<uint32_t>(notes.size());
  }

  std::vector<NotesFound> notes;
};

TEST_F(BeamsAndTuplets, AGroupRunsOnUntilItsLastPiece) {
  notes.reserve(16);
  const struct {
    const char* what;
    std::vector<Piece> pieces;
    bool open;
  } cases[] = {
      {"no pieces", {}, false},
      {"a beam begins", {{kTQBeamStart, 1, 0}}, true},
      {"a beam goes on", {{kTQBeamMiddle, 1, 0}}, true},
      {"a beam begins and ends", {{kTQBeamStart, 1, 0}, {kTQBeamEnd, 1, 0}}, false},
      {"a beam ends, another begins", {{kTQBeamEnd, 1, 0}, {kTQBeamStart, 1, 0}}, true},
      {"only an end", {{kTQBeamEnd, 1, 0}}, false},
      {"a triplet begins", {{kTQBeamNone, 3, kTQTupletStart}}, true},
      {"a triplet goes on", {{kTQBeamNone, 3, kTQTupletInside}}, true},
      {"a triplet begins and ends", {{kTQBeamNone, 3, kTQTupletStart}, {kTQBeamNone, 3, kTQTupletEnd}}, false},
      {"a closed tuplet stays closed", {{kTQBeamNone, 3, kTQTupletEnd}, {kTQBeamNone, 3, kTQTupletStart}}, false},
      {"a start outside a tuplet is no tuplet", {{kTQBeamNone, 1, kTQTupletStart}}, false},
  };
  for (const auto& c : cases) add(0.0f, c.pieces);
  install();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(withinBeamOrTuplet(0, static_cast<int>(i)), cases[i].open);
  }
}

TEST_F(BeamsAndTuplets, DamagedCountsAndIndicesAreRefused) {
  add(0.0f, {{kTQBeamStart, 1, 0}});
  notes[0].notation.noteCount = -1;
  add(1.0f, {{kTQBeamStart, 1, 0}});
  notes[1].notation.noteCount = 100000;  // read as the block's room: the rest are empty pieces
  install();
  EXPECT_FALSE(withinBeamOrTuplet(0, 0)) << "-1 is an empty list";
  EXPECT_TRUE(withinBeamOrTuplet(0, 1));
  EXPECT_FALSE(withinBeamOrTuplet(0, 2));
  EXPECT_FALSE(withinBeamOrTuplet(0, -1));
  EXPECT_FALSE(withinBeamOrTuplet(7, 0));
  EXPECT_EQ(findStartTimeOfBeamOrTuplet(0, 5, 0, 0), 0.0f);
}

TEST_F(BeamsAndTuplets, TheStartIsFoundBackThroughTheVoice) {
  notes.reserve(16);
  add(0.0f, {{kTQBeamStart, 1, 0}});                  // 0
  add(0.1f, {{kTQBeamStart, 1, 0}}, 1);               // 1: another voice
  add(0.2f, {{kTQBeamStart, 1, 0}}, 0, 1);            // 2: another stave
  NotesFound& member = add(0.25f, {{kTQBeamStart, 1, 0}});  // 3: a chord member
  member.notation.restCount = kTQRestCountChordMember;
  add(0.5f, {{kTQBeamMiddle, 1, 0}});                 // 4
  add(1.0f, {{kTQBeamEnd, 1, 0}});                    // 5
  add(1.5f, {{kTQBeamStart, 1, 0}, {kTQBeamEnd, 1, 0}});  // 6: begins and ends in itself
  add(2.0f, {{kTQBeamNone, 3, kTQTupletStart}});      // 7
  add(2.5f, {{kTQBeamStart, 3, kTQTupletInside}});    // 8
  add(3.0f, {{kTQBeamEnd, 3, kTQTupletEnd}});         // 9: the beam from 8, the triplet from 7
  add(3.5f, {{kTQBeamStart, 1, 0}}, 0xFF);            // 10: outside any voice
  add(4.0f, {{kTQBeamEnd, 1, 0}});                    // 11
  add(4.5f, {{kTQBeamNone, 1, 0}});                   // 12: nothing ends here
  install();
  const struct {
    const char* what;
    int note;
    float start;
  } cases[] = {
      {"a beam over notes of other voices, staves and chords", 5, 0.0f},
      {"a beam within the note", 6, 1.5f},
      {"the earlier of a beam's and a tuplet's starts", 9, 2.0f},
      {"a note outside any voice ends the search", 11, 4.0f},
      {"nothing ends in the note", 12, 4.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(findStartTimeOfBeamOrTuplet(0, c.note, 0, 0), c.start);
  }
}

}  // namespace
