// record_button.h - the label of the main toolbar's record button follows
// the recording: "Record" when idle, then the count-in, capturing and
// finishing labels. The recorder asks for it through the application calls
// (song/app_calls.h), always on the main thread.
#pragma once

#include "shell/toolbar.h"

// Label strings of the four states.
constexpr int kRecordButtonLabels[4] = {2004, 4010, 4011, 4012};

// Only the main toolbar is handled: its first button showing the label of
// another state takes the label of state 0 to 3 and is redrawn. A button
// already showing the asked label is not found and not redrawn.
void updateRecordButton(OWNTB* toolbar, int state);
