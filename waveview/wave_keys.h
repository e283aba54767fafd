// wave_keys.h - the keyboard commands of the wave view (waveviewKey, in
// waveview/waveview_editing.h): the key values it answers and the switch
// that allows the pitch of notes to be changed from the keyboard.
#pragma once

#include <cstdint>

// Notes may be edited from the keyboard and copied or pasted (on at start).
extern bool g_TQEnableNoteEditing;

// The program's key values (translated key codes) the wave view answers.
namespace wave_key {
constexpr int kSelectAll = 1;
constexpr int kCopy = 3;
constexpr int kBackspace = 8;
constexpr int kReturn = 13;
constexpr int kPaste = 22;
constexpr int kCut = 24;
constexpr int kRedo = 25;
constexpr int kUndo = 26;
constexpr int kEscape = 27;
constexpr int kSpace = 32;
constexpr int kDelete = 127;
constexpr int kZoomIn = 140;
constexpr int kTab = 394;
constexpr int kLeft = 396;
constexpr int kRight = 397;
constexpr int kDown = 398;
constexpr int kUp = 399;
constexpr int kShiftTab = 410;
constexpr int kShiftLeft = 412;
constexpr int kShiftRight = 413;
constexpr int kControlLeft = 428;
constexpr int kControlRight = 429;
constexpr int kControlDown = 430;
constexpr int kControlUp = 431;
constexpr int kShiftControlLeft = 444;
constexpr int kShiftControlRight = 445;
constexpr int kNextTrack = 2446;
constexpr int kPreviousTrack = 2447;
}  // namespace wave_key
