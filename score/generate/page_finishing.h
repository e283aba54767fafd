// Page finishing of slurs and ties. The writer of score records marks each
// curve that joins notes of a system with a slur group that holds only how
// many further chords it spans. Once a page's systems are all in the
// temporary channels, FinishPage turns those counts into extents, turns
// slurs that join two neighbouring chords with the same heads into ties and
// removes every other slur, so a generated page carries ties but no slurs.
// The page pipeline calls FinishPage before the page joins the score; the
// score editor uses setSTTiming on a byte range of a channel.
#pragma once

// Finishes the slurs and ties of temporary channels 1 to readScan's stave
// count - 1; returns 1.
int FinishPage();
// Fills in the extents of the slur records from byte start to *end.
void setSTTiming(char* channel, int start, int* end);
// Turns slurs of the byte range that join two chords with the same heads
// into ties; `stave` (the first stave is 1) says whether heads are compared
// by string (tablature) or by staff position.
void setSlurs(char* channel, int start, int end, int stave);
// Turns every slur record of the range into a removed record.
void invalidateSlurs(char* channel, int start, int end);
