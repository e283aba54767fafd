// The audio preferences pane and the recording latency (see
// audio_prefs_pane.h). The device lists are the capture layer's
// (audio_io/capture_device.h) and the MIDI input's (audio_io/midi.h), MIDI
// sources first: with no input at all the pop-up shows one disabled
// item, message 3426.
#include "dialogs/audio_prefs_pane.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "audio_io/capture.h"
#include "audio_io/capture_device.h"
#include "audio_io/midi.h"
#include "audio_io/wave_loader.h"
#include "dialogs/preferences_dialog.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/menu.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "runtime/threads/threads.h"
#include "song/engine_settings.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/recognition.h"

namespace {

// Fills the recording device pop-up, turns a chosen row back into the device globals, and works
// out the recording latency from the recognition parameters. Rows and globals are tied by one
// rule: MIDI sources come first and audio inputs follow, offset by MIDIInputs(). The filling and
// setRecordingDevice must therefore keep the same order and the same count.
constexpr int kPrefixUnits = 32;            // code units of a device prefix
constexpr int16_t kDeviceMenuId = 1027;     // the pop-up's own menu
constexpr float kLowestFrequency = 82.5f;   // Hz the latency must resolve
constexpr double kAnalysisRate = 22050.0;   // samples a second of the analysis
constexpr double kBinRate = 11025.0;        // Hz: half the analysis rate
constexpr uint32_t kMaxBlock = 32768;       // samples
constexpr int kMaxHalvings = 9;             // the counter's end
constexpr float kMonophonicWindow = 1.0f / 64.0f;  // seconds of a monophonic block

// Kept between calls and emptied before each filling; a new menu is made only when this one is
// null or no longer valid.
tb::MenuRef g_deviceMenu = nullptr;

std::string Prefix(short id) {
  char16_t buffer[kPrefixUnits] = {};
  UniLoadString(hInst, id, buffer, kPrefixUnits);
  return Uni_ToUTF8(buffer);
}

// A device's name as the capture layer or the MIDI input lists it.
std::string DeviceName(bool midi, int index) {
  return Uni_ToUTF8(midi ? g_MIDIInputDeviceName[index] : g_InputDeviceName[index]);
}

// Zero unless g_TQApplicationActive is set, in which case rows count audio inputs alone. The clamp
// keeps indexes within the name array.
int MIDIInputs() { return g_TQApplicationActive ? std::clamp<int>(g_nMIDIInputDevices, 0, kMaxMIDIInputDevices) : 0; }

}  // namespace

void SetupTQPrefsControls() {
  if (!prefsDlg || currPrefsPane != 0) return;
  setupRecordingDeviceCombo(GetDlgItem(prefsDlg, origNPrefItems + kRecordingDeviceItem));
}

// Rows count from 0 here and from 1 in the control. With 2 MIDI sources and 3 audio inputs, audio
// input 1 is row 3 and control value 4.
void setupRecordingDeviceCombo(ControlRef popup) {
  if (!popup || tb::GetControlKind(popup) != tb::ControlKind::PopupButton) return;
  if (!g_deviceMenu || !tb::IsValidMenu(g_deviceMenu)) g_deviceMenu = tb::NewMenu(kDeviceMenuId, "");
  while (tb::CountMenuItems(g_deviceMenu) > 0) tb::DeleteMenuItem(g_deviceMenu, 1);
  // Hands the control its refilled menu before setting the range and value that refer to it.
  auto finish = [&](int selected, bool enabled) {
    tb::SetControlData(popup, 0, tb::kControlPopupButtonMenuRefTag, sizeof g_deviceMenu, &g_deviceMenu);
    tb::SetControl32BitMaximum(popup, std::max<int>(1, tb::CountMenuItems(g_deviceMenu)));
    tb::SetControl32BitValue(popup, selected + 1);
    EnableControlYesNo(popup, enabled);
    tb::Draw1Control(popup);
  };
  auto single = [&](short message) {
    char16_t text[256] = {};
    UniLoadString(hInst, message, text, 256);
    tb::AppendMenuItemText(g_deviceMenu, Uni_ToUTF8(text));
    finish(0, false);
  };
  if (g_TQVSTPluginMode) {
    single(kMsgPluginDevice);
    return;
  }
  // During a recording the lists already held are shown, without enumerating the devices again.
  if (!TQRecording()) {
    enumerateRecordingDevices();
    enumerateMIDIRecordingDevices();
  }
  const int audio = std::clamp<int>(g_nInputDevices, 0, kTQMaxInputDevices), midi = MIDIInputs();
  // With g_TQMIDIDriverMode set, lacking an audio input is enough for the placeholder, even if
  // MIDI sources exist.
  if ((audio == 0 && std::max(0, g_nMIDIInputDevices) == 0) || (g_TQMIDIDriverMode && audio == 0)) {
    single(kMsgNoRecordingDevice);
    return;
  }
  const std::string midiPrefix = Prefix(kMsgMIDIDevicePrefix), audioPrefix = Prefix(kMsgAudioDevicePrefix);
  for (int i = 0; i < midi; ++i) tb::AppendMenuItemText(g_deviceMenu, midiPrefix + DeviceName(true, i));
  for (int i = 0; i < audio; ++i) tb::AppendMenuItemText(g_deviceMenu, audioPrefix + DeviceName(false, i));
  int selected = g_TQCurrentInputDevice;
  if (g_TQApplicationActive) selected = g_TQMIDIDeviceSelected ? g_TQCurrentMIDIInputDevice : midi + g_TQCurrentInputDevice;
  finish(selected, !g_TQCapturingWave);
}

