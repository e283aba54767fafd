// meter_window.h - the input-level meter: a small floating tool window that
// shows the level of the most recent moments of a capture or a wave load as
// a row of coloured bars scrolling from right to left, the MIDI driver's
// latency (or a warning when its notes come out late) and a hint when a
// capture stays quiet. The wave view creates it with its own window; the
// capture code asks for it to be shown and hidden (through the song's
// IWaveviewCalls, waveview/song_calls.cpp), and the wave view's update event
// carries the request out. The levels come from audio_io/input_level.h.
//
// The shell's click router and drag framework lie above the wave view: the
// meter reaches them through ITQMeterShellCalls, which the shell installs
// at start-up.
#pragma once

#include <cstdint>

#include "platform/toolbox/events.h"
#include "runtime/events.h"
#include "runtime/windows.h"

// The meter's floating-tool-window record (TQMeterWin is runtime/windows.h's):
// filled from the meter preferences when the meter is made, and written back
// into them whenever the user moves or resizes it.
extern FloatingToolWindow TQMeterToolWin;
// A pending request the wave view's update event carries out: 1 show the
// meter, -1 hide it, 0 nothing.
extern int32_t g_tqmeterStatus;
// Set once the user asked for the recording preferences from the meter: the
// quiet-input hint is not shown again.
extern bool g_TQStopShowingRecProbsMessage;

inline constexpr short kTQMeterWindowResource = 137;
inline constexpr int kTQMeterTitleString = 3367;  // the title the wave view gives the new meter
inline constexpr char kTQMeterToolWindowName[] = "TQMeter";

// What the meter asks of the shell: its click router, drag framework and
// pointer tracking, and the analysis latency of the recognition
// preferences. The shell installs its answers at start-up.
class ITQMeterShellCalls {
 public:
  virtual ~ITQMeterShellCalls() = default;
  // WindowClicked: routes a click block to the window's click handler.
  virtual void WindowClicked(event_pollblock* block) = 0;
  // EndDrag: finishes a running drag.
  virtual void EndDrag() = 0;
  // CheckEnterLeave with the pointer position and window the handlers keep
  // (GMousePosX, GMousePosY, GMouseWin).
  virtual void PointerMoved(WindowRef window, int x, int y) = 0;
  // DragStarting: lets the drag framework see a pointer move.
  virtual void DragStarting(WindowRef window, int x, int y) = 0;
  // calculateLatencyFromPrefs(false): the analysis latency in seconds that
  // the recognition preferences give.
  virtual float calculateLatencyFromPrefs() = 0;
};
// Installs the calls; null puts back the null answers of a test program
// (meter_shell_calls_null.h), or leaves the program's slot empty.
void TQInstallMeterShellCalls(ITQMeterShellCalls* calls);

// Creates the meter window, or shows it when it exists; the floating tool
// window maker (CreateFloatingToolWindow with "TQMeter") calls it, and
// TQRegisterMeterWindow registers it there. The wave view's creation asks
// CreateFloatingToolWindow(&TQMeterToolWin, kTQMeterToolWindowName,
// kTQMeterTitleString) after TQLoadMeterToolWindowRecord().
WindowRef CreateTQMeterWin();
void TQRegisterMeterWindow();
// Fills TQMeterToolWin's offsets, size and corner from the meter preferences.
void TQLoadMeterToolWindowRecord();
tb::OSStatus Event_Dispatcher_TQMeter(tb::EventHandlerCallRef callRef, tb::EventRef event, void* userData);
// Paints the whole client area; (x, y) is the client area's origin in the
// drawing layer's coordinates. The window redraw dispatcher calls it.
void RedrawTQMeter(int x, int y);
// Prepares the bars and title and asks for the meter to be shown; nothing
// when the meter is not wanted, not made or already visible.
void TQShowMeter();
// Asks for the meter to be hidden when it is made and visible.
void TQHideMeter();
void TQSetMeterTitle();
// The name of the input in use, up to 256 code units with the terminator.
void TQGetRecordingInputAndLevelString(char16_t* out);

// The number of bars shown for an analysis latency in seconds: 0.371 / L x
// 32, halved while a wave file loads, always 1 to kTQMaxMeterBars.
uint32_t TQMeterBarCount(float latencySecs, bool loadingWave);

// A run of late notes of the MIDI driver: the time of the latest one
// (centiseconds of Time_Monotonic), how many came late in a row, and the
// sum of the latencies (seconds) recommended for them.
struct TQMIDILateNotes {
  int64_t latestTime = 0;
  uint32_t inRow = 0;
  float recommendedSum = 0.0f;
};
// The MIDI driver's current run of late notes (audio_io/midi.h).
TQMIDILateNotes TQMIDIDriverLateNotes();
// The meter's latency line in MIDI-driver mode at centisecond `now`: the
// warning (true) while a run of more than four late notes is recent, else
// the playback latency in use (false).
bool TQMeterLatencyText(const TQMIDILateNotes& late, int64_t now, float playbackLatencySecs, char16_t* out,
                        int size);
// Whether the quiet-input hint is due at centisecond `now`.
bool TQMeterQuietHintDue(int64_t now);
