// Score playback: the score played through a temporary MIDI file, with the
// playback cursor driven by an idle handler. The shell's window handlers
// and keypad, and the score's automatic backup, ask whether it runs and
// stop it. The score window's drawing shows the bar being played.
#pragma once

#include <cstdint>

// Stave channels playback keeps a flag for (channel 0, the page's texts,
// included).
inline constexpr int kPlayStaveChannels = 16;
// Per channel: the channel is played back.
extern uint8_t playStave[kPlayStaveChannels];
// The bar being played (within its system, as getStaveAndBar counts) and
// its system.
extern int32_t playbackBar, playbackStave;
// Where the played range starts: page (from 1), system on that page and bar
// within that system. The timing of empty systems reads them.
extern int32_t midiStartPage, midiStartStave, midiStartBar;

// True while the score plays (with paused, also while it is paused).
bool PlayingMIDI(bool paused);
// Stops the score's playback.
void StopMIDI();
// Where the record at offset of a stave channel on page (from 0) lies as
// playback counts bars: counted from the page's start up to and including
// that record, the bar within its system and the system. False for a page,
// channel or offset the score does not have.
bool getStaveAndBar(int page, int channel, int offset, int* bar, int* system);
