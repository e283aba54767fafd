// Tests of the pass that deletes short tones under a longer, higher note:
// which tones go and which notes played under or beside another stay.
#include "harmonics/note_short_tones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "harmonics/test_notes.h"
#include "song/note_removal.h"

namespace {

class ShortTonesUnderNotes : public NoteGroupTest {
 protected:
  // The frequencies of the notes left, lowest first.
  std::vector<float> frequencies() {
    std::vector<float> f;
    for (uint32_t i = 0; i < count(); ++i) f.push_back(TQCurrentTrack().notes[i].pitch[0].frequency);
    std::sort(f.begin(), f.end());
    return f;
  }
};

constexpr float kG4 = 392.0f, kA2 = 110.0f, kD4 = 293.7f, kG3 = 196.0f, kB4 = 493.9f;

TEST_F(ShortTonesUnderNotes, OnlyAShortToneUnderANoteSoundingOnGoes) {
  struct Note {
    float start, end, frequency;
  };
  struct Case {
    const char* what;
    Note tone;
    Note over;
    bool goes;
  };
  const std::vector<Case> cases = {
      {"a thump under a plucked note, starting with it", {1.0f, 1.12f, kA2}, {1.0f, 1.8f, kG4}, true},
      {"a thump a little before the note it opens", {0.95f, 1.1f, kA2}, {1.02f, 1.8f, kG4}, true},
      {"a flicker a step down inside a held note", {1.4f, 1.5f, kD4}, {1.0f, 1.8f, kG4}, true},
      {"a note under it lasting longer than a fifth of a second", {1.0f, 1.3f, kA2}, {1.0f, 1.8f, kG4}, false},
      {"a short note ending with the note over it", {1.0f, 1.15f, kA2}, {1.0f, 1.2f, kG4}, false},
      {"a short note before the note over it starts", {1.0f, 1.12f, kA2}, {1.15f, 1.8f, kG4}, false},
      {"the tone an octave under the note", {1.0f, 1.12f, kG3}, {1.0f, 1.8f, kG4}, false},
      {"a short note over a longer lower one", {1.0f, 1.12f, kB4}, {1.0f, 1.8f, kG4}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    toneNote(c.tone.start, c.tone.end, c.tone.frequency, {100, 50});
    toneNote(c.over.start, c.over.end, c.over.frequency, {100, 50});
    TQRemoveShortTonesUnderNotes();
    const std::vector<float> left = frequencies();
    if (c.goes)
      EXPECT_EQ(left, std::vector<float>{c.over.frequency});
    else
      EXPECT_EQ(left.size(), 2u);
    while (count()) TQRemoveNoteAndGroups(0);
  }
}

// A chord struck short keeps every tone: none sounds on over the others.
TEST_F(ShortTonesUnderNotes, AShortChordStaysWhole) {
  toneNote(1.0f, 1.12f, kA2, {100, 50});
  toneNote(1.0f, 1.12f, kD4, {100, 50});
  toneNote(1.0f, 1.12f, kG4, {100, 50});
  TQRemoveShortTonesUnderNotes();
  EXPECT_EQ(count(), 3u);
}

}  // namespace
