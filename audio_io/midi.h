// midi.h - the virtual MIDI driver that plays detected notes as they are
// found (its buffer and poll thread). Not built yet: audio_io/stub/midi.cpp
// runs a poll thread that sends nothing. MIDI files and live MIDI input are
// the song's (song/midi_files.h, song/midi_tracker.h).
#pragma once

#include <cstdint>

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

void initialiseVirtualMIDIDriver();
void deinitialiseVirtualMIDIDriver();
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

