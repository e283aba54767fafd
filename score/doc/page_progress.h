// The one progress dialog as the preparation of a page image drives it: each
// operation opens it with its own message and leaves it open; the pipeline
// and the window's turning commands close it when they are done.
#pragma once

#include <cstdint>

#include "runtime/errors.h"
#include "runtime/progress.h"
#include "score/doc/score_messages.h"

// Opens, or retitles, the progress dialog with the text of message id.
inline void OpenPageProgress(short id) {
  char16_t text[256] = {};
  Msgs_Lookup(id, text, 256);
  OpenProgressDialog(text, ProgressNote::ScoreBeingPrepared);
}

// At every 64th step of count (step 0 included) sets the bar to
// step * 100 / count.
inline void PageProgressEvery64(int step, int count) {
  if ((step & 63) == 0 && count > 0) UpdateProgressDialog(static_cast<int>(int64_t{step} * 100 / count));
}
