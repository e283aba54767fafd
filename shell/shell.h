// The application shell's process-wide state and entry points: start-up
// and shut-down, the application event handler, the Apple-event and drop
// handlers, the idle timer and the modal filter. The preferences, routing,
// toolbars and the update check have their own headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/toolbox/dialog.h"
#include "platform/toolbox/drag.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/picture.h"
#include "platform/toolbox/window.h"
#include "runtime/events.h"
#include "song/engine.h"
#include "waveview/shell_calls.h"

// ---- Start-up and shut-down ----
extern bool CanPlaybackMIDI;
extern int16_t CurrentVRefNum;
extern tb::EventLoopTimerRef eventLoopTimer;
extern tb::ModalFilterProcPtr ModalEventFilterP;
extern void (*ActivateHandlerProcP)(tb::WindowRef, bool);
extern tb::PicHandle aboutpict;  // the About box's picture

// The program: the toolbox's input (presenter, script, command-line files),
// the start-up, the event loop and the shut-down. Returns the exit status.
int TunewrightMain(int argc, char** argv);

// The three phases, apart for the tests. ShellStartUp answers false when a
// fatal check stopped the start (the process must then end at once, with
// no shut-down); otherwise the loop runs unless quit is set.
bool ShellStartUp();
void ShellRunLoop();
void ShellShutDown(BackupsAtExit backups = BackupsAtExit::kClear);

// ---- The end of a run (run_end.cpp) ----
// How the event loop came to end: a quit (its questions asked), a headless
// run that ran out of things to do (nothing saved), or SIGTERM (nothing
// saved, and the crash backups kept for the next start).
enum class RunEnding { kQuit, kIdle, kTerminated };
// Starts the SIGTERM handler and forgets the files of an earlier run;
// headless, also starts the watch that ends the run once the script is
// over and the program idle.
void BeginRun();
// Ends the run when a SIGTERM has arrived since the last call (saying so on
// the standard error); the idle timer asks every tick.
bool TakeTerminationRequest();
// A file the run was asked to open (command line, open event or drop).
void NoteDocumentToOpen(const std::string& path);
// Removes the watch and the SIGTERM handler; answers how the run ended.
RunEnding FinishRun();
// The line that sums up a run that took `seconds`: "Tunewright: opened
// example.wav: 214 notes in 1 track, no score, 5.9 s."
std::string RunSummary(double seconds);

// MusicPagesPath from the user's data folder, made with its subfolders.
void PrepareDataFolder();
void CreateWindows(int);
void ShowLoadingScreen(int);
void clearLoader();
bool IsQuickTimeInstalled();
void ClosePaneWindow(struct event_pollblock*, void*);
void VizodedEV_Initialise();
void VizodedEV_ClearUp(BackupsAtExit backups = BackupsAtExit::kClear);

// The system version as the version check reads it (0x0860 is 8.6), and
// whether a system of that version is too old to run the program (8.5.x
// and older). This build's system passes.
long SystemVersion();
constexpr long kNewestTooOldSystem = 0x085F;
bool SystemTooOld(long version);

// Blocks that start-up prepares for the score side (besides the grey image
// of the scanned page, score/doc/grey_levels.h): the renderer's
// scale-factor and outline tables, and the instrument-type and
// instrument-name texts (English, German "D", Italian "I") read whole from
// the application's Resources folder, each followed by two zero bytes.
extern void* scfactors;
extern void* outlTable;
constexpr std::size_t kScFactorsBytes = 24576, kOutlTableBytes = 2048;
extern char *insttypetext, *instrtext, *insttypetextD, *instrtextD, *insttypetextI, *instrtextI;
// The score renderer's text fonts, claimed at start-up in this order so that
// they are numbered one after the other from channelfont on.
#define TW_SCORE_FONTS(X)                                                                                            \
  X(channelfont)                                                                                                     \
  X(bserif10) X(sansserif12) X(sansserif14) X(sansserif18) X(bsansserif12) X(bsansserif14) X(bsansserif18)           \
      X(isansserif12) X(isansserif14) X(isansserif18) X(bisansserif12) X(bisansserif14) X(bisansserif18) X(serif12)  \
          X(serif14) X(serif18) X(bserif12) X(bserif14) X(bserif18) X(iserif12) X(iserif14) X(iserif18) X(biserif12) \
              X(biserif12j) X(biserif14) X(biserif18) X(clickfont) X(tabfont) X(smalltab) X(bigtab) X(gtrfret)       \
                  X(lyricfont)
#define TW_DECLARE_FONT(name) extern int name;
TW_SCORE_FONTS(TW_DECLARE_FONT)
#undef TW_DECLARE_FONT
// The names of those six files, in the order start-up reads them.
extern const char16_t* const kInstrumentTextFiles[6];

// A fatal start-up stop: the alert was shown; the process ends.
struct ShellFatalStop {
  short message;
};

// ---- Application event handler and commands ----
tb::OSStatus Event_Dispatcher(tb::EventHandlerCallRef, tb::EventRef, void*);
int QuitApplication();
void GetAppVersionInfo(wchar_t* path, int& a, int& b, int& c, int& d);
// Carries out a command id as the dispatcher does; the answer is the
// dispatcher's status.
tb::OSStatus DoCommand(uint32_t command);
// A command that nothing carries out: noted as not available, by id.
void CommandNotAvailable(uint32_t command);

