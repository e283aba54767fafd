// midi_port.h - MIDI in and out through the system's MIDI sequencer (ALSA,
// through RtMidi), and an in-memory source and sink that stand in for it in
// tests. Input: the system's sources are listed, the chosen one is opened
// under the client "MIDI Echo" and port "Input port", and every note event
// it sends is queued with the monotonic time it arrived; the main thread
// drains the queue. Output: a virtual source named after the program that
// other programs (a synthesizer) connect to, and the messages sent to it.
// Without a sequencer (no /dev/snd/seq) the source list is empty and
// nothing opens; nothing fails harder than that.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One note event received: status, key and velocity, and the seconds of the
// monotonic clock (MidiPort_Now) at which it arrived.
struct MidiInEvent {
  double seconds;
  uint8_t status, key, velocity;
};

// The monotonic clock the events are stamped with, in seconds.
double MidiPort_Now();

// The names of the system's MIDI sources (at most max); empty without a
// sequencer. With the in-memory source, its one name.
std::vector<std::string> MidiIn_Sources(size_t max);
// Opens source index for input, closing any open one; false when it cannot
// be opened.
bool MidiIn_Open(int index);
void MidiIn_Close();
bool MidiIn_IsOpen();
// Takes the note events received so far, oldest first.
std::vector<MidiInEvent> MidiIn_Drain();

// Opens the virtual output source named name; false without a sequencer.
bool MidiOut_OpenVirtual(const std::string& name);
void MidiOut_Close();
// Sends one message; false when no output is open.
bool MidiOut_Send(const std::vector<uint8_t>& message);

// ---- Tests: the in-memory source and sink ----

// With on, input comes from the in-memory source (listed as "Test source")
// and output goes to the in-memory sink instead of the sequencer.
void MidiPort_UseMemory(bool on);
// Hands the in-memory source a message, as the system's MIDI thread would.
void MidiIn_PushForTesting(uint8_t status, uint8_t key, uint8_t velocity, double seconds);
// The messages the in-memory sink received, and forgets them.
std::vector<std::vector<uint8_t>> MidiOut_TakeSentForTesting();
