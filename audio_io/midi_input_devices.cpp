// The list of MIDI input devices: the system's MIDI sources as the MIDI
// port lists them (see audio_io/midi.h).

#include <algorithm>
#include <string>

#include "audio_io/midi.h"
#include "platform/midi_port.h"

int32_t g_nMIDIInputDevices = 0;
int32_t g_MIDIInputDeviceId[kMaxMIDIInputDevices] = {};
char16_t g_MIDIInputDeviceName[kMaxMIDIInputDevices][256] = {};
bool g_TQLeadingUpToCapturingMIDI = false;

void enumerateMIDIRecordingDevices() {
  const std::vector<std::string> sources = MidiIn_Sources(kMaxMIDIInputDevices);
  g_nMIDIInputDevices = static_cast<int32_t>(sources.size());
  for (int32_t i = 0; i < g_nMIDIInputDevices; ++i) {
    g_MIDIInputDeviceId[i] = i;
    // Source names are ASCII in practice; other bytes are widened as they are.
    const std::string& name = sources[static_cast<size_t>(i)];
    const size_t n = std::min<size_t>(name.size(), 255);
    for (size_t c = 0; c < n; ++c) g_MIDIInputDeviceName[i][c] = static_cast<unsigned char>(name[c]);
    g_MIDIInputDeviceName[i][n] = 0;
  }
}
