// Score playback: the score played through a temporary MIDI file, with the
// playback cursor driven by an idle handler. The shell's window handlers
// and keypad, and the score's automatic backup, ask whether it runs and
// stop it.
#pragma once

// True while the score plays (with paused, also while it is paused).
bool PlayingMIDI(bool paused);
// Stops the score's playback.
void StopMIDI();
// Where the record at offset of a stave channel on page (from 0) lies as
// playback counts bars: the bar within its system and the system. False
// when the record lies in no bar.
bool getStaveAndBar(int page, int channel, int offset, int* bar, int* system);
