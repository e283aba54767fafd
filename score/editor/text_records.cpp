// The editor's text records (see text_records.h).
#include "score/doc/record_fields.h"
#include "score/editor/text_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "runtime/text.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/editor/attaching.h"
#include "score/editor/drawn_records.h"
#include "score/editor/editor_calls.h"
#include "score/editor/keypad_objects.h"
#include "score/editor/record_edits.h"
#include "score/editor/record_templates.h"
#include "score/editor/selection.h"
#include "score/generate/layout_state.h"
#include "score/render/drawn_objects.h"
#include "score/render/renderer_state.h"

namespace {

// Sorts misc subtypes into note texts and page texts, and turns a text with its position into
// record bytes and back, in the layout CurrentScoreVersion asks for. The two Create functions put
// a default text into the misc template; the two Add functions insert a finished record through
// the shared editing state. That state (editrectn, InsertBefore and the box) has to be set before
// the insert, which works from it. The reader and fillTextBlock must agree on the header sizes, or
// a text does not read back as it was written.
constexpr uint32_t bit(int s) { return 1u << s; }
constexpr uint32_t kRelative = bit(0) | bit(1) | bit(2) | bit(3) | bit(4) | bit(9) | bit(10) | bit(12) | bit(21) |
                               bit(22) | bit(23);
// Subtype 20 is a page text here although TextComboItem has no menu position for it. No bit may
// stand in both masks, as the reader and fillTextBlock test the relative one first.
constexpr uint32_t kAbsolute = bit(5) | bit(6) | bit(7) | bit(8) | bit(17) | bit(20) | bit(25);
constexpr size_t kExtraUnits = 1024;  // room a caller may add to a read text

bool wide() { return CurrentScoreVersion >= 3; }
// Bytes of the misc header: byte 0 and the length field.
int headerBytes() { return wide() ? 3 : 2; }

// A sign-and-magnitude offset byte: bit 7 the sign, 0 to 127 steps.
uint8_t offsetByte(int v) { return static_cast<uint8_t>(v < 0 ? 0x80 + std::min(-v, 127) : std::min(v, 127)); }

// A document coordinate as tenths of a millimetre on the page.
uint16_t pagePosition(int documentUnits) {
  // The clamp comes before the cast so that a position off the page does not wrap: at one unit per
  // tenth, -40 gives 0 and 100000 gives 65535.
  const double tenths = mm0_1topix > 0 ? documentUnits / mm0_1topix : 0.0;
  return static_cast<uint16_t>(std::clamp(tenths, 0.0, 65535.0));
}

void putU16(char* r, int at, unsigned v) {
  r[at] = static_cast<char>(v & 0xFF);
  r[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// The record's length from its length field, bounded by recordBytes when
// that is known.
int32_t recordLength(const char* r, int32_t recordBytes) {
  const int32_t stated = getnumbytes(r);
  return recordBytes > 0 ? std::min(stated, recordBytes) : stated;
}

// The text as stored: 8-bit characters or 16-bit units low byte first. An
// 8-bit text drops what the code page cannot hold.
std::vector<uint8_t> storedText(const char16_t* text) { return attaching::recordText(text ? text : u""); }

// The numbered default text of a builder, at most 256 units.
std::u16string defaultText(short id) {
  char16_t buffer[257] = {};
  UniLoadString(0, id, buffer, 257);
  return buffer;
}

}  // namespace

// 0 is also the kind at note position 5, so a caller cannot tell that position from one past the
// table.
int TextComboItem(bool relative, unsigned position) {
  static constexpr int kNoteKinds[] = {21, 22, 23, 1, 4, 0, 9, 10, 12};
  static constexpr int kPageKinds[] = {5, 25, 6, 7, 8, 17};
  if (relative) return position < std::size(kNoteKinds) ? kNoteKinds[position] : 0;
  return position < std::size(kPageKinds) ? kPageKinds[position] : 0;
}

// Index 12 is page position 2, kind 6; index 9 lies past the nine note kinds and gives 0.
int TextComboItem(unsigned index) { return index < 10 ? TextComboItem(true, index) : TextComboItem(false, index - 10); }

// The range test must come first, as shifting a 32-bit value by 32 or more is undefined.
bool RelativeText(unsigned char subtype) { return subtype < 32 && (kRelative & bit(subtype)); }
bool AbsoluteText(unsigned char subtype) { return subtype < 32 && (kAbsolute & bit(subtype)); }

char16_t* getTextEditBlockText(const char* record, int32_t recordBytes) {
  const uint8_t subtype = static_cast<uint8_t>(miscRecordType(record));
  int32_t first;  // the text's first byte
  // Kind byte, length field and two offset bytes put the text at byte 5 in version 3 and byte 4
  // before it; an ending has one more byte in front.
  if (RelativeText(subtype)) first = (subtype == kMiscEnding ? 5 : 4) + (wide() ? 1 : 0);
  else if (AbsoluteText(subtype)) first = wide() ? 7 : 6;
  else return nullptr;
  const int32_t length = recordLength(record, recordBytes);
  // A record cut inside its header yields an empty text, not null: 2 bytes less 5 becomes 0.
  const int32_t bytes = std::max(0, length - first);
  // Half a unit at the end is dropped: 5 text bytes make 2 units.
  const size_t units = wide() ? static_cast<size_t>(bytes / 2) : static_cast<size_t>(bytes);
  auto* out = new char16_t[units + kExtraUnits + 1]();
  const auto* r = reinterpret_cast<const uint8_t*>(record) + first;
  for (size_t i = 0; i < units; ++i)
    out[i] = wide() ? static_cast<char16_t>(r[2 * i] | (r[2 * i + 1] << 8)) : static_cast<char16_t>(r[i]);
  if (wide()) correctUnicodeByteOrder(out, static_cast<unsigned>(units));
  return out;
}

bool fillTextBlock(char* record, int subtype, const char16_t* text, int x, int y) {
  // Tested before the casts below, where 256 would wrap to subtype 0.
  if (subtype < 0 || subtype > 31) return false;
  const std::vector<uint8_t> stored = storedText(text);
  const int n = static_cast<int>(stored.size());
  const int o = headerBytes();
  if (RelativeText(static_cast<unsigned char>(subtype))) {
    // The third byte of an ending is skipped, not written, so the value already in the record
    // stays.
    const int h = o + (subtype == kMiscEnding ? 3 : 2);  // the text's first byte
    const int length = h + n - o;                        // the bytes after the header
    // All refusals come before the first write. In version 2 the length byte leaves room for 2
    // offset bytes and 253 characters.
    if (length > (wide() ? kMiscTemplateBytes - o : 255)) return false;
    // Takes the zoom out of the window offset: at 200 percent, 30 pixels count as 15.
    const double z = outimageZoom > 0 ? outimageZoom / 100.0 : 1.0;
    const int dx = static_cast<int>(CScoreRenderer::WindowDToDocD(static_cast<int>(x / z)) * impixtomm0_5);
    const int dy = static_cast<int>(CScoreRenderer::WindowDToDocD(static_cast<int>(y / z)) * impixtomm0_5);
    // The subtype sits above the three kind bits: tempo, 23, gives 23 * 8 + 7 = 0xBF.
    record[0] = static_cast<char>(subtype * 8 + kBlockMisc);
    if (wide()) putU16(record, 1, static_cast<unsigned>(length));
    else record[1] = static_cast<char>(length);
    record[o] = static_cast<char>(offsetByte(dx));
    record[o + 1] = static_cast<char>(offsetByte(dy));
    std::memcpy(record + h, stored.data(), stored.size());
    return true;
  }
  if (AbsoluteText(static_cast<unsigned char>(subtype))) {
    const int length = 4 + n;
    if (length > (wide() ? kMiscTemplateBytes - o : 255)) return false;
    // Has to precede pagePosition, which divides by mm0_1topix.
    attaching::setConversionFactors();
    record[0] = static_cast<char>(subtype * 8 + kBlockMisc);
    if (wide()) putU16(record, 1, static_cast<unsigned>(length));
    else record[1] = static_cast<char>(length);
    putU16(record, o, pagePosition(x));
    putU16(record, o + 2, pagePosition(y));
    std::memcpy(record + o + 4, stored.data(), stored.size());
    return true;
  }
  return false;
}

void CreateStaffText(int kind) {
  struct Style {
    int kind, subtype;
    short text;
    int8_t y;
  };
  // The last number is the start offset in half millimetres; its sign must match the side
  // AddStaffTextToNote picks, 5 above and -7 below.
  static constexpr Style kStyles[] = {
      {0, kMiscDynamic, 396, -7}, {1, kMiscTechnique, 397, 5}, {2, kMiscTempo, 398, 5},
      {3, kMiscLyric, 399, -7},   {4, kMiscStaffText, 401, -7}, {256, kMiscRehearsal, 400, 5},
  };
  const Style* style = nullptr;
  for (const Style& s : kStyles)
    if (s.kind == kind) style = &s;
  if (!style) return;
  std::vector<uint8_t> data{0, offsetByte(style->y)};
  const std::vector<uint8_t> text = storedText(defaultText(style->text).c_str());
  data.insert(data.end(), text.begin(), text.end());
  attaching::buildMisc(style->subtype, data);
  attaching::attachOrPlace([](char* r, char*) { AddStaffTextToNote(r); }, false);
}

void AddStaffTextToNote(char* record) {
  if (editrectn < 0) return;
  const int subtype = miscRecordType(record);
  const bool below = subtype == kMiscStaffText || subtype == kMiscLyric || subtype == kMiscDynamic;
  const bool above = subtype == kMiscRehearsal || subtype == kMiscTechnique || subtype == kMiscTempo;
  if (!below && !above) return;
  attaching::setConversionFactors();
  // The box holds left, right, top and bottom in this order.
  const int16_t* b = drawn_records::boxOf(editrectn);
  const int y = above ? b[2] : b[3];
  // 0 inserts the text after the selected record, 1 would put it in front.
  InsertBefore = 0;
  attaching::setBox(b[0], b[1] + static_cast<int>(mm0_5topix * 10), y, y);
  attaching::insertAttached(record);
  if (!g_PastingObject) Editor_Calls().openTextDialog();
}

void CreateSystemText(int kind) {
  // The range test also guards the table index: kind 7 takes entry 2, the composer, and default
  // string 1231.
  if (kind < 5 || kind > 9) return;
  static constexpr int kSubtypes[] = {kMiscTitle, kMiscSubtitle, kMiscComposer, kMiscLyricist, kMiscCopyright};
  const int subtype = kSubtypes[kind - 5];
  // The position bytes keep the template's values.
  const int o = headerBytes();
  // Copied out first because buildMisc writes into the same template. AddSystemTextToPage replaces
  // these four bytes once the point is known.
  std::vector<uint8_t> data(edmiscBlock + o, edmiscBlock + o + 4);
  const std::vector<uint8_t> text = storedText(defaultText(static_cast<short>(kDefaultPageTextStrings + kind - 5)).c_str());
  data.insert(data.end(), text.begin(), text.end());
  attaching::buildMisc(subtype, data);
  OrvAdjust = false;
  PlaceObject();
}

bool selectEndOfPageTexts() {
  if (ndrawndata >= kMaxDrawnObjects) return false;
  // The new text goes in front of the record that ends the page's part of
  // channel 0: its end marker.
  editrectn = ndrawndata;
  const int32_t used = manuscriptPtr[0];
  // The last page ends with two marker bytes, page and score, so 11 used bytes give 9. On other
  // pages the marker is the byte before the next page's start.
  const int32_t end = CurrentPage >= NumPages || CurrentPage < 1 ? used - 2 : PagePtr[CurrentPage][0] - 1;
  drawndata[editrectn] = DrawnEntry{0, 0, 0, 0, 0, std::max(0, end), -1};
  ++ndrawndata;  // the entry counts until the redraw rebuilds the index
  InsertBefore = 1;
  return true;
}

void AddSystemTextToPage(char* record, int x, int y) {
  if (editrectn != -1) return;
  const int32_t stave = currStave;
  currStave = -2;
  if (stave >= 0) CScoreRenderer::RedrawStaff(stave);
  // Put back before the return for a full index, so that currStave is unchanged when no text is
  // added.
  currStave = stave;
  attaching::setConversionFactors();
  const int o = headerBytes();
  putU16(record, o, pagePosition(x));
  putU16(record, o + 2, pagePosition(y));
  if (!selectEndOfPageTexts()) return;
  const double z = outimageZoom > 0 ? outimageZoom / 100.0 : 1.0;
  attaching::setBox(static_cast<int>(x / z), static_cast<int>(x / z), static_cast<int>(y / z), static_cast<int>(y / z));
  crectx1 = x;
  crectx2 = x + static_cast<int>(mm0_5topix * 100);
  crecty1 = y;
  crecty2 = y + 32;
  currStave = editstave = -2;
  editcrectx1 = crectx1 / 2;
  editcrectx2 = crectx2 / 2;
  editcrecty1 = crecty1 / 2;
  editcrecty2 = crecty2 / 2;

  // The text replaces no stored bytes, so the old length is 0 during the update; the real length
  // follows once it is stored.
  OrigBytes = 0;
  editBlock = record;
  editMode = kBlockMisc;
  updateEditor({.storeUndo = true, .recalcAttached = true});
  OrigBytes = getnumbytes(record);
  if (nedmults > 0) {
    // The new record moves the drawn positions up by one, and the text joins as position 0: a
    // selection of 2 and 3 becomes 3, 4 and 0. A full selection does not take it in.
    for (int i = 0; i < std::min(nedmults, kMaxMultSelection); ++i)
      if (editmultn[i] >= 0) ++editmultn[i];
    if (nedmults < kMaxMultSelection) editmultn[nedmults++] = 0;
  }
  if (!g_PastingObject) Editor_Calls().openTextDialog();
}
