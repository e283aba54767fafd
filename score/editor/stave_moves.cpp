// Moving staves between the score's channels (see stave_moves.h).
#include "score/editor/stave_moves.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "runtime/errors.h"
#include "runtime/windows.h"
#include "score/doc/page_data.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_records.h"
#include "score/editor/core/stem_directions.h"
#include "score/editor/drawn_records.h"
#include "score/editor/page_borders.h"
#include "score/editor/score_window_input.h"
#include "score/editor/selection.h"
#include "score/editor/undo.h"
#include "score/render/drawn_objects.h"
#include "score/render/instrument_buttons.h"
#include "score/render/staff_furniture.h"
#include "score/render/stave_appearance.h"
#include "score/editor/core/pitch_spelling.h"

bool noadjust = false;
char16_t newinstBuf[kInstrumentNameUnits] = {};

namespace {

// The page's stave count n: staves are 1 to n - 1 and n stands for a new one.
int staveCount() { return std::clamp<int>(openScan.numStaves, 1, kUsedChannels - 1); }
bool validStave(int s) { return s >= 1 && s < kUsedChannels; }

int currentButton() { return menuicon - kFirstInstrumentIcon; }
int buttonCount() { return std::clamp<int>(ninstbutts, 0, kInstrumentButtons); }

uint8_t byteAt(int c, int32_t o) { return static_cast<uint8_t>(manuscriptArea[c][o]); }
int32_t recordLength(int c, int32_t o) {
  return getnumbytesBounded(manuscriptArea[c] + o, manuscriptPtr[c] - o, CurrentScoreVersion);
}


// The look of a stave: line count, brackets and flags.
void copyLook(int from, int to) {
  StaveNumLines[to] = StaveNumLines[from];
  CurlyBracketId[to] = CurlyBracketId[from];
  ThickSqBracketId[to] = ThickSqBracketId[from];
  ThinSqBracketId[to] = ThinSqBracketId[from];
  InvisibleStave[to] = InvisibleStave[from];
  SmallStave[to] = SmallStave[from];
  TabStave[to] = TabStave[from];
}

// Adds delta to the start of every page after the shown one in channel c.
void shiftLaterPages(int c, int32_t delta) {
  for (int row = std::max(CurrentPage, 0); row < std::min(NumPages, kMaxPages); ++row) PagePtr[row][c] += delta;
}

// The system markers of channel 1 on page `page` (from 1).
int systemsOnPage(int page) {
  if (!manuscriptArea[1]) return 0;
  const int32_t start = std::clamp(PagePtr[std::clamp(page - 1, 0, kMaxPages - 1)][1], 0, manuscriptPtr[1]);
  int systems = 0;
  for (int32_t o = start; o < manuscriptPtr[1];) {
    const uint8_t b = byteAt(1, o);
    if (b == kEndOfPage || b == kEndOfScore) break;
    if (b == kEndOfSegment) ++systems;
    const int32_t n = recordLength(1, o);
    if (n <= 0) break;
    o += n;
  }
  return systems;
}

// One undo step for all the notes of one cross-stave edit.
struct CrossStaveEdit {
  bool running = false;
  bool stepStored = false;
} g_crossStaveEdit;

void dropButtonsAndRedraw() {
  ninstbutts = 0;
  Window_ForceWholeImmediateRedraw(outputWin);
}

// The button of system g showing stave; -1 for none.
int buttonShowing(int g, int stave) {
  for (int b = 0; b < buttonCount(); ++b)
    if (buttgroup[b] == g && buttstave[b] == stave) return b;
  return -1;
}

// The records of channel c in [from, to).
int recordsIn(int c, int32_t from, int32_t to) {
  int records = 0;
  for (int32_t o = from; o < to; ++records) {
    const int32_t n = recordLength(c, o);
    if (n <= 0) break;
    o += n;
  }
  return records;
}

// The page's object boxes follow the page walk, one for each record it
// visits but the score-end marker. The walk goes round the stave channels system by system, taking
// from each its segment up to and with the closing system marker (the
// page's end markers make the last round), and channel 0 after them all. A
// stave move rearranges segments, so the boxes are taken apart by channel
// and round before it, rearranged with the segments, and put back in the
// walk's order after it; a record the move adds (a new stave's markers)
// gets a placeholder box.
struct Box {
  int16_t edges[4];
  float seconds;
};
using Piece = std::vector<Box>;
struct PageBoxes {
  bool any = false;
  std::vector<std::vector<Piece>> staves;  // [channel][round]
  Piece rest;                              // channel 0's and any beyond
  // The boxes of channel c's segment in one round.
  Piece& piece(int c, int round) {
    if (staves.size() <= static_cast<size_t>(c)) staves.resize(static_cast<size_t>(c) + 1);
    if (staves[c].size() <= static_cast<size_t>(round)) staves[c].resize(static_cast<size_t>(round) + 1);
    return staves[c][round];
  }
  // The first `count` boxes of c's segment in round go to the front of
  // to's, as a segment's records do in a move.
  void moveFront(int c, int to, int round, int count) {
    piece(std::max(c, to), 0);  // both channels first: the references stay valid
    Piece& from = piece(c, round);
    const auto cut = from.begin() + std::min<std::ptrdiff_t>(count, static_cast<std::ptrdiff_t>(from.size()));
    Piece& into = piece(to, round);
    into.insert(into.begin(), from.begin(), cut);
    from.erase(from.begin(), cut);
  }
  // Channels a and b exchange their boxes from round `first` on.
  void exchange(int a, int b, int first) {
    piece(std::max(a, b), 0);  // both channels first: the references stay valid
    const size_t rounds = std::max(staves[a].size(), staves[b].size());
    for (size_t r = static_cast<size_t>(first); r < rounds; ++r)
      std::swap(piece(a, static_cast<int>(r)), piece(b, static_cast<int>(r)));
  }
};

// How many records each stave channel of the shown page gives the walk in
// each round.
std::vector<std::vector<int>> walkRounds() {
  const int channels = staveCount();
  const int row = std::clamp(CurrentPage - 1, 0, kMaxPages - 1);
  std::vector<std::vector<int>> rounds(static_cast<size_t>(channels));
  for (int c = 1; c < channels; ++c) {
    if (!manuscriptArea[c]) continue;
    const int32_t end =
        std::clamp(CurrentPage < NumPages ? PagePtr[row + 1][c] : manuscriptPtr[c], 0, manuscriptPtr[c]);
    int records = 0;
    for (int32_t o = std::clamp(PagePtr[row][c], 0, end); o < end;) {
      const int32_t n = getnumbytesBounded(manuscriptArea[c] + o, end - o, CurrentScoreVersion);
      if (n <= 0) break;  // the walk stops at a record cut short
      if (byteAt(c, o) != kEndOfScore) ++records;  // the score-end marker takes no box
      if (byteAt(c, o) == kEndOfSegment) {
        rounds[c].push_back(records);
        records = 0;
      }
      o += n;
    }
    if (records > 0) rounds[c].push_back(records);
  }
  return rounds;
}

PageBoxes takePageBoxes() {
  PageBoxes page;
  const int total = std::clamp<int>(openScan.nBoxes, 0, kMaxBoxes);
  if (total <= 0) return page;
  page.any = true;
  const std::vector<std::vector<int>> rounds = walkRounds();
  page.staves.resize(rounds.size());
  size_t most = 0;
  for (const auto& r : rounds) most = std::max(most, r.size());
  int p = 0;
  const auto box = [](int i) {
    Box b{};
    std::memcpy(b.edges, openScan.boxes[i], sizeof b.edges);
    b.seconds = openScan.boxSeconds[i];
    return b;
  };
  for (size_t r = 0; r < most; ++r)
    for (size_t c = 1; c < rounds.size(); ++c)
      if (r < rounds[c].size())
        for (int k = 0; k < rounds[c][r] && p < total; ++k)
          page.piece(static_cast<int>(c), static_cast<int>(r)).push_back(box(p++));
  for (; p < total; ++p) page.rest.push_back(box(p));
  return page;
}

// Puts the boxes back in the walk's order of the channels as they are now:
// each segment gets as many boxes as it has records.
void putPageBoxes(PageBoxes& page) {
  if (!page.any) return;
  const std::vector<std::vector<int>> rounds = walkRounds();
  size_t most = 0;
  for (const auto& r : rounds) most = std::max(most, r.size());
  int p = 0;
  const auto put = [&p](const Box& b) {
    if (p >= kMaxBoxes) return;
    std::memcpy(openScan.boxes[p], b.edges, sizeof b.edges);
    openScan.boxSeconds[p] = b.seconds;
    ++p;
  };
  const Box placeholder{{-100, -99, 0, 0}, 0.0f};
  for (size_t r = 0; r < most; ++r)
    for (size_t c = 1; c < rounds.size(); ++c) {
      if (r >= rounds[c].size()) continue;
      const Piece& boxes = page.piece(static_cast<int>(c), static_cast<int>(r));
      for (int k = 0; k < rounds[c][r]; ++k) put(k < static_cast<int>(boxes.size()) ? boxes[k] : placeholder);
    }
  for (const Box& b : page.rest) put(b);
  openScan.nBoxes = static_cast<int16_t>(p);
}

// Staves a and b exchange everything they hold and are.
void swapWhole(int a, int b) {
  PageBoxes boxes = takePageBoxes();
  const StaveAttributes first = takeStaveAttributes(a);
  putStaveAttributes(a, takeStaveAttributes(b));
  putStaveAttributes(b, first);
  setPageStat(a);
  setPageStat(b);
  boxes.exchange(a, b, 0);
  putPageBoxes(boxes);
}

// New stave after `from` for system g of the shown page.
void moveToNewStave(int from, int g) {
  const int n = staveCount();
  if (n - 1 >= kMaxScoreStaves || !validStave(n) || !manuscriptArea[1]) {
    Msgs_Report(0, kMsgTooManyStaves, kMaxScoreStaves);
    return;
  }
  int32_t sa = 0, se = 0;
  getstaveptrs(CurrentPage, g, from, &sa, &se);
  const int32_t segment = se - sa;
  const int lastSystem = [&] {
    int last = g;
    for (int b = 0; b < buttonCount(); ++b) last = std::max(last, buttgroup[b]);
    return last;
  }();

  // The new channel's contents: the markers of channel 1, the segment in
  // its system of the shown page.
  std::vector<char> fresh;
  for (int page = 1; page <= NumPages; ++page) {
    if (page == CurrentPage) {
      fresh.insert(fresh.end(), static_cast<size_t>(g), static_cast<char>(kEndOfSegment));
      fresh.insert(fresh.end(), manuscriptArea[from] + sa, manuscriptArea[from] + se);
      fresh.push_back(static_cast<char>(kEndOfSegment));
      fresh.insert(fresh.end(), static_cast<size_t>(std::max(0, lastSystem - g)), static_cast<char>(kEndOfSegment));
    } else {
      fresh.insert(fresh.end(), static_cast<size_t>(systemsOnPage(page)), static_cast<char>(kEndOfSegment));
    }
    fresh.push_back(static_cast<char>(kEndOfPage));
  }
  fresh.push_back(static_cast<char>(kEndOfScore));

  // Memory first: nothing moves when the channel cannot be had.
  PageBoxes boxes = takePageBoxes();
  DisposeManHandle(n);
  manuscriptPtr[n] = 0;
  if (!MoreManMem(n, static_cast<int>(fresh.size()) + 32 * NumPages)) {
    Msgs_Report(0, kMsgNoRoomForNewStave);
    return;
  }
  std::memcpy(manuscriptArea[n], fresh.data(), fresh.size());
  manuscriptPtr[n] = static_cast<int32_t>(fresh.size());
  const int moved = recordsIn(from, sa, se);

  // Staves after `from` move up one number; the new channel becomes from + 1.
  const StaveAttributes made = takeStaveAttributes(n);
  for (int s = n - 1; s > from; --s) putStaveAttributes(s + 1, takeStaveAttributes(s));
  putStaveAttributes(from + 1, made);
  copyLook(from, from + 1);
  std::memcpy(StaveInstrument[from + 1], newinstBuf, sizeof newinstBuf);
  StaveInstrument[from + 1][kInstrumentNameUnits - 1] = 0;
  openScan.numStaves = n + 1;
  for (int b = 0; b < buttonCount(); ++b)
    if (buttstave[b] > from) ++buttstave[b];

  // The segment leaves `from` (its closing marker stays).
  char* area = manuscriptArea[from];
  std::memmove(area + sa, area + se, static_cast<size_t>(manuscriptPtr[from] - se));
  manuscriptPtr[from] -= segment;
  shiftLaterPages(from, -segment);

  const int b = currentButton();
  if (b >= 0 && b < kInstrumentButtons) buttstave[b] = from + 1;
  setPageStats();
  // The new stave's boxes: the moved records' in system g, placeholders
  // for its markers.
  boxes.staves.insert(boxes.staves.begin() + std::min<size_t>(static_cast<size_t>(from) + 1, boxes.staves.size()),
                      std::vector<Piece>{});
  boxes.moveFront(from, from + 1, g, moved);
  putPageBoxes(boxes);
  setSaved(false);
  dropButtonsAndRedraw();
}

// Exchanges the segments of staves a and b from system g of the shown page
// to the end of the score, through the temporary channel n.
bool exchangeTails(int a, int b, int g) {
  const int n = staveCount();
  int32_t aStart = 0, aEnd = 0, bStart = 0, bEnd = 0;
  getstaveptrs(CurrentPage, g, a, &aStart, &aEnd);
  getstaveptrs(CurrentPage, g, b, &bStart, &bEnd);
  const std::vector<char> aTail(manuscriptArea[a] + aStart, manuscriptArea[a] + manuscriptPtr[a]);
  const std::vector<char> bTail(manuscriptArea[b] + bStart, manuscriptArea[b] + manuscriptPtr[b]);
  // Room first, so that a failure leaves both staves whole.
  PageBoxes boxes = takePageBoxes();
  DisposeManHandle(n);
  manuscriptPtr[n] = 0;
  if (!MoreManMem(n, static_cast<int>(bTail.size()) + 16)) {
    Msgs_Report(0, kMsgNoRoomToSwap);
    return false;
  }
  DisposeManHandle(n);
  manuscriptPtr[n] = 0;
  const int32_t aGrow = static_cast<int32_t>(bTail.size()) - static_cast<int32_t>(aTail.size());
  if ((aGrow > 0 && !MoreManMem(a, aGrow + 16)) || (aGrow < 0 && !MoreManMem(b, -aGrow + 16))) {
    Msgs_Report(0, kMsgNoRoomToMoveSegment);
    return false;
  }
  std::memcpy(manuscriptArea[a] + aStart, bTail.data(), bTail.size());
  manuscriptPtr[a] = aStart + static_cast<int32_t>(bTail.size());
  std::memcpy(manuscriptArea[b] + bStart, aTail.data(), aTail.size());
  manuscriptPtr[b] = bStart + static_cast<int32_t>(aTail.size());
  setPageStat(a);
  setPageStat(b);
  boxes.exchange(a, b, g);
  putPageBoxes(boxes);
  return true;
}

// Staves a and b exchange their channels with their lengths and names;
// their look stays with the stave numbers.
void exchangeChannels(int a, int b) {
  PageBoxes boxes = takePageBoxes();
  std::swap(manuscriptArea[a], manuscriptArea[b]);
  std::swap(manuscriptArea_H[a], manuscriptArea_H[b]);
  std::swap(manuscriptPtr[a], manuscriptPtr[b]);
  std::swap(StaveInstrument[a], StaveInstrument[b]);
  setPageStat(a);
  setPageStat(b);
  boxes.exchange(a, b, 0);
  putPageBoxes(boxes);
}

// The first button of the page that does not show a later stave than the
// button before it in its system; -1 when every system is in order.
int firstButtonOutOfOrder() {
  for (int b = 1; b < buttonCount(); ++b)
    if (buttgroup[b] == buttgroup[b - 1] && buttstave[b] <= buttstave[b - 1]) return b;
  return -1;
}

// Staves a and b exchange what they hold before system g of the first page
// with their names: their parts from g on exchange, then the whole
// channels. The systems before g then show the staves the other way round,
// so their buttons follow; when that puts a system's staves out of order,
// the first button out of order is exchanged with the stave after the one
// before it, pass after pass.
void swapOnFirstPage(int a, int b, int g) {
  const int n = staveCount();
  bool changed = false;
  for (int pass = 0;; ++pass) {
    if (pass == kMaxSwapPasses) {
      Msgs_Report(0, kMsgStavesOutOfOrder);
      break;
    }
    if (a != b && validStave(a) && validStave(b)) {
      if (!exchangeTails(a, b, g)) break;
      exchangeChannels(a, b);
      changed = true;
      for (int i = 0; i < buttonCount(); ++i) {
        if (buttgroup[i] >= g) continue;
        if (buttstave[i] == a)
          buttstave[i] = b;
        else if (buttstave[i] == b)
          buttstave[i] = a;
      }
    }
    const int out = firstButtonOutOfOrder();
    if (out < 0) break;
    a = buttstave[out];
    b = buttstave[out - 1] + 1 < n ? buttstave[out - 1] + 1 : buttstave[out - 1];
  }
  if (!changed) return;
  setSaved(false);
  dropButtonsAndRedraw();
}

// Room for moving `from` down to `to` in system g: the following buttons'
// staves move on into free numbers. False when there is none (after the
// recursive exchange when the next stave may be swapped whole).
bool makeRoom(int from, int to, int g, int b, bool down) {
  const int n = staveCount();
  const int need = down ? to - from : from - to;
  // The buttons of g after (or before) the current one, in stave order.
  std::vector<int> buttons;
  for (int i = b + (down ? 1 : -1); i >= 0 && i < buttonCount() && buttgroup[i] == g; i += down ? 1 : -1)
    buttons.push_back(i);
  if (buttons.empty()) return true;
  const int firstStave = buttstave[buttons.front()];
  if (down ? firstStave > to : firstStave < to) return true;
  int free = 0, prev = from;
  size_t k = 0;
  for (; k < buttons.size(); ++k) {
    const int s = buttstave[buttons[k]];
    free += down ? s - prev - 1 : prev - s - 1;
    prev = s;
    if (free >= need) break;
  }
  int t;
  size_t moved;  // buttons 0 .. moved - 1 move, the last of them first
  if (k < buttons.size()) {
    t = down ? buttstave[buttons[k]] - 1 - (free - need) : buttstave[buttons[k]] + 1 + (free - need);
    moved = k;
  } else {
    free += down ? n - 1 - prev : prev - 1;
    if (free < need) {
      const int next = buttons.front();
      if (!isstartstave(next)) {
        Msgs_Report(0, down ? kMsgNoFreeStaveBelow : kMsgNoFreeStaveAbove);
        return false;
      }
      // The next stave and stave `to` swap whole, and the move is made
      // onto the next stave instead.
      const int neighbour = down ? from + 1 : from - 1;
      swapWhole(to, neighbour);
      buttstave[next] += down ? 1 : -1;
      doStaveButts();
      transferStaveChannels(from, neighbour);
      Window_ForceWholeImmediateRedraw(outputWin);
      return false;
    }
    t = down ? n - 1 - (free - need) : 1 + (free - need);
    moved = buttons.size();
  }
  for (size_t i = moved; i-- > 0; t += down ? -1 : 1) {
    const int button = buttons[i];
    if (buttstave[button] == t) continue;
    if (!transferChannels(buttstave[button], t, g)) return false;
    buttstave[button] = t;
  }
  return true;
}

}  // namespace

