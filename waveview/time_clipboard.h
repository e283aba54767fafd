// time_clipboard.h - the wave view's time clipboard: a time range of the
// current track (its audio, notes and noise groups) or the selected objects
// within a range are copied, and pasted back into the current track at a
// time, optionally in place of a range that follows it. Notes and noise
// groups are held here in memory with times relative to the copied start;
// the audio goes through waveview/clipboard_audio.h. Barlines are not
// copied.
//
// The keys and clicks of the wave view copy and paste; the recorder copies
// the rest of the song before recording over it and pastes it back; the
// song inserts silent time through a paste with a blank duration (through
// IWaveviewCalls, installed in waveview/song_calls.cpp). What the clipboard
// holds is g_TQClipboardObjectType (song/view_state.h): kTQObjectRangeTime,
// kTQObjectRangeObjects or 0.
//
// A paste changes the work wave through pasteWavesFromClipboard, which keeps
// the files the undo ring needs, so undoing a paste puts the audio back; the
// callers store the undo step before they paste. Interface thread only;
// callers hold TQNotesGroupsNoiseMutex around a paste.
#pragma once

#include <cstdint>

#include "song/song_model.h"

// The copied notes, times relative to the copied start.
extern NotesFound* g_TQNoteClipboard;
extern uint32_t g_TQnNotesInClipboard;
// The copied noise groups, start blocks relative to the copied start's block.
extern NoiseGroup* g_TQNoiseGroupClipboard;
extern uint32_t g_TQnNoiseGroupsInClipboard;
// Format and length (seconds) of the last time copy.
extern tWAVEFORMATEX g_TQClipboardWaveFormat;
extern float g_TQClipboardDuration;
// The copied track held no wave: a paste inserts silence of the copied
// length instead of audio.
extern bool g_TQClipboardWaveDisabled;
// Semitones the copied pitches were moved by setClipboardPitch.
extern int32_t g_TQClipboardPitchAdjustment;

// Copies a range of the current track as `kind` (kTQObjectRangeTime copies
// the audio too). With wholeRange every note and noise group of the range is
// copied, else only the selected ones, and no busy pointer or status text is
// shown. The clipboard's kind becomes `kind` only when the copy succeeded;
// a copy refused before anything was replaced keeps the previous clipboard.
bool copyTimeToClipboard(float start, float duration, bool wholeRange, int kind = 3);
bool copyNotesAndBarlinesToClipboard(float start, float duration, bool wholeRange, bool withNoise);

// Pastes into the current track at atTime in place of the replaceTime
// seconds that follow it; a non-zero blankTime inserts that much silence
// instead of the clipboard. False when refused (busy, nothing on the
// clipboard, another sample rate: message 4060, disc full: message 3352)
// or when a step failed.
bool pasteTimeFromClipboard(float atTime, float replaceTime, float blankTime, bool wholeRange);
bool pasteNotesAndBarlinesFromClipboard(float atTime, float replaceTime, bool wholeRange);
// Appends a copy of note (times relative to atTime) to the current track;
// its performed end, or atTime when nothing was pasted.
float pasteRelativeNoteToTime(const NotesFound* note, float atTime, bool wholeRange, bool removeDecay);
// Appends a copy of a noise group (start block relative to atTime's block);
// atTime plus its duration, or atTime when nothing was pasted.
float pasteRelativeNoiseGroupToTime(const NoiseGroup* group, float atTime, bool wholeRange);

// Transposes the copied notes so that their mean MIDI pitch becomes pitch;
// 0 resets the adjustment only.
void setClipboardPitch(int pitch);

// Copies the selection and pastes it half a second later (or into track at
// atTime) as one undoable edit.
bool TQDuplicateSelection();
bool TQDuplicateSelectionToTrack(uint32_t track, float atTime);

// Empties the clipboard (the song is being emptied).
void TQClearClipboard();

// Message numbers.
constexpr short kMsgClipboardDiscFull = 3352;   // less than 20 MiB free: nothing pasted
constexpr short kMsgClipboardDiscLow = 3351;    // less than 100 MiB free
// 3355 is the undo ring's damaged-step warning, so pasting has its own text.
constexpr short kMsgClipboardPasting = 3358;    // status text while pasting
constexpr short kMsgClipboardCopying = 3356;    // status text while copying
