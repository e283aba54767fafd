// MIDI ports through RtMidi on the ALSA sequencer, or in memory for tests
// (see platform/midi_port.h). RtMidi calls back on its own thread: the
// callback only stamps the event and queues it under the lock.

#include "platform/midi_port.h"

#include <RtMidi.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "platform/sound_system.h"

namespace {

// Keeps one process-wide set of MIDI ports behind plain functions, with an in-memory mode that
// replaces the sequencer. Input flows from RtMidi's thread through received and queueEvent into
// the queue, which MidiIn_Drain empties; MidiIn_PushForTesting joins the same path at queueEvent.
// Output goes from MidiOut_Send either to the RtMidi port or to the list of sent messages. The
// mutex is not recursive, so a function must not hold it while calling another one that takes it.
struct State {
  std::mutex lock;  // guards queue, sent and the ports
  std::vector<MidiInEvent> queue;
  // Filled by the in-memory sink only; messages sent to a real port are not recorded.
  std::vector<std::vector<uint8_t>> sent;
  std::unique_ptr<RtMidiIn> in;
  std::unique_ptr<RtMidiOut> out;
  bool memory = false;
  bool memoryOpen = false;
  bool memoryOutOpen = false;
};

State& state() {
  static State s;
  return s;
}

// Only note events are kept: the note tracker wants nothing else.
void queueEvent(uint8_t status, uint8_t key, uint8_t velocity, double seconds) {
  // Drops the channel from the low four bits: 0x93 gives 0x90, a note-on. The event keeps the
  // whole status, and a note-on of velocity 0 is queued as it came.
  const uint8_t kind = status & 0xF0;
  if (kind != 0x80 && kind != 0x90) return;
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  s.queue.push_back({seconds, status, static_cast<uint8_t>(key & 0x7F), static_cast<uint8_t>(velocity & 0x7F)});
}

// RtMidi's own time argument is ignored in favour of MidiPort_Now, so events can be compared with
// other readings of that clock. Messages under three bytes, such as a program change, cannot be
// notes.
void received(double, std::vector<unsigned char>* message, void*) {
  if (!message || message->size() < 3) return;
  queueEvent((*message)[0], (*message)[1], (*message)[2], MidiPort_Now());
}

// A sequencer client, or null when there is no sequencer.
template <typename Port>
std::unique_ptr<Port> makeClient(const char* name) {
  // Without the sequencer's device the client cannot be made: asking would
  // only have ALSA complain on the standard error.
  if (access("/dev/snd/seq", F_OK) != 0) return nullptr;
  sound_system::QuietenProbing();
  try {
    return std::make_unique<Port>(RtMidi::LINUX_ALSA, name);
  } catch (const RtMidiError&) {
    return nullptr;
  }
}

}  // namespace

double MidiPort_Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<std::string> MidiIn_Sources(size_t max) {
  State& s = state();
  if (s.memory) return {"Test source"};
  std::vector<std::string> names;
  std::unique_ptr<RtMidiIn> probe = makeClient<RtMidiIn>("MIDI Echo");
  if (!probe) return names;
  // An error part way through the listing leaves the names read so far as the answer.
  try {
    const unsigned n = probe->getPortCount();
    for (unsigned i = 0; i < n && names.size() < max; ++i) names.push_back(probe->getPortName(i));
  } catch (const RtMidiError&) {
  }
  return names;
}

bool MidiIn_Open(int index) {
  // Closing comes first, so a failed open leaves no input open and the old queue emptied.
  MidiIn_Close();
  State& s = state();
  if (s.memory) {
    std::lock_guard<std::mutex> hold(s.lock);
    s.memoryOpen = index == 0;
    return s.memoryOpen;
  }
  std::unique_ptr<RtMidiIn> in = makeClient<RtMidiIn>("MIDI Echo");
  if (!in || index < 0) return false;
  try {
    if (static_cast<unsigned>(index) >= in->getPortCount()) return false;
    in->ignoreTypes(true, true, true);
    // The callback is set before the port opens; otherwise early messages would go to RtMidi's
    // internal queue, which nothing here reads.
    in->setCallback(received, nullptr);
    in->openPort(static_cast<unsigned>(index), "Input port");
  } catch (const RtMidiError&) {
    return false;
  }
  std::lock_guard<std::mutex> hold(s.lock);
  s.in = std::move(in);
  return true;
}

void MidiIn_Close() {
  State& s = state();
  std::unique_ptr<RtMidiIn> closing;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    closing = std::move(s.in);
    s.memoryOpen = false;
    s.queue.clear();
  }
  // Closed outside the lock: the callback thread may be waiting for it.
  closing.reset();
}

bool MidiIn_IsOpen() {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.in != nullptr || s.memoryOpen;
}

std::vector<MidiInEvent> MidiIn_Drain() {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  std::vector<MidiInEvent> events;
  // Swapping keeps the lock only briefly, so the callback thread hardly waits.
  events.swap(s.queue);
  return events;
}

bool MidiOut_OpenVirtual(const std::string& name) {
  MidiOut_Close();
  State& s = state();
  if (s.memory) {
    std::lock_guard<std::mutex> hold(s.lock);
    s.memoryOutOpen = true;
    return true;
  }
  std::unique_ptr<RtMidiOut> out = makeClient<RtMidiOut>(name.c_str());
  if (!out) return false;
  try {
    out->openVirtualPort(name);
  } catch (const RtMidiError&) {
    return false;
  }
  std::lock_guard<std::mutex> hold(s.lock);
  s.out = std::move(out);
  return true;
}

// Unlike the input, the port can be destroyed under the lock: no output callback waits for it.
void MidiOut_Close() {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  s.out.reset();
  s.memoryOutOpen = false;
}

bool MidiOut_Send(const std::vector<uint8_t>& message) {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.memoryOutOpen) {
    s.sent.push_back(message);
    return true;
  }
  if (!s.out) return false;
  try {
    s.out->sendMessage(&message);
  } catch (const RtMidiError&) {
    return false;
  }
  return true;
}

void MidiPort_UseMemory(bool on) {
  // Both calls take the lock themselves, so they must come before it is taken here.
  MidiIn_Close();
  MidiOut_Close();
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  s.memory = on;
  s.sent.clear();
}

void MidiIn_PushForTesting(uint8_t status, uint8_t key, uint8_t velocity, double seconds) {
  {
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    // The block ends before queueEvent, which locks the same mutex again.
    if (!s.memoryOpen) return;
  }
  queueEvent(status, key, velocity, seconds);
}

std::vector<std::vector<uint8_t>> MidiOut_TakeSentForTesting() {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  std::vector<std::vector<uint8_t>> sent;
  sent.swap(s.sent);
  return sent;
}
