// The virtual screen: one 32-bit picture of the desktop (by default 1440 by
// 900 pixels) with the menu bar along its top, on which the windows of
// window.h are laid out. The presenter shows it in a real window; a script
// or a test can save it as PNG. The screen is composed from the windows'
// ports whenever it is asked for.
#pragma once

#include "platform/toolbox/geometry.h"
#include "platform/toolbox/port.h"

namespace tb {

constexpr int kDefaultScreenWidth = 1440;  // pixels
constexpr int kDefaultScreenHeight = 900;  // pixels
constexpr int kMenuBarHeight = 22;         // pixels

// Sets the screen's size (also the first time anything asks for it, from
// TW_SCREEN_SIZE="WxH" when set, else the default).
void SetScreenSize(int width, int height);
int ScreenWidth();
int ScreenHeight();
int ScreenDepth();  // bits per pixel: always 32
// The menu bar's height: 0 while the system interface is all hidden.
int GetMBarHeight();

// How much of the system interface shows: normally the menu bar; all
// hidden leaves the whole screen to the windows (performance mode). Open
// pop-up menus still show in either mode.
enum SystemUIMode { kUIModeNormal = 0, kUIModeAllHidden = 3 };
void SetSystemUIMode(SystemUIMode mode);
SystemUIMode GetSystemUIMode();
// The whole screen, in global coordinates.
Rect GetScreenBounds();
// Where windows may go: the screen less the menu bar (there is no dock).
Rect GetAvailableWindowPositioningBounds();

// Composes the screen (desktop, windows back to front with their frames,
// the menu bar and any open menu) and returns its port.
GrafPtr ComposeScreen();
// Composes one window with its frame into a port of its structure size;
// the caller disposes of it. Null for no window.
GrafPtr ComposeWindowImage(struct Window* window);

// Counts how often the screen changed; the presenter redraws when it moves.
uint64_t ScreenChangeCount();
void NoteScreenChanged();

}  // namespace tb
