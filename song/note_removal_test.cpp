// Tests of taking a note or one pitch of its chord out of the current
// track's note list, as group forming does in the middle of its pass.
#include "harmonics/note_cuts.h"
#include "song/note_removal.h"

#include <utility>
#include <vector>

#include "song/note_edits.h"
#include "song/selection.h"
#include "song/test_song.h"

namespace {

using Selection = std::vector<std::pair<int32_t, uint8_t>>;  // (note, pitch) entries

Selection selected() {
  Selection s;
  for (uint32_t i = 0; i < g_TQnSelectedNotes; ++i) s.emplace_back(g_TQSelectedNotes[i].note, g_TQSelectedNotes[i].pitch);
  return s;
}

class NoteRemoval : public SongEditTest {
 protected:
  // Four notes at 1, 2, 3 and 4 s; the last a chord of three pitches, each
  // with a group.
  void fourNotes() {
    for (int i = 1; i <= 4; ++i) addNote(static_cast<float>(i), i + 0.5f, 100.0f * i);
    NotesFound& chord = note(3);
    chord.nPitches = 3;
    chord.pitch[1].frequency = 500.0f;
    chord.pitch[2].frequency = 600.0f;
    ASSERT_TRUE(CreateHarmonicGroupForNotePitch(&chord, 1, 1));
    ASSERT_TRUE(CreateHarmonicGroupForNotePitch(&chord, 2, 1));
  }
};

// Removing a note in the middle of the list moves every later note, and with
// it every selection entry and the hover, down by one; the removed note's
// own entries and hover go.
TEST_F(NoteRemoval, TheSelectionAndHoverStayOnTheirNotes) {
  struct Case {
    const char* what;
    int removedNote;  // -1: none
    int removedPitch;  // -1: the whole note
    int32_t hoverNote, hoverPitch;
    Selection after;
    int32_t hoverNoteAfter, hoverPitchAfter;
  };
  const Case cases[] = {
      {"a note mid-list", 1, -1, 2, 0, {{0, 0}, {1, 0}, {2, 1}, {2, 2}}, 1, 0},
      {"the hovered and selected note", 2, -1, 2, 0, {{0, 0}, {2, 1}, {2, 2}}, -1, 0},
      {"the first note", 0, -1, 3, 2, {{1, 0}, {2, 1}, {2, 2}}, 2, 2},
      {"the chord's middle pitch", 3, 1, 3, 2, {{0, 0}, {2, 0}, {3, 1}}, 3, 1},
      {"the chord's top pitch", 3, 2, 3, 1, {{0, 0}, {2, 0}, {3, 1}}, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    fourNotes();
    TQSelectedNote selection[] = {{0, 0}, {2, 0}, {3, 1}, {3, 2}};
    g_TQSelectedNotes = selection;
    g_TQnSelectedNotes = 4;
    g_TQOverNote = c.hoverNote;
    g_TQOverNotePitch = c.hoverPitch;
    const HarmonicGroup* top = note(3).pitch[2].harmonicGroup;
    if (c.removedPitch < 0) {
      ASSERT_TRUE(TQRemoveNoteAndGroups(static_cast<uint32_t>(c.removedNote)));
      EXPECT_EQ(count(), 3u);
    } else {
      ASSERT_TRUE(TQRemoveNotePitchAndGroup(static_cast<uint32_t>(c.removedNote),
                                            static_cast<uint8_t>(c.removedPitch), TQRemovedGroup::Freed));
      EXPECT_EQ(count(), 4u);
      EXPECT_EQ(note(3).nPitches, 2);
      if (c.removedPitch == 1) {
        EXPECT_EQ(note(3).pitch[1].harmonicGroup, top) << "the top pitch moved down";
      }
      EXPECT_EQ(note(3).pitch[2].harmonicGroup, nullptr);
    }
    EXPECT_EQ(selected(), c.after);
    EXPECT_EQ(g_TQOverNote, c.hoverNoteAfter);
    if (c.hoverNoteAfter >= 0) {
      EXPECT_EQ(g_TQOverNotePitch, c.hoverPitchAfter);
    }
    g_TQSelectedNotes = nullptr;
    g_TQnSelectedNotes = 0;
    g_TQOverNote = -1;
  }
}

TEST_F(NoteRemoval, TheNotesAfterMoveDownWithTheirGroups) {
  fourNotes();
  const HarmonicGroup* third = note(2).pitch[0].harmonicGroup;
  ASSERT_TRUE(TQRemoveNoteAndGroups(1));
  EXPECT_FLOAT_EQ(note(1).harmonicStartTime, 3.0f);
  EXPECT_EQ(note(1).pitch[0].harmonicGroup, third);
  EXPECT_EQ(note(2).nPitches, 3);
}

TEST_F(NoteRemoval, NoSuchNoteOrPitchIsRefused) {
  fourNotes();
  EXPECT_FALSE(TQRemoveNoteAndGroups(4));
  EXPECT_FALSE(TQRemoveNotePitchAndGroup(4, 0, TQRemovedGroup::Freed));
  EXPECT_FALSE(TQRemoveNotePitchAndGroup(3, 3, TQRemovedGroup::Freed));
  EXPECT_EQ(count(), 4u);
  EXPECT_EQ(note(3).nPitches, 3);
  ASSERT_TRUE(TQRemoveNotePitchAndGroup(0, 0, TQRemovedGroup::Freed));
  EXPECT_EQ(count(), 3u) << "a note of one pitch goes whole";
}

}  // namespace
