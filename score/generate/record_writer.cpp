// The driver of the writer of score records (see record_writer.h): prepares
// the temporary channels, takes the objects of each stave in order of their
// x, writes the stave start records, the page texts of channel 0 and the
// end-of-system markers, and keeps the page's box table. The records of the
// objects themselves are written by symbol_records.cpp, chord_records.cpp and
// attached_records.cpp through the helpers defined here.
#include "score/doc/record_fields.h"
#include "score/generate/record_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/errors.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/stave_geometry.h"
#include "score/editor/core/stave_groups.h"
#include "score/generate/layout_state.h"
#include "score/generate/writer_work.h"

int32_t lastclef[16] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
int32_t lastclefshift[16] = {};
bool BracketTuplets = true;

namespace {

constexpr int kChannelGrowth = 16384;  // bytes a channel grows by at a time
constexpr int kTrebleClef = 2;         // clef codes (record clef type + 1)
constexpr int kBassClef = 8;
constexpr int kNoObject = 8192;                                               // x beyond every object of a page
constexpr uint8_t kMiscStaveStartByte = makeMiscKindByte(kMiscStaveStart);    // 135

// Misc bytes of the page texts of channel 0, by text type.
struct PageTextKind {
  int16_t type;
  uint8_t misc;
};
constexpr PageTextKind kPageTextKinds[] = {
    {1, makeMiscKindByte(kMiscTitle)},     {2, makeMiscKindByte(kMiscComposer)},
    {3, makeMiscKindByte(kMiscLyricist)},  {4, makeMiscKindByte(kMiscCopyright)},
    {17, makeMiscKindByte(kMiscSubtitle)}, {18, makeMiscKindByte(kMiscGeneralText)},
};

// The box table was found full on this page and the user has been told.
bool g_leftOutReported = false;

bool ensureRoom(int c, int n) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const ManHandle* h = manuscriptAreaT_H[c];
    if (h && h->block && int64_t(manuscriptPtrT[c]) + n + 4 <= h->size) return true;
    if (!MoreManMemT(c, std::max(n + 4, kChannelGrowth))) return false;
  }
  const ManHandle* h = manuscriptAreaT_H[c];
  return h && h->block && int64_t(manuscriptPtrT[c]) + n + 4 <= h->size;
}

