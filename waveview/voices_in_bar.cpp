// voices_in_bar.cpp - the number of voices of a stave in a bar (see
// voices_in_bar.h).
#include "waveview/voices_in_bar.h"

#include <algorithm>
#include <cstdint>

#include "song/note_queries.h"
#include "song/song_model.h"

namespace {

constexpr uint8_t kNoVoiceGiven = 0xFE;  // voice byte -2
constexpr uint8_t kNotInVoice = 0xFF;    // voice byte -1
constexpr double kOverlap = 0.0001;      // seconds a note must reach into the bar

}  // namespace

int TQNVoicesInBar(int track, int stave, int bar) {
  if (track < 0 || track >= static_cast<int>(std::min(tunewrightTracks.nTracks, kTQMaxTracks))) return 1;
  const TunewrightTrack& t = tunewrightTracks.track[track];
  if (!t.notes || t.nNotes == 0 || bar < 0) return 1;
  const int nBarlines = static_cast<int>(std::min(t.nBarlines, kTQMaxBarlines));
  const double start = bar == 0 ? t.scoreStart : (bar - 1 < nBarlines ? t.barlineTime[bar - 1] : 1e30);
  const double end = bar < nBarlines ? t.barlineTime[bar] : 1e30;
  int highest = 0;
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    const NotesFound& n = t.notes[i];
    if (n.startTime >= end) break;
    if (n.stave != stave || n.voice == kNotInVoice || n.voice == kNoVoiceGiven) continue;
    if (n.endTime <= start + kOverlap || n.startTime >= end - kOverlap) continue;
    if (!TQNotePresent(&n, track, -1.0f)) continue;
    highest = std::max<int>(highest, n.voice);
  }
  return highest + 1;
}
