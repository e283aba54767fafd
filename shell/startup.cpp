// The program's life: start-up in its fixed order, the event loop, and the
// shut-down that writes the preferences back and releases everything.
// Three checks stop the start at once (no folder path, too old a system,
// less than 1 MiB free); other failures only set quit, so that start-up
// completes, its alerts are shown, the loop is skipped and the normal
// shut-down runs.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "FileExporting/export_lookahead.h"
#include "FileExporting/midi_programs.h"
#include "FileExporting/midi_writer.h"
#include "FileExporting/musicxml_writer.h"
#include "FileExporting/recorded_lengths.h"
#include "FileExporting/score_export.h"
#include "FileExporting/score_playback.h"
#include "audio_io/capture_device.h"
#include "audio_io/playback.h"
#include "dialogs/audio_prefs_pane.h"
#include "dialogs/chord_diagram_dialog.h"
#include "dialogs/dialog_calls.h"
#include "dialogs/instrument_setup_dialog.h"
#include "dialogs/new_song_dialog.h"
#include "dialogs/object_dialogs.h"
#include "dialogs/page_list_dialog.h"
#include "dialogs/score_instrument_setup_dialog.h"
#include "dialogs/progress_dialog.h"
#include "dialogs/text_edit_dialog.h"
#include "dialogs/warning_dialogs.h"
#include "audio_io/wave_loader.h"
#include "platform/audio_output.h"
#include "platform/midi_file_player.h"
#include "platform/midi_synth.h"
#include "platform/resources.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/cursor.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/picture.h"
#include "platform/toolbox/presenter.h"
#include "platform/toolbox/screen.h"
#include "platform/toolbox/script.h"
#include "platform/toolbox/script_events.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/events.h"
#include "runtime/files.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/fonts.h"
#include "runtime/graphics/graphics_resources.h"
#include "runtime/graphics/sprites.h"
#include "runtime/managed_windows.h"
#include "runtime/memory.h"
#include "runtime/not_available.h"
#include "runtime/paths.h"
#include "runtime/runtime_calls.h"
#include "runtime/text.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "score/doc/grey_levels.h"
#include "score/doc/open_queue.h"
#include "score/doc/page_image_window.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/save_commands.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_backup.h"
#include "score/doc/score_calls.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/transfers.h"
#include "score/editor/bar_ordering.h"
#include "score/editor/core/editor_core_calls.h"
#include "score/editor/core/instrument_abbreviations.h"
#include "score/editor/pointer_tracking.h"
#include "score/editor/core/pitch_spelling.h"
#include "score/editor/core/stave_groups.h"
#include "score/editor/detail_window.h"
#include "score/editor/editor_calls.h"
#include "score/editor/drawn_records.h"
#include "score/editor/keypad_objects.h"
#include "score/editor/object_builders.h"
#include "score/editor/page_borders.h"
#include "score/editor/performance_mode.h"
#include "score/editor/record_templates.h"
#include "score/editor/rhythm_errors.h"
#include "score/editor/score_window_drags.h"
#include "score/editor/score_window_input.h"
#include "score/editor/selection.h"
#include "score/editor/stave_moves.h"
#include "score/editor/undo.h"
#include "score/generate/generate_calls.h"
#include "score/generate/layout_state.h"
#include "score/generate/record_writer.h"
#include "score/generate/score_generation.h"
#include "score/render/bar_timing.h"
#include "score/render/bar_timing_calls.h"
#include "score/render/drawn_objects.h"
#include "score/render/music_font.h"
#include "score/render/page_image_strip.h"
#include "score/render/page_walk.h"
#include "score/render/printing.h"
#include "score/render/instrument_buttons.h"
#include "score/render/render_calls.h"
#include "score/render/renderer_state.h"
#include "shell/keypad.h"
#include "shell/performance_window.h"
#include "shell/preferences.h"
#include "shell/record_button.h"
#include "shell/routing.h"
#include "shell/shell.h"
#include "shell/toolbar.h"
#include "shell/window_handlers.h"
#include "song/app_calls.h"
#include "song/crash_backup.h"
#include "song/engine.h"
#include "song/engine_settings.h"
#include "song/song_model.h"
#include "song/track_edits.h"
#include "waveview/paint_status.h"
#include "waveview/meter_window.h"
#include "waveview/song_calls.h"
#include "waveview/sub_toolbar.h"

bool CanPlaybackMIDI = false;
int16_t CurrentVRefNum = 0;
tb::EventLoopTimerRef eventLoopTimer = 0;
// The analysis of an opened wave as background work an idle wait sees out.
int s_analysisProbe = 0;
tb::ModalFilterProcPtr ModalEventFilterP = nullptr;
void (*ActivateHandlerProcP)(tb::WindowRef, bool) = nullptr;
tb::PicHandle aboutpict = nullptr;
void* scfactors = nullptr;
void* outlTable = nullptr;
char *insttypetext = nullptr, *instrtext = nullptr, *insttypetextD = nullptr, *instrtextD = nullptr,
     *insttypetextI = nullptr, *instrtextI = nullptr;
#define TW_DEFINE_FONT(name) int name = 0;
TW_SCORE_FONTS(TW_DEFINE_FONT)
#undef TW_DEFINE_FONT
const char16_t* const kInstrumentTextFiles[6] = {u"insttypetext", u"instrtext",     u"insttypetextD",
                                                 u"instrtextD",   u"insttypetextI", u"instrtextI"};

