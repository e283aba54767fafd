// display_modes.h - how the wave view shows and plays the song, and the
// small reactions of its window that follow from its state:
//
// - the three mode switches (playback: notes or the original wave; notes
//   as blocks or as pitch bends; a diatonic or a frequency scale), each
//   with an animated transition that the painter ends
//   (waveview/paint_status.h), and the menu ticks and toolbar states that
//   follow them;
// - the pointer shape chosen from what the pointer is over and from the
//   drag under way, and the pointer's enter and leave notices;
// - the window's title;
// - the mapping between the sub-toolbar's two sliders and the values they
//   set, and the start of a slider drag.
//
// Callers: the toolbar and menu commands through the song's calls
// (song/waveview_calls.h), window creation, track changes, loading,
// capture and undo, the hit test and the drag handlers. Main thread only.
#pragma once

#include <cstdint>
#include <string>

// ---- Display modes ----
// The values of g_TQPlaybackMode, g_TQNoteMode and g_TQScaleMode
// (song/song_model.h). During a transition a mode holds both values of its
// pair ORed together (3, 12 or 48) and its target (display_defaults.h)
// names the value it moves to.
constexpr uint32_t kTQPlaybackNotes = 1;    // the detected notes are played
constexpr uint32_t kTQPlaybackWave = 2;     // the original wave is played
constexpr uint32_t kTQNoteBlocks = 4;       // notes shown as blocks
constexpr uint32_t kTQNoteBends = 8;        // notes shown as pitch bends
constexpr uint32_t kTQScaleDiatonic = 16;   // stave lines
constexpr uint32_t kTQScaleFrequency = 32;  // logarithmic frequency scale

// The menus whose ticks follow the modes: the scale menu (item 1
// frequency, item 2 diatonic) and the mode menu (item 1 notes, item 2
// bends).
constexpr int16_t kTQScaleMenu = 132;
constexpr int16_t kTQNoteModeMenu = 147;
// Wave-view toolbar buttons that note display allows: the diatonic scale
// and the three score buttons. Bend display dims the first.
constexpr int kTQDiatonicScaleButton = 4132;
constexpr int kTQScoreButtons[] = {4112, 4125, 4127};

// Switch a mode. While the wave view's window exists a change starts a
// transition (the painter ends it); without the window the mode is set at
// once. With menuOnly only the menu ticks and toolbar states are brought
// up to date (the playback mode has none). Each redraws the wave view and
// its toolbar.
void setPlaybackMode(uint32_t mode, bool menuOnly);
void setScaleMode(uint32_t mode, bool menuOnly);
// Leaving bend display also returns the scale to the one note display
// keeps (g_TQNoteScaleMode, song/engine_settings.h).
void setNoteMode(uint32_t mode, bool menuOnly);
// Switch to the other value of the pair; during a transition they ask for
// 2, 16 and 4.
void toggleTQPlaybackMode();
void toggleTQScaleMode();
void toggleTQNoteMode();

// Whether the time range is shown and acts as the selection
// (g_TQUsingTimeSelection, song/selection.h).
bool TQDisplayingTimeSelection();

// ---- The pointer ----
// Set to show the arrow at the next setTQPointer, which clears it.
extern bool g_TQForceDefaultPtr;

enum class TQPointerShape : uint8_t {
  Arrow,
  IBeam,           // ptr_ibeam: a time range can be dragged out
  AdjustVertical,  // ptr_dbladjustv: the notation divider
  AdjustBoth,      // ptr_dbladjusth: the edge where two notes meet
  AdjustEdge,      // ptr_adjusth: a note's edge, a barline, the score start
  Place,           // ptr_adjust: a click places an object
  SelectTrack,     // ptr_select: the track selection area
  Busy,            // ptr_arrowhg
};
// The shape for the hover and drag state now; clears g_TQForceDefaultPtr.
TQPointerShape TQChooseWaveviewPointer();
// Shows the shape TQChooseWaveviewPointer chooses.
void setTQPointer();
// The pointer entered or left the wave view: both show the arrow.
void enterWaveview();
void leaveWaveview();

// ---- Title ----
// The document's leaf name (of the file the last save chose: project,
// MIDI or wave), the zoom in per cent and, when the song is unsaved, the
// unsaved mark.
std::u16string TQWaveviewTitle();
// Sets it as the wave view's title; in MIDI-driver mode the title is left
// alone.
void setWaveviewTitle();

// ---- Status bar ----
// Empties the five status texts and resets the shown frequency, pitch and
// note (0, 0, -1).
void resetTimeFreqDisplay();
// The status bar is redrawn with the window; this does nothing.
void redrawStatusBar(int field, bool now);

// ---- Sliders ----
// The slider's value when its drag began (the current one is
// g_TQSliderValue, waveview/sub_toolbar.h).
extern int32_t g_TQOrigSliderValue;
// The value of g_TQDraggingObject while a slider is dragged.
constexpr uint32_t kTQDraggingSensitivitySlider = 10;
constexpr uint32_t kTQDraggingSmallestNoteSlider = 11;
// The smallest-note slider stays at this position.
constexpr int32_t kTQSmallestNoteSliderValue = 3;

// The sensitivity slider runs from 200 (position 0) down to 0 (position
// kTQMaxSliderValue[0]). Stores the sensitivity of a position; false when
// it is the one already set.
bool setTQSensitivityFromSliderValue(int32_t value);
int32_t getTQSliderValueFromSensitivity();
// The smallest-note slider: it sets nothing; true when value is not its
// position.
bool setTQSmallestNoteFromSliderValue(int32_t value);
int32_t getTQSliderValueFromSmallestNote();
// Starts a drag of slider 0 (sensitivity) or 1 (smallest note); any other
// value only records the original slider value.
void setupSliderDrag(int slider);
// Shows the sensitivity slider only for an analysed track whose notes
// carry sensitivity values (g_TQShowSensitivitySlider).
void TQEnableSensitivitySlider();
