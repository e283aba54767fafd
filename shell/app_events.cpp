// The application event handler: menu and toolbar commands, menu enabling
// and key equivalents, the recent files of the File menus, application
// activation, and the one place where quitting is decided.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "FileExporting/score_player.h"
#include "FileExporting/score_playback.h"
#include "audio_io/capture.h"
#include "audio_io/playback.h"
#include "audio_io/wave_loader.h"
#include "dialogs/choice_dialogs.h"
#include "dialogs/about_box.h"
#include "dialogs/preferences_dialog.h"
#include "dialogs/bar_count_dialogs.h"
#include "dialogs/signature_dialogs.h"
#include "dialogs/instrument_dialog.h"
#include "dialogs/transpose_dialog.h"
#include "platform/alerts.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/window.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/events.h"
#include "runtime/managed_windows.h"
#include "runtime/not_available.h"
#include "runtime/paths.h"
#include "runtime/windows.h"
#include "score/doc/open_dialog.h"
#include "score/doc/open_queue.h"
#include "score/doc/page_image_window.h"
#include "score/doc/page_management.h"
#include "score/doc/page_reading_control.h"
#include "score/doc/page_turning.h"
#include "score/doc/save_commands.h"
#include "score/doc/transfers.h"
#include "score/doc/scan_store.h"
#include "score/doc/scanned_undo.h"
#include "score/doc/score_document.h"
#include "score/editor/cutting_block.h"
#include "score/editor/object_builders.h"
#include "score/editor/performance_mode.h"
#include "score/editor/score_menus.h"
#include "score/editor/score_window_input.h"
#include "score/editor/selection.h"
#include "score/editor/undo.h"
#include "score/generate/score_generation.h"
#include "score/render/printing.h"
#include "score/render/renderer_state.h"
#include "score/render/score_renderer.h"
#include "shell/preferences.h"
#include "shell/routing.h"
#include "shell/shell.h"
#include "song/app_calls.h"
#include "song/bar_insertion.h"
#include "song/bars.h"
#include "song/crash_backup.h"
#include "song/engine.h"
#include "song/note_edits.h"
#include "song/note_queries.h"
#include "song/note_volume.h"
#include "song/pitch_functions.h"
#include "song/recording.h"
#include "song/sample_blocks.h"
#include "song/save_state.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/song_saves.h"
#include "song/time_edits.h"
#include "song/track_edits.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "waveview/display_defaults.h"
#include "waveview/selection.h"
#include "waveview/undo_ring.h"
#include "waveview/waveview_editing.h"
#include "waveview/waveview_size.h"
#include "waveview/waveview_window.h"

bool ViewFullDetail = false, ViewPalette = true, DrawBeatCount = false, ShowChannels = false, DrawAttachment = true,
     ShadeUnhighlightedObjects = false;
bool scannedMenuOn = false, outputMenuOn = false, waveviewMenuOn = false;
int nOutputRecentItems = 0, nScannedRecentItems = 0, nInitRecentItems = 0, nWaveviewRecentItems = 0;
tb::MenuBarHandle currMenuHandle = nullptr;

