// display_modes.cpp - the wave view's display modes, pointer, title and
// sliders (see display_modes.h).
#include "waveview/display_modes.h"

#include <algorithm>

#include "audio_io/playback.h"
#include "audio_io/wave_loader.h"
#include "platform/toolbox/menu.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/events.h"
#include "runtime/graphics/toolbar_bitmaps.h"
#include "runtime/text.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "song/engine_settings.h"
#include "song/save_state.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "spectrum/analysis_modes.h"
#include "waveview/display_defaults.h"
#include "waveview/status_texts.h"
#include "waveview/sub_toolbar.h"
#include "waveview/waveview_editing.h"
#include "waveview/waveview_size.h"
#include "waveview/waveview_window.h"

// Holds the reactions of the wave view to changes of its state: switching modes, choosing the
// pointer, building the title and converting slider positions. The three mode setters share
// switchMode, which either sets a mode at once or leaves both bits set with a target for the
// painter to finish, so code that reads a mode must expect the combined value. Setters end by
// asking for a redraw instead of drawing. The pointer is worked out afresh from the hover and drag
// globals each time, and the one-shot flag below overrides it once.
bool g_TQForceDefaultPtr = false;
int32_t g_TQOrigSliderValue = 0;

namespace {

// The title's texts: a separator, the zoom's label, the separator before
// the number, the per cent sign and the unsaved mark.
constexpr short kStrTitleSeparator = 614;
constexpr short kMsgZoomLabel = 525;
constexpr short kMsgZoomBefore = 615;
constexpr short kStrZoomAfter = 620;
constexpr short kStrUnsavedMark = 627;
// The most characters each adds. The unsaved mark is shared with the score
// window's title, whose " (not saved)" needs more than the usual eight.
constexpr int kSeparatorLength = 16;
constexpr int kZoomLabelLength = 256;
constexpr int kZoomBeforeLength = 6;
constexpr int kZoomAfterLength = 8;
constexpr int kUnsavedMarkLength = 16;

// The time zoom shown as 100 per cent.

// The save types of the save dialog (TQSaveFilter) and, for MIDI, the
// timing saved (g_TQSaveTiming).
constexpr int32_t kSaveProject = 1;
constexpr int32_t kSaveMIDI = 2;
constexpr int32_t kSaveWave = 3;
constexpr int32_t kTimingScore = 0;
constexpr int32_t kTimingNotes = 1;

constexpr float kSensitivityRange = kTQMaxSensitivity;  // 0 .. 200

bool windowOpen() { return WindowExists(waveviewWin); }

void redrawWindowAndToolbar() {
  // The view and its toolbar are checked separately, so either may be absent.
  if (windowOpen()) Window_ForceWholeRedraw(waveviewWin);
  if (WindowExists(waveviewBar)) Window_ForceWholeRedraw(waveviewBar);
}

void tick(int16_t menuId, int16_t item, bool checked) {
  // A missing menu, or one with fewer items than expected, is skipped silently, so the setters can
  // run before the menus exist.
  if (tb::MenuRef menu = tb::GetMenuHandle(menuId))
    if (item <= tb::CountMenuItems(menu)) tb::CheckMenuItem(menu, item, checked);
}

// Moves a mode to `mode`: through a transition the painter ends when the
// window is open and the mode changes, else at once.
void switchMode(uint32_t& current, uint32_t& transitionTo, int64_t& transitionStart, uint32_t mode) {
  if (windowOpen() && current != mode) {
    // Keeps the old bit beside the new one, so the painter can see both. Going from 1 to 2 gives
    // mode 3 with target 2. Asking for 1 again before it ends leaves the mode at 3, turns the
    // target back to 1 and restarts the clock.
    current |= mode;
    transitionTo = mode;
    transitionStart = Time_Monotonic();
  } else {
    current = mode;
  }
}

void restartPlaybackForNewMode() {
  // Callers change the mode first, so that the restarted playback already sees the new mode bits.
  if (!TQPlayingWave(true)) TQRestartPlaybackFromCurrentPositionPt1();
}

const char16_t* documentPath() {
  switch (TQSaveFilter) {
    case kSaveProject: return TQttwPath;
    case kSaveMIDI:
      // Any timing other than score or notes selects the pitch-bend file.
      return g_TQSaveTiming == kTimingScore   ? TQmidiscorePath
             : g_TQSaveTiming == kTimingNotes ? TQmidinotePath
                                              : TQmidibendPath;
    case kSaveWave: return TQwavePath;
    default: return TQttwPath;
  }
}

// A string resource of at most `length` characters.
std::u16string resourceText(short id, int length) {
  // One extra element holds the terminator. The buffer starts zeroed, so if the call writes
  // nothing the result is an empty string, and the resize cuts off the unused tail.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  UniLoadString(hInst, id, text.data(), length + 1);
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

std::u16string messageText(short id, int length) {
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  Msgs_Lookup(id, text.data(), length + 1);
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

CCrsrHandle cursorOf(TQPointerShape shape) {
  switch (shape) {
    case TQPointerShape::IBeam: return ptr_ibeam;
    case TQPointerShape::AdjustVertical: return ptr_dbladjustv;
    case TQPointerShape::AdjustBoth: return ptr_dbladjusth;
    case TQPointerShape::AdjustEdge: return ptr_adjusth;
    case TQPointerShape::Place: return ptr_adjust;
    case TQPointerShape::SelectTrack: return ptr_select;
    case TQPointerShape::Busy: return ptr_arrowhg;
    case TQPointerShape::Arrow: break;
  }
  // Arrow ends up here, as would a shape added to the enum without a case of its own.
  return ptr_default;
}

}  // namespace

// ---- Display modes ----

void setPlaybackMode(uint32_t mode, bool menuOnly) {
  if (menuOnly) return;
  switchMode(g_TQPlaybackMode, g_TQPlaybackTransitionTo, g_TQPlaybackTransitionStartTime, mode);
  restartPlaybackForNewMode();
  redrawWindowAndToolbar();
  setTQPointer();
}

void setScaleMode(uint32_t mode, bool menuOnly) {
  // Tests bits, so a combined mode of 48 would tick both items. The ticks follow the requested
  // mode at once, without waiting for the transition to end.
  tick(kTQScaleMenu, 1, (mode & kTQScaleFrequency) != 0);
  tick(kTQScaleMenu, 2, (mode & kTQScaleDiatonic) != 0);
  if (menuOnly) return;
  switchMode(g_TQScaleMode, g_TQScaleTransitionTo, g_TQScaleTransitionStartTime, mode);
  redrawWindowAndToolbar();
}

void setNoteMode(uint32_t mode, bool menuOnly) {
  // Bend display has no stave lines to show; the score buttons keep their
  // state in it.
  if (mode == kTQNoteBlocks) {
    Icon_SetShade(waveviewBar, kTQDiatonicScaleButton, false);
    for (int key : kTQScoreButtons) Icon_SetShade(waveviewBar, key, false);
  } else if (mode == kTQNoteBends) {
    Icon_SetShade(waveviewBar, kTQDiatonicScaleButton, true);
  }
  // Compares whole values, unlike the scale menu: a combined mode of 12 would tick neither item.
  tick(kTQNoteModeMenu, 1, mode == kTQNoteBlocks);
  tick(kTQNoteModeMenu, 2, mode == kTQNoteBends);
  if (menuOnly) return;

  // Both must be saved before switchMode, which overwrites them and would hide where the change
  // started.
  const uint32_t previousMode = g_TQNoteMode, previousTarget = g_TQNoteTransitionTo;
  switchMode(g_TQNoteMode, g_TQNoteTransitionTo, g_TQNoteTransitionStartTime, mode);

  // The old target matters during a transition. With mode 12 on its way to 8, a request for 4
  // counts as leaving bends although the mode is not exactly 8; with mode 12 already on its way to
  // 4 it does not.
  const bool leavingBends = mode != kTQNoteBends && (previousMode == kTQNoteBends || previousTarget == kTQNoteBends);
  if (leavingBends) {
    // A scale still moving to diatonic counts as diatonic, so the comparison below uses where the
    // scale will end up. With scale 16 and a kept scale of 32, setScaleMode moves it to 48 with
    // target 32.
    const bool diatonic = g_TQScaleMode == kTQScaleDiatonic || g_TQScaleTransitionTo == kTQScaleDiatonic;
    if (diatonic && g_TQNoteScaleMode == kTQScaleFrequency)
      setScaleMode(kTQScaleFrequency, false);
    else if (!diatonic && g_TQNoteScaleMode == kTQScaleDiatonic)
      setScaleMode(kTQScaleDiatonic, false);
  }
  // The bit test also holds for the combined value 3, so notes count as played while the playback
  // mode is changing. Blocks and bends make no difference to the original wave, which is left
  // running.
  if (!g_TQPlayingOriginalWave && (g_TQPlaybackMode & kTQPlaybackNotes) != 0) restartPlaybackForNewMode();
  redrawWindowAndToolbar();
}

void toggleTQPlaybackMode() {
  setPlaybackMode(g_TQPlaybackMode == kTQPlaybackWave ? kTQPlaybackNotes : kTQPlaybackWave, false);
}

void toggleTQScaleMode() {
  setScaleMode(g_TQScaleMode == kTQScaleDiatonic ? kTQScaleFrequency : kTQScaleDiatonic, false);
}

// During a transition the mode is 12, not 4, so this asks for blocks: a second press soon after
// going to bends turns back, and setNoteMode still sees it as leaving bends.
void toggleTQNoteMode() { setNoteMode(g_TQNoteMode == kTQNoteBlocks ? kTQNoteBends : kTQNoteBlocks, false); }

bool TQDisplayingTimeSelection() { return g_TQUsingTimeSelection; }

// ---- The pointer ----

TQPointerShape TQChooseWaveviewPointer() {
  using S = TQPointerShape;
  // The tests below run in order of priority and the first match wins, so moving one changes which
  // shape shows when several states hold. The flag is used up here, which makes a call more than a
  // query: an extra call would lose the forced arrow.
  if (g_TQForceDefaultPtr) {
    g_TQForceDefaultPtr = false;
    return S::Arrow;
  }
  if (TQDraggingSelection) return TQDisplayingTimeSelection() ? S::IBeam : S::Arrow;
  if (g_TQOverNotationDivider) return S::AdjustVertical;
  // A negative g_TQFinishRecordingAt means that no recording is waiting to finish; 0 already
  // counts as one.
  const bool analysing = TQMonophonic && (g_TQLoadingWave || g_TQFinishRecordingAt >= 0);
  if (analysing || g_TQCapturingMIDI) return S::Busy;
  if (g_TQOverSliderBackground >= 0 || g_TQOverInstrumentPanel >= 0) return S::Arrow;
  if (g_TQPlaceObject != 0) return S::Place;
  if (g_TQOverJumpButton != 0) return S::Arrow;
  if (g_TQOverBarline >= 0 || g_TQOverScoreStart) return S::AdjustEdge;
  if (g_TQOverNote >= 0 || g_TQOverNoiseId >= 0) {
    // Tested before the single edges, so the shared edge of two notes wins even if a left or right
    // edge flag is set as well.
    if (g_TQOverTwoNotesEdges) return S::AdjustBoth;
    if (g_TQOverNoteLeftEdge || g_TQOverNoteRightEdge) return S::AdjustEdge;
    return S::Arrow;
  }
  if (g_TQOverInstrument) return S::Arrow;
  if (g_TQOverEditableRegion) return S::IBeam;
  // The sign is tested before the cast, since -1 would turn into a huge unsigned index. The upper
  // bound rejects an index left over from a song with more tracks.
  if (g_TQOverTrack < 0 || static_cast<uint32_t>(g_TQOverTrack) >= tunewrightTracks.nTracks) return S::Arrow;
  if (g_TQOverTrackSelectionArea) return S::SelectTrack;
  return static_cast<uint32_t>(g_TQOverTrack) == g_TQCurrentTrack ? S::IBeam : S::Arrow;
}

void setTQPointer() { GFX_SetPtr(cursorOf(TQChooseWaveviewPointer())); }

void enterWaveview() { GFX_SetDefaultPtr(); }
void leaveWaveview() { GFX_SetDefaultPtr(); }

// ---- Title ----

std::u16string TQWaveviewTitle() {
  std::u16string title = Str_LeafName(documentPath());
  title += resourceText(kStrTitleSeparator, kSeparatorLength);
  title += messageText(kMsgZoomLabel, kZoomLabelLength);
  title += messageText(kMsgZoomBefore, kZoomBeforeLength);
  // The cast drops the fraction, so a ratio of 1.239 shows as 123. The full zoom factor is the
  // divisor and must not be zero.
  const auto percent = static_cast<int>(100.0f * waveviewTimeZoom / waveviewFullTimeZoomFactor);
  for (char c : std::to_string(percent)) title += static_cast<char16_t>(c);
  title += resourceText(kStrZoomAfter, kZoomAfterLength);
  if (!TQoutputSaved) title += resourceText(kStrUnsavedMark, kUnsavedMarkLength);
  return title;
}

void setWaveviewTitle() {
  if (g_TQMIDIDriverMode) return;
  // The temporary string lives until this statement ends, so the pointer is valid only during the
  // call.
  Window_SetTitle(waveviewWin, TQWaveviewTitle().c_str());
}

// ---- Status bar ----

void resetTimeFreqDisplay() {
  for (char16_t* text : {g_TQWaveviewStatusObjectStr, g_TQWaveviewStatusTimeStr, g_TQWaveviewStatusTimeToStr,
                         g_TQWaveviewStatusSemitoneStr, g_TQWaveviewStatusFrequencyStr})
    text[0] = 0;
  g_TQWaveviewStatusFrequency = 0.0f;
  g_TQWaveviewStatusPitch = 0;
  g_TQWaveviewStatusNote = -1;
}

void redrawStatusBar(int, bool) {}

// ---- Sliders ----

bool setTQSensitivityFromSliderValue(int32_t value) {
  const float max = static_cast<float>(kTQMaxSliderValue[0]);
  // Clamps before inverting, so positions outside the slider give the end values. A position
  // halfway along gives s = 100 and sensitivity 100; position 0 gives s = 0 and sensitivity 200.
  // The slider's maximum must be above zero because it is divided by.
  const float s = std::max(0.0f, std::min(kSensitivityRange, static_cast<float>(value) * kSensitivityRange / max));
  const float sensitivity = kSensitivityRange - s;
  // Exact comparison works here because the same position always yields the same float, so a drag
  // that stays on one position reports no change.
  if (sensitivity == g_TQSensitivity) return false;
  g_TQSensitivity = sensitivity;
  return true;
}

int32_t getTQSliderValueFromSensitivity() {
  const int32_t max = kTQMaxSliderValue[0];
  // The inverse of the mapping above, rounded to the nearest position. If the maximum were 100,
  // sensitivity 150 would give 75 and so position 25, and position 25 maps back to 200 - 50 = 150.
  const auto position = static_cast<int32_t>(static_cast<float>(max) * (g_TQSensitivity / kSensitivityRange) + 0.5f);
  return max - std::max(0, std::min(max, position));
}

bool setTQSmallestNoteFromSliderValue(int32_t value) { return value != kTQSmallestNoteSliderValue; }

int32_t getTQSliderValueFromSmallestNote() { return kTQSmallestNoteSliderValue; }

void setupSliderDrag(int slider) {
  g_TQOrigSliderValue = g_TQSliderValue;
  if (slider != 0 && slider != 1) return;
  Drag_SetHandlers(Waveviewdragupdate, Waveviewdragend);
  // Cleared so that a cancel left from an earlier drag does not end this one.
  TQWaveviewDragCancelled = false;
  g_TQDraggingObject = slider == 0 ? kTQDraggingSensitivitySlider : kTQDraggingSmallestNoteSlider;
  if (windowOpen()) Window_ForceWholeRedraw(waveviewWin);
}

void TQEnableSensitivitySlider() {
  // Hidden first, so the early return and a loop that finds nothing both leave the slider off.
  g_TQShowSensitivitySlider = false;
  const TunewrightTrack& t = TQCurrentTrack();
  // Either flag is enough. The tests for a null list and a zero count protect the loop below.
  if (!(t.flags & (kTQTrackAnalysedAudio | kTQTrackFilterAsAnalysed)) || !t.notes || t.nNotes == 0) return;
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    const uint8_t* s = t.notes[i].sensitivity;
    // One non-zero byte among a note's three is enough, and the search stops at the first such
    // note.
    if (s[0] || s[1] || s[2]) {
      g_TQShowSensitivitySlider = true;
      return;
    }
  }
}