namespace {

constexpr short kMsgNoFolderPath = 638;
constexpr short kMsgOldSystem = 639;
constexpr short kMsgRecoverBackups = 515;
constexpr short kMsgNoDiscSpace = 449;
constexpr short kMsgLowDiscSpace = 451;
constexpr short kMsgScreenDepth = 444;
constexpr short kMsgNoMemory = 4017;
constexpr short kMsgNoTableMemory = 455;
constexpr long kThisSystemVersion = 0x1040;  // what Linux answers for the system version: a current system
constexpr std::size_t kPlaceholderBytes = 4;
constexpr int kLoadingPicture = 643;
constexpr int kAboutPicture = 644;

// Sets the score window's scroll bars to h and v and scrolls the window
// to them.
void ScrollScoreWindowTo(int h, int v) {
  const int values[2] = {v, h};  // the bars are kept vertical first
  for (int i = 0; i < 2; ++i) {
    if (!outputWinData[i]) continue;
    tb::SetControlValue(outputWinData[i], values[i]);
    HandleScroll(outputWin, outputWinData[i], tb::kControlIndicatorPart);
  }
}

// What the runtime asks of the layers above it, answered by the layers
// that have it (the score side's libraries answer as the shell's own calls
// to them do); the program's dialogs are those made through the managed
// windows.
class ShellRuntimeCalls : public IRuntimeCalls {
 public:
  bool oneOfMyDialogs(tb::DialogRef dialog) override { return IsManagedDialog(dialog); }
  void CreateOutput() override { ::CreateOutput(); }
  void CreateScanned() override { ::CreateScanned(); }
  bool PageImageResolution(const void* area, double* dpi) override { return pageImageResolution(area, dpi); }
  int GetScanWinHeight() override { return ScoreRenderer_GetScanWinHeight(); }
  double GetMacExtraPixel() override { return CScoreRenderer::GetMacExtraPixel(); }
  bool PagePreview(tb::Rect* preview) override {
    if (!PreviewMode) return false;
    *preview = Preview;
    return true;
  }
};

class ShellScoreCalls : public IScoreCalls {
 public:
  // The page list shows the stored pages again while it is open.
  void refreshScanListDialog(bool keepSelection, bool) override {
    if (listDlg && listList) MakeListDlg(listDlg, listList, true, keepSelection);
  }
  void showBlackAndWhiteWarning() override {
    if (ShowBWWarning) ShowBWWarningModalDlg();
  }
  bool showDottedStavesWarning() override {
    if (!ShowDottedStavesWarning) return false;
    EndDrag();
    ShowDottedStavesWarningModalDlg();
    return true;
  }
  void resetClefMemory() override { ::resetClefMemory(); }
  void ReCalculateOutimageHeight(bool force) override { ::ReCalculateOutimageHeight(force); }
  void clearDrawnObjects() override { ::clearDrawnObjects(); }
  void instAbbr(const char16_t* name, char16_t* out, int size) override {
    if (size > 0) Uni_strncpy(out, ::instAbbr(name).c_str(), static_cast<size_t>(size));
  }
  bool scoreIsBeingDragged() override { return ::scoreIsBeingDragged(); }
  void resetUndoBuffer() override { ::resetUndoBuffer(); }
  void ResetBadBars() override { ::ResetBadBars(); }
  double absoluteZoomFactor() override { return CScoreRenderer::GetAbsoluteZoomFactor(); }
  double zoomFactor() override { return CScoreRenderer::GetZoomFactor(); }
  bool performanceMode() override { return g_PerformanceMode; }
  void dropPageSelection() override {
    placeobject = false;
    tb::InitCursor();
    if (WindowExists(outputWin)) {
      if (nedmults > 0) redrawMultStaves();
      if (editrectn != -1) drawObjectSel();
    }
    nedmults = 0;
    editrectn = -1;
    menuicon = 0;
    ndstaves = 0;
    ninstbutts = oninstbutts = 0;
  }
  bool SaveMIDIFile(const char16_t* path, const int32_t* starts, const int32_t* ends, const uint8_t* staves,
                    bool forPlayback) override {
    return ::SaveMIDIFile(path, starts, ends, staves, forPlayback);
  }
  bool SaveMusicXMLFile(const char16_t* path) override { return ::SaveMusicXMLFile(path); }
  bool SaveNIFFFile(const char16_t* path) override { return ::SaveNIFFFile(path); }
  bool scoreWindowExists() override { return WindowExists(outputWin); }
  bool scoreMenusInstalled() override { return outputMenuOn; }
  void scrollScoreWindowHome() override { ScrollScoreWindowTo(0, 0); }
  void updateOutImage(bool forced, bool load) override { trackScorePointer(forced, load); }
  void enterOutput() override { enterScoreWindow(); }
  void leaveOutput() override { leaveScoreWindow(); }
  bool OutputHandler() override { return scoreWindowIdle(); }
  bool isExcessiveErrors() override { return ::isExcessiveErrors(); }
};

// The editor's performance mode, selection and object waiting to be
// placed, the shell's shading and attachment preferences and score
// generation's image scale, which the score's drawing reads, and the
// editor's pass over the page's same-time flags that the page walk asks.
class ShellScoreRenderCalls : public IScoreRenderCalls {
 public:
  bool PerformanceMode() override { return g_PerformanceMode; }
  bool ShadeUnhighlightedObjects() override { return ::ShadeUnhighlightedObjects; }
  bool DrawAttachment() override { return ::DrawAttachment; }
  int SelectedObject() override { return editrectn; }
  bool ChordNoteSelected(int head) override { return head >= 0 && head < kChordNoteFlags && selectedNote[head]; }
  bool IsPositionSelected(int n, const char* record) override { return ::IsPositionSelected(n, record); }
  bool PlacingObject() override { return placeobject; }
  bool ShowChannels() override { return ::ShowChannels; }
  // The drawn rows of the performance section shown; the whole page
  // outside performance mode or before the page's sections are laid out.
  void PerformanceStaveRange(int* first, int* last) override {
    const int section = g_PerformanceCurrentSection;
    if (!g_PerformanceMode || section < 0 ||
        section >= std::min<int>(g_PerformanceSectionsInPage, kMaxPerformanceSections)) {
      *first = 0;
      *last = 1 << 20;
      return;
    }
    *first = g_PerformanceStartStave[section];
    *last = g_PerformanceEndStave[section];
  }
  int OpenInstrumentMenu() override { return menuicon; }
  bool PointerOverInstrumentButton() override { return overinst; }
  void doStaveButts() override { ::doStaveButts(); }
  bool DraggingSelection(int* x, int* y, int* x2, int* y2) override {
    // The rectangle is kept with y downward; the drawing has y upward.
    *x = Dragmx;
    *y = -Dragmy;
    *x2 = Dragmx2;
    *y2 = -Dragmy2;
    return DragSel;
  }
  double ImagePixelsToPageUnits() override { return impixtomm0_2; }
  bool OutputZoomFit() override { return outputZoomFit; }
  const int16_t* PageBorder() override { return g_PageBorder; }
  bool updateSameTimeFlagsInPage() override {
    // The multiple selection follows the records the pass moves.
    const size_t n = static_cast<size_t>(std::clamp(nedmults, 0, kMaxMultSelection));
    return ::updateSameTimeFlagsInPage(std::span<int16_t>(editmultn, n));
  }
  void DrawOutputSubToolbar(int x, int y) override { TQDrawOutputSubToolbar(x, y); }
  void RedrawTQMeter(int x, int y) override { ::RedrawTQMeter(x, y); }
  void RedrawDetail(int x, int y) override { ::RedrawDetail(x, y); }
  void RedrawRhythmError(int x, int y) override { ::RedrawRhythmError(x, y); }
};

// Score playback's play button, score window and page turns, and the
// song's player it stops.
class ShellScorePlaybackCalls : public IScorePlaybackCalls {
 public:
  bool canPlayback() override { return CanPlaybackMIDI; }
  void updatePlayButton(int kind) override {
    tb::PicHandle icon = kind == 2 ? tb_pause : kind == 1 ? tb_playpause : tb_play;
    for (int i = 0; i < outputTBn; ++i) {
      if (outputTB[i].key != kScorePlayButton || outputTB[i].icon == icon) continue;
      outputTB[i].icon = icon;
      if (!IsNoWindow(outputBar)) DrawButton(outputBar, outputTB, i);
    }
  }
  bool scoreWindowOpen() override { return !IsNoWindow(outputWin); }
  void redrawScoreWindow() override {
    if (!IsNoWindow(outputWin)) Window_ForceWholeRedraw(outputWin);
  }
  // The played bar's rows: the score window redraws whole.
  void redrawStaveInOutput(int) override { redrawScoreWindow(); }
  void showTurnedPage() override {
    ShowTurnedPage();
    redrawScoreWindow();
  }
  // The editor's selection: the staves of every selected object, and the
  // first of them in drawing order as the start.
  bool selectedStart(uint8_t* staves, int* channel, int32_t* offset) override {
    const int first = firstSelectedObject();
    if (first < 0 || first >= ndrawndata) return false;
    const auto mark = [&](int position) {
      if (position < 0 || position >= ndrawndata) return;
      const int32_t c = drawndata[position].channel;
      if (c >= 0 && c < kPlayStaveChannels) staves[c] = 1;
    };
    if (nedmults > 0)
      for (int i = 0; i < nedmults && i < kMaxMultSelection; ++i) mark(editmultn[i]);
    else
      mark(editrectn);
    *channel = drawndata[first].channel;
    *offset = drawndata[first].offset;
    return true;
  }
  bool performanceMode() override { return g_PerformanceMode; }
  // Performance mode's sections are not kept yet: the follower turns whole
  // pages only.
  bool performanceSection(int*, int*) override { return false; }
  void sendScoreKey(int key) override { outputKey(key); }
  bool songPlaying() override { return TQPlaying(true); }
  void stopSong() override {
    StopTQMIDI();
    StopWave();
  }
  void reportProblem(const std::u16string& text) override { Msgs_Report(0, text.c_str()); }
  int64_t now() override { return Time_Monotonic(); }