namespace {

constexpr short kMsgQuitUnsavedAnalysis = 3477;
constexpr short kMsgDeleteLastTrack = 3662;
constexpr int kQuitAlert = 131;

bool Recording() { return TQRecording(); }
uint32_t TrackCount() { return tunewrightTracks.nTracks; }

std::u16string LoadString(int id) {
  char16_t text[256] = {};
  UniLoadString(0, short(id), text, 256);
  return text;
}

void QueueFile(const std::u16string& path, const std::u16string& extension) {
  g_FilesToOpen.resize(size_t(g_NFilesToOpen) + 1);
  g_FileExtensionsToOpen.resize(size_t(g_NFilesToOpen) + 1);
  g_FilesToOpen[g_NFilesToOpen] = path.substr(0, kPathMax - 1);
  g_FileExtensionsToOpen[g_NFilesToOpen] = extension;
  ++g_NFilesToOpen;
}

void ToggleAndTick(bool& flag, uint32_t id) {
  flag = !flag;
  EnableMenuItem(int(id), true);
  if (tb::MenuRef menu = tb::GetMenuHandle(int16_t(id / 100))) tb::CheckMenuItem(menu, int16_t(id % 100), flag);
}

void ToolbarVisibility(uint32_t id) {
  ViewToolbar = !ViewToolbar;
  if (tb::MenuRef menu = tb::GetMenuHandle(int16_t(id / 100))) tb::CheckMenuItem(menu, int16_t(id % 100), ViewToolbar);
  if (tb::IsValidWindowPtr(mainWin)) {
    if (ViewToolbar) {
      FW_ShowWindow(mainWin);
      tb::BringToFront(mainWin);
    } else {
      FW_HideWindow(mainWin);
    }
  }
  int height = 0;
  if (tb::IsValidWindowPtr(mainWin)) {
    tb::Rect s;
    tb::GetWindowBounds(mainWin, tb::kWindowStructureRgn, &s);
    height = s.bottom - s.top;
  }
  for (tb::WindowRef w : {outputWin, scannedWin, viewpagesPane}) {
    if (!WindowExists(w)) continue;
    tb::Rect r;
    tb::GetWindowBounds(w, tb::kWindowStructureRgn, &r);
    r.top = int16_t(r.top + (ViewToolbar ? height : -height));
    tb::SetWindowBounds(w, tb::kWindowStructureRgn, r);
  }
}

// The keypad palette is shown or hidden with its view setting, from the
// score window's View menu (25502) or the start-up View menu (14602).
// Before the palette exists (no score window has made it yet) it counts as
// hidden, so the command shows it.
void TogglePalette(uint32_t id) {
  const bool exists = paletteWin && tb::IsValidWindowPtr(paletteWin);
  ViewPalette = exists ? !ViewPalette : true;
  if (tb::MenuRef menu = tb::GetMenuHandle(int16_t(id / 100))) tb::CheckMenuItem(menu, int16_t(id % 100), ViewPalette);
  if (ViewPalette)
    OpenKeypadPalette();
  else if (exists)
    FW_HideWindow(paletteWin);
}

// A new track after the current one (at 0 in an empty song); withNotes
// fills it with default notes over its whole length.
void InsertTrack(bool withNotes) {
  uint32_t position = TrackCount() == 0 ? 0 : g_TQCurrentTrack + 1;
  if (!TQInsertNewTunewrightTrack(position, {.addTime = true}, 3)) return;
  if (withNotes) {
    const float end = float(sampleBlockStartTime(tunewrightTracks.track[g_TQCurrentTrack].nSampleBlocks, uint32_t(0)));
    TQFillBarsWithDefaultNotes(g_TQCurrentTrack, 0, end, true);
  }
  if (g_TQApplicationActive) makeTQBackup(true);
}

// The volume changes of the volume menu's first four items, decibels.
constexpr float kVolumeSteps[] = {3.0f, -3.0f, 10.0f, -10.0f};

// Stop: ends a recording and any playback; with neither, it drops the
// song's selection instead.
void StopEverything() {
  const bool recording = TQRecording();
  if (recording) stopCapturingWave(false);
  const bool playing = TQPlaying(true);
  if (playing) {
    StopWave();
    StopTQMIDI();
  }
  if (playing || recording) return;
  TQClearNoteSelection(true);
  g_TQSelectedTimeStart = g_TQSelectedTimeEnd = -1.0f;
  g_TQUsingTimeSelection = false;
  g_TQSelectedScoreBarStart = g_TQSelectedScoreBarEnd = -1.0f;
  Window_ForceWholeRedraw(waveviewWin);
}

void OpenHelpFile(const char16_t* name) {
  char16_t path[1024] = {};
  MakeResourcesFileName(path, name);
  OpenDocument(path);
}

// Runs a menu-driven close through the window's own handler.
void MenuClose(bool& marker, tb::WindowRef window, tb::EventHandlerProcPtr handler) {
  marker = true;
  if (IsNoWindow(window)) return;
  tb::EventRef e = tb::CreateEvent(tb::kEventClassWindow, tb::kEventWindowClose);
  tb::SetParam(e, tb::kEventParamDirectObject, tb::typeWindowRef, window);
  handler(nullptr, e, nullptr);
  tb::ReleaseEvent(e);
}

// File > Print… of the score window (the score toolbar's print button
// carries the same command but stays shaded): the print dialog, then the
// pages it chose. A score without pages has nothing to print.
void PrintScore() {
  if (NumPages <= 0) return;
  CPrintSession session(NumPages);
  if (session.IsAccepted()) CPrintManager::PrintDoc(session);
}

// The key a window's editor takes for a command of its Edit menu (Undo,
// Redo, Cut, Copy, Paste, Delete or Clear, Select All, Deselect): the score
// window's menu 254 and the wave view's menu 130 share the order; 0 for any
// other command.
int EditMenuKey(uint32_t id) {
  if (id / 100 != 254 && id / 100 != 130) return 0;
  switch (id % 100) {
    case 1: return 26;
    case 2: return 25;
    case 4: return 24;
    case 5: return 3;
    case 6: return 22;
    case 7: return 127;
    case 8: return 1;
    case 9: return 27;
    default: return 0;
  }
}

// The Open dialog; the press that chose the command never ends in a drag.
void OpenFromDialog(int kind) {
  FileOpen(kind);
  DragTesting = false;
}

}  // namespace