// Takes a row counted from 0. With 2 MIDI sources, row 1 selects MIDI source 1 and row 3 selects
// audio input 3 - 2 = 1.
void setRecordingDevice(int index) {
  const int midi = MIDIInputs();
  if (g_TQApplicationActive && index < midi) {
    g_TQMIDIDeviceSelected = true;
    g_TQCurrentMIDIInputDevice = index;
    return;
  }
  g_TQMIDIDeviceSelected = false;
  g_TQCurrentInputDevice = g_TQApplicationActive ? index - midi : index;
}

void CloseTQPrefsControls(bool) {}
void updatePrefsLatencyDisplay() {}

float calculateLatencyFromPrefs(bool) {
  float minimum = 0.0f, divisions = 1.0f, window = kMonophonicWindow;
  TQCalculateRecognitionParameters(&minimum, &divisions, &window);
  const double samples = std::max(0.0, double(window) * kAnalysisRate);
  const uint32_t n = static_cast<uint32_t>(samples) + 1;
  // Finds the largest power of two not above n, from 2 up to kMaxBlock. A window of 1/64 s is
  // 344.5 samples, so n is 345 and the block 256, about 11.6 ms.
  uint32_t block = 2;
  while (block * 2 <= n && block * 2 <= kMaxBlock) block *= 2;
  if (TQMonophonic) return float(block / kAnalysisRate);
  double spacing = kBinRate / block;
  int c = 1;
  // Each pass halves the bin spacing, which stands for doubling the block, until the lowest
  // frequency is resolved. As c starts at 1, there are at most 8 halvings. A block of 256 with c
  // at 3 gives 1024 samples, about 46 ms.
  while (kLowestFrequency < getMinimumAccurateFrequency(float(spacing), divisions) && c != kMaxHalvings) {
    spacing /= 2;
    ++c;
  }
  return float(block * std::pow(2.0, c - 1) / kAnalysisRate);
}

// Shortens the path in place, keeping its start and its last colon-led part. "Disk:Music:Song.wav"
// with maxLength 16 leaves room for 4 units and becomes "Disk...:Song.wav". A path that already
// fits is left untouched.
void LongToshortPath(char16_t* path, int length, int maxLength) {
  if (!path || maxLength <= 0) return;
  std::u16string p(path, size_t(std::max(0, length)));
  p.resize(std::char_traits<char16_t>::length(p.c_str()));
  if (int(p.size()) <= maxLength) return;
  const size_t colon = p.rfind(u':');
  const std::u16string last = colon == std::u16string::npos ? std::u16string() : p.substr(colon);
  const int room = maxLength - 3 - int(last.size());
  // With room for fewer than 3 units the start is dropped altogether, and the cut below then trims
  // the end if the last part is still too long.
  std::u16string out = room > 2 ? p.substr(0, size_t(room)) + u"..." + last : u"..." + last;
  if (int(out.size()) > maxLength) out.resize(size_t(maxLength));
  std::copy(out.begin(), out.end(), path);
  // The result is shorter than the text it replaces, so the terminator falls inside the old text.
  path[out.size()] = 0;
}
