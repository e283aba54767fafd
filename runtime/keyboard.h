// Keyboard queries the long loops poll: is a key held down now, and is the
// user asking to cancel. Both read the key bitmap of platform/key_state.h
// and are safe from any thread.
#pragma once

// True while the key with that virtual key code (0 to 127) is held down.
bool Kbd_KeyDown(int code);
// False unless the program is the front application; then true when Escape
// is held, or Command together with the full stop.
bool Kbd_EscapePressed();
