// The working state of one call of the writer of score records, shared by
// its driver (record_writer.cpp) and the writers of symbol records
// (symbol_records.cpp), chord records (chord_records.cpp) and attached
// objects (attached_records.cpp). Nothing outside the writer includes it.
//
// Every record goes through writerEmit, which grows the temporary channel
// as needed, and adds one box to readScan through addBox.
#pragma once

#include <cstdint>

#include "score/editor/core/page_objects.h"

inline constexpr int kWriterVoices = 4;            // tuplet and slur slots per channel
inline constexpr int kMaxMergedNotes = 64;         // notes remembered per chord
inline constexpr int kMaxChordHeads = 31;          // the 5-bit head count of a chord record
inline constexpr int16_t kMarkedSameTime = -1000;  // note::staveTop while it waits to form its own chord

// The lists of the system being written and the counts the writer may read.
struct WriterLists {
  symbol* symbols;
  int nSymbols;
  note* notes;
  int nNotes;
  slurtie* slurties;
  hairpin* hairpins;
  text16* texts16;
  int* nTexts16;
  text256* texts256;
  int* nTexts256;
  guitarframe* frames;
  int* nFrames;
  stave* staves;
  int first, last;
  int refused;  // objects not written because the box table was full
};

// A tuplet waiting for its number text: where its group would go.
struct WriterTuplet {
  bool open = false;
  int32_t offset = -1;  // channel offset of the insertion, -1 none
  int boxIndex = 0;
  int count = 0;   // notes
  int length = 0;  // 128th notes
  int text = -1;   // short text holding the number, -1 none
};

// An open slur or tie: its slurtie and byte 1 of its group record.
struct WriterSlur {
  int slur = -1;
  int32_t offset = -1;  // -1: the slot is free
  int chords = 0;
};

// One channel being written.
struct WriterChannel {
  WriterLists* lists;
  int channel;
  int staveIndex;   // stave of the system, channel - 1
  int staveRecord;  // its stave record, -1 when it has none
  WriterTuplet tuplets[kWriterVoices];
  WriterSlur slurs[kWriterVoices];
  int sameTime = 0;  // same-time state carried to the next chord
  bool failed = false;
};

// A text of either list, by attachment ref.
struct WriterText {
  const char16_t* units;
  int length;  // units before the terminator
  int16_t* type;
  int16_t left, top, right, bottom, y, barsSpanned;
};

// ---- record_writer.cpp ----

// Appends bytes to the channel, growing it first; false (and w.failed)
// when it cannot grow.
bool writerEmit(WriterChannel& w, const uint8_t* bytes, int n);
int32_t writerLength(const WriterChannel& w);
// The channel's bytes from offset (valid until the next writerEmit).
uint8_t* writerAt(WriterChannel& w, int32_t offset);
// Inserts bytes at offset, moving the rest of the channel up.
bool writerInsert(WriterChannel& w, int32_t offset, const uint8_t* bytes, int n);
// Adds a box to readScan (the table keeps at most kMaxBoxes; further boxes
// replace the last one). The seconds are set only when given.
void addBox(int x1, int x2, int y1, int y2);
void addBox(int x1, int x2, int y1, int y2, float seconds);
// Relative offsets (sign-magnitude bytes) from a pixel distance:
// truncated toward zero, or rounded half away from zero.
uint8_t relativeOffset(double pixels);
uint8_t relativeOffsetRounded(double pixels);
// The vertical middle of the channel's stave record (0 without one).
int staveMiddle(const WriterChannel& w);
// Finds the text that an attachment's ref names; false when there is none.
bool lookupText(const WriterLists& l, int32_t ref, WriterText* out);

// ---- symbol_records.cpp ----

// Writes symbol i (taken as the next object of the channel).
void writeSymbolRecord(WriterChannel& w, int i);

// ---- chord_records.cpp ----

// Writes the chord that note i heads, with the chords at the same time.
void writeChordRecord(WriterChannel& w, int i);
// Closes the tuplet slot of a voice, inserting its group when a number
// text announced exactly as many notes.
void sealTuplet(WriterChannel& w, int voice);
// The tuplet group of a kind-192 attachment.
void writeTupletGroup(WriterChannel& w, int32_t ref, int voice, int x1, int x2, int y1, int y2);
int noteAccidental(const note* notes, int i);
int TailNoteOverlap(const note* notes, int i, int j, float h);
int CompatibleTails(const note* notes, int i, int j, float h);
int compatibleSametimeOverlap(const note* notes, int nNotes, const symbol* symbols, int nSymbols, int i, int j,
                              int shift, bool strict);

// ---- attached_records.cpp ----

// Walks over the attachments of note or symbol i from *pos: the next kind
// that qualifies (flag 0: ends of hairpins, slurs and ties; otherwise marks,
// starts, chord diagrams, tuplets, pedals and ornaments), its ref in *ref;
// -1 at the end.
int sthAttached(const note* notes, int i, int* ref, int flag, int* pos, const slurtie* slurties,
                const hairpin* hairpins);
int sthAttachedSymbol(const symbol* symbols, int i, int* ref, int flag, int* pos, const slurtie* slurties,
                      const hairpin* hairpins);
// The next unconsumed attached text from *pos, as its record code; -1 at
// the end.
int textAttached(const WriterLists& l, int i, int* ref, int* pos);
int textAttachedSymbol(const WriterLists& l, int i, int* ref, int* pos);
// Writes a pedal or ornament group for an attachment of kind 208..215.
void MakeFloatingSymbol(WriterChannel& w, int kind, int32_t ref, const appenditure& a);
// Writes the record of an attached text of record code `code` anchored at
// anchorLeft; a rest anchor passes over italic texts and truncates the
// chord symbol's height. A tuplet number goes to the slot of `voice`.
void writeAttachedText(WriterChannel& w, int code, int32_t ref, int anchorLeft, int voice, bool restAnchor);
// Writes the guitar chord record of frame f anchored at anchorLeft.
void writeGuitarFrame(WriterChannel& w, int32_t f, int anchorLeft);