// The windows' own handlers.
#include "shell/window_handlers.h"

namespace {

constexpr tb::OSStatus notHandled = tb::eventNotHandledErr;

// The commands of the program and its files: opening, saving and closing
// the windows' documents, the preferences, scanning, sending to other
// programs, the toolbars and quitting.
// Nothing for a command not its own.
std::optional<tb::OSStatus> FileAndProgramCommand(uint32_t id) {
  switch (id) {
    case 1:
    case 6:
    case 23902: OpenFromDialog(1); return notHandled;
    case 23901:
    case 25101:
    case 25201:
    case 25301: OpenFromDialog(25101); return notHandled;
    case 0xFFFFFFA3:
    case 0xFFFFFFA5:
    case 0xFFFFFFA7: OpenFromDialog(int(0xFFFFFFA3)); return notHandled;
    case 0xFFFFFFA4:
    case 0xFFFFFFA6:
    case 0xFFFFFFA8: OpenFromDialog(int(0xFFFFFFA4)); return notHandled;
    case 3:
    case 9:
    case 23909:
    case 53000: OpenQuickPrefs(20, false); return notHandled;
    case 4:
    case 5:
    case 10:
    case 11:
    case 23910:
    case 23911:
    case 53001:
    case 53002:
      // Scanning: the scanner entry does nothing in this program.
      return tb::noErr;
    case 21514:
    case 21516:
    case 21701:
    case 21702:
    case 21703:
    case 21704:
    case 21705:
      // Finding staves, rescanning and reading pages are not part of this
      // program on Linux; their items and buttons are disabled.
      return notHandled;
    case 53020:
    case 32017: QuitApplication(); return notHandled;
    case 13101:
    case 14601:
    case 21601:
    case 25501: ToolbarVisibility(id); return notHandled;
    case 20001: OpenAboutDlg(); return notHandled;
    case 23903: MenuClose(scannedMenuOn, scannedWin, Event_Dispatcher_Scanned); return notHandled;
    case 25202: MenuClose(outputMenuOn, outputWin, Event_Dispatcher_Output); return notHandled;
    case 24301: SendToOrvandel(); return notHandled;
    case 24302: SendToV4(); return notHandled;
    case 25302: MenuClose(waveviewMenuOn, waveviewWin, Event_Dispatcher_Waveview); return notHandled;
    case 23905:
    case 25204:
    case 25304:
      if (FileSave(int(id)) || FileSaveAs(int(id))) return 1;
      return notHandled;
    case 23906:
    case 25205:
    case 25305: FileSaveAs(int(id)); return notHandled;
    case 25108:
    case 25208:
    case 25308: OpenQuickPrefs(10, false); return notHandled;
    case 25001: TQSendToOrvandel(); return notHandled;
    case 25002: TQSendToV4(); return notHandled;
    case 23101:
    case 23201: return notHandled;
    default: return std::nullopt;
  }
}

// The page-image window's commands: opening, turning and zooming the
// page, and its stave commands.
// Nothing for a command not its own.
std::optional<tb::OSStatus> PageImageCommand(uint32_t id) {
  switch (id) {
    case 20101: openImage(true); return notHandled;
    case 21511: turnPageUpsideDown(); return notHandled;
    case 21512: turnPageQuarter(true); return notHandled;
    case 21513: turnPageQuarter(false); return notHandled;
    case 21501:
    case 21502:
    case 21504:
    case 21505:
    case 21506:
    case 21507:
    case 21508:
    case 21509: {
      // The page-image window's stave commands reach it as its keys.
      constexpr int kKeys[] = {26, 25, 0, 24, 3, 22, 127, 1, 27};  // by id from 21501 (no 21503)
      scannedKey(kKeys[id - 21501]);
      return notHandled;
    }
    case 24801:
      // The page-image window fitted to its page, and kept fitted.
      scannedZoom = scannedZoomToFit();
      scannedZoomFit = true;
      ScaleScanned(nullptr, nullptr);
      return notHandled;
    case 24802:
    case 24803:
    case 24804:
      scannedZoom = id == 24802 ? 50 : id == 24803 ? 100 : 200;
      scannedZoomFit = false;
      ScaleScanned(nullptr, nullptr);
      return notHandled;
    case 24806: ChangeZoomFactor(scannedWin, 4.0 / 3.0); return notHandled;
    case 24807: ChangeZoomFactor(scannedWin, 0.75); return notHandled;
    default: return std::nullopt;
  }
}

// The score window's commands: its view switches and zoom, printing,
// pages, palettes, the clef and symbol lists, MIDI playback and the
// window itself.
// Nothing for a command not its own.
std::optional<tb::OSStatus> ScoreWindowCommand(uint32_t id) {
  switch (id) {
    case 30:
      ToggleAndTick(ViewFullDetail, 30);
      if (detailWin && tb::IsValidWindowPtr(detailWin)) {
        if (ViewFullDetail)
          FW_ShowWindow(detailWin);
        else
          FW_HideWindow(detailWin);
      }
      return notHandled;
    case 42:
      ToggleAndTick(g_PrintGuitarTabRhythm, 42);
      Window_ForceWholeRedraw(outputWin);
      return notHandled;
    case 25215: PrintScore(); return notHandled;
    case 24701:
      // Fit the page to the score window, and keep fitting as it resizes.
      outputZoomFit = true;
      ScoreRenderer_SetAbsoluteZoomFactor(
          std::clamp(ScoreRenderer_GetFitToWindowZoomFactor(), kMinScoreZoom, kMaxScoreZoom), true);
      return notHandled;
    case 24702:
    case 24703:
    case 24704:
      outputZoomFit = false;
      CScoreRenderer::SetZoomFactor(id == 24702 ? 0.5 : id == 24703 ? 1.0 : 2.0, true);
      return notHandled;
    case 24706: ChangeZoomFactor(outputWin, 4.0 / 3.0); return notHandled;
    case 24707: ChangeZoomFactor(outputWin, 0.75); return notHandled;
    case 25411: DeletePage(false, false); return notHandled;
    case 14602:
    case 25502: TogglePalette(id); return notHandled;
    case 25504:
      ToggleAndTick(DrawBeatCount, 25504);
      Window_ForceWholeRedraw(outputWin);
      return notHandled;
    case 25505:
      ToggleAndTick(ShowChannels, 25505);
      Window_ForceWholeRedraw(outputWin);
      return notHandled;
    case 25506:
      ToggleAndTick(DrawAttachment, 25506);
      Window_ForceWholeRedraw(outputWin);
      return notHandled;
    case 25507:
      ToggleAndTick(ShadeUnhighlightedObjects, 25507);
      Window_ForceWholeRedraw(outputWin);
      return notHandled;
    case 20903: OpenClefDlg(); return notHandled;    // the clef list, inserting through the editor
    case 20908: OpenSymbolDlg(); return notHandled;  // the symbol list
    case 25701: PlayMIDI(); return notHandled;
    case 25702: StopMIDI(); return notHandled;
    case 25802:  // Window > Score
      if (!IsNoWindow(outputWin)) openOutput();
      return notHandled;
    case 13813:  // transposing the song's tracks (the wave view's Notes menu)
    case 25413:  // or the score's staves (the score's Edit menu)
      if (!TQRecording()) OpenTransposeDlg();
      return notHandled;
    default: return std::nullopt;
  }
}

// The wave view's commands: zoom, recording, tracks, pitch, volume,
// bars, notes, playback, modes, the song's signatures and instruments.
// Nothing for a command not its own.
std::optional<tb::OSStatus> WaveviewCommand(uint32_t id) {
  switch (id) {
    case 14201:
    case 14202:
    case 14203:
      // The wave view at 50, 100 or 200 %.
      waveviewTimeZoomFit = false;
      if (WindowExists(waveviewWin)) ScaleWaveview(waveviewFullTimeZoomFactor * (0.5 * (1 << (id - 14201))), true);
      return notHandled;
    case 14205:
      ChangeZoomFactor(waveviewWin, 4.0 / 3.0);
      waveviewTimeZoomFit = false;
      return notHandled;
    case 14206:
      ChangeZoomFactor(waveviewWin, 0.75);
      waveviewTimeZoomFit = false;
      return notHandled;
    case 25109:
    case 25209:
    case 25309: TQCaptureWave(true); return notHandled;
    case 25111:
    case 25211:
    case 25311: InsertTrack(false); return notHandled;
    case 25112:
    case 25212:
    case 25312: InsertTrack(true); return notHandled;
    case 13014: TQDeleteSelectedTunewrightTracks(); return notHandled;
    case 13201: Waveview_Calls().setScaleMode(32, false); return notHandled;
    case 13202: Waveview_Calls().setScaleMode(16, false); return notHandled;
    case 13301: TQQuantizePitch((g_TQNoteMode & 8) != 0); return notHandled;
    case 13303: TQFlattenPitch(); return notHandled;
    case 13304: TQSlideUpPitch(); return notHandled;
    case 13305: TQSlideDownPitch(); return notHandled;
    case 13306: TQAddVibratoToPitch(); return notHandled;
    case 13501:
    case 13502:
    case 13503:
    case 13504: TQAdjustVolumeBydB(kVolumeSteps[id - 13501]); return notHandled;
    case 13506:
    case 13507:
    case 13508:
    case 13509: TQSetVolumeToPerc(25.0f * float(id - 13505)); return notHandled;
    case 13601:
    case 13602:
      if (g_TQNoteMode == 4) TQInsertBars(1, id == 13601 ? 0 : 2, false);
      return notHandled;
    case 13801: TQSeparateInstruments(); return notHandled;
    case 13803: TQJoinNotes(); return notHandled;
    case 13804:
    case 13805:
    case 13806: TQSplitNote(int(id - 13802), -1.0f, -1); return notHandled;
    case 13815:
    case 13816: moveSelectedNotesToSelectedTracks(id == 13816, true); return notHandled;
    case 13904: StopEverything(); return notHandled;
    case 14701:
    case 14702: Waveview_Calls().setNoteMode(id == 14701 ? 4 : 8, false); return notHandled;
    case 14703:
    case 14704: Waveview_Calls().setPlaybackMode(id == 14703 ? 2 : 1, false); return notHandled;
    case 25313: makeQuillora(false, nullptr, true, nullptr, nullptr, nullptr); return notHandled;
    case 13011: TQRemoveEmptyStartAndEndOfSong(); return notHandled;
    case 13013:
      if (TrackCount() > 1) {
        TQDeleteTunewrightTrack(g_TQCurrentTrack, true);
      } else if (Msgs_ReportErrorR(kMsgDeleteLastTrack) == 1) {
        TQoutputSaved = 1;
        MenuClose(waveviewMenuOn, waveviewWin, Event_Dispatcher_Waveview);
      }
      return notHandled;
    // The wave view's play buttons: the original wave, the current track,
    // and the song (which stops a recording instead).
    case 13901:
    case 13902:
    case 13903:
      if (PlayingMIDI(true)) {
        StopMIDI();
        return notHandled;
      }
      if (id == 13901)
        PlayOriginalWave();
      else if (id == 13902)
        PlayWave(-1.0f, -1.0f, {.currentTrackOnly = true});
      else if (TQRecording())
        stopCapturingWave(false);
      else
        PlayTQScore(-1.0f, -1.0f, false, false);
      return notHandled;
    // The song's time signature, key signature and added bars.
    case 13702:
      if (TQRecording()) return notHandled;
      timesigDlgCaller = 1;
      OpenTimesigDlg();
      return notHandled;
    case 21004:
      if (!IsNoWindow(waveviewWin)) keysigDlgCaller = 1;
      OpenKeysigDlg();
      return notHandled;
    case 13603:
      if (g_TQNoteMode == 4) OpenAddBarsDlg();
      return notHandled;
    case 25801:
      if (!IsNoWindow(waveviewWin)) {
        FW_ShowWindow(waveviewWin);
        FW_SelectWindow(waveviewWin);
        if (waveviewBar) FW_SelectWindow(waveviewBar);
      }
      return notHandled;
    case 13704:  // the instrument of the selected tracks
      if (TQFirstSelectedTrack() != -1) {
        instDlgCaller = 5;
        OpenInstDlg();
      }
      return notHandled;
    default: return std::nullopt;
  }
}

}  // namespace

