// Tests of selecting the percussion notes of a track: every percussion
// note inserted among ordinary notes is added to the selection, in note
// order, and nothing else; the skeleton selection then spans the track's
// analysed time up to 2000 Hz.
#include "instruments/percussion_notes.h"

#include <gtest/gtest.h>

#include <vector>

#include "instruments/percussion_editing.h"
#include "instruments/test_instruments.h"
#include "song/sample_blocks.h"
#include "song/waveview_calls_null.h"

namespace {

struct SelectionAdds : NullWaveviewCalls {
  std::vector<int32_t> added;
  void TQAddNoteSelection(int32_t note, bool) override { added.push_back(note); }
};

TEST_F(InstrumentTest, SelectingAllPercussionTakesThePercussionNotesOnly) {
  addNote(0.0f, 0.4f);
  addNote(1.0f, 1.4f);
  TQInsertPercussionNoteAt(0.5f, 0.6f, 3000.0f, false);  // between the two: note 1
  TQInsertPercussionNoteAt(2.0f, 2.1f, 5000.0f, false);  // after both: note 3
  ASSERT_EQ(TQCurrentTrack().nNotes, 4u);
  SelectionAdds selection;
  Waveview_InstallCalls(&selection);
  TQSelectAllPercussion();
  Waveview_InstallCalls(nullptr);
  EXPECT_EQ(selection.added, (std::vector<int32_t>{1, 3}));
  EXPECT_FLOAT_EQ(g_TQSkeletonSelection[0], 0.0f);
  EXPECT_FLOAT_EQ(g_TQSkeletonSelection[1],
                  static_cast<float>(sampleBlockStartTime(TQCurrentTrack().nSampleBlocks, 0u)));
  EXPECT_FLOAT_EQ(g_TQSkeletonSelection[2], 0.0f);
  EXPECT_FLOAT_EQ(g_TQSkeletonSelection[3], 2000.0f);
  TQClearSkeletonSelection();
}

}  // namespace
