// Short tones under a note: what the attack of a note, or a flicker of the
// fit inside it, leaves as a note of its own beneath it. A plucked string
// sets the instrument's body booming for a moment (a guitar's or a bass's
// thump, a tenth of a second around 100 Hz), a reed or a lip opens with a
// puff, and the fit now and then reads a held note's level as a lower pitch
// for a few blocks; each becomes a short note that starts with or inside a
// longer, higher note and is over while that note sounds on. A note played
// under another lasts longer than that, or ends with it. The clean-up
// (TQPurifyAudio, harmonics/note_split_join.h) calls this last.
#pragma once

// Deletes each note of the current track that lasts no longer than 0.2 s
// and sounds under a higher note that has started by 0.1 s after it and
// sounds on for at least 0.1 s after it ends. A higher note at an octave or
// two of it (within half a semitone) leaves it alone: that is the tone's own
// octave read as a note, not a note over it. Notes without a tone group
// (one pitch, fundamentals, not percussive) neither go nor count as notes
// over another.
void TQRemoveShortTonesUnderNotes();