 private:
  static constexpr uint32_t kScorePlayButton = 30;  // the score toolbar's play button
};

// The input meter's clicks, drags and pointer tracking go through the
// shell's click router and drag framework.
class ShellMeterCalls : public ITQMeterShellCalls {
 public:
  void WindowClicked(event_pollblock* block) override { ::WindowClicked(block, nullptr); }
  void EndDrag() override { ::EndDrag(); }
  void PointerMoved(tb::WindowRef window, int x, int y) override {
    MouseEventInfo m;
    m.window = window;
    m.local = tb::Point{static_cast<int16_t>(y), static_cast<int16_t>(x)};
    TrackPointer(m);
  }
  void DragStarting(tb::WindowRef window, int x, int y) override { ::DragStarting(window, x, y); }
  float calculateLatencyFromPrefs() override { return ::calculateLatencyFromPrefs(false); }
};

// The sub-toolbars' buttons carry out the toolbar's commands.
class ShellSubToolbarCalls : public ITQSubToolbarCalls {
 public:
  bool FindCommand(uint32_t key, tb::PicHandle* icon, uint32_t* command, uint32_t* tooltip) override {
    const ToolbarCommand* entry = FindToolbarCommand(key);
    if (!entry) return false;
    *icon = entry->icon ? *entry->icon : nullptr;
    *command = static_cast<uint32_t>(entry->command);
    *tooltip = static_cast<uint32_t>(entry->tooltip);
    return true;
  }
  void SendCommand(uint32_t command) override {
    tb::EventRef e = tb::CreateEvent(tb::kEventClassCommand, tb::kEventCommandProcess);
    tb::HICommand cmd;
    cmd.commandID = command;
    tb::SetParam(e, tb::kEventParamDirectObject, tb::typeHICommand, cmd);
    Event_Dispatcher(nullptr, e, nullptr);
    tb::ReleaseEvent(e);
  }
  void GeneralButtonCommand(uint32_t key) override { ExcecuteGeneralButtonCommands(static_cast<int>(key), 0, 0); }
  tb::PicHandle PlayIcon(int kind) override { return kind == 2 ? tb_pause : kind == 1 ? tb_playpause : tb_play; }
};

// The shell's preferences that the bar correction and the page-reading
// test read, and the renderer's bar timing check that the test asks.
class ShellEditorCoreCalls : public IEditorCoreCalls {
 public:
  bool BracketTuplets() override { return ::BracketTuplets; }
  bool ShowAccuracyWarning() override { return ::ShowAccuracyWarning; }
  bool reportBadTiming(bool draw, int* bars, int* badBars, bool* hasTimeSig, int page, BadTimingPos* list) override {
    return ::reportBadTiming(draw, bars, badBars, hasTimeSig, page, list);
  }
  // The selected object's record and the bytes of its channel from there.
  const char* selectedRecord(int* bytesLeft) override {
    const uint8_t* record = drawn_records::recordAt(editrectn);
    if (!record) return nullptr;
    *bytesLeft = manuscriptPtr[drawndata[editrectn].channel] - drawndata[editrectn].offset;
    return reinterpret_cast<const char*>(record);
  }
};

// The shell's preference that switches the renderer's bar timing check,
// and the bar picked in the editor's rhythm-error list.
class ShellBarTimingCalls : public IBarTimingCalls {
 public:
  bool DrawBeatCount() override { return ::DrawBeatCount; }
  bool currentBadBar(int stave, int offset) override { return ::currentBadBar(stave, offset); }
};

// The MIDI writer's recorded note lengths: the boxes of the shown page's
// drawn objects.
class ShellRecordedLengths : public IRecordedLengths {
 public:
  float recordedSeconds(int stave, int32_t offset) override { return drawnRecordSeconds(stave, offset); }
};

// The instrument table's view of the score's staves and of the
// instrument-name lists that start-up loads.
class ShellMIDIProgramCalls : public IMIDIProgramCalls {
 public:
  bool staveLines(int stave, int* lines, bool* tablature) override {
    if (stave < 0 || stave >= kPageTableColumns) return false;
    *lines = StaveNumLines[stave];
    *tablature = TabStave[stave] != 0;
    return true;
  }
  std::string_view instrumentNameList(int list) override {
    static char* const* const kLists[kInstrumentNameLists] = {&instrtext, &instrtextD, &instrtextI};
    if (list < 0 || list >= kInstrumentNameLists || !*kLists[list]) return {};
    return {*kLists[list], Mem_Size(*kLists[list])};
  }
};

// The audio engine's calls into the score document, the score editor's key
// transposition and the recent-files list.
class ShellAppCalls : public IAppCalls {
 public:
  int32_t NumPages() override { return ::NumPages; }
  bool outputSaved() override { return ::outputSaved; }
  void setOutputSaved(bool saved) override { ::outputSaved = saved; }
  void NoManscrpt() override { ::NoManscrpt(); }
  bool DeleteScore(int question, bool ask) override { return ::DeleteScore(question, ask); }
  bool SaveManscrptFile(const char16_t* path, ScoreSaveOptions how, unsigned transfer, unsigned version) override {
    return ::SaveManscrptFile(path, how, transfer, version);
  }
  bool SaveMusicXMLFile(const char16_t* path) override { return ::SaveMusicXMLFile(path); }
  bool SaveNIFFFile(const char16_t* path) override { return ::SaveNIFFFile(path); }
  int calcTransposedFromRawKeySig(int key, int transposition, bool invert) override {
    return ::calcTransposedFromRawKeySig(static_cast<int8_t>(key), static_cast<int8_t>(transposition), invert);
  }
  void addRecentFile(const char16_t* path) override { ::addRecentFile(path); }
  bool askToSaveSong() override { return AskToSaveAnalysisBeforeOpening(); }
  // The first track of a song asks for the song's tempo and time signature
  // and gives every later track the song's one instrument; with one
  // instrument per track, each later track asks for its own.
  bool TQChooseNewTrackInstrument(int caller, const char16_t** name) override {
    constexpr int kCallerNewTrackCommand = 3;
    if (tunewrightTracks.nTracks == 0) {
      g_TQOfferAutoTempoOption = caller != kCallerNewTrackCommand;
      if (OpenTQNewSongDlg() == 0) return false;
      g_TQSameInstrumentAllTracks = true;
      return true;
    }
    if (!g_TQSameInstrumentAllTracks && !OpenTQInstSetupDlg()) return false;
    if (g_TQDefaultInstrumentName[0]) *name = reinterpret_cast<const char16_t*>(g_TQDefaultInstrumentName);
    return true;
  }
  bool OpenWithSystem(const char16_t* path) override {
    return LaunchProgram({"xdg-open", Filename_SemiPosixToPosix(path)});
  }
  void updateRecordButton(int state) override { ::updateRecordButton(mainTB, state); }
  void ShowSpeedWarning() override { ShowTQSpeedWarningModalDlg(); }
  void SendToOrvandel() override { ::SendToOrvandel(); }
  void SendToV4() override { ::SendToV4(); }
  bool makeQuillora(bool quiet, const ReScorePageSize* pageSize, bool portrait, RSStaveTypes* staveTypes,
                    int* barlineTypes, AbsolutePageData* oldPage) override {
    return ::makeQuillora(quiet, pageSize, portrait, staveTypes, barlineTypes, oldPage);
  }
};

// What the dialogs ask of the shell: its modal filter, the preferences'
// item table, the warnings' flags, the About box's picture and version.
class ShellDialogCalls : public IDialogCalls {
 public:
  bool ModalEventFilter(tb::DialogRef dialog, tb::EventRecord* event, int16_t* itemHit) override {
    return ::ModalEventFilter(dialog, event, itemHit);
  }
  void setupChoices() override { ::setupChoices(); }
  void updateChoices() override { ::updateChoices(); }
  void cancelChoices() override { ::cancelChoices(); }
  void updateGChoices() override { ::updateGChoices(); }
  bool QuickPrefs() override { return ::QuickPrefs; }
  bool* WarningFlag(int dialogId) override {
    switch (dialogId) {
      case 161: return &ShowScannedPageWarning;
      case 164: return &ShowBTWarning;
      case 169: return &ShowAccuracyWarning;
      case 178: return &ShowBadStavesWarning;
      case 148: return &ShowBWWarning;
      case 168: return &ShowTWAINWarning;
      case 173: return &ShowProStavesWarning;
      case 180: return &ShowPercussionStavesWarning;
      case 181: return &ShowVuzivScanWarning;
      case 1014: return &ShowTQSpeedWarning;
      default: return nullptr;
    }
  }
  void OpenHelpPage(const char16_t* leafName) override {
    const std::u16string path = std::u16string(CurrentFilePath) + leafName;
    OpenDocument(path.c_str());
  }
  tb::PicHandle AboutPicture() override { return aboutpict; }
  const char16_t* ProgramVersion() override { return version; }
  GuiImageList* ClefImages() override { return Clefs; }
  int ClefDefaultSelection(int remembered) override {
    ::CreateClefDefaultSelection(remembered);
    return remembered;
  }
  bool MaintainNotePitches() override { return g_MaintainNotePitches; }
  void SetMaintainNotePitches(bool keep) override { g_MaintainNotePitches = keep; }
  void CreateClef(int kind) override { ::CreateClef(kind); }
  void CreateSymbol(int code) override { ::CreateSymbol(code); }
  int ScannedZoom() override { return scannedZoom; }
  // The zoom dialog's buttons reach the shell as clicks in its window.
  void ZoomAction(int action) override {
    if (!zoomDlg) return;
    event_pollblock block{};
    block.word[4] = reinterpret_cast<intptr_t>(tb::GetDialogWindow(zoomDlg));
    block.word[5] = action;
    WindowClicked(&block, nullptr);
  }
  bool BracketTuplet() override { return ::BracketTuplet; }
  void SetBracketTuplet(bool on) override { ::BracketTuplet = on; }
  int instrumentLanguage() override { return instLang; }
  void setInstrumentLanguage(int language) override { instLang = language; }
  std::string_view instrumentSectionText(int language) override {
    char* const block = language == 1 ? insttypetextD : language == 4 ? insttypetextI : insttypetext;
    return block ? std::string_view(block, Mem_Size(block)) : std::string_view();
  }
};

// What score generation asks of the layers above it: the shell's automatic
// page margins and the editor's page borders.
class ShellGenerateCalls : public IGenerateCalls {
 public:
  void clearAutoPageMarginsCurrentScore() override { g_AutoPageMarginsCurrentScore = false; }
  void setupPageBorders() override { ::setupPageBorders(); }
  bool getStaveBorders(readscanattr* page, StaveBorders* borders) override {
    tb::Rect box;
    ::getStaveBorders(page, &box);
    if (box.left > box.right || box.top > box.bottom) return false;  // no stave rows
    *borders = StaveBorders{box.top, box.left, box.bottom, box.right};
    return true;
  }
  void updateUndoBuffer() override { ::updateUndoBuffer(); }
};

// The keypad palette and the score window's scroll bars, as the editor
// asks them.
class ShellEditorCalls : public IEditorCalls {
 public:
  int keypadVoice() override { return OrvVoice; }
  bool keypadFunctionOn(int function) override { return function >= 0 && function < 256 && OrvButtOn[function]; }
  void setKeypadFunction(int function, bool on) override {
    if (function >= 0 && function < 256) OrvButtOn[function] = on;
  }
  void clearKeypadFunctions() override {
    ClearOrvButts();
    std::fill(std::begin(OrvButtOn), std::end(OrvButtOn), false);
  }
  int keypadKeyFunction(int layout, int key) override {
    const int cell = key - 10, cells = layout == 5 ? kOrvGridSizeExtended : kOrvGridSize;
    if (layout < 0 || layout > 5 || cell < 0 || cell >= cells) return -1;
    return OrvGridImage(layout, cell);
  }
  void setOrvKeypad() override { ::setOrvKeypad(); }
  void scrollScoreWindow(int h, int v) override { ScrollScoreWindowTo(h, v); }
  void scrollScoreWindowPart(bool horizontal, int part) override {
    if (ControlRef bar = outputWinData[horizontal ? 1 : 0]) HandleScroll(outputWin, bar, part);
  }
  void zoomScoreWindow(double factor) override { ChangeZoomFactor(outputWin, factor); }
  void setKeypadVoice(int voice) override { SetOrvPalVoice(voice); }
  bool bracketTuplet() override { return BracketTuplet; }
  bool autoPageMargins() override { return g_AutoPageMarginsCurrentScore; }
  int outputDragMode() override { return OutputDragMode; }
  bool subToolbarPress(int px, int py) override {
    return UpdateTQWVToolbarStatus(outputSubTB, outputSubTBn, px, py);
  }
  ScoreMenuChoice popUpScoreMenu(tb::MenuRef menu, int x, int y, std::span<const uint32_t> disabled) override {
    return PopUpScoreWindowMenu(menu, x, y, disabled);
  }
  void showPerformanceWindow() override { ShowPerformanceWindow(); }
  void hidePerformanceWindow() override { HidePerformanceWindow(); }
  void remakeScoreWindow(int h, int v) override { RemakeScoreWindow(h, v); }
  void performanceWindowSize(int* width, int* height) override { PerformanceWindowSize(width, height); }
  void redrawPerformanceWindow() override { RedrawPerformanceWindow(); }
  bool openScoreDialog(std::string_view opener) override { return OpenScoreObjectDialog(opener); }
  void openTextDialog() override { OpenTextEditDlg(); }
  void openChordDiagramDialog() override { OpenChordDiagramDlg(); }
  void openInstrumentSetup(int stave) override { OpenInstSetupDlg(stave); }
};

ShellRuntimeCalls s_runtimeCalls;
ShellScoreCalls s_scoreCalls;
ShellMIDIProgramCalls s_midiProgramCalls;
ShellEditorCoreCalls s_editorCoreCalls;
ShellScoreRenderCalls s_scoreRenderCalls;
ShellScorePlaybackCalls s_scorePlaybackCalls;
ShellSubToolbarCalls s_subToolbarCalls;
ShellMeterCalls s_meterCalls;
ShellBarTimingCalls s_barTimingCalls;
ShellRecordedLengths s_recordedLengths;
ShellAppCalls s_appCalls;
ShellDialogCalls s_dialogCalls;
ShellGenerateCalls s_generateCalls;
ShellEditorCalls s_editorCalls;
bool s_recover = false;
tb::EventHandlerRef s_appHandler = nullptr, s_appleEventHandler = nullptr;

// A SIGTERM that arrived ends the run at the next idle tick.
void TimerTick(tb::EventLoopTimerRef ref) {
  if (TakeTerminationRequest()) return;
  EventLoopTimer(ref, nullptr);
}

// One line of our own when the machine has no sound device to record from
// or play to (the sound libraries' own complaints are kept quiet).
void ReportMissingSoundDevices() {
  const bool input = g_nInputDevices > 0, output = audio_output::DeviceAvailable();
  if (input && output) return;
  const char* what = !input && !output ? "no sound device was found: nothing can be recorded or played"
                     : !input          ? "no sound input device was found: nothing can be recorded"
                                       : "no sound output device was found: nothing can be played";
  std::fprintf(stderr, "Tunewright: %s.\n", what);
}

[[noreturn]] void FatalStop(short message) {
  Msgs_Report(0, message);
  throw ShellFatalStop{message};
}

void BuildMainToolbar() {
  mainTBn = 0;
  tb::GrafPtr saved = tb::GetPort();
  if (tb::IsValidWindowPtr(mainWin)) tb::SetPort(tb::GetWindowPort(mainWin));
  AddToOwnToolBarNew(mainTB, &mainTBn, 4, 27, 22, 0, true, 1, 1);
  AddToOwnToolBar(mainTB, &mainTBn, 2, 0, 22, nullptr, u"", true, 0, 0);
  AddToOwnToolBarNew(mainTB, &mainTBn, 2, 26, 22, 0x1000, true, 1, 2);
  int widen = std::max(stringFromIDWidth(4011), stringFromIDWidth(4012)) - stringFromIDWidth(2004);
  mainTB[mainTBn - 1].width += std::max(0, widen);
  AddToOwnToolBarNew(mainTB, &mainTBn, 0, 8, 22, 0x1001, true, 2, 2);
  AddToOwnToolBarNew(mainTB, &mainTBn, 0, 26, 22, 0x1002, true, 1, 2);
  AddToOwnToolBarNew(mainTB, &mainTBn, 0, 8, 22, 0x1003, true, 2, 2);
  AddToOwnToolBar(mainTB, &mainTBn, 2, 0, 22, nullptr, u"", true, 0, 0);
  AddToOwnToolBarNew(mainTB, &mainTBn, 2, 22, 22, 5, false, 1, 1);
  AddToOwnToolBarNew(mainTB, &mainTBn, 0, 22, 22, 6, false, 1, 1);
  AddToOwnToolBar(mainTB, &mainTBn, 2, 0, 22, nullptr, u"", true, 0, 0);
  AddToOwnToolBarNew(mainTB, &mainTBn, 2, 22, 22, 7, false, 1, 1);
  tb::SetPort(saved);
}

// The anchors of the six instrument texts, in the order of their files.
const std::array<char**, 6>& InstrumentTextAnchors() {
  static const std::array<char**, 6> anchors{&insttypetext, &instrtext,     &insttypetextD,
                                             &instrtextD,   &insttypetextI, &instrtextI};
  return anchors;
}

// Reads one file of the application's Resources folder whole into a block
// (two zero bytes after it, so that its readers always find an end) and
// converts it from the Windows character set to the Mac one. False when
// the file cannot be opened (the file library has said so) or its block
// cannot be had (message 4017).
bool LoadResourceText(const char16_t* name, char*& block) {
  char16_t path[kPathMax] = {};
  MakeResourcesFileName(path, name);
  FILE* file = File_Open(path, kFileAccessRead, true, 0);
  if (!file) return false;
  long length = File_ReadExtent(file);
  File_Close(file);
  if (length < 0) length = 0;
  if (!Mem_Alloc2(block, std::size_t(length) + 2, kMsgNoMemory, 0)) return false;
  long read = 0;
  if (length > 0 && File_LoadTo(path, block, length, &read) != nullptr)
    read = 0;  // changed under us: an empty text rather than a partial one
  block[read] = block[read + 1] = 0;
  ConvertPCCharsToMac(reinterpret_cast<unsigned char*>(block), read);
  return true;
}

// The three 4-byte blocks the page images of the score side start with.
void AllocatePlaceholderImages() {
  for (void** anchor :
       {reinterpret_cast<void**>(&openScan.image), &scannedgreyArea, reinterpret_cast<void**>(&readScan.image)}) {
    if (*anchor) continue;
    if (!Mem_Alloc(*anchor, kPlaceholderBytes)) {
      Msgs_Report(0, kMsgNoMemory);
      quit = true;
    }
  }
}

}  // namespace

