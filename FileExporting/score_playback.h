// Score playback: the score played through a temporary MIDI file, with the
// playback cursor driven by an idle handler. The shell's window handlers
// and keypad, and the score's automatic backup, ask whether it runs and
// stop it.
#pragma once

// True while the score plays (with paused, also while it is paused).
bool PlayingMIDI(bool paused);
// Stops the score's playback.
void StopMIDI();
