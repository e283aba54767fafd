// song_calls.cpp - forwards the song's calls of the wave view to the wave
// view's entry points (see song_calls.h).
#include "waveview/song_calls.h"

#include <algorithm>
#include <vector>

#include "harmonics/display_settings.h"
#include "song/song_model.h"
#include "song/waveview_calls.h"
#include "waveview/display_defaults.h"
#include "waveview/mappings.h"
#include "waveview/clipboard_audio.h"
#include "waveview/track_time.h"
#include "waveview/undo_ring.h"
#include "waveview/waveview_size.h"

namespace {

class WaveviewSongCalls final : public IWaveviewCalls {
 public:
  void setWaveViewWinSize() override { ::setWaveViewWinSize(); }
  void redrawAndUpdateWaveviewWin() override { ::redrawAndUpdateWaveviewWin(); }
  int getTQBarDivisions(float* fractions, int capacity) override {
    const int num = std::max<int>(0, TQCurrentTrack().timeSigNumerator);
    std::vector<TQBarDivision> divisions(TQMaxBarDivisions(num));
    const int n = std::min(::getTQBarDivisions(divisions.data()), std::max(0, capacity));
    for (int i = 0; i < n; ++i) fractions[i] = static_cast<float>(divisions[i].position);
    return n;
  }
  double scaleTimeForCurrentTrack(double time, uint32_t track) override {
    return ::scaleTimeForCurrentTrack(static_cast<float>(time), track);
  }

  // The undo ring. A list the song asks for lives on the heap until the
  // song frees it; first -1 (or last before first) gives an empty list and
  // note -1 adds a whole track.
  void updateTQUndoBuffer(TQundonoteslist* list, bool keepLaterSteps, bool flag) override {
    ::updateTQUndoBuffer(list, keepLaterSteps, flag);
  }
  void resetTQUndoBuffer() override { ::resetTQUndoBuffer(); }
  void TQKeepWorkFilesForUndo(uint32_t track) override { ::TQKeepWorkFilesForUndo(track); }
  TQundonoteslist* initNotesList(uint32_t track, int32_t first, int32_t last) override {
    auto* list = new TQundonoteslist;
    ::initNotesList(list);
    if (first >= 0 && last >= first)
      ::addToNotesList(list, track, static_cast<uint32_t>(first), static_cast<uint32_t>(last));
    return list;
  }
  void addToNotesList(TQundonoteslist* list, uint32_t track, int32_t note) override {
    if (note < 0)
      ::addToNotesList(list, track);
    else
      ::addToNotesList(list, track, static_cast<uint32_t>(note));
  }
  void freeNotesList(TQundonoteslist* list) override {
    ::freeNotesList(list);
    delete list;
  }
  int pasteWavesFromClipboard(uint32_t block, int replaceBlocks, uint32_t blankBlocks) override {
    return ::pasteWavesFromClipboard(block, static_cast<uint32_t>(std::max(0, replaceBlocks)), blankBlocks) ? 1 : 0;
  }
};

// The settings the harmonic group display draws with. The hi-res zoom and
// the harmonic drawing mode keep their start values until the overlays that
// own them are built.
class WaveviewSettings final : public IWaveviewDisplaySettings {
 public:
  int32_t TimeOrigin() override { return waveviewTimeOrigin(); }
  int32_t FrequencyBaseY() override { return waveviewBaseY() + waveviewVMax; }
  float WaveviewTimeZoom() override { return waveviewTimeZoom; }
};

WaveviewSongCalls g_waveviewSongCalls;
WaveviewSettings g_waveviewSettings;

}  // namespace

void TQInstallWaveviewCalls() {
  Waveview_InstallCalls(&g_waveviewSongCalls);
  HarmonicsDisplay_InstallSettings(&g_waveviewSettings);
}