tb::OSStatus DoCommand(uint32_t id) {
  if (const int key = EditMenuKey(id)) {
    if (id / 100 == 130)
      waveviewKey(key);
    else
      outputKey(key);
    return notHandled;
  }
  // The commands of the menus and toolbars, by id, window by window.
  for (auto* windowCommand : {FileAndProgramCommand, PageImageCommand, ScoreWindowCommand, WaveviewCommand})
    if (const std::optional<tb::OSStatus> done = windowCommand(id)) return *done;
  if (id == 25511) {
    // Performance mode, on an open score; the menu ticks it.
    if (g_PerformanceMode) {
      performanceModeOff();
    } else if (tb::IsValidWindowPtr(outputWin)) {
      performanceModeOn();
    }
    return notHandled;
  }
  // The key submenus, reached from the wave view's Rhythm menu, set the
  // current track's key while the wave view is open (major and minor alike).
  constexpr int kKeyIndexNoAccidentals = 7;  // indexes 0 to 14: seven flats to seven sharps
  if (const int key = KeysigIndexOfCommand(int(id)); key >= 0 && !IsNoWindow(waveviewWin)) {
    Waveview_Calls().updateTQUndoBuffer(nullptr);
    setTQKeySignature(g_TQCurrentTrack, key - kKeyIndexNoAccidentals);
    currTQUndoStored = false;
    redrawAndUpdateWaveviewWin();
    setWaveviewSaved(false);
    return notHandled;
  }
  // The score editor's commands: key signatures, barlines, a bar rest,
  // the visibility of notes and the object dialogs.
  if (scoreMenuCommand(id)) return notHandled;
  // The few commands of the table that nothing carries out are noted as
  // not available.
  static const uint32_t others[] = {
      13906, 25113, 25115, 25315};
  if (std::find(std::begin(others), std::end(others), id) != std::end(others)) {
    CommandNotAvailable(id);
    return notHandled;
  }
  return notHandled;
}

