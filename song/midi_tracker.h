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

class MIDILivePortCntrl {
 public:
  MIDILivePortCntrl() : currentlyPlayingNotes(this) {}

  // Empties the tracker for a new file track.
  bool StartFileInput();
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
  MIDILiveCurrentlyPlayingNotes currentlyPlayingNotes;
  int32_t errorCode = 0;
};

// The controller, from engine start (initialiseMIDILiveInput) to shut-down.
extern MIDILivePortCntrl* g_TQMIDILivePortCntrl;

// Creates the controller at engine start and destroys it at shut-down.
void initialiseMIDILiveInput();
void deinitialiseMIDILiveInput();
// keys receives 128 flags, one per MIDI key, non-zero for keys held on the
// live MIDI input (all 0 before the controller exists).
void TQMIDILiveQueryPlayingNotes(uint8_t* keys);
