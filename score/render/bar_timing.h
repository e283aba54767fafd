// The bar timing check of the score window: every bar whose voices do not
// add up to the time signature in force is counted, put in the bad-bar
// list the editor's rhythm-error list reads, and marked above its closing
// barline (a sign, too long or too short, and the missing or surplus time
// as note symbols, with a red frame above and below the bar); a bar that
// runs into the end of a system without a closing barline gets a red
// dotted double line. Also the number of the bar a record lies in, which
// the page walk prints at the start of each system.
//
// The check reads the stave channels of the score in memory
// (score/doc/score_channels.h), times each bar with the editor core's bar
// table (score/editor/core/bar_table.h) and finds barlines on the page in
// the drawn-object index (drawn_objects.h). The page walk runs it after it
// has drawn the page; the score editor's page-reading test asks it through
// IEditorCoreCalls. Main thread only.
//
// Durations are beat units: a whole note is 1024.
#pragma once

#include <cstdint>

// An entry of the bad-bar list: two ordering words (the system of the bar,
// counted from the channel's start, and the bar's number within the
// system), the stave channel and the byte offset of the bar's closing
// barline in it.
struct BadTimingPos {
  int32_t system;
  int32_t bar;
  int32_t stave;
  int32_t offset;
};
inline constexpr int kMaxBadBars = 256;  // entries of a bad-bar list

// Messages drawn beside a voice that is too long or too short.
inline constexpr short kMsgBarTooLong = 622;
inline constexpr short kMsgBarTooShort = 623;

// The bar timing check. Unless draw is true and "Show bad timing" is on it
// returns at once and changes nothing, the counts included. Otherwise the
// counts it is given start at 0 and hasTimeSig at false; it walks the
// stave channels of page (from 1, or -1 for the page shown, CurrentPage),
// counts the bars closed on that page and the bad ones, fills the list
// (at most kMaxBadBars entries) and orders it, and marks the bad bars that
// were drawn. Always true.
bool reportBadTiming(bool draw, int* bars, int* badBars, bool* hasTimeSig, int page, BadTimingPos* list);

// What the marks of one bad bar show: for each faulty voice (in the order
// 3, 2, 1, 0) whether it is too long, the difference from the bar length
// and the note symbols that spell it ("timecount" w, w from 8 down to 0,
// each 8 << w beat units, then up to three "rdot" for the remainder).
struct TimingVoiceMark {
  int voice;
  bool tooLong;
  int difference;  // beat units, not negative
  int symbols[9];  // symbols[w]: how many "timecount" w
  int dots;        // "rdot" after the symbols
};
struct BarTimingMarks {
  int x, top, height;  // drawing form (y upward), document units
  int barStartX;
  bool current;  // the bar selected in the rhythm-error list: solid frame
  int nVoices;
  TimingVoiceMark voices[4];
};

// The marks a bar's voice times call for, nVoices 0 when the bar is right:
// the expected length is beats << unit << 3 (1024 when beats is -1); a
// voice is off when it differs by 8 or more (16 with a tuplet open).
// With keepEmpty a first voice without time counts as empty rather than
// full; the other voices without time are not in use and never marked.
BarTimingMarks beatCountMarks(const int times[4], int beats, int unit, const bool tupletOpen[4], bool keepEmpty);

// Marks one bar (when "Show bad timing" is on) and clears times and
// tupletOpen.
void drawbeatcount(int times[4], int beats, int unit, int x, int top, bool tupletOpen[4], bool keepEmpty, int barStartX,
                   int height, bool current);
// The dotted double line at x over a stave of that top and height, for a
// bar without its closing barline.
void drawMissingBarlineWarning(int x, int top, int height);

// Draws the marks of a bar and the missing-barline mark with the
// renderer's drawing primitives and music font (red frames RGB(255, 0,
// 64), the voices' palette colours 56-59).
void drawBarTimingMarks(const BarTimingMarks& marks);
void drawMissingBarlineMark(int x, int top, int height);

// The number of the bar that holds the record at offset of stave channel
// stave; page counts from 0. 1 for an offset before the first barline, a
// negative offset, or a channel that is not a stave.
int calcBarNumber(int page, int stave, int offset);
