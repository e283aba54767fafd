// The presenter: shows the virtual screen in one real window through SDL2,
// scaled to fit the desktop, and feeds the window's input into the event
// loop: mouse (the secondary button as a Control-click), wheel, keys as
// Mac virtual key codes (Command = Ctrl, Option = Alt, Control = Super),
// text input, dropped files and the close button (the quit event). It keeps
// the key-state bitmap (platform/key_state.h), the cursor and the desktop
// clipboard's text in step. Without a display, or with TUNEWRIGHT_HEADLESS=1
// or TW_HEADLESS=1, nothing is shown and the program runs headless.
#pragma once

#include <string>

namespace tb {

// Opens the presenter's window unless headless; false (and headless from
// then on) when SDL cannot open a display.
bool StartPresenter();
void StopPresenter();
bool PresenterRunning();

// What a program does first: the presenter when there is a display, alerts
// as windows with it, the script named by TW_SCRIPT, and the files named on
// the command line as an open-documents event. False with a message when
// the script cannot be read.
bool ToolboxStart(int argc, char** argv, std::string* error);
void ToolboxStop();

}  // namespace tb