void CommandNotAvailable(uint32_t id) { NotAvailable("command " + std::to_string(id)); }


int QuitApplication() {
  if (!outputSaved && !DeleteScore(0, true)) return 1;
  if (!TQoutputSaved) {
    int answer = Alert_Run(AlertKind::Caution, kQuitAlert, LoadString(kMsgQuitUnsavedAnalysis));
    if (answer == 2) return 1;
    if (answer == 1) {
      // A save that fails or is cancelled keeps the program running:
      // the analysis would otherwise be lost unsaved.
      if (!FileSave(25304) && !FileSaveAs(25304)) return 1;
    }
    TQoutputSaved = 1;
  }
  ScorePlayback_Quit();
  tb::QuitApplicationEventLoop();
  quit = true;
  return 0;
}

void GetAppVersionInfo(wchar_t*, int& a, int& b, int& c, int& d) { a = b = c = d = 0; }

namespace {

struct RecentAnchor {
  int16_t menu, afterItem;
  int* counter;
};

void RebuildRecentItems(tb::MenuRef menu) {
  static const RecentAnchor anchors[] = {{252, 15, &nOutputRecentItems},
                                         {239, 14, &nScannedRecentItems},
                                         {251, 15, &nInitRecentItems},
                                         {253, 16, &nWaveviewRecentItems}};
  int16_t id = tb::GetMenuID(menu);
  for (const RecentAnchor& a : anchors) {
    if (a.menu != id) continue;
    // The items go after the anchor item, or at the end of a menu that
    // is shorter than that.
    int16_t after = int16_t(std::min<int>(a.afterItem, tb::CountMenuItems(menu) - *a.counter));
    for (int i = 0; i < *a.counter; ++i) tb::DeleteMenuItem(menu, int16_t(after + 1));
    *a.counter = 0;
    int n = std::clamp(g_NRecentFiles, 0, kMaxRecentFiles);
    if (n == 0) return;
    UniInsertMenu(menu, u"", after, 0);
    ++*a.counter;
    for (int i = 0; i < n; ++i) {
      UniInsertMenu(menu, makeRecentFileMenuItem(i).c_str(), after + 1 + i, int(32007 + i));
      ++*a.counter;
    }
    if (!usingSysX) {
      int16_t quitItem = int16_t(after + *a.counter + 2);
      if (quitItem <= tb::CountMenuItems(menu)) tb::SetMenuItemCommandID(menu, quitItem, 32017);
    }
    return;
  }
}

// Enables or disables an item of an installed menu by its command id.
void Enable(uint32_t id, bool on) { EnableMenuItem(int(id), on); }

// Key equivalents given when a menu is enabled: the menu, the item's
// command, the modifiers (menu modifier bits; 8 means without the Command
// key) and the key. Delete and Escape stand for themselves; the keypad's
// plus key for zooming in is the plus character.
struct KeyEquivalent {
  int16_t menu;
  uint32_t command;
  uint8_t modifiers;
  char key;
};
constexpr KeyEquivalent kKeyEquivalents[] = {
    {254, 25407, 8, 0x7F}, {254, 25409, 8, 0x1B}, {247, 24706, 0, '+'},  {203, 20301, 1, 0x1E},
    {203, 20302, 1, 0x1F}, {213, 21302, 10, 'B'}, {228, 22803, 2, 'T'},  {217, 21701, 1, 'R'},
    {142, 14205, 0, '+'},  {136, 13602, 1, 'B'},  {136, 13603, 10, 'B'}, {133, 13301, 2, 'Q'},
    {138, 13813, 9, 'T'},  {130, 13007, 8, 0x7F}, {130, 13013, 0, 0x7F}, {130, 13009, 8, 0x1B},
};

void SetKeyEquivalents(tb::MenuRef menu) {
  const int16_t id = tb::GetMenuID(menu);
  for (const KeyEquivalent& k : kKeyEquivalents) {
    const int16_t item = int16_t(k.command % 100);
    if (k.menu != id || item > tb::CountMenuItems(menu)) continue;
    tb::SetItemCmd(menu, item, k.key);
    tb::SetMenuItemModifiers(menu, item, k.modifiers);
  }
}

// A score selection: the score has pages, is editable, and one object or
// several are selected.
bool ScoreSelection() { return NumPages >= 1 && !uneditable && (editrectn >= 0 || nedmults != 0); }

const TunewrightTrack* CurrentTrack() {
  return TrackCount() > 0 && g_TQCurrentTrack < TrackCount() ? &tunewrightTracks.track[g_TQCurrentTrack] : nullptr;
}

void EnableItems(tb::MenuRef menu) {
  int16_t id = tb::GetMenuID(menu);
  SetKeyEquivalents(menu);
  const bool recording = Recording();
  const bool hasTracks = TrackCount() > 0;
  const TunewrightTrack* track = CurrentTrack();
  const bool hasNotes = track && track->nNotes > 0;
  const bool notesSelected = g_TQnSelectedNotes != 0 && !recording;
  const bool bends = g_TQNoteMode & 4;
  switch (id) {
    case 130: {
      // Undo, redo, the time clipboard and the selection of the song: the
      // wave view's keys carry them out.
      const bool blocks = track && track->nSampleBlocks > 0;
      const bool selected = blocks && TQAnythingSelected();
      Enable(13001, canTQUndo() && !recording);
      Enable(13002, canTQRedo() && !recording);
      for (uint32_t c : {13004u, 13005u, 13007u}) Enable(c, selected && !recording);
      Enable(13006, blocks && g_TQClipboardObjectType != 0 && !recording);
      Enable(13008, blocks);
      Enable(13009, selected);
      Enable(13011, hasNotes && !recording);
      Enable(13013, TrackCount() > 1 && !recording);
      Enable(13014, TrackCount() > 1 && TQFirstTunewrightTrackSelected() >= 0 && !recording);
      break;
    }
    case 132: Enable(13202, !(g_TQNoteMode & 8)); break;
    case 133:
    case 135:
    case 137:
    case 138:
      Enable(13301, notesSelected);
      for (uint32_t c : {13303u, 13304u, 13305u, 13306u}) Enable(c, notesSelected && !bends);
      for (uint32_t c : {13501u, 13502u, 13503u, 13504u, 13506u, 13507u, 13508u, 13509u}) Enable(c, false);
      // Move Barlines has no command of its own: barlines are moved by
      // dragging them in the wave view, so the item stays shaded.
      Enable(13701, false);
      Enable(13702, !recording);
      Enable(13704, TQFirstSelectedTrack() != -1);
      if (id == 138) {
        Enable(13801, track && (track->flags & kTQTrackAnalysedAudio) && hasTracks && !recording && hasNotes);
        Enable(13803, TQCanJoinNotes() && !recording);
        for (uint32_t c : {13804u, 13805u, 13806u}) Enable(c, g_TQnSelectedNotes == 1 && !recording);
        Enable(13813, hasNotes && !recording);
        tb::EnableMenuItem(menu, 0);
        if (9 <= tb::CountMenuItems(menu)) {
          if (bends)
            tb::EnableMenuItem(menu, 9);
          else
            tb::DisableMenuItem(menu, 9);
        }
      }
      break;
    case 139:
      Enable(13904, TQPlaying(true));
      Enable(13906, false);
      break;
    case 201:
      Enable(20101, imageexists && !IsNoWindow(outimageWin));
      Enable(25802, !IsNoWindow(outputWin));
      break;
    case 203:
      Enable(20301, ScoreSelection());
      Enable(20302, ScoreSelection());
      break;
    case 215:
      Enable(21501, canScannedUndo() && !PreviewMode);
      Enable(21502, canScannedRedo() && !PreviewMode);
      for (uint32_t c : {21504u, 21505u, 21506u, 21508u}) Enable(c, false);
      Enable(21507, selStave >= 0 && !PreviewMode);
      Enable(21509, selStave >= 0 && !PreviewMode);
      Enable(21511, !PreviewMode);
      // Finding the staves belongs to page reading, which this program
      // does not do on Linux; nor does it scan.
      Enable(21514, false);
      break;
    case 217:
      for (uint32_t c : {21701u, 21702u, 21703u, 21704u, 21705u}) Enable(c, false);
      break;
    case 250:
      Enable(25001, hasTracks && !recording && OrvandelInstalled());
      Enable(25002, hasTracks && !recording && V4Installed());
      break;
    case 252: Enable(25215, NumPages >= 1); break;
    case 253:
      Enable(25311, TrackCount() < 5 && !recording);
      Enable(25312, TrackCount() < 5 && !recording);
      Enable(25313, hasTracks && !recording);
      break;
    case 254:
      Enable(25401, canUndo());
      Enable(25402, canRedo());
      for (uint32_t c : {25404u, 25405u, 25407u, 25409u}) Enable(c, ScoreSelection());
      Enable(25406, NumPages >= 1 && !uneditable && nCuttingBlockEntries > 0);
      Enable(25408, NumPages >= 1 && !uneditable);
      Enable(25411, NumPages >= 1);
      break;
    case 256:
      Enable(20301, ScoreSelection());
      Enable(20302, ScoreSelection());
      EnableMenuItem(41, ScoreSelection());
      break;
    case 258:
      Enable(25802, !IsNoWindow(outputWin));
      Enable(25801, !IsNoWindow(waveviewWin));
      break;
    default: break;
  }
}

}  // namespace

