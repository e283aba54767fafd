// Playback is not built yet: nothing plays, nothing is prepared (see
// audio_io/playback.h).
#include "audio_io/playback.h"

bool TQPlaying(bool) { return false; }
bool TQPlayingMultiTrack(bool) { return false; }
bool TQPlayingTemporarily() { return false; }
bool TQPlayingWave(bool) { return false; }
bool g_TQPlayingOriginalWave = false;
void TQRestartPlaybackFromCurrentPositionPt1() {}
void StopWave() {}
void StopTQMIDI() {}
void TQStopTempPlayback() {}
void PlayTQNote(uint32_t, bool) {}
float TQCalcScorePlayBackBar() { return -1.0f; }
void TQResetPlaybackInstrumentsStatus() {}
HarmonicGroup* createHarmonicGroupForPlayback(HarmonicGroup*, int, bool, float, uint32_t, uint32_t) { return nullptr; }
