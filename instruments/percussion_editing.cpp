// percussion_editing.cpp - the state of percussion-section editing (see
// percussion_editing.h).
#include "instruments/percussion_editing.h"

#include "song/song_model.h"

bool g_TQEditSkeletonMode = false;
float g_TQSkeletonSelection[4] = {-1.0f, -1.0f, -1.0f, -1.0f};

// The reset comes first, so fields other than the four bounds keep their defaults; a cleared
// selection is passed on as -1 in each bound.
void TQSkeletonSelectionSection(TQSkeletonSection* section) {
  *section = TQSkeletonSection{};
  section->startTime = g_TQSkeletonSelection[0];
  section->endTime = g_TQSkeletonSelection[1];
  section->lowFrequency = g_TQSkeletonSelection[2];
  section->highFrequency = g_TQSkeletonSelection[3];
}