long SystemVersion() { return kThisSystemVersion; }

bool SystemTooOld(long version) { return version <= kNewestTooOldSystem; }

void PrepareDataFolder() {
  char16_t data[kPathMax] = {};
  if (GetUserApplicationDataFolder(data)) {
    std::u16string music = std::u16string(data) + u":Tamberlyn";
    music.resize(std::min<size_t>(music.size(), kPathMax - 1));
    std::copy(music.begin(), music.end(), MusicPagesPath);
    MusicPagesPath[music.size()] = 0;
  }
  initialiseMusicPagesFolder(false);
}

bool IsQuickTimeInstalled() {
  // The score plays through the MIDI file player: it needs the General
  // MIDI SoundFont loaded into its synthesiser.
  return midi_file_player::LoadSynth(midisynth::kDefaultSoundFont, nullptr);
}

void CreateWindows(int) {
  prefsDlg = zoomDlg = dpiDlg = scannameDlg = pdfpasswordDlg = pdfpagerangeDlg = nullptr;
  viewpagesPane = outputBar = scannedBar = waveviewBar = nullptr;
  detailWin = rhythmerrorWin = paletteWin = nullptr;
  outputWin = PlaceholderOf(WindowKind::Score);
  scannedWin = PlaceholderOf(WindowKind::Scanned);
  waveviewWin = PlaceholderOf(WindowKind::WaveView);
  RegisterToolWindowCreators();
  SetToolbarShadeHandler(Toolbar_SetStatusByKey);
  LoadToolbarIcons();
  LoadKeypadStrips();
  if (!aboutpict) aboutpict = GetPicture(kAboutPicture);
  OrvandelInstalled();
  tb::ClearMenuBar();
  if (currMenuHandle) tb::DisposeMenuBar(currMenuHandle);
  currMenuHandle = tb::GetNewMBar(172);
  if (currMenuHandle) tb::SetMenuBar(currMenuHandle);
  SetHelpMenu();
  for (int id : {20101, 25802, 20404, 20405, 20407, 20406}) EnableMenuItem(id, false);
  if (tb::MenuRef view = tb::GetMenuHandle(146)) tb::CheckMenuItem(view, 1, ViewToolbar);
  tb::DrawMenuBar();
}

