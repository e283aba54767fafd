// Phonemes and syllables of a single sung voice: events found in the display
// spectrum's measures (spectrum/amplitude_histogram.h) become syllable-start
// flags on frequency-table blocks, and, after note detection, split notes at
// syllable starts; short quiet notes are removed. The monophonic pass
// (spectrum/mono_pass.h) and the note-detection driver call them.
#pragma once

#include <cstdint>

struct TQFloatRangeWithPoint {
  float start, end, point;  // s
  uint8_t source;           // 0 ratio scans, 1 magnitude scan
};

extern TQFloatRangeWithPoint* g_TQHardPhonemeTime;
extern uint32_t g_TQnHardPhonemes;
extern TQFloatRangeWithPoint* g_TQPhonemeGapTime;
extern uint32_t g_TQnPhonemeGaps;
extern float g_TQMinSyllableDuration;            // s [0.1]
extern float g_TQMinPhonemeDurationForSyllable;  // s [0.16]
extern bool g_TQPrefs_DetectSyllables;           // [true; the preferences load clears it]
extern uint32_t g_TQStartBlockToReplaceSyllableFlags;

bool locatePhonemes();
void freePhonemes();
uint32_t syllableStartFromPhonemeGap(const TQFloatRangeWithPoint* gap, int fromNote);
uint32_t syllableStartFromHardPhoneme(const TQFloatRangeWithPoint* phoneme);
bool rangeOverlapsTQFreqNoteStartOrEnd(float startSecs, float endSecs);
bool rangeOverlapsTQNoteStartOrEnd(float startSecs, float endSecs, int fromNote);
void addRemainingSyllableStartsToTQNotes(int firstNote);
void removeShortQuietNotes(int firstNote);