StaveAttributes takeStaveAttributes(int s) {
  StaveAttributes a{};
  a.area = manuscriptArea[s];
  a.used = manuscriptPtr[s];
  a.handle = manuscriptArea_H[s];
  for (int p = 0; p < kMaxPages; ++p) a.pages[p] = PagePtr[p][s];
  std::memcpy(a.name, StaveInstrument[s], sizeof a.name);
  a.lines = StaveNumLines[s];
  a.curly = CurlyBracketId[s];
  a.thick = ThickSqBracketId[s];
  a.thin = ThinSqBracketId[s];
  a.invisible = InvisibleStave[s];
  a.small = SmallStave[s];
  a.tab = TabStave[s];
  return a;
}

void putStaveAttributes(int s, const StaveAttributes& a) {
  manuscriptArea[s] = a.area;
  manuscriptPtr[s] = a.used;
  manuscriptArea_H[s] = a.handle;
  for (int p = 0; p < kMaxPages; ++p) PagePtr[p][s] = a.pages[p];
  std::memcpy(StaveInstrument[s], a.name, sizeof a.name);
  StaveNumLines[s] = a.lines;
  CurlyBracketId[s] = a.curly;
  ThickSqBracketId[s] = a.thick;
  ThinSqBracketId[s] = a.thin;
  InvisibleStave[s] = a.invisible;
  SmallStave[s] = a.small;
  TabStave[s] = a.tab;
}

