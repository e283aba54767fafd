// midi.h - the MIDI input device list, and the MIDI driver that plays the
// notes the analysis detects out again through a virtual MIDI source (its
// output port, note buffer and poll thread; audio_io/midi_driver.cpp).
// MIDI files and live MIDI input are the song's (song/midi_files.h,
// song/midi_tracker.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "runtime/threads/threads.h"

// The MIDI input devices the system offers (filled by
// enumerateMIDIRecordingDevices): their count, ids and names.
constexpr int kMaxMIDIInputDevices = 256;
extern int32_t g_nMIDIInputDevices;
extern int32_t g_MIDIInputDeviceId[kMaxMIDIInputDevices];
extern char16_t g_MIDIInputDeviceName[kMaxMIDIInputDevices][256];
void enumerateMIDIRecordingDevices();
// The count-in before a MIDI recording is running.
extern bool g_TQLeadingUpToCapturingMIDI;

// The MIDI output: a virtual source named after the program that
// synthesizers connect to. IsRecording is true while it is open.
class PortCntrl {
 public:
  ~PortCntrl();
  bool ActivatePort();
  bool IsRecording();
  // Sends a three-byte message; false (with the reason) when it cannot.
  bool SendMidiMsg(const std::array<uint8_t, 3>& message);
  const std::u16string& GetErrorMessage() const { return errorMessage; }
  int32_t GetErrorCode() const { return errorCode; }

 private:
  int32_t errorCode = 0;
  std::u16string errorMessage = u"No error recorded.";
  bool active = false;
};
// The output controller from engine start to shut-down; null when no
// virtual source could be made (no sequencer).
extern PortCntrl* g_TQMIDIPort;
void initialiseVirtualMIDIDriver();
void deinitialiseVirtualMIDIDriver();
// The MIDI output is open.
bool TQMIDIPortRecording();
// The MIDI output's controller exists (open or not).
bool TQMIDIPortOpen();
// New notes of the current track from firstNewNote on, as the harmonic
// groups hand them over: buffered for the driver in MIDI-driver mode while
// the output is open. The plug-in host takes nothing.
void TQUpdateMIDIDriverNotes(uint32_t firstNewNote);
void TQUpdateVSTPluginNotes(uint32_t firstNewNote);
// Buffers the notes from firstNewNote on for the MIDI driver thread; false
// when nothing was buffered.
bool TQAddNewNotesToMIDIBuffer(uint32_t firstNewNote);

// One note of the driver's buffer: when its note-on and note-off are due
// on the playback clock, its key, whether the note-on went out, and whether
// it reaches the end of the analysed audio (its end may still move).
struct TQMIDIBufferedNote {
  float start, end;
  uint8_t pitch, sent, open;
};
constexpr int32_t kTQMIDINoteBufferSize = 256;
extern TQMIDIBufferedNote g_TQMIDINoteBuffer[kTQMIDINoteBufferSize];
// Late note-ons in a row, the sum of the latencies they asked for, and the
// clock reading (centiseconds) of the last late one: the input meter and
// the preferences show them.
extern int32_t g_TQMIDINumberOfLateNotesInRow;
extern double g_TQMIDIRecommendedLatency;
extern int32_t g_TQMIDILateNotesTime;
// Seconds of the playback clock: the monotonic clock less the start of
// playback and the driver's latency.
double TQMIDIPlaybackClock();
// One pass of the poll thread at playback time now, with the buffer's lock
// held: the first buffered note's note-off when it has ended, else its
// note-on when it is due. False when a send failed.
bool TQPlayDueMIDINotes(double now);

// The detected-note MIDI buffer's count (low 16 bits) and its stop request
// (bit 16), guarded by TQMIDIPlaybackMutex; the time of the last note sent.
constexpr int32_t kTQMIDIPollThreadStop = 0x10000;
extern int32_t g_TQnMIDINotes;
extern double g_TQMIDILastPlayedTime;
extern double g_TQMIDIPlaybackStartTime;    // seconds of Time_Monotonic / 100
extern double g_TQMIDIPlaybackRemovedTime;  // seconds cut from the song's front
// The MIDI driver's poll thread (weight 8000), its object and semaphore.
// Until the driver exists it sends nothing: it waits for its start, then
// for the stop request, and ends clearing the count and its object.
void TQPollMIDIBufferThread(void* unused);
extern NTThread* TQpPollMIDIBufferThread;
extern MPSemaphoreID TQPollMIDIBufferThreadSemaphore;