void ShowLoadingScreen(int) {
  if (!g_TQStartedAsApplication) return;
  // Without the loading picture there is nothing to show, and start-up
  // does not wait for it.
  if (!loadingpict) loadingpict = GetPicture(kLoadingPicture);
  tb::PicHandle picture = loadingpict;
  if (!picture) return;
  CreateLoadingScreen();
  if (!loadingscreen) return;
  tb::Rect frame = tb::PictureFrame(picture);
  SetWindowPos(loadingscreen, 0, (tb::ScreenWidth() - (frame.right - 1)) / 2, (tb::ScreenHeight() - frame.bottom) / 2,
               frame.right - 1, frame.bottom, 0);
  tb::ShowWindow(loadingscreen);
  tb::SelectWindow(loadingscreen);
  int64_t start = Time_Monotonic();
  while (Time_Monotonic() < start + 200) tb::RunCurrentEventLoop(0.02);
  tb::DisposeWindow(loadingscreen);
  loadingscreen = nullptr;
}

void clearLoader() {
  ReleaseResource(loadingpict);
  loadingpict = nullptr;
}

// The score side's start: an empty score with no pages and no remembered
// save paths, the editor, the score's fonts and the music font's symbols,
// printing's stored options, and the instrument lists of the instrument
// dialogs.
void VizodedEV_Initialise() {
  if ((!scfactors && !Mem_Alloc2(scfactors, kScFactorsBytes, kMsgNoTableMemory, 0)) ||
      (!outlTable && !Mem_Alloc2(outlTable, kOutlTableBytes, kMsgNoTableMemory, 0))) {
    quit = true;
    return;
  }
  for (int stave = 0; stave < kPageTableColumns; ++stave) StaveInstrument[stave][0] = 0;
  // No records of an earlier score stay behind the empty page table: a
  // score made next starts from empty channels.
  for (int c = 0; c < kUsedChannels; ++c) {
    DisposeManHandle(c);
    manuscriptPtr[c] = 0;
  }
  openScan.numStaves = 0;
  NumPages = 0;
  CurrentPage = 0;
  fillPageNum();
  for (char16_t* path :
       {manscrptPath, bmpPath, tiffPath, midiPath, xmlPath, niffPath, wavePath, qtmPath, aiffPath, ManFileChecked})
    path[0] = 0;
  outputSaved = false;
  dispWinSizeY = -1;
  setOutputSize(true);
  updatePageIcons();
  setupEditor();
#define TW_CLAIM_FONT(name) Font2_ClaimFont(&name);
  TW_SCORE_FONTS(TW_CLAIM_FONT)
#undef TW_CLAIM_FONT
  // The music font's symbols, drawn with the glyphs of the music font file.
  CMusicFont::InitSymbols();
  CPrintManager::CreateStoredOptions();
  CPrintManager::SetPageDrawer(RedrawOutput);
  resetClefMemory();
  // The instrument lists of the instrument dialogs and of the score's
  // instrument names; the first that cannot be read stops the start.
  const auto& anchors = InstrumentTextAnchors();
  for (size_t i = 0; i < anchors.size(); ++i) {
    if (*anchors[i]) continue;
    if (!LoadResourceText(kInstrumentTextFiles[i], *anchors[i])) {
      quit = true;
      return;
    }
  }
}

