// Stub of score playback (see FileExporting/score_playback.h). Playback of
// the score is not built yet: it never runs and there is nothing to stop.
// Its state says that nothing is played, from the start of the score. The
// issue that builds score playback deletes this file.
#include "FileExporting/score_playback.h"

uint8_t playStave[kPlayStaveChannels] = {};
int32_t playbackBar = -1, playbackStave = -1;
int32_t midiStartPage = 0, midiStartStave = 0, midiStartBar = 0;

bool PlayingMIDI(bool) { return false; }
void StopMIDI() {}
