// The record templates and record predicates (see record_templates.h).
// setupEditor also empties the undo ring and removes the rings that ended
// copies of the program left behind.
#include "score/doc/record_fields.h"
#include "score/editor/record_templates.h"

#include <cstring>

#include "score/editor/undo.h"

char edbarlineBlock[1];
char edclefBlock[2];
char edkeysigBlock[1];
char edtimesigBlock[2];
char ednotesBlock[kNoteTemplateBytes];
char edrestBlock[2];
char edgroupingBlock[5];
char edmiscBlock[kMiscTemplateBytes];

namespace {

// Record kinds (byte 0 bits 0-2).
enum Kind { kBarline, kClef, kKeysig, kTimesig, kNote, kRest, kGroup, kMisc };

// Misc records that can be dragged: byte 0 below 208 and a subtype other
// than 11 (unused) and 16 (staff position).
bool miscDraggable(const char* record) {
  const int subtype = miscRecordType(record);
  return subtype < 26 && subtype != 11 && subtype != kMiscStaveStart;
}

}  // namespace

char* templateForKind(int kind) {
  static char* const kTemplates[8] = {edbarlineBlock, edclefBlock, edkeysigBlock,   edtimesigBlock,
                                      ednotesBlock,   edrestBlock, edgroupingBlock, edmiscBlock};
  return kTemplates[kind & 7];
}

int templateBytes(int kind) {
  static const int kBytes[8] = {sizeof edbarlineBlock,  sizeof edclefBlock,  sizeof edkeysigBlock,
                                sizeof edtimesigBlock,  sizeof ednotesBlock, sizeof edrestBlock,
                                sizeof edgroupingBlock, sizeof edmiscBlock};
  return kBytes[kind & 7];
}

void setupEditor() {
  static const uint8_t kClef[] = {0x09, 0x00}, kTime[] = {0x23, 0x25}, kNoteT[] = {0x04, 0x14, 0x00, 0x00, 0x00},
                       kRestT[] = {0x55, 0x00}, kGroupT[] = {0x86, 0x60, 0x00, 0x03, 0x02},
                       kMiscT[] = {0x07, 0x00, 0x00, 0x00};
  std::memset(ednotesBlock, 0, sizeof ednotesBlock);
  std::memset(edmiscBlock, 0, sizeof edmiscBlock);
  edbarlineBlock[0] = 0x00;
  edkeysigBlock[0] = 0x12;
  std::memcpy(edclefBlock, kClef, sizeof kClef);
  std::memcpy(edtimesigBlock, kTime, sizeof kTime);
  std::memcpy(ednotesBlock, kNoteT, sizeof kNoteT);
  std::memcpy(edrestBlock, kRestT, sizeof kRestT);
  std::memcpy(edgroupingBlock, kGroupT, sizeof kGroupT);
  std::memcpy(edmiscBlock, kMiscT, sizeof kMiscT);
  resetUndoBuffer();
  removeEndedCopiesUndoFolders();
}

bool objectVisible(const char* record) {
  switch (recordKind(record)) {
    case kBarline: return !isMarkerRecord(record);
    case kKeysig: return !keyRecordHidden(record);
    case kClef: return !clefRecordHidden(record);
    case kTimesig: return !timeRecordNotPrinted(record) && !timeRecordHidden(record);
    // A hidden normal rest is still drawn on screen, so it stops a drag like
    // any rest; a multirest has no hidden flag (that bit is its bar count).
    case kRest: return true;
    default: return true;
  }
}

bool objectDeleted(const char* record) {
  if (recordKind(record) == kTimesig) return timeRecordHidden(record);
  return isSkippedGroup(record);
}

bool canDragHorizontally(const char* record) {
  const int kind = recordKind(record);
  if (kind == kGroup) {
    const int subtype = GroupRecord(record).type();
    return subtype == kGroupSlur || subtype == kGroupTie || subtype == kGroupPedal || subtype == kGroupOrnament;
  }
  if (kind == kMisc) return miscDraggable(record);
  return true;
}

bool canDragVertically(const char* record) {
  const int kind = recordKind(record);
  if (kind == kGroup) {
    const int subtype = GroupRecord(record).type();
    return subtype == kGroupTuplet || subtype == kGroupSlur || subtype == kGroupTie || subtype == kGroupPedal ||
           subtype == kGroupOrnament;
  }
  if (kind == kMisc) return miscDraggable(record);
  return false;
}

int resolveNegativeFlag8(unsigned char v) { return decodeSignMagnitude(v); }

int resolveNegativeFlag16(unsigned int v) { return decodeSignMagnitude16(static_cast<int>(v & 0xFFFF)); }
