// Helpers of the tests of the writer of score records and of page
// finishing: a page of object lists built by hand in pixels of a 300 dpi
// page, with one or more five-line staves, and readers of the temporary
// channels record by record.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/alerts.h"
#include "runtime/errors.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/editor/core/page_objects.h"
#include "score/generate/layout_state.h"
#include "score/generate/record_writer.h"

using WBytes = std::vector<uint8_t>;

inline constexpr int kTestStaveTop = 400;  // y of the first stave's top line
inline constexpr int kTestGap = 25;        // line gap in pixels (about 2.1 mm)
inline constexpr int kTestStaveLeft = 200;
inline constexpr int kTestStaveSpacing = 300;  // from one stave's top to the next

// Resets everything the writer reads: the page state being built, the
// temporary channels, the factors of a 300 dpi page, the first page of a
// score and the clef memory.
inline void resetWriterWorld() {
  std::memset(&readScan, 0, sizeof(readScan));
  readScan.dpi = 300;
  readScan.numStaves = 2;
  impixtomm0_2 = 127.0 / 300;
  impixtomm0_5 = 25.4 / 300;
  currScan = -1;
  ReadingThread = 0;
  readPage = 1;
  CurrentScoreVersion = 5;
  BracketTuplets = true;
  setupTempManuscriptAreas();
  resetClefMemory();
  Alert_ClearHistory();
}

inline WBytes tempChannel(int c) {
  if (!manuscriptAreaT[c]) return {};
  const uint8_t* p = reinterpret_cast<const uint8_t*>(manuscriptAreaT[c]);
  return WBytes(p, p + manuscriptPtrT[c]);
}

// The records of a temporary channel, one byte list each.
inline std::vector<WBytes> tempRecords(int c) {
  std::vector<WBytes> out;
  const WBytes all = tempChannel(c);
  for (size_t o = 0; o < all.size();) {
    const int n = getnumbytesBounded(reinterpret_cast<const char*>(all.data() + o), all.size() - o, 5);
    if (n <= 0) {
      ADD_FAILURE() << "damaged record at " << o << " of channel " << c;
      break;
    }
    out.emplace_back(all.begin() + o, all.begin() + o + n);
    o += n;
  }
  return out;
}

// Fills a temporary channel with the given bytes.
inline void setTempChannel(int c, const WBytes& bytes) {
  DisposeManHandleT(c);
  manuscriptPtrT[c] = 0;
  MoreManMemT(c, static_cast<int>(bytes.size()) + 16);
  if (!bytes.empty()) std::memcpy(manuscriptAreaT[c], bytes.data(), bytes.size());
  manuscriptPtrT[c] = static_cast<int32_t>(bytes.size());
}

// One page of object lists with room to the lists' limits.
struct WriterPage {
  std::vector<symbol> symbols;
  std::vector<note> notes;
  std::vector<slurtie> slurties;
  std::vector<hairpin> hairpins;
  std::vector<text16> texts16;
  std::vector<text256> texts256;
  std::vector<guitarframe> frames;
  int nTexts16 = 0, nTexts256 = 0, nFrames = 0;
  stave staves[kPageStaves] = {};
  int nStaves = 0;

  explicit WriterPage(int staveCount = 1) {
    symbols.reserve(kMaxSymbols + kObjectSpare);
    notes.reserve(kMaxNotes + kObjectSpare);
    slurties.reserve(kMaxSlurties + kObjectSpare);
    hairpins.reserve(kMaxHairpins + kObjectSpare);
    texts16.resize(kMaxTexts16 + kObjectSpare);
    texts256.resize(kMaxTexts256 + kObjectSpare);
    frames.resize(kMaxGuitarFrames + kObjectSpare);
    for (int i = 0; i < staveCount; ++i) addStave();
  }

  void addStave(int16_t kind = 0, int16_t lines = 5) {
    stave& s = staves[nStaves];
    s.x1 = kTestStaveLeft;
    s.x2 = 2300;
    s.y1 = static_cast<int16_t>(kTestStaveTop + kTestStaveSpacing * nStaves);
    s.y2 = static_cast<int16_t>(s.y1 + kTestGap * (lines - 1));
    s.nlines = lines;
    s.lineThickness = 2;
    s.group = 0;
    s.staveNumber = static_cast<int16_t>(nStaves + 1);
    s.kind = kind;
    s.lineGap = kTestGap;
    ++nStaves;
    readScan.numStaves = nStaves + 1;
  }

