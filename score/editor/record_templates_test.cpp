// Tests of the record templates a new object starts from and of the record
// predicates the drags and deletions rely on.
#include "score/editor/record_templates.h"

#include <gtest/gtest.h>

#include <vector>

#include "score/doc/score_test_util.h"

namespace {

// Views the char buffer as unsigned bytes so that values from 0x80 compare correctly. n must not
// exceed the template's size.
Bytes templateBytesOf(const char* block, int n) {
  return Bytes(reinterpret_cast<const uint8_t*>(block), reinterpret_cast<const uint8_t*>(block) + n);
}

TEST(RecordTemplates, StartUpWritesTheDefaultOfEveryKind) {
  ednotesBlock[1] = 0x7F;  // left over from an earlier object
  edmiscBlock[3] = 'x';
  setupEditor();
  const struct {
    const char* name;
    int kind;
    Bytes bytes;
  } cases[] = {
      {"barline", 0, {0x00}},
      {"treble clef", 1, {0x09, 0x00}},
      {"one flat", 2, {0x12}},
      {"4/4", 3, {0x23, 0x25}},
      {"quarter note without notes, voice 0", 4, {0x04, 0x14, 0x00, 0x00, 0x00}},
      {"quarter rest", 5, {0x55, 0x00}},
      {"tuplet group", 6, {0x86, 0x60, 0x00, 0x03, 0x02}},
      {"empty staff text", 7, {0x07, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the leading bytes that make up the default record are compared; a template can be far
    // longer, such as 37 bytes for a note whose default has 5.
    EXPECT_EQ(templateBytesOf(templateForKind(c.kind), static_cast<int>(c.bytes.size())), c.bytes);
    EXPECT_GE(templateBytes(c.kind), static_cast<int>(c.bytes.size()));
  }
  // The longest record of each kind fits its template.
  EXPECT_EQ(templateBytes(4), 5 + 32);
  // An empty text record takes 4 bytes, and its 16-bit length allows up to 65535 bytes of text
  // behind them.
  EXPECT_EQ(templateBytes(7), 65535 + 4);
}

// In a misc record bits 3-7 of byte 0 give the subtype: 0x5F is 11, 0x87 is 16, 0xCF is 25 and
// 0xD7 is 26. Dragging ends at 25 and leaves out 11 and 16, so these rows test both sides of each
// limit.
TEST(RecordTemplates, PredicatesReadTheMarksOfEachKind) {
  const struct {
    const char* name;
    Bytes record;
    // Visible and deleted are separate answers. A deleted group still counts as visible, because
    // objectVisible tests no group marks, so a caller has to ask objectDeleted too. A screen-only
    // time signature is invisible yet not deleted.
    bool visible, deleted, horizontal, vertical;
  } cases[] = {
      {"barline", {0x08}, true, false, true, false},
      {"end of a system", {0x80}, false, false, true, false},
      {"hidden clef", {0x09, 0x08}, false, false, true, false},
      {"hidden key", {0x92}, false, false, true, false},
      {"screen-only time signature", {0x23, 0x0D}, false, false, true, false},
      {"void time signature", {0x23, 0x85}, false, true, true, false},
      {"note", {0x0C, 0x14, 0, 0, 0, 16}, true, false, true, false},
      {"hidden rest still stops a drag", {0x55, 0x20}, true, false, true, false},
      {"tuplet", {0x86, 0x60, 0, 3, 2}, true, false, false, true},
      {"slur", {0x8E, 0, 0, 0x40, 0x88}, true, false, true, true},
      {"deleted group", {0xFE, 0, 0, 0, 0}, true, true, false, false},
      {"staff text", {0x07, 1, 0, 0}, true, false, true, true},
      {"staff position text", {0x87, 1, 0, 0}, true, false, false, false},
      {"subtype 11", {0x5F, 1, 0, 0}, true, false, false, false},
      {"fingering", {0x7F, 1, 0, 0}, true, false, true, true},
      {"subtitle (25)", {0xCF, 1, 0, 0}, true, false, true, true},
      {"byte 0 from 208", {0xD7, 1, 0, 0}, true, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(objectVisible(rec(c.record)), c.visible);
    EXPECT_EQ(objectDeleted(rec(c.record)), c.deleted);
    EXPECT_EQ(canDragHorizontally(rec(c.record)), c.horizontal);
    EXPECT_EQ(canDragVertically(rec(c.record)), c.vertical);
  }
}

// This is not two's complement: 0x85 is the sign bit and magnitude 5, so -5, and 0x80 is a
// negative zero that reads as 0.
TEST(RecordTemplates, SignAndMagnitudeFields) {
  EXPECT_EQ(resolveNegativeFlag8(0x05), 5);
  EXPECT_EQ(resolveNegativeFlag8(0x85), -5);
  EXPECT_EQ(resolveNegativeFlag8(0x80), 0);
  EXPECT_EQ(resolveNegativeFlag16(0x7FFF), 32767);
  EXPECT_EQ(resolveNegativeFlag16(0x8001), -1);
  EXPECT_EQ(resolveNegativeFlag16(0x18001), -1);  // only the low 16 bits count
}

}  // namespace
