// Stand-ins for the subsystems the song's edits call before those exist
// (see edit_seams.h). Each does the least it honestly can: it reports "not
// available" or does nothing; none pretends to have done the work.
#include "song/edit_seams.h"
#include "song/pitch_functions.h"


// A stand-in that the real definition replaces at link time.
#define TW_WEAK __attribute__((weak))

TW_WEAK int g_TQClipboardObjectType = 0;
TW_WEAK bool g_TQCanRetainStereoData = false;

TW_WEAK HarmonicGroup* createHarmonicGroupForPlayback(HarmonicGroup*, int, bool, float, uint32_t, uint32_t) {
  return nullptr;
}
TW_WEAK void calcSmoothedCharacteristicsForHarmonicGroup(HarmonicGroup*) {}

TW_WEAK TQundonoteslist* initNotesList(uint32_t, int32_t, int32_t) { return nullptr; }
TW_WEAK void addToNotesList(TQundonoteslist*, uint32_t, int32_t) {}
TW_WEAK void freeNotesList(TQundonoteslist*) {}
TW_WEAK bool TQDisplayingTimeSelection() { return false; }
TW_WEAK void selectTQTimeAroundNoteSelection(bool) {}
TW_WEAK int pasteTimeFromClipboard(float, int, float, bool) { return 0; }
TW_WEAK int pasteWavesFromClipboard(uint32_t, int, uint32_t) { return 0; }
TW_WEAK void TQEnableSensitivitySlider() {}
TW_WEAK void TQRedrawWaveviewWhole() {}

TW_WEAK void TQStopTempPlayback() {}


TW_WEAK bool TQWaveviewTimeUnderPointer(float*) { return false; }
TW_WEAK void TQAddNoteSelection(int32_t, bool) {}

TW_WEAK int TQInstrumentPositionFromId(uint16_t) { return -1; }
TW_WEAK const char16_t* TQInstrumentDescriptionName(uint16_t) { return nullptr; }
TW_WEAK bool TQChooseNewTrackInstrument(int, const char16_t**) { return true; }
TW_WEAK void TQWaveviewTrackChanged(uint32_t, uint32_t) {}
TW_WEAK void TQUpdateInstrumentNameWidth() {}
TW_WEAK void PlayTQNote(uint32_t, bool) {}
TW_WEAK bool calcStaveLines(int, int, int*, int*) { return false; }
TW_WEAK void TQSetWaveviewVScrollToTQNote(uint32_t, int, bool) {}
TW_WEAK void TQEnsureTimeDisplayed(bool, float, float) {}
TW_WEAK bool pasteRelativeNoteToTime(const NotesFound*, float, bool, bool) { return false; }
TW_WEAK void TQEnableAllInstruments() {}
TW_WEAK void setScaleMode(uint32_t mode, bool) { g_TQScaleMode = mode; }
TW_WEAK NotesFound* g_TQOriginalNotes = nullptr;
TW_WEAK HarmonicGroup** g_TQHarmonicGroupCopies = nullptr;
