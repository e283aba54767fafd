// Keyboard queries on the key bitmap (see keyboard.h).
#include "runtime/keyboard.h"

#include "platform/key_state.h"

bool Kbd_KeyDown(int code) { return keystate::IsKeyDown(code); }

bool Kbd_EscapePressed() {
  if (!keystate::IsFrontProcess()) return false;
  return keystate::IsKeyDown(keystate::kKeyEscape) ||
         (keystate::IsKeyDown(keystate::kKeyCommand) && keystate::IsKeyDown(keystate::kKeyPeriod));
}
