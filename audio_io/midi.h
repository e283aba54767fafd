// midi.h - MIDI in and out of the song: live MIDI input, the virtual MIDI
// driver that plays detected notes as they are found (its buffer and poll
// thread), and the Standard MIDI File export of the song. Not built yet:
// audio_io/stub/midi.cpp opens no port, writes no file, and runs a poll
// thread that sends nothing.
#pragma once

#include <cstdint>

#include "runtime/threads/threads.h"

void initialiseMIDILiveInput();
void deinitialiseMIDILiveInput();
// keys receives 128 flags, one per MIDI key, non-zero for keys held on the
// live MIDI input.
void TQMIDILiveQueryPlayingNotes(uint8_t* keys);
void initialiseVirtualMIDIDriver();
void deinitialiseVirtualMIDIDriver();
// Writes the song as a Standard MIDI File: scoreTiming in bars of the score;
// withBends pitch bends; forPlayback with a metronome track for playback;
// countIn: bars of metronome count-in (0: none); start to end in seconds,
// or bars in score timing (-1: the song's start or end). False: not
// written.
bool SaveTQMIDIFile(const char16_t* path, bool scoreTiming, bool withBends, bool forPlayback, bool currentTrackOnly,
                    int countIn, float start, float end, bool selectedOnly);
// The MIDI output controller records.
bool TQMIDIPortRecording();
// Buffers the notes from firstNewNote on for the MIDI driver thread; false
// when nothing was buffered.
bool TQAddNewNotesToMIDIBuffer(uint32_t firstNewNote);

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

// Live MIDI recording: the record command's MIDI form (0, or 1 when
// refused) and its stop; the count-in of a MIDI recording; the number of
// MIDI input devices.
int TQCaptureMIDI(bool newTrack);
bool TQStopCapturingMIDI();
extern bool g_TQLeadingUpToCapturingMIDI;
extern int32_t g_nMIDIInputDevices;

// Reads a Standard MIDI File into the song; 1 when it was read, 0 when not.
// Not built yet: it is noted as not available and reads nothing.
int LoadMIDIFile(const char16_t* path);