void getstaveptrs(int page, int system, int stave, int32_t* start, int32_t* end) {
  *start = *end = 0;
  if (stave < 0 || stave >= kPageTableColumns || !manuscriptArea[stave]) return;
  const int32_t limit = std::max(manuscriptPtr[stave], 0);
  int32_t s = std::clamp(PagePtr[std::clamp(page - 1, 0, kMaxPages - 1)][stave], 0, limit);
  for (int passed = 0; s < limit && passed < system;) {
    const int32_t n = recordLength(stave, s);
    if (n <= 0) {
      s = limit;
      break;
    }
    if (byteAt(stave, s) == kEndOfSegment) ++passed;
    s += n;
  }
  if (s >= limit) {
    // A system the channel does not reach: an empty range before its end.
    *start = *end = std::max(0, limit - 1);
    return;
  }
  int32_t e = s;
  while (e < limit && byteAt(stave, e) != kEndOfSegment) {
    const int32_t n = recordLength(stave, e);
    if (n <= 0) break;
    e += n;
  }
  *start = s;
  *end = std::min(e, limit);
}

bool transferChannels(int from, int to, int system) {
  if (from == to || !validStave(from) || !validStave(to) || !manuscriptArea[from]) return false;
  int32_t sa = 0, se = 0, da = 0, de = 0;
  getstaveptrs(CurrentPage, system, from, &sa, &se);
  getstaveptrs(CurrentPage, system, to, &da, &de);
  const int32_t length = se - sa;
  if (length <= 0) return true;
  if (!MoreManMem(to, length + 16)) {
    Msgs_Report(0, kMsgNoRoomToMoveSegment);
    return false;
  }
  if (!manuscriptArea[to]) return false;
  PageBoxes boxes = takePageBoxes();
  char* t = manuscriptArea[to];
  std::memmove(t + da + length, t + da, static_cast<size_t>(manuscriptPtr[to] - da));
  std::memcpy(t + da, manuscriptArea[from] + sa, static_cast<size_t>(length));
  manuscriptPtr[to] += length;
  shiftLaterPages(to, length);
  char* f = manuscriptArea[from];
  std::memmove(f + sa, f + se, static_cast<size_t>(manuscriptPtr[from] - se));
  manuscriptPtr[from] -= length;
  shiftLaterPages(from, -length);
  boxes.moveFront(from, to, system, recordsIn(to, da, da + length));
  putPageBoxes(boxes);
  return true;
}