void putU16(uint8_t* out, int v) {
  out[0] = static_cast<uint8_t>(v & 0xFF);
  out[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

int absoluteUnits(double pixels) { return static_cast<int>(std::trunc(pixels * impixtomm0_2)); }

int textLength(const char16_t* units, int capacity) {
  int n = 0;
  while (n < capacity && units[n] != 0) ++n;
  return n;
}

// Appends a page text record: misc byte, 16-bit length, absolute x and y,
// the text's units.
bool writePageText(WriterChannel& w, uint8_t misc, const char16_t* units, int n, int left, int y) {
  const int length = std::min(2 * n + 4, 65535);
  uint8_t head[7] = {misc};
  putU16(head + 1, length);
  putU16(head + 3, absoluteUnits(left));
  putU16(head + 5, absoluteUnits(y));
  if (!writerEmit(w, head, 7)) return false;
  for (int k = 0; k < n; ++k) {
    uint8_t unit[2];
    putU16(unit, units[k]);
    if (!writerEmit(w, unit, 2)) return false;
  }
  return true;
}

template <typename Text>
bool writePageTexts(WriterChannel& w, Text* texts, int count, int capacity) {
  for (int i = 0; i < count; ++i) {
    Text& t = texts[i];
    const PageTextKind* kind = nullptr;
    for (const PageTextKind& k : kPageTextKinds)
      if (k.type == t.type) kind = &k;
    if (!kind) continue;
    if (readScan.nBoxes >= kMaxBoxes) {
      ++w.lists->refused;
    } else {
      if (!writePageText(w, kind->misc, t.text, textLength(t.text, capacity), t.left, t.y)) return false;
      addBox(t.left, t.right, t.top, t.bottom);
    }
    t.type = kTextConsumed;
  }
  return true;
}

// Called as a call begins: a box table with room means that nothing of this
// page has been left out yet (the page pipeline empties it for every page).
void watchLeftOut() {
  if (readScan.nBoxes < kMaxBoxes) g_leftOutReported = false;
}

void reportLeftOut(int refused) {
  if (refused > 0 && !g_leftOutReported) {
    g_leftOutReported = true;
    Msgs_Report(0, kMsgPageObjectsLeftOut, static_cast<int>(readPage), kMaxBoxes);
  }
}

// The pending note of stave s with the least key, or -1; its left in *left.
int nextNote(const WriterLists& l, int s, int* left) {
  int best = -1, bestKey = 0;
  for (int i = 0; i < l.nNotes; ++i) {
    const note& n = l.notes[i];
    if (n.staveIndex != s || n.state > 5) continue;
    const int key = ((n.left + n.right) / 2 + n.left) / 2;
    if (best < 0 || key < bestKey) best = i, bestKey = key;
  }
  *left = best < 0 ? kNoObject : l.notes[best].left;
  return best;
}

// The pending symbol of stave s with the least left that comes before a
// note whose left edge is noteLeft, or -1.
int nextSymbol(const WriterLists& l, int s, int noteLeft) {
  int best = -1;
  for (int i = 0; i < l.nSymbols; ++i) {
    const symbol& y = l.symbols[i];
    if (y.staveIndex != s || y.state > 5) continue;
    if (best < 0 || y.left < l.symbols[best].left) best = i;
  }
  if (best < 0) return -1;
  const symbol& y = l.symbols[best];
  return (noteLeft >= kNoObject || noteLeft >= (y.left + y.right) / 2) ? best : -1;
}

void writeStaveStart(WriterChannel& w, int systemLeft) {
  const stave& r = w.lists->staves[w.staveRecord];
  uint8_t bytes[7] = {kMiscStaveStartByte, 4, 0};
  putU16(bytes + 3, systemLeft);
  putU16(bytes + 5, absoluteUnits(r.y1));
  if (writerEmit(w, bytes, 7)) addBox(-100, -99, r.y1, r.y2);
}

// Writes every object of one channel; false when the channel cannot grow.
bool writeChannel(WriterLists& l, int c, int systemLeft) {
  WriterChannel w{};
  w.lists = &l;
  w.channel = c;
  w.staveIndex = c - 1;
  w.staveRecord = getStavefromGroup(l.staves, l.last, l.first, w.staveIndex);
  bool staveStartPending = true;
  for (;;) {
    int noteLeft = kNoObject;
    const int n = nextNote(l, w.staveIndex, &noteLeft);
    const int y = nextSymbol(l, w.staveIndex, noteLeft);
    if (staveStartPending) {
      if (w.staveRecord >= 0) writeStaveStart(w, systemLeft);
      staveStartPending = false;
    }
    if (n < 0 && y < 0) break;
    if (readScan.nBoxes >= kMaxBoxes) {
      // No room left in the page's box table: the object is left out.
      ++l.refused;
      if (y >= 0)
        l.symbols[y].state = 10;
      else
        l.notes[n].state = 10;
    } else if (y >= 0) {
      writeSymbolRecord(w, y);
    } else {
      writeChordRecord(w, n);
    }
    if (w.failed) return false;
  }
  return !w.failed;
}

}  // namespace

// ---- Helpers of the writer's units ----

bool writerEmit(WriterChannel& w, const uint8_t* bytes, int n) {
  if (w.failed) return false;
  if (!ensureRoom(w.channel, n)) {
    w.failed = true;
    return false;
  }
  std::memcpy(manuscriptAreaT[w.channel] + manuscriptPtrT[w.channel], bytes, n);
  manuscriptPtrT[w.channel] += n;
  return true;
}

int32_t writerLength(const WriterChannel& w) { return manuscriptPtrT[w.channel]; }

uint8_t* writerAt(WriterChannel& w, int32_t offset) {
  return reinterpret_cast<uint8_t*>(manuscriptAreaT[w.channel]) + offset;
}

bool writerInsert(WriterChannel& w, int32_t offset, const uint8_t* bytes, int n) {
  if (w.failed) return false;
  if (offset < 0 || offset > manuscriptPtrT[w.channel]) return false;
  if (!ensureRoom(w.channel, n)) {
    w.failed = true;
    return false;
  }
  char* area = manuscriptAreaT[w.channel];
  std::memmove(area + offset + n, area + offset, manuscriptPtrT[w.channel] - offset);
  std::memcpy(area + offset, bytes, n);
  manuscriptPtrT[w.channel] += n;
  return true;
}

namespace {

// Page-text boxes wait here while MakeInternalBaseStave writes channel 0:
// the page walk visits channel 0 after every system of the stave channels,
// and a page's boxes must follow the walk, one for each record it visits.
struct HeldBox {
  int16_t box[4];
  float seconds;
};
struct HeldPageTexts {
  bool holding = false;
  std::vector<HeldBox> boxes;
};
HeldPageTexts held;

// A box for a record that draws nothing (a system, page or score marker):
// off the page's left edge, where nothing finds it. A full box table keeps
// its last box for the last object written.
void addPlaceholderBox() {
  if (readScan.nBoxes < kMaxBoxes) addBox(-100, -99, 0, 0);
}

}  // namespace

void addBox(int x1, int x2, int y1, int y2) {
  if (held.holding) {
    held.boxes.push_back({{static_cast<int16_t>(x1), static_cast<int16_t>(x2), static_cast<int16_t>(y1),
                           static_cast<int16_t>(y2)},
                          0.0f});
    return;
  }
  if (readScan.nBoxes > kMaxBoxes - 1) readScan.nBoxes = kMaxBoxes - 1;
  if (readScan.nBoxes < 0) readScan.nBoxes = 0;
  int16_t* b = readScan.boxes[readScan.nBoxes];
  b[0] = static_cast<int16_t>(x1);
  b[1] = static_cast<int16_t>(x2);
  b[2] = static_cast<int16_t>(y1);
  b[3] = static_cast<int16_t>(y2);
  ++readScan.nBoxes;
}

void addBox(int x1, int x2, int y1, int y2, float seconds) {
  addBox(x1, x2, y1, y2);
  if (held.holding)
    held.boxes.back().seconds = seconds;
  else
    readScan.boxSeconds[readScan.nBoxes - 1] = seconds;
}

void FinishPageBoxes(int channels) {
  // Each stave channel ends the page with its page-end marker. The
  // score-end marker after it takes no box, so the page keeps its boxes
  // when later pages follow it.
  for (int c = 1; c < channels; ++c) addPlaceholderBox();
  for (const HeldBox& h : held.boxes) addBox(h.box[0], h.box[1], h.box[2], h.box[3], h.seconds);
  held.boxes.clear();
}

void DropHeldPageTextBoxes() { held.boxes.clear(); }

uint8_t relativeOffset(double pixels) {
  return encodeSignMagnitude(static_cast<int>(std::clamp(std::trunc(pixels * impixtomm0_5), -1000.0, 1000.0)));
}

uint8_t relativeOffsetRounded(double pixels) {
  return encodeSignMagnitude(static_cast<int>(std::clamp(std::round(pixels * impixtomm0_5), -1000.0, 1000.0)));
}

int staveMiddle(const WriterChannel& w) {
  if (w.staveRecord < 0) return 0;
  const stave& r = w.lists->staves[w.staveRecord];
  return (r.y1 + r.y2) / 2;
}

bool lookupText(const WriterLists& l, int32_t ref, WriterText* out) {
  if (ref < 0) return false;
  if (ref & kLongTextRef) {
    const int i = ref & ~kLongTextRef;
    if (!l.texts256 || !l.nTexts256 || i >= *l.nTexts256) return false;
    text256& t = l.texts256[i];
    *out = {t.text, textLength(t.text, 160), &t.type, t.left, t.top, t.right, t.bottom, t.y, t.barsSpanned};
    return true;
  }
  if (!l.texts16 || !l.nTexts16 || ref >= *l.nTexts16) return false;
  text16& t = l.texts16[ref];
  *out = {t.text, textLength(t.text, 16), &t.type, t.left, t.top, t.right, t.bottom, t.y, t.barsSpanned};
  return true;
}

// ---- Entry points ----

int CalcshdsqUnits(int value, int dots) {
  if (value == 15) return 1;  // the largest code a chord record's four bits hold counts as one
  int b = 1 << std::clamp(value, 0, 14);
  int sum = 0;
  for (int i = 0; i <= dots; ++i, b >>= 1) sum += b;
  return sum;
}

int CalcUnits(int value, int dots, int base) {
  int b = value < 6 ? base >> std::min(5 - value, 31) : base << std::min(value - 5, 15);
  int sum = 0;
  for (int i = 0; i <= dots; ++i, b >>= 1) sum += b;
  return sum;
}

void resetClefMemory() {
  for (int c = 0; c < 16; ++c) {
    lastclef[c] = kTrebleClef;
    lastclefshift[c] = 0;
  }
}

int MakeInternalFormat(symbol* symbols, int nSymbols, note* notes, int nNotes, slurtie* slurties, hairpin* hairpins,
                       text16* texts16, int* nTexts16, text256* texts256, int* nTexts256, guitarframe* frames,
                       int* nFrames, stave* staves, int first, int last) {
  watchLeftOut();
  const int channels = std::min<int>(readScan.numStaves, kUsedChannels);
  for (int c = 1; c < channels; ++c)
    if (!MoreManMemT(c, kChannelGrowth)) return 0;

  const bool hasStaves = staves && first >= 0 && first < last && first < kPageStaves;
  // The first system of a score starts every channel from treble, the last
  // stave of several from bass.
  if (hasStaves && staves[first].group == 0 && readPage == 1) {
    for (int i = 0; i < channels; ++i) {
      lastclef[i] = (channels > 2 && i == channels - 1) ? kBassClef : kTrebleClef;
      lastclefshift[i] = 0;
    }
  }

  // The system's left edge: the least left end of its staves.
  int systemLeft = 65536;
  for (int i = first; hasStaves && i < last && staves[i].group == staves[first].group; ++i)
    systemLeft = std::min(systemLeft, absoluteUnits(staves[i].x1));

  WriterLists l{symbols,  nSymbols,  notes,  nNotes,  slurties, hairpins, texts16, nTexts16,
                texts256, nTexts256, frames, nFrames, staves,   first,    last,    0};
  // Each stave channel's part of the system ends with its marker, whose box
  // follows the channel's objects as the page walk visits them.
  const uint8_t marker = kEndOfSegment;
  for (int c = 1; c < channels; ++c) {
    if (!writeChannel(l, c, systemLeft)) {
      reportLeftOut(l.refused);
      return 0;
    }
    WriterChannel w{};
    w.lists = &l;
    w.channel = c;
    if (!writerEmit(w, &marker, 1)) return 0;
    addPlaceholderBox();
  }

  const int baseWritten = MakeInternalBaseStave(texts16, nTexts16, texts256, nTexts256);
  reportLeftOut(l.refused);

  // The channels of staves not in use carry the same markers; the page walk
  // does not visit them, so they take no box.
  for (int c = channels; c < kUsedChannels; ++c) {
    if (MoreManMemT(c, 32)) {
      WriterChannel w{};
      w.lists = &l;
      w.channel = c;
      if (!writerEmit(w, &marker, 1)) return 0;
    }
  }
  readsome = 1;
  return baseWritten;
}

int MakeInternalBaseStave(text16* texts16, int* nTexts16, text256* texts256, int* nTexts256) {
  const int n16 = nTexts16 ? *nTexts16 : 0;
  const int n256 = nTexts256 ? *nTexts256 : 0;
  watchLeftOut();
  if (!MoreManMemT(0, 80 * n16 + 600 * n256)) return 0;
  WriterLists l{};
  l.texts16 = texts16;
  l.nTexts16 = nTexts16;
  l.texts256 = texts256;
  l.nTexts256 = nTexts256;
  WriterChannel w{};
  w.lists = &l;
  w.channel = 0;
  w.staveRecord = -1;
  held.holding = true;
  const bool written =
      (!texts16 || writePageTexts(w, texts16, n16, 16)) && (!texts256 || writePageTexts(w, texts256, n256, 160));
  held.holding = false;
  if (!written) return 0;
  reportLeftOut(l.refused);
  return 1;
}
