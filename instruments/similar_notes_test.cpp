// Tests of the notes that sound like the selection: the highlighting pass
// flags the notes whose timbre is like a selected note's and leaves the
// others, selecting the highlighted notes adds exactly the flagged ones in
// note order, and clearing the note selection clears every highlight.
#include "instruments/similar_notes.h"

#include <gtest/gtest.h>

#include <vector>

#include "instruments/test_instruments.h"
#include "song/selection.h"
#include "song/waveview_calls_null.h"

namespace {

// A timbre far from the flute's: a weak fundamental under strong upper
// harmonics.
const std::vector<double> kReedyBrassSpectrum = {300, 3000, 300, 3000, 300, 3000, 300, 3000};

// The wave view's selection as the highlighted notes are added to it.
struct AddedNotes : NullWaveviewCalls {
  std::vector<int32_t> added;
  void TQAddNoteSelection(int32_t note, bool) override { added.push_back(note); }
};

class SimilarNotes : public InstrumentTest {
 protected:
  void SetUp() override {
    InstrumentTest::SetUp();
    Waveview_InstallCalls(&wave);
  }
  void TearDown() override {
    Waveview_InstallCalls(nullptr);
    TQClearNoteSelection(false);
    InstrumentTest::TearDown();
  }
  static bool flagged(uint32_t note) {
    return (TQCurrentTrack().notes[note].noteFlags & kTQNoteSoundsLikeSelection) != 0;
  }
  static void select(int32_t note) {
    g_TQSelectedNotes[g_TQnSelectedNotes++] = TQSelectedNote{note, 0};
  }
  AddedNotes wave;
};

TEST_F(SimilarNotes, NotesOfTheSelectedTimbreAreHighlightedAndOthersAreNot) {
  madeNote(0.0f, 0.4f, kFluteSpectrum, 440.0f);      // 0: selected
  madeNote(0.5f, 0.9f, kReedyBrassSpectrum, 440.0f);  // 1: another timbre
  madeNote(1.0f, 1.4f, kFluteSpectrum, 466.16f);     // 2: the same timbre a semitone up
  madeNote(1.5f, 1.9f, kReedyBrassSpectrum, 466.16f);  // 3: another timbre
  TQCurrentTrack().notes[3].noteFlags |= kTQNoteSoundsLikeSelection;  // left from an earlier pass
  select(0);
  TQHighlightSimilarSoundingNotesToSelection();
  EXPECT_TRUE(flagged(0)) << "the selected note sounds like itself";
  EXPECT_FALSE(flagged(1));
  EXPECT_TRUE(flagged(2));
  EXPECT_FALSE(flagged(3)) << "an earlier highlight is cleared first";

  TQSelectHighlightedSimilarSoundingNotes();
  EXPECT_EQ(wave.added, (std::vector<int32_t>{0, 2})) << "the flagged notes, in note order";
}

TEST_F(SimilarNotes, WithNothingSelectedOrFlaggedNothingIsHighlightedOrAdded) {
  madeNote(0.0f, 0.4f, kFluteSpectrum, 440.0f);
  madeNote(0.5f, 0.9f, kFluteSpectrum, 440.0f);
  TQCurrentTrack().notes[1].noteFlags |= kTQNoteSoundsLikeSelection;
  TQHighlightSimilarSoundingNotesToSelection();
  EXPECT_FALSE(flagged(0));
  EXPECT_FALSE(flagged(1)) << "with no selection the pass only clears";
  TQSelectHighlightedSimilarSoundingNotes();
  EXPECT_TRUE(wave.added.empty());
}

TEST_F(SimilarNotes, ClearingTheNoteSelectionClearsTheHighlight) {
  madeNote(0.0f, 0.4f, kFluteSpectrum, 440.0f);
  madeNote(0.5f, 0.9f, kFluteSpectrum, 440.0f);
  select(0);
  TQHighlightSimilarSoundingNotesToSelection();
  ASSERT_TRUE(flagged(1));
  TQCurrentTrack().notes[1].noteFlags |= kTQNoteMovingBetweenTracks;
  TQClearNoteSelection(true);
  EXPECT_EQ(g_TQnSelectedNotes, 0u);
  EXPECT_FALSE(flagged(0));
  EXPECT_FALSE(flagged(1));
  EXPECT_TRUE(TQCurrentTrack().notes[1].noteFlags & kTQNoteMovingBetweenTracks) << "the note's other flags stay";
}

}  // namespace