void transferStaveChannels(int from, int to) {
  if (from == to || !validStave(from)) return;
  const int n = staveCount();
  const int b = currentButton();
  if (b < 0 || b >= kInstrumentButtons) return;
  const int g = buttgroup[b];
  const bool startStave = isstartstave(b);
  if (to == n) {
    if (!startStave) {
      moveToNewStave(from, g);
      return;
    }
    std::memcpy(StaveInstrument[from], newinstBuf, sizeof newinstBuf);
    StaveInstrument[from][kInstrumentNameUnits - 1] = 0;
    setSaved(false);
    doStaveButts();
    applyDocumentBorders(&openScan);
    storePageData(false, true, nullptr);
    return;
  }
  if (!validStave(to) || to >= n) return;
  const int other = buttonShowing(g, to);
  if (other >= 0 && (startStave || isstartstave(other)) && CurrentPage == 1) {
    swapOnFirstPage(from, to, g);
    return;
  }
  if (emptyStave(to)) copyLook(from, to);
  if (!makeRoom(from, to, g, b, from < to)) return;
  doStaveButts();
  if (!transferChannels(from, to, g)) return;
  buttstave[b] = to;
  setSaved(false);
  dropButtonsAndRedraw();
}

void shiftStaveChannels(int from, int to) {
  const int n = staveCount();
  if (from == to || !validStave(from) || to < 1 || to > n) return;
  const int current = currentButton();
  if (current < 0 || current >= buttonCount()) return;
  const int g = buttgroup[current];
  // Moves stave k to stave j: the instrument of the button showing k in
  // this system (the current one for `from`).
  auto move = [&](int k, int j) {
    const int button = k == from ? current : buttonShowing(g, k);
    if (button < 0) return;
    menuicon = kFirstInstrumentIcon + button;
    transferStaveChannels(k, j);
    menuicon = kFirstInstrumentIcon + current;
  };
  if (from < to) {
    // The (to - from)-th stave after `from` that no later button shows
    // receives; the staves between move on into the free numbers.
    int count = 0;
    for (int i = from + 1; i <= n - 1; ++i) {
      if (instUsedAfterCurrentStaveInSystem(i) || ++count < to - from) continue;
      for (int j = i; j > from; --j) {
        if (instUsedAfterCurrentStaveInSystem(j)) continue;
        int k = j - 1;
        while (k > from && !instUsedAfterCurrentStaveInSystem(k)) --k;
        move(k, j);
        if (k == from) break;
      }
      break;
    }
    if (to == n) move(from, n);
  } else {
    int count = 0;
    for (int i = from - 1; i >= 1; --i) {
      if (instUsedBeforeCurrentStaveInSystem(i) || ++count < from - to) continue;
      for (int j = i; j < from; ++j) {
        if (instUsedAfterCurrentStaveInSystem(j) || instUsedBeforeCurrentStaveInSystem(j)) continue;
        int k = j + 1;
        while (k < from && !instUsedBeforeCurrentStaveInSystem(k)) ++k;
        move(k, j);
        if (k == from) break;
      }
      break;
    }
  }
  ninstbutts = 0;
  currStave = -1;
  setupPageBorders();
  storePageData(false, true, nullptr);
  Window_ForceWholeRedraw(outputWin);
}

