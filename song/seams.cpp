// seams.cpp - stand-ins for the subsystems the song calls that are not built
// yet (see song/seams.h). Each answers "not available": false, 0 or nothing
// done. freeDiscSpace measures the volume for real, since the project save
// and load must not be refused for want of it.

#include "song/seams.h"

#include <filesystem>
#include <system_error>

#include "runtime/paths.h"

// ---- Audio input and output ----
bool TQPlaying(bool) { return false; }
void StopWave() {}
void StopTQMIDI() {}
void TQSetupTrackForRecording() {}
bool stopCapturingWave(bool) { return true; }
bool TQStopCapturingMIDI() { return true; }
bool SaveTQMIDIFile(const char16_t*, bool, bool, bool, bool, int, float, float, bool) { return false; }
float TQCalcScorePlayBackBar() { return -1.0f; }
TQRawWaveRecord rawWaveform = {};

void initialiseMIDILiveInput() {}
void deinitialiseMIDILiveInput() {}
void enumerateRecordingDevices() {}
int32_t g_nInputDevices = 0;
int32_t g_nMIDIInputDevices = 0;
void initialiseVirtualMIDIDriver() {}
void deinitialiseVirtualMIDIDriver() {}
bool GetWaveFormatFromIndex(int, tWAVEFORMATEX*) { return false; }
tWAVEFORMATEX g_TQSkeletonWaveFormat = {};

// ---- Instruments ----
void loadTQInstruments() {}
void loadInstrumentHarmonicGroups() {}
int saveInstrumentHarmonicGroups() { return 0; }
void deallocateInstrumentHarmonicGroupsMemory(int) {}
void TQLoadInstrumentData(const char16_t*) {}
void TQSaveInstrumentData(const char16_t*) {}
void TQFreeInstrumentData() {}


// ---- Wave view, selection and undo ----
bool g_TQUIForScoring = false;
int32_t g_TQLastBarUpdated = -1;
int64_t g_TQLastBarUpdatedTime = 0;

void TQGetSelectedNoteRange(int32_t* first, int32_t* last) {
    if (first) *first = -1;
    if (last) *last = -1;
}
bool TQGetSelectedObjectTimeRange(float* start, float* end) {
    if (start) *start = -1.0f;
    if (end) *end = -1.0f;
    return false;
}
void updateTQUndoBuffer(void*, bool, bool) {}
void resetTQUndoBuffer() {}
void setWaveviewTitle() {}
void setNoteMode(uint32_t mode, bool) { g_TQNoteMode = mode; }
void setPlaybackMode(uint32_t mode, bool) { g_TQPlaybackMode = mode; }
void redrawAndUpdateWaveviewWin() {}
double scaleTimeForCurrentTrack(double time, uint32_t) { return time; }
bool g_TQDrawBeatLines = false;
float g_TQWaveviewHScroll = 0.0f;
int32_t g_TQWaveviewVScroll = 0;
float g_TQTimeZoom = 0.0f;
int getTQBarDivisions(float*, int) { return 0; }
void TQClearClipboard() {}

// ---- Score editor and export ----
int getMIDIProgram(const uint16_t*, int* transposition) {
    if (transposition) *transposition = 0;
    return -1;
}
// Only the untransposed key is known without the score editor's tables.
int calcTransposedFromRawKeySig(int key, int, bool) { return key; }

// ---- Score side and dialogs ----
int64_t freeDiscSpace(const char16_t* path) {
    std::error_code ec;
    std::string folder = path ? Filename_SemiPosixToPosix(path) : std::string();
    if (folder.empty()) folder = std::filesystem::temp_directory_path(ec).string();
    const auto info = std::filesystem::space(folder.empty() ? "/" : folder, ec);
    if (ec) return 0;
    return static_cast<int64_t>(info.available);
}
void addRecentFile(const char16_t*) {}

// ---- Shell and score side ----
__attribute__((weak)) bool quit = false;
__attribute__((weak)) bool outputSaved = true;

// ---- Preferences dialog and meter window ----
int TQPrefsSliderPosition(int) { return 0; }
void TQSetPrefsSliderPosition(int, int) {}
void updateLatencyAndProcessorUsageDisplay() {}
void TQShowMeter() {}

// ---- Wave view and note detection (weak: their owners replace them) ----
__attribute__((weak)) bool DrawBasicFFT = false;
__attribute__((weak)) bool DrawSyllableData = false;

// ---- Score side (weak: the score side's own definitions replace them) ----
#define TW_SCORE_SEAM __attribute__((weak))
TW_SCORE_SEAM int32_t NumPages = 0;
TW_SCORE_SEAM void NoManscrpt() {}
TW_SCORE_SEAM bool DeleteScore(int, bool) { return true; }
TW_SCORE_SEAM void makeQuillora(bool, void*, bool, void*, void*, void*) {}
TW_SCORE_SEAM bool SaveManscrptFile(const char16_t*, bool, unsigned, bool, bool, unsigned, bool) { return false; }
TW_SCORE_SEAM bool SaveMusicXMLFile(const char16_t*) { return false; }
TW_SCORE_SEAM bool SaveNIFFFile(const char16_t*) { return false; }
TW_SCORE_SEAM void SendToOrvandel() {}
TW_SCORE_SEAM void SendToV4() {}
bool ConvertFileToMovieFile(const char16_t*, const char16_t*) { return false; }

