// Stand-ins for the subsystems the song's edits call before those exist
// (see edit_seams.h). Each does the least it honestly can: it reports "not
// available" or does nothing; none pretends to have done the work.
#include "song/edit_seams.h"

#include <cstdlib>

HarmonicGroup* g_TQHarmonicGroupCopy[kTQMaxHarmonicGroupCopies] = {};
int g_TQClipboardObjectType = 0;
uint32_t g_TQCurrentWaveFileWritePointer = 0;
bool g_TQCanRetainStereoData = false;

bool makeHarmonicGroupCopy(const HarmonicGroup*, HarmonicGroup** copy, bool) {
  if (copy) *copy = nullptr;
  return false;
}

void freeHarmonicGroupCopy() {
  for (auto*& copy : g_TQHarmonicGroupCopy) {
    if (!copy) continue;
    deleteHarmonicGroup(copy, false, false);
    std::free(copy);
    copy = nullptr;
  }
}

int TQAddEffectToHarmonicGroup(HarmonicGroup*, int, int, float, float) { return 0; }
void TQAdjustHarmonicGroupVolumeBydB(HarmonicGroup*, double, int) {}
float calcDetectedFrequency(const HarmonicGroup*, float) { return 0.0f; }
HarmonicGroup* createHarmonicGroupForPlayback(HarmonicGroup*, int, bool, float, uint32_t, uint32_t) {
  return nullptr;
}
void calcSmoothedCharacteristicsForHarmonicGroup(HarmonicGroup*) {}

TQundonoteslist* initNotesList(uint32_t, int32_t, int32_t) { return nullptr; }
void addToNotesList(TQundonoteslist*, uint32_t, int32_t) {}
void freeNotesList(TQundonoteslist*) {}
bool TQDisplayingTimeSelection() { return false; }
void selectTQTimeAroundNoteSelection(bool) {}
int pasteTimeFromClipboard(float, int, float, bool) { return 0; }
int pasteWavesFromClipboard(uint32_t, int, uint32_t) { return 0; }
void TQEnableSensitivitySlider() {}
void TQRedrawWaveviewWhole() {}

void TQStopTempPlayback() {}
bool encodedWaveFile(const char16_t*) { return false; }
bool unencodeTQWaveFile(const char16_t*) { return false; }
bool encodeTQWaveFile(const char16_t*) { return false; }
void TQSetupRedrawDataForOriginalWave() {}

int TQAllocateAndInitialiseFTMemory(uint32_t, uint32_t, bool) { return 0; }
void updateNoteTuning(uint32_t, uint32_t) {}

int TQRhythm_AssignChords(uint32_t, uint32_t, bool, bool) { return 0; }
bool TQWaveviewTimeUnderPointer(float*) { return false; }
void TQAddNoteSelection(int32_t, bool) {}

int TQInstrumentPositionFromId(uint16_t) { return -1; }
const char16_t* TQInstrumentDescriptionName(uint16_t) { return nullptr; }
bool TQChooseNewTrackInstrument(int, const char16_t**) { return true; }
bool g_TQMultitrackTimeSelection = false;
void TQWaveviewTrackChanged(uint32_t, uint32_t) {}
void TQUpdateInstrumentNameWidth() {}
bool TQApplyFunctionToHarmonicGroupPitch(HarmonicGroup*, double (*)(double, double, double, double, double),
                                         double, double, double, int) {
  return false;
}
bool TQQuantizeHarmonicGroup(HarmonicGroup*, float, double, int) { return false; }
int TQRemoveEffectFromHarmonicGroup(HarmonicGroup*, int) { return 0; }
void PlayTQNote(uint32_t, bool) {}
int TQCreateWaveFile(bool, int) { return 1; }
int TQCreateFTFile() { return 1; }
int TQCreateHiresFTFile() { return 1; }