bool instUsedAfterCurrentStaveInSystem(int stave) {
  const int b = currentButton();
  if (b < 0 || b >= buttonCount()) return false;
  for (int i = b + 1; i < buttonCount() && buttgroup[i] == buttgroup[b]; ++i)
    if (buttstave[i] == stave) return true;
  return false;
}

bool instUsedBeforeCurrentStaveInSystem(int stave) {
  const int b = currentButton();
  if (b < 0 || b >= buttonCount()) return false;
  for (int i = b - 1; i >= 0 && buttgroup[i] == buttgroup[b]; --i)
    if (buttstave[i] == stave) return true;
  return false;
}

bool emptyStave(int stave) {
  if (stave < 1 || stave >= staveCount()) return false;
  if (!manuscriptArea[stave]) return true;
  for (int32_t o = 0; o < manuscriptPtr[stave]; ++o)
    if (!IsStructuralMarker(byteAt(stave, o))) return false;
  return true;
}

void doStaveButts() {
  SetupInstrumentButtons();
  Window_ForceWholeRedraw(outputWin);
}

unsigned voicesUsedInStave(unsigned stave) {
  if (stave >= static_cast<unsigned>(kUsedChannels) || !manuscriptArea[stave]) return 0;
  unsigned voices = 0;
  for (int32_t o = 0; o < manuscriptPtr[stave] && voices != 0xF;) {
    const int32_t n = recordLength(static_cast<int>(stave), o);
    if (n <= 0) break;
    if (recordKind(manuscriptArea[stave] + o) == kBlockNote && n >= kNoteHeaderBytes)
      voices |= 1u << NoteRecord(manuscriptArea[stave] + o).voice();
    o += n;
  }
  return voices;
}

