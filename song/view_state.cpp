// view_state.cpp - how the song is being shown (see view_state.h).
#include "song/view_state.h"

float waveviewTimeZoom = 4.0f;
float waveviewTimeScale = 32.0f;
bool g_TQDrawBeatLines = true;  // the wave view starts with its beat lines shown
bool DrawBasicFFT = false;
bool DrawSyllableData = false;
uint32_t g_TQPlaceObject = 0;
int g_TQClipboardObjectType = 0;
bool g_TQUIForScoring = true;
int32_t g_TQLastBarUpdated = -1;
int64_t g_TQLastBarUpdatedTime = 0;
