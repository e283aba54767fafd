// Tuplets of the score editor: a tuplet is a group record (kind 6, type 0)
// in front of the first note or rest it covers, giving its number, bracket,
// span and unit duration. They are made from the tuplet dialog, from the
// keyboard's quick tuplets and by placing or pasting a waiting tuplet; a
// new one may neither start inside another tuplet of its voice nor run
// into the next one. Durations are span units: a whole note 128, a quarter
// 32. Main thread only.
#pragma once

inline constexpr short kMsgTupletNesting = 487;      // the note lies inside a tuplet of its voice
inline constexpr short kMsgTupletOverlapping = 488;  // the tuplet would run into the next one
inline constexpr short kMsgTupletNumbers = 489;      // the dialog's numbers are out of range

// From the tuplet dialog: n notes in the time of m (0: the usual count),
// with a bracket when bracket is set. A single selection gets the tuplet at
// once; otherwise it waits to be placed.
void CreateTuplet(int n, int m, bool bracket);
// Attaches a tuplet of n notes in the time of m to the single selection.
void CreateQuickTuplet(int n, int m, bool bracket);
// Attaches the tuplet template (its byte 4 holding m until then) to the
// selected note or rest; selected is the selected record's bytes.
void AddTupletToNote(char* tuplet, char* selected);
// Whether drawn object `position` lies inside an earlier tuplet of voice.
bool NestingTuplet(int position, int voice);
// Whether a tuplet of voice starts before `total` units of that voice have
// passed from drawn object `position`.
bool OverlappingTuplet(int position, int voice, int total);
// Sets (bracket) or clears the bracket of every tuplet of every channel in
// use, on every page, and redraws the score window.
void applyTupletFormat(bool bracket);
