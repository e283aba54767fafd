// midi_tracker.h - MIDI note events turned into notes of the current track
// while they arrive. The controller (MIDILivePortCntrl) is the one object
// the rest of the program talks to: the Standard MIDI File import replays a
// file's note events through it and live recording feeds it the keys played
// on a MIDI keyboard. Its tracker (MIDILiveCurrentlyPlayingNotes) keeps the
// notes still sounding, gives each a song note as soon as it starts and
// stretches that note's end until the key is released, so that the wave
// view shows notes growing. Main thread only; the tracker takes no lock
// while it appends to and rewrites the current track's notes.
#pragma once

#include <cstdint>
#include <map>

#include "runtime/threads/timers.h"

class MIDILivePortCntrl;

class MIDILiveCurrentlyPlayingNotes {
 public:
  // One sounding note.
  struct CurrentlyPlayingNote {
    uint32_t pitch = 0;   // MIDI key
    float start = 0.0f;   // aligned note-on time
    float end = 0.0f;     // 0 while the key is down, else the final end
    uint32_t velocity = 0;
    int32_t inTrack = 0;     // 1 once a song note was made for it
    int32_t noteIndex = -1;  // that note's index in the current track
  };

  explicit MIDILiveCurrentlyPlayingNotes(MIDILivePortCntrl* owner) : controller(owner) {}

  // Each returns the index of the last song note it touched (see Update).
  int32_t AddNote(float time, uint32_t key, uint32_t velocity);
  int32_t EndNote(float time, uint32_t key);
  // Writes every sounding note's end up to time, makes song notes for new
  // ones and forgets released ones. -1 when nothing sounds; the track's
  // note count when the first note has no song note yet and none was made.
  int32_t UpdateTunewright(float time);
  // Notes a and a + 1 of the current track were exchanged.
  void SwapNote(uint32_t a);
  void StartRecording();
  void QueryPlayingNotes(uint8_t* keys) const;

  void addPitchToNote(uint32_t note, uint32_t key);
  void updateNote(uint32_t note, float start, float end);
  void updateNoteEnd(uint32_t note, float end);
  void updateAmplitudesAndFrequencies(uint32_t note);

  const std::multimap<float, CurrentlyPlayingNote>& notes() const { return playingNotes; }

 private:
  std::multimap<float, CurrentlyPlayingNote> playingNotes;  // by aligned start, insertion order kept
  uint8_t keyHeld[128] = {};
  MIDILivePortCntrl* controller;
};

// The live input port: the chosen MIDI source, opened through the
// platform's MIDI port, whose note events GetEvents hands to the
// controller at the song times they arrived.
class MIDILivePort {
 public:
  explicit MIDILivePort(MIDILivePortCntrl* owner) : controller(owner) {}
  virtual ~MIDILivePort();

  // Opens device id of the system's list; false (errorCode set) when it
  // cannot be opened.
  bool SelectPort(long& id);
  void StartRecording(float songTime);
  void StopRecording();
  // The song time of a monotonic clock reading of this recording.
  float MidiTimeToTunewrightTime(double seconds) const;
  // Hands the events received since the last call to the controller, then
  // updates the sounding notes to the present; the last note touched.
  void GetEvents(int32_t& noteIndex);
  int32_t GetErrorCode() const { return errorCode; }
  bool active() const { return isActive; }

 private:
  int32_t errorCode = 0;
  MIDILivePortCntrl* controller;
  double midiStartTime = 0.0;  // monotonic seconds at the start of recording
  float songStartTime = 0.0f;
  long deviceId = -1;
  bool isActive = false;
};

class MIDILivePortCntrl {
 public:
  MIDILivePortCntrl() : currentlyPlayingNotes(this) {}
  ~MIDILivePortCntrl();

  // Creates the live port.
  bool Initialise();
  // Opens a device of the system's list; false when it cannot be opened.
  bool SelectMIDIRecordingDevice(long& id);
  bool StartRecording(float songTime);
  bool StopRecording();
  bool GetEvents();
  MIDILivePort* port() { return livePort; }

  // Empties the tracker for a new file track. A whole file replayed at
  // once (lastOnly) sets a held note only when it ends: nothing shows it
  // growing, and reworking it at every event under it would cost their
  // product.
  bool StartFileInput(bool lastOnly = false);
  bool HeldNotesWait() const { return heldNotesWait; }
  bool QueryPlayingNotes(uint8_t* keys);
  int32_t NoteOn(float time, uint32_t key, uint32_t velocity);
  int32_t NoteOff(float time, uint32_t key, uint32_t velocity);
  int32_t UpdateTunewright(float time);
  void SwapNote(uint32_t a);
  // Extends the current track so that it reaches past time; true when it
  // grew.
  bool AddTunewrightTime(float time);
  int32_t GetErrorCode() const { return errorCode; }
  uint8_t GetInputMode() const { return inputMode; }

  MIDILiveCurrentlyPlayingNotes& tracker() { return currentlyPlayingNotes; }

 private:
  uint8_t inputMode = 0;
  bool heldNotesWait = false;
  MIDILiveCurrentlyPlayingNotes currentlyPlayingNotes;
  int32_t errorCode = 0;
  MIDILivePort* livePort = nullptr;
};

// The controller, from engine start (initialiseMIDILiveInput) to shut-down.
extern MIDILivePortCntrl* g_TQMIDILivePortCntrl;

// Creates the controller at engine start (and lists the MIDI devices) and
// destroys it at shut-down.
void initialiseMIDILiveInput();
void deinitialiseMIDILiveInput();

// Live MIDI recording into a track: TQCaptureMIDI readies the track (a new
// one with newTrack or an empty song) and opens the chosen device, then
// the recording runs (after the metronome's count-in when one is asked
// for), polled every 200 ms on the main thread, until TQStopCapturingMIDI.
// 0 when the recording or its count-in started, 1 when not (message 3816
// when the device cannot be opened).
int TQCaptureMIDI(bool newTrack);
void TQContinueMIDILiveRecord(tb::EventLoopTimerRef timer, void* unused);
void TQPollForMIDILiveRecord(tb::EventLoopTimerRef timer, void* unused);
// Keeps the end of the recording in view and updates the read-outs and the
// wave view (during the count-in and after every poll).
void TQMIDILiveRecordWindowUpdate();
// Ends a recording (or its count-in): the poll stops, the recorded notes'
// pitches are sorted; true.
bool TQStopCapturingMIDI();
// keys receives 128 flags, one per MIDI key, non-zero for keys held on the
// live MIDI input (all 0 before the controller exists).
void TQMIDILiveQueryPlayingNotes(uint8_t* keys);