// The score side's end: its temporary data goes, and its backup too unless
// the run was ended from outside, so that a normal exit leaves no score
// backup behind.
void VizodedEV_ClearUp(BackupsAtExit backups) {
  deleteTempData();
  if (backups == BackupsAtExit::kClear) clearUpBackup();
  ReleaseResource(aboutpict);
  aboutpict = nullptr;
}

// The blocks start-up made for the score side.
static void FreeScoreBlocks() {
  Mem_Free(openScan.image);
  Mem_Free(openScan.altImage);
  Mem_Free(scannedgreyArea);
  Mem_Free(scfactors);
  Mem_Free(outlTable);
  for (char** anchor : InstrumentTextAnchors()) Mem_Free(*anchor);
}

void ClosePaneWindow(event_pollblock* block, void*) {
  if (block) Wimp_CloseWindow(reinterpret_cast<tb::WindowRef>(block->word[1]));
}

bool ShellStartUp() {
  try {
    quit = false;
    s_recover = false;
    // The engine's layers reach the layers above them through the
    // calls installed here.
    Runtime_InstallCalls(&s_runtimeCalls);
    TQInstallEngineCalls();
    TQInstallWaveviewCalls();
    ShellInstallWaveviewCalls();
    TQInstallSubToolbarCalls(&s_subToolbarCalls);
    TQInstallMeterShellCalls(&s_meterCalls);
    Score_InstallCalls(&s_scoreCalls);
    MIDIPrograms_InstallCalls(&s_midiProgramCalls);
    EditorCore_InstallCalls(&s_editorCoreCalls);
    ScoreRender_InstallCalls(&s_scoreRenderCalls);
    ScorePlayback_InstallCalls(&s_scorePlaybackCalls);
    BarTiming_InstallCalls(&s_barTimingCalls);
    MIDIWriter_InstallRecordedLengths(&s_recordedLengths);
    App_InstallCalls(&s_appCalls);
    Dialogs_InstallCalls(&s_dialogCalls);
    InstallProgressDialog();
    Generate_InstallCalls(&s_generateCalls);
    Editor_InstallCalls(&s_editorCalls);
    LookAhead_InstallReaders(&ExportLookAheadReaders());
    // 1-2. The machine and the engine's working mode. Pending events
    // are not flushed: the open-documents event of the files named on
    // the command line is already waiting.
    g_NumberOfProcessorCores = ProcessorsOnSystem();
    g_TQStartedAsApplication = true;
    g_TQMIDIDriverActive = false;
    g_TQApplicationActive = true;
    g_TQVSTPluginMode = false;

    // 3. The program's own folder, whose Resources subfolder holds the
    // files the program reads whole (instrument lists, help). Here that
    // is the resources folder, wherever the program was started from.
    const std::string folder = Res_FolderPath();
    if (folder.empty() || Filename_PosixToSemiPosix(folder.c_str(), CurrentFilePath, kPathMax - 2) != 0)
      FatalStop(kMsgNoFolderPath);
    std::u16string current = CurrentFilePath;
    if (current.empty() || current.back() != u':') current += u':';
    std::copy(current.begin(), current.end(), CurrentFilePath);
    CurrentFilePath[current.size()] = 0;
    CurrentVRefNum = 0;

    // 4. The shared data folder.
    PrepareDataFolder();

    // 5. Crash backups: asked about when either exists; deleted only
    // after the answer.
    char16_t scoreBackup[kPathMax] = {}, songBackup[kPathMax] = {};
    MakeBackupFileName(scoreBackup);
    MakeTQBackupFileName(songBackup);
    if (File_Exists(scoreBackup) || File_Exists(songBackup)) {
      if (Msgs_ReportErrorR(kMsgRecoverBackups) == 1) {
        s_recover = true;
        g_TQStartedAsApplication = true;
        g_TQMIDIDriverActive = false;
        g_TQApplicationActive = true;
      } else {
        clearUpBackup();
        clearUpTQBackup();
      }
    }

    // 6-11.
    hInst = 0;
    tb::InitCursor();
    CanPlaybackMIDI = IsQuickTimeInstalled();
    ModalEventFilterP = ModalEventFilter;
    ActivateHandlerProcP = ActivateHandlerProc;
    if (SystemTooOld(SystemVersion())) FatalStop(kMsgOldSystem);
    usingSysX = true;

    // 12. Preferences of both halves, drawing and the idle registry.
    loadChoices();
    loadTQChoices();
    GFX_Setup();
    Event_Initialise();
    g_TQMaxRecordingTime = 0;
    loadGChoices();
    loadTQGChoices();

    // 13-16.
    CreateWindows(0);
    Screen_CacheModeInfo();
    AllocatePlaceholderImages();
    if (SplashScreen) ShowLoadingScreen(0);

    // 17-21.
    VizodedEV_Initialise();
    const int64_t space = freeDiscSpace(MusicPagesPath);
    if (space <= 0xFFFFF) {
      clearLoader();
      FatalStop(kMsgNoDiscSpace);
    }
    if (space <= 0x3FFFFF) Msgs_Report(0, kMsgLowDiscSpace);
    deleteTempData();
    setSaved(true);
    if (SplashScreen) clearLoader();
    if (screen_bpp < 8) {
      Msgs_Report(0, kMsgScreenDepth);
      quit = true;
    }
    updatePageIcons();
    Hourglass_Off();

    // 22-24. The main toolbar strip under the menu bar.
    CreateMainWin();
    if (mainWin) {
      SetWindowPos(mainWin, 0, 0, tb::GetMBarHeight(), tb::ScreenWidth(), kToolbarHeight,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      BuildMainToolbar();
      if (ViewToolbar) FW_ShowWindow(mainWin);
    }
    if (usingSysX) {
      EnableMenuItem(20003, true);
      EnableMenuItem(20005, true);
    }

    // 25-27. Apple events, the application handler, the idle timer.
    const tb::EventTypeSpec appleEvents[] = {{tb::kEventClassAppleEvent, tb::kEventAppleEvent}};
    tb::InstallApplicationEventHandler(AppleEventDispatcher, 1, appleEvents, nullptr, &s_appleEventHandler);
    const tb::FourCharCode reader = tb::FourCC("TRdr");
    const tb::EventTypeSpec appEvents[] = {{tb::kEventClassCommand, tb::kEventCommandProcess},
                                           {tb::kEventClassApplication, tb::kEventAppActivated},
                                           {tb::kEventClassApplication, tb::kEventAppDeactivated},
                                           {tb::kEventClassMenu, tb::kEventMenuEnableItems},
                                           {tb::kEventClassMenu, tb::kEventMenuOpening},
                                           {tb::kEventClassMenu, tb::kEventMenuClosed},
                                           {reader, 1},
                                           {reader, 2},
                                           {reader, 3},
                                           {reader, 4},
                                           {reader, 5}};
    tb::InstallApplicationEventHandler(Event_Dispatcher, std::size(appEvents), appEvents, nullptr, &s_appHandler);
    eventLoopTimer = tb::InstallEventLoopTimer(0.05, 0.05, TimerTick);
    s_analysisProbe = tb::AddBusyProbe([] { return TQWaveLoadInProgress() || TQWaveviewPaintPending(); });

    // 28-30. The audio engine, drops, and the chosen backups.
    initialiseTunewright(s_recover);
    ReportMissingSoundDevices();
    tb::InstallReceiveHandler(DragAndDropReceiveHandler, nullptr, nullptr);
    tb::SetCommandEnabledProbe(ToolbarCommandEnabled);
    if (s_recover) {
      loadTQBackup();
      loadBackup();
    }
    return true;
  } catch (const ShellFatalStop&) {
    return false;
  }
}

void ShellRunLoop() {
  if (!quit) tb::RunApplicationEventLoop();
}

void ShellShutDown(BackupsAtExit backups) {
  VizodedEV_ClearUp(backups);
  updateGChoices();
  saveChoices();
  updateTQGChoices();
  saveTQChoices();
  FreeScoreBlocks();
  CMusicFont::DeleteSymbols();
  CPrintManager::ReleaseStoredOptions();
  deinitialiseTunewright(backups);
  if (eventLoopTimer) tb::RemoveEventLoopTimer(eventLoopTimer);
  eventLoopTimer = 0;
  if (s_analysisProbe) tb::RemoveBusyProbe(s_analysisProbe);
  s_analysisProbe = 0;
  tb::RemoveReceiveHandler(DragAndDropReceiveHandler, nullptr);
  tb::SetCommandEnabledProbe(nullptr);
  ReleaseToolbarIcons();
  ReleaseKeypadStrips();
  if (s_appHandler) tb::RemoveEventHandler(s_appHandler);
  if (s_appleEventHandler) tb::RemoveEventHandler(s_appleEventHandler);
  s_appHandler = s_appleEventHandler = nullptr;
}

int TunewrightMain(int argc, char** argv) {
  const double started = tb::GetCurrentEventTime();
  if (!Res_Load()) {
    std::fprintf(stderr, "Tunewright cannot start: its resources in %s are missing or damaged.\n",
                 Res_FolderPath().c_str());
    for (const std::string& line : Res_LoadErrors()) std::fprintf(stderr, "  %s\n", line.c_str());
    return 1;
  }
  std::string error;
  if (!tb::ToolboxStart(argc, argv, &error)) {
    std::fprintf(stderr, "Tunewright: %s\n", error.c_str());
    return 1;
  }
  if (!ShellStartUp()) {
    tb::ToolboxStop();
    return 1;
  }
  // Headless, once the script is over (or with none, once what start-up
  // queued - the documents named on the command line - is handled and an
  // opened wave analysed) nothing more can reach the program: the run ends
  // by itself, without saving, as nobody can answer its questions.
  BeginRun();
  if (tb::IsHeadless() && !tb::ScriptRunning())
    std::fprintf(stderr, "Tunewright: no display; running headless until idle (TW_SCRIPT drives it).\n");
  ShellRunLoop();
  const RunEnding ending = FinishRun();
  if (tb::IsHeadless()) std::fprintf(stderr, "%s\n", RunSummary(tb::GetCurrentEventTime() - started).c_str());
  ShellShutDown(ending == RunEnding::kTerminated ? BackupsAtExit::kKeep : BackupsAtExit::kClear);
  std::string scriptError = tb::ScriptError();
  tb::ToolboxStop();
  if (!scriptError.empty()) {
    std::fprintf(stderr, "Tunewright: %s\n", scriptError.c_str());
    return 2;
  }
  return 0;
}

void ShellResetForTesting() {
  for (tb::WindowRef* w :
       {&mainWin, &loadingscreen, &paletteWin, &outputBar, &scannedBar, &outimageWin, &performanceWin}) {
    if (*w && tb::IsValidWindowPtr(*w)) tb::DisposeWindow(*w);
    *w = nullptr;
  }
  if (WindowExists(outputWin)) tb::DisposeWindow(outputWin);
  outputWin = PlaceholderOf(WindowKind::Score);
  outputWinData[0] = outputWinData[1] = nullptr;
  outputTBn = scannedTBn = waveviewTBn = waveviewSubTBn = 0;
  currpageIcon = numpagesIcon = nullptr;
  PageHOn = false;
  CurrOrvGrid = OrvVoice = -1;
  std::fill(std::begin(OrvButtOn), std::end(OrvButtOn), false);
  ButtonDown = nextButtonDown = OverButton = false;
  mainTBn = 0;
  currMenuHandle = nullptr;
  g_FilesToOpen.clear();
  g_FileExtensionsToOpen.clear();
  g_NFilesToOpen = 0;
  g_OpenMultipleFiles = false;
  g_NRecentFiles = 0;
  nOutputRecentItems = nScannedRecentItems = nInitRecentItems = nWaveviewRecentItems = 0;
  TBover = -1;
  TBwin = nullptr;
  AutoRepeat = 0;
  BeforeAutoRepeat = false;
  quit = false;
  NotAvailable_ClearCalls();
}