extern bool ViewFullDetail, ViewPalette, DrawBeatCount, ShowChannels, DrawAttachment, ShadeUnhighlightedObjects;
extern bool scannedMenuOn, outputMenuOn, waveviewMenuOn;
extern int nOutputRecentItems, nScannedRecentItems, nInitRecentItems, nWaveviewRecentItems;
extern tb::MenuBarHandle currMenuHandle;

// ---- Documents from Apple events and drops ----
tb::OSStatus HandleOpenDocuments(tb::EventRef event, tb::EventRef reply, long refcon);
tb::OSStatus HandleDocuments(tb::EventRef event, tb::EventRef reply, long refcon, bool);
tb::OSStatus HandleQuitApplication(tb::EventRef event, tb::EventRef reply, long refcon);
tb::OSStatus HandleOpenApplication(tb::EventRef event, tb::EventRef reply, long refcon);
tb::OSStatus HandlePrintDocuments(tb::EventRef event, tb::EventRef reply, long refcon);
tb::OSStatus DragAndDropReceiveHandler(tb::WindowRef window, void* refcon, tb::DragRef drag);
// The Apple Event Manager's side: hands an "eppc" event to the installed
// handler of its event id.
tb::OSStatus AppleEventDispatcher(tb::EventHandlerCallRef, tb::EventRef, void*);
// The Finder type of a file ("TQMS" for a project, "Midi" for a MIDI
// file...), from its extension or first bytes; 0 when unknown.
uint32_t ShellFileType(const std::string& posixPath);

// ---- Idle timer and modal filter ----
extern bool BeforeAutoRepeat;
extern int AutoRepeat;
extern int repeatStart;
extern int TBover;
extern tb::WindowRef TBwin;
void EventLoopTimer(tb::EventLoopTimerRef, void*);
bool ModalEventFilter(tb::DialogRef dialog, tb::EventRecord* event, int16_t* itemHit);
void ActivateHandlerProc(tb::WindowRef window, bool activating);
int DoActivate(tb::WindowRef window, bool activating);
// One step of the toolbar auto-repeat, as the timer runs it over a toolbar.
void AutoRepeatStep(tb::WindowRef window, int now);

// ---- Menus, help and programs ----
void GetSubMenus(short menuBar);
void DeleteSubMenus(short menuBar);
void SetHelpMenu();
void OpenHTML(const char16_t* path);
void OpenWebPage(const char16_t* url);
int OpenDocument(const char16_t* path);
bool isFrontProcess2();
// Starts a program with an argument vector (never through a shell); false
// when it could not be started. The launcher can be replaced for tests.
using ProgramLauncher = bool (*)(const std::vector<std::string>& argv);
bool LaunchProgram(const std::vector<std::string>& argv);
void SetProgramLauncherForTesting(ProgramLauncher launcher);

// ---- Window creation ----
extern tb::WindowRef loadingscreen;
void CreateMainWin();
// The toolbars above the score window, the scanned-page window and the wave
// view: made attached to their document window when it exists.
void CreateScannedBar();
// The page-image window with its scroll bars and toolbar (shown, selected).
void CreateScanned();
void CreateOutputBar();
void CreateWaveviewBar();
// The page-image strip above the score, attached to the score window.
void CreateOutimageWin();
// The buttons of the scanned-page toolbar (one rescan button in preview
// mode), and those of the score toolbar with its page counter (the save
// group holds the buttons that send to Orvandel and V4 only when they are
// installed); both measured in the toolbar's port when it exists.
void AddScannedToolbarButtons();
void AddOutputToolbarButtons(bool orvandel, bool v4);
void CreateLoadingScreen();
// The score window from its window resource with its handler, or the
// existing one brought forward; CreateOutput makes it with its scroll bars,
// toolbar, page counter and page-image strip (the window layer calls it
// when the score window is first opened).
void CreateOutputWin();
void CreateOutput();
// Disposes of the score window with its toolbar, page-image strip and tool
// windows, and leaves the score window's placeholder in outputWin; the
// score itself stays.
void DisposeScoreWindows();
// Performance mode's full-screen window from its window resource, with the
// score window's handler (it stands in for the score window while the mode
// is on); made once and kept.
void CreatePerformanceWin();
// The wave view's window from its window resource with the wave view's
// handler (CreateWaveview, waveview/waveview_window.h, makes it with its
// companions), and its toolbar's buttons: the scoring interface sends to
// the notation programs that are installed (or makes a score when neither
// is); the transpose button starts dimmed, and the note-mode button too
// with dimNoteMode.
void CreateWaveviewWin();
void AddWaveviewToolbarButtons(WaveviewToolbarOptions options);
tb::WindowRef CreatePaletteWin();
// The detail and rhythm-error tool windows, which show the score editor's
// detail and rhythm-error views.
tb::WindowRef CreateDetailWin();
tb::WindowRef CreateRhythmErrorWin();
// The floating tool windows' creators by name, for the window layer.
void RegisterToolWindowCreators();
// Shows the keypad palette, making it (with its keys) when it does not
// exist yet.
void OpenKeypadPalette();

// ---- Resetting between tests ----
void ShellResetForTesting();
