// Progress of the song's passes over its tracks (see song/track_progress.h).
#include "song/track_progress.h"

#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/progress.h"
#include "runtime/threads/threads.h"

namespace {
constexpr int64_t kSlowPass = 50;  // centiseconds before the dialog may open
constexpr int kTextSize = 256;     // units of the dialog's text
}  // namespace

TQTrackProgress::TQTrackProgress(short message, bool allowed)
    : m_message(message), m_allowed(allowed), m_start(Time_Monotonic()) {
  Hourglass_On();
}

TQTrackProgress::~TQTrackProgress() {
  if (m_open) CloseProgressDialog();
  Hourglass_Off();
}

void TQTrackProgress::trackDone(uint32_t track, uint32_t count) {
  if (count == 0) return;
  if (!m_open && m_allowed && Time_Monotonic() - m_start >= kSlowPass && track + 1 <= count / 2) {
    char16_t text[kTextSize] = {};
    Msgs_Lookup(m_message, text, kTextSize);
    OpenProgressDialog(text);
    m_open = true;
  }
  if (m_open) UpdateProgressDialog(static_cast<int>((track + 1) * 100 / count));
}
