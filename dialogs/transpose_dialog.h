// The transpose dialog (dialog 170): moves the pitches of the score's
// staves, or of the song's tracks when the wave view was in front as it
// opened, by an interval: a size (unison to beyond the octave), a quality
// (augmented, major or perfect, minor or diminished) and a direction, with
// the score's key signatures or not. Modeless; OK transposes with one undo
// step. The choice is kept for the next opening (for the run of the
// program): at first an octave up with key signatures.
#pragma once

#include <cstdint>

#include "dialogs/dialog_framework.h"

constexpr short kTransposeDialogId = 170;
constexpr short kMsgTransposeAllStaves = 1252;
constexpr short kMsgTransposeAllTracks = 1701;
constexpr short kMsgTransposeSelectedTracks = 1702;

extern DialogRef transposeDlg;
// Whether the open dialog transposes tracks (fixed when it opens).
extern bool transposingWave;
// The choice the dialog opens with: direction item (6 up, 7 down), size
// index (d mod 7 steps and d div 7 octaves), quality index (0 augmented, 1
// major or perfect, 2 minor or diminished), key signatures too.
extern int32_t defaultDirection, defaultDiatonic, defaultChromatic, defaultTransposeKeySigs;

void OpenTransposeDlg();
tb::OSStatus TransposeDlgProc(tb::EventHandlerCallRef call, tb::EventRef event, void* userData);
// Reads the items into the four out-values and transposes; false (after a
// beep, the dialog staying open) when the single stave chosen is gone.
bool TransposeDlgOK(int32_t* direction, int32_t* size, int32_t* quality, int32_t* keySigs, bool wave);
void TransposeDlgCancel(ControlRef root);
