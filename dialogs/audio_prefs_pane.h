// The audio half's share of the preferences dialog: the recording-device
// pop-up of pane 0 (MIDI inputs, then audio inputs, in one menu), the click
// handler of every pane's items, and the recording latency that the input
// level meter sizes itself by.
#pragma once

#include <cstdint>

#include "runtime/dialog_items.h"

constexpr short kMsgNoRecordingDevice = 3426;
constexpr short kMsgAudioDevicePrefix = 3659;
constexpr short kMsgMIDIDevicePrefix = 3660;
constexpr short kMsgPluginDevice = 3663;
constexpr int kRecordingDeviceItem = 2;  // of pane 0

// Fills the pop-up of pane 0 when that pane is shown.
void SetupTQPrefsControls();
// Rebuilds the pop-up's menu from the devices and selects the current one.
void setupRecordingDeviceCombo(ControlRef popup);
// Makes the device at the 0-based menu position the recording source.
void setRecordingDevice(int index);
// A click on pane item n (counted from the pane's first item); answers 0.
int TQPrefTabDlgProc(int item);
void CloseTQPrefsControls(bool ok);
void updatePrefsLatencyDisplay();
// The recording latency in seconds.
float calculateLatencyFromPrefs(bool flag);
// Shortens a colon-separated path in place to at most maxLength code units
// for display, keeping its beginning and its last component.
void LongToshortPath(char16_t* path, int length, int maxLength);
