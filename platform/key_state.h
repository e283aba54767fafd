// The keyboard's current state: which keys are held down and whether the
// program is the front application, as the toolbox presenter sees them.
//
// Keys are the Mac virtual key codes 0 to 127, kept as a 128-bit bitmap of
// atomic words: the presenter (main thread) sets them from real key events,
// and the analysis, playback and export loops read them from any thread.
// Headless, nothing is held unless a test sets it.
#pragma once

namespace keystate {

// Number of key codes (0 .. kKeyCodes-1).
inline constexpr int kKeyCodes = 128;

// Virtual key codes the program asks about.
inline constexpr int kKeyEscape = 53;
inline constexpr int kKeyCommand = 55;
inline constexpr int kKeyShift = 56;
inline constexpr int kKeyOption = 58;
inline constexpr int kKeyControl = 59;
inline constexpr int kKeyPeriod = 47;

// Marks a key held (down true) or let go; codes outside 0..127 are ignored.
void SetKeyDown(int code, bool down);
// True while the key is held; false for codes outside 0..127.
bool IsKeyDown(int code);
// Lets go of every key (when the program loses the keyboard).
void ReleaseAllKeys();

// Whether the program is the front application (true until told otherwise).
void SetFrontProcess(bool front);
bool IsFrontProcess();

}  // namespace keystate