  // A note head at `left` on stave `st`, line in half gaps (12 bottom line).
  note& addNote(int st, int left, int line, int value = 5, int voice = 0, bool stemDown = false) {
    note n{};
    n.staveIndex = static_cast<int16_t>(st);
    n.left = static_cast<int16_t>(left);
    n.right = static_cast<int16_t>(left + kTestGap * 4 / 3);
    n.line = static_cast<int16_t>(line);
    n.top = static_cast<int16_t>(staves[st].y1 + (19 - line) * (kTestGap / 2));
    n.bottom = static_cast<int16_t>(n.top + kTestGap);
    n.value = value;
    n.voice = static_cast<int16_t>(voice);
    n.stemDown = stemDown;
    for (int k = 0; k < 4; ++k) n.tailLength[k] = 3;
    n.staveTop = staves[st].y1;
    n.gap = kTestGap;
    notes.push_back(n);
    return notes.back();
  }

  symbol& addSymbol(int st, int type, int left, int value = 0, int width = 20) {
    symbol y{};
    y.staveIndex = static_cast<int16_t>(st);
    y.type = static_cast<uint16_t>(type);
    y.value = value;
    y.left = static_cast<int16_t>(left);
    y.right = static_cast<int16_t>(left + width);
    y.topPosition = 4;
    y.bottomPosition = 12;
    y.staveTop = staves[st].y1;
    y.gap = kTestGap;
    symbols.push_back(y);
    return symbols.back();
  }

  // The digits of a time signature as the layout lays them out.
  void addTimeSignature(int st, int left, int numerator, int denominator, int value = 0) {
    const std::string top = std::to_string(numerator), bottom = std::to_string(denominator);
    for (size_t i = 0; i < top.size(); ++i) {
      symbol& d = addSymbol(st, kSymTimeDigit0 + (top[i] - '0'), left + static_cast<int>(i), value, 1);
      d.topPosition = 4, d.bottomPosition = 8;
    }
    for (size_t i = 0; i < bottom.size(); ++i) {
      symbol& d = addSymbol(st, kSymTimeDigit0 + (bottom[i] - '0'), left + static_cast<int>(i), value, 1);
      d.topPosition = 8, d.bottomPosition = 12;
    }
  }

  int addText16(const std::u16string& text, int type, int left, int y) {
    fillText(texts16[nTexts16], text, type, left, y);
    return nTexts16++;
  }

  int addText256(const std::u16string& text, int type, int left, int y) {
    fillText(texts256[nTexts256], text, type, left, y);
    return nTexts256++ | kLongTextRef;
  }

  // A text set at y, 10 pixels a character wide and 24 high.
  template <typename Text>
  static void fillText(Text& t, const std::u16string& text, int type, int left, int y) {
    t = Text{};
    const size_t room = sizeof(t.text) / sizeof(t.text[0]) - 1;
    for (size_t k = 0; k < text.size() && k < room; ++k) t.text[k] = text[k];
    t.type = static_cast<int16_t>(type);
    t.left = static_cast<int16_t>(left);
    t.right = static_cast<int16_t>(left + 10 * static_cast<int>(text.size()));
    t.y = static_cast<int16_t>(y);
    t.top = static_cast<int16_t>(y - 24);
    t.bottom = static_cast<int16_t>(y);
  }

  int addSlurtie(int left, int right, int top, int8_t number = 1, int8_t shape = -120) {
    slurtie s{};
    s.left = static_cast<int16_t>(left);
    s.right = static_cast<int16_t>(right);
    s.top = static_cast<int16_t>(top);
    s.bottom = static_cast<int16_t>(top + 10);
    s.number = number;
    s.shape = shape;
    slurties.push_back(s);
    return static_cast<int>(slurties.size()) - 1;
  }

  template <typename Object>
  static void attach(Object& o, int kind, int32_t ref = -1) {
    appenditure& a = o.attached[o.nAttached++];
    a = appenditure{};
    a.kind = static_cast<int16_t>(kind);
    a.ref = ref;
    a.left = o.left, a.right = o.right, a.top = 300, a.bottom = 320;
  }

  int write() {
    readScan.numStaves = nStaves + 1;
    return MakeInternalFormat(symbols.data(), static_cast<int>(symbols.size()), notes.data(),
                              static_cast<int>(notes.size()), slurties.data(), hairpins.data(), texts16.data(),
                              &nTexts16, texts256.data(), &nTexts256, frames.data(), &nFrames, staves, 0, nStaves);
  }
};

// The fixture of the writer's tests: a fresh page state for every test, and
// no temporary channel kept afterwards.
class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override { resetWriterWorld(); }
  void TearDown() override { setupTempManuscriptAreas(); }
};

// The records of a channel after its stave start and before its marker.
inline std::vector<WBytes> writtenObjects(int c) {
  std::vector<WBytes> all = tempRecords(c);
  if (!all.empty() && all.front()[0] == 135) all.erase(all.begin());
  if (!all.empty() && all.back() == WBytes{kEndOfSegment}) all.pop_back();
  return all;
}
