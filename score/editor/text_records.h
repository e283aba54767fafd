// The score's texts as the editor sees them: which misc subtypes are texts
// attached to a note (relative: small offsets from the note, half
// millimetres) and which are texts of the page (absolute: a position in
// tenths of a millimetre); reading a text out of its record and writing a
// text with its position into the misc template; and the builders of new
// staff texts and page texts. Texts are 8-bit with a one-byte length up to
// score version 2 and 16-bit units with a two-byte length from version 3.
// Main thread only.
#pragma once

#include <cstdint>

inline constexpr short kDefaultStaffTextStrings = 396;  // 396 to 401: dynamic ... plain text
inline constexpr short kDefaultPageTextStrings = 1229;  // 1229 to 1233: title ... copyright

bool RelativeText(unsigned char subtype);
bool AbsoluteText(unsigned char subtype);

// The text kind of a position in the text-style menus: note-attached
// positions 0 to 8 are 21, 22, 23, 1, 4, 0, 9, 10, 12; page positions 0 to
// 5 are 5, 25, 6, 7, 8, 17; anything else 0. The one-index form counts
// both groups, the page group from 10.
int TextComboItem(bool relative, unsigned position);
int TextComboItem(unsigned index);

// The text of a text record as a new buffer of 16-bit units (the caller
// deletes it with delete[]), zero-terminated, with room for 1024 further
// units; null for a record that is not a text. The text ends at the
// record's end and never reads past recordBytes (the bytes the caller
// knows to be there; 0 trusts the record's length field).
char16_t* getTextEditBlockText(const char* record, int32_t recordBytes = 0);

// Writes a text record of subtype, text and position into record (the misc
// template): for a relative subtype (x, y) are window offsets from the
// note, for an absolute one a document position (clamped to 0...65535
// tenths of a millimetre). False, with the record unchanged, for a subtype
// that is no text or a text longer than the score's version can hold.
bool fillTextBlock(char* record, int subtype, const char16_t* text, int x, int y);

// Staff texts: kind 0 dynamic, 1 technique, 2 tempo, 3 lyric, 4 plain
// text, 256 rehearsal mark, from their default strings; attached to the
// selected note or rest at once, or waiting to be placed.
void CreateStaffText(int kind);
// Attaches a staff text record after the single selection: dynamics,
// lyrics and plain texts below it, rehearsal marks, techniques and tempi
// above; other subtypes are not attached.
void AddStaffTextToNote(char* record);
// Page texts: kind 5 title, 6 subtitle, 7 composer, 8 lyricist, 9
// copyright, waiting to be placed.
void CreateSystemText(int kind);
// Stores a page text at document point (x, y) of the shown page, at the end
// of the page's texts; only with nothing selected.
void AddSystemTextToPage(char* record, int x, int y);
// Makes editrectn a new drawn entry at the end of the shown page's texts
// in channel 0 (in front of the page's end marker), for a page text about
// to be inserted before it; false when the drawn-object index is full.
bool selectEndOfPageTexts();