bool AdjustNoteStaff(unsigned drawnIndex, int direction) {
  uint8_t* r = drawn_records::recordAt(static_cast<int>(drawnIndex));
  if (!drawn_records::isNote(r)) return false;
  const int field = NoteRecord(r).crossStave();
  if (field == 3) return false;
  int moved = field;
  if (direction < 0) moved = field == 0 ? 1 : field == 2 ? 0 : 1;
  else if (direction > 0) moved = field == 0 ? 2 : field == 1 ? 0 : 2;
  if (moved == field) return false;
  if (!g_crossStaveEdit.running || !g_crossStaveEdit.stepStored) {
    updateUndoBuffer();
    g_crossStaveEdit.stepStored = true;
  }
  r = drawn_records::recordAt(static_cast<int>(drawnIndex));
  NoteRecordWriter(r).setCrossStave(moved);
  if (g_MaintainNotePitches) updateNoteTailDirection(drawndata[drawnIndex].channel, drawndata[drawnIndex].offset);
  setSaved(false);
  return true;
}

void AdjustNotesStaff(int direction) {
  g_crossStaveEdit = CrossStaveEdit{true, false};
  if (nedmults > 0) {
    for (int i = 0; i < std::min(nedmults, kMaxMultSelection); ++i)
      if (editmultn[i] >= 0) AdjustNoteStaff(static_cast<unsigned>(editmultn[i]), direction);
  } else if (editrectn >= 0) {
    AdjustNoteStaff(static_cast<unsigned>(editrectn), direction);
    const int32_t saved = selrectn;
    selrectn = editrectn;
    seteditBlock(false);
    selrectn = saved;
  }
  g_crossStaveEdit = CrossStaveEdit{};
  Window_ForceWholeRedraw(outputWin);
}
