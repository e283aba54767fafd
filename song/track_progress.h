// The progress shown by the song's passes over its tracks (rerunning the
// rhythm of every track, inserting bars, following fixed barlines): the
// wait cursor for the whole pass, and a progress dialog that opens only
// when the pass turns out slow, that is once half a second has gone by
// while no more than half the tracks are done.
#pragma once

#include <cstdint>

class TQTrackProgress {
 public:
  // message: the dialog's text; allowed: whether the dialog may open.
  TQTrackProgress(short message, bool allowed);
  ~TQTrackProgress();
  TQTrackProgress(const TQTrackProgress&) = delete;
  TQTrackProgress& operator=(const TQTrackProgress&) = delete;
  // After track `track` of `count`: opens the dialog when due, and shows
  // (track + 1) x 100 / count per cent while it is open.
  void trackDone(uint32_t track, uint32_t count);
  bool open() const { return m_open; }

 private:
  short m_message;
  bool m_allowed;
  bool m_open = false;
  int64_t m_start;
};
