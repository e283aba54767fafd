// The fields of a guitar chord record (a misc record of sub-kind 14): its
// two display flags, the chord diagram's first fret and six strings, and
// the chord symbol's root, type and bass, packed into five bytes of chord
// data. These accessors are the only code that packs and unpacks them: the
// chord-diagram dialog, the object builders and the renderer call them.
// The chord data start at byte 4 of the record up to score version 2 and at
// byte 5 from version 3 (CurrentScoreVersion, score/doc/score_records.h).
//
// Every accessor answers 0 (or false, or does nothing) for a record that is
// not a guitar chord. The setters do not mask their values: the caller
// keeps the first fret within 0-15, strings 0-7, key and bass 0-31 and the
// type 0-63.
#pragma once

struct guitarframe;  // the chord diagram (score/editor/core/page_objects.h)

// String values of a diagram: 0 open, 1-6 the fret stopped counted from
// the first fret, 7 not played.
inline constexpr int kGuitarStrings = 6;
inline constexpr int kGuitarStringNotPlayed = 7;

// The offset of the chord data (4 or 5) when the record is a guitar chord
// (byte 0 kind 7, sub-kind 14, length byte 7), else 0.
int isGuitarChordBlock(const char* record);
int GuitarChordBlockKey(const char* record);
int GuitarChordBlockType(const char* record);
int GuitarChordBlockBass(const char* record);
bool GuitarChordBlockDisplayText(const char* record);
bool GuitarChordBlockDisplaySymbol(const char* record);
// Unpacks the first fret and the six strings into the frame.
bool GuitarChordBlockSymbol(const char* record, guitarframe* frame);
// Sets the diagram flag and packs the frame's first fret and strings; the
// symbol flag, root, type and bass stay.
bool SetGuitarChordBlockSymbol(char* record, bool showDiagram, const guitarframe* frame);
// Sets the symbol flag and the root, type and bass; the diagram stays.
void SetGuitarChordBlockText(char* record, bool showText, int key, int type, int bass);
