// Stub of score playback (see FileExporting/score_playback.h). Playback of
// the score is not built yet: it never runs, there is nothing to stop, and
// it places no record in a bar. Its state says that nothing is played.
// The issue that builds score playback deletes this file.
#include "FileExporting/score_playback.h"

uint8_t playStave[kPlayStaveChannels] = {};
int32_t playbackBar = -1, playbackStave = -1;

bool PlayingMIDI(bool) { return false; }
void StopMIDI() {}
bool getStaveAndBar(int, int, int, int*, int*) { return false; }
