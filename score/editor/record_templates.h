// The editor's record templates and record predicates. Each of the eight
// record kinds of a stave channel (score/doc/score_records.h) has one
// template buffer that holds the longest record of its kind; setupEditor
// fills them with the defaults of a new object at start-up, and the
// builders, the keypad and the keyboard change them, so a template keeps
// its last contents as the default for the next object of its kind. The
// edit block (selection.h) points at one of them. The predicates tell
// whether a record is visible, deleted or may be dragged.
#pragma once

#include <cstdint>

inline constexpr int kNoteTemplateBytes = 37;     // five fixed bytes and up to 32 note bytes
inline constexpr int kMiscTemplateBytes = 65539;  // 16-bit text length and three further bytes

extern char edbarlineBlock[1];
extern char edclefBlock[2];
extern char edkeysigBlock[1];
extern char edtimesigBlock[2];
extern char ednotesBlock[kNoteTemplateBytes];
extern char edrestBlock[2];
extern char edgroupingBlock[5];
extern char edmiscBlock[kMiscTemplateBytes];

// The template of record kind 0-7 (byte 0 bits 0-2) and its size in bytes.
char* templateForKind(int kind);
int templateBytes(int kind);

// Writes the default template bytes and empties the undo ring. Called once
// at start-up by the shell's initialisation of the score side.
void setupEditor();

// Record predicates; each takes a record's first byte.
bool objectVisible(const char* record);
bool objectDeleted(const char* record);
bool canDragHorizontally(const char* record);
bool canDragVertically(const char* record);

// Sign-and-magnitude fields: bit 7 (bit 15) the sign, the rest the
// magnitude.
int resolveNegativeFlag8(unsigned char v);
int resolveNegativeFlag16(unsigned int v);