tb::OSStatus Event_Dispatcher(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  const uint32_t cls = tb::GetEventClass(event), kind = tb::GetEventKind(event);
  if (cls == tb::kEventClassApplication) {
    if (kind == tb::kEventAppActivated) {
      if (viewpagesPane && tb::IsValidWindowPtr(viewpagesPane)) {
        FW_ShowWindow(viewpagesPane);
        tb::BringToFront(viewpagesPane);
      }
      if (ViewToolbar && tb::IsValidWindowPtr(mainWin)) {
        FW_ShowWindow(mainWin);
        tb::BringToFront(mainWin);
      }
      if (usingSysX) {
        EnableMenuItem(20003, true);
        EnableMenuItem(20005, true);
      }
    } else if (kind == tb::kEventAppDeactivated) {
      if (tb::IsValidWindowPtr(mainWin)) FW_HideWindow(mainWin);
      if (tb::IsValidWindowPtr(viewpagesPane)) FW_HideWindow(viewpagesPane);
    }
    return tb::eventNotHandledErr;
  }
  if (cls == tb::kEventClassMenu) {
    tb::MenuRef menu = nullptr;
    tb::GetParam(event, tb::kEventParamDirectObject, tb::typeMenuRef, menu);
    if (!menu) tb::GetParam(event, tb::kEventParamMenuRef, tb::typeMenuRef, menu);
    if (!menu || !tb::IsValidMenu(menu)) return tb::eventNotHandledErr;
    if (kind == tb::kEventMenuOpening) {
      // The page-image submenu of the score's View menu follows the
      // page image.
      if (tb::GetMenuID(menu) == 255) EnableMenuItem(30, imageexists);
      RebuildRecentItems(menu);
    } else if (kind == tb::kEventMenuEnableItems)
      EnableItems(menu);
    return tb::eventNotHandledErr;
  }
  // The reading task's end reaches the main thread only as this event.
  if (cls == kReadingEventClass && kind == kReadingFinished) {
    FinishedRead();
    return tb::noErr;
  }
  if (cls != tb::kEventClassCommand || kind != tb::kEventCommandProcess) return tb::eventNotHandledErr;
  tb::HICommand command;
  if (!tb::GetParam(event, tb::kEventParamDirectObject, tb::typeHICommand, command)) return tb::eventNotHandledErr;
  const uint32_t raw = command.commandID;
  if (raw == tb::kHICommandPreferences || raw == 53006) {
    if (g_TQCapturingMIDI || g_TQCapturingWave)
      OpenQuickPrefs(10, true);
    else
      OpenPreferencesDlg();
    return tb::eventNotHandledErr;
  }
  if (raw == tb::kHICommandQuit) {
    QuitApplication();
    return tb::noErr;
  }
  static const struct {
    uint32_t id;
    const char16_t* file;
  } helpFiles[] = {{0xFFE6D699, u"TTW Help.pdf"},   {0xFFE6D69A, u"TTW QuickGuide.pdf"},
                   {0xFFE6D69B, u"TTW Help_D.pdf"}, {0xFFE6D69C, u"TTW QuickGuide_D.pdf"},
                   {0xFFE6D69D, u"TTW Help_F.pdf"}, {0xFFE6D69E, u"TTW QuickGuide_F.pdf"}};
  for (const auto& h : helpFiles)
    if (raw == h.id) {
      OpenHelpFile(h.file);
      return tb::eventNotHandledErr;
    }
  if (raw == 0xFFE6D6A0 || raw == 0xFFE6D6A1 || raw == 0xFFE6D6A2) {
    std::u16string url = raw == 0xFFE6D6A0   ? LoadString(1002)
                         : raw == 0xFFE6D6A1 ? LoadString(1001) + u".htm"
                                             : LoadString(1003) + u"_tq.htm";
    OpenWebPage(url.c_str());
    return tb::eventNotHandledErr;
  }
  if (raw >= 32007 && raw <= 32016) {
    int n = int(raw - 32007);
    if (n < g_NRecentFiles) {
      QueueFile(g_RecentFileList[n], u"");
      g_OpenMultipleFiles = false;
      OpenNextFile();
    }
    return tb::eventNotHandledErr;
  }
  if (raw == 32017) {
    QuitApplication();
    return tb::eventNotHandledErr;
  }
  uint32_t id = raw;
  if (command.menu || command.menuItem) {
    int16_t menuId = command.menu ? tb::GetMenuID(command.menu) : 0;
    if (menuId == 0) return tb::eventNotHandledErr;
    id = uint32_t(menuId) * 100 + command.menuItem;
  }
  if (id / 100 == 200 && id != 20001) return tb::eventNotHandledErr;
  return DoCommand(id);
}
