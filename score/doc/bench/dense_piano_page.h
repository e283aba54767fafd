// The page of the score benchmarks: a dense piano score built directly
// as score records, without score generation. Each page has seven systems of
// a grand staff (treble in channel 1, bass in channel 2), every bar sixteen
// sixteenth-note chords of two or three heads beamed in fours, a slur over
// each beat group, accidentals and ledger lines; the key of three sharps, a clef
// on every system and 4/4 on the first. The page state gets the staves of
// the page and one object box per record in walk order, so that the walk
// spaces the chords across the system as a laid-out page would be. Every
// page is the same, so a score of many pages (page table by page-end
// markers) prints the same page over and over. Used by the renderer's
// drawing and printing benchmarks and the score document's opening one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/graphics/sprites.h"
#include "runtime/windows.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"

namespace dense_piano {

inline constexpr int kSystems = 7;  // a grand staff of two: 14 of the page's 15 stave rows
inline constexpr int kBarsPerSystem = 4;
inline constexpr int kChordsPerBar = 16;
inline constexpr int kChordsPerBeam = 4;
inline constexpr int32_t kStaveSize = 26;                   // page units (0.2 mm): height of a stave
inline constexpr int32_t kPageW = 1050, kPageH = 1485;      // page units: A4
inline constexpr int32_t kLeft = 70, kRight = 1000;         // page units: stave ends
inline constexpr int32_t kFirstTop = 110;                   // page units: top line of the first stave
inline constexpr int32_t kStaveGap = 75, kSystemStep = 185;  // page units: treble to bass, system to system
inline constexpr int kMusicStart = 62;                      // document units right of the stave's left end
inline constexpr uint8_t kScoreVersion = 5;
inline constexpr uint8_t kSixteenth = 3;  // note value code
inline constexpr uint8_t kTreble = 1, kBass = 7;
inline constexpr int kSlurSpan = 3 * 8;  // from the first to the fourth sixteenth of a beat

using Record = std::vector<uint8_t>;

// Document units per page unit, the scale setOutputSize derives from the
// stave size.
inline double docPerPageUnit() { return 24.0 / kStaveSize; }

inline Record stavePositionRecord(int32_t x, int32_t y) {
  const Record payload{uint8_t(x & 0xFF), uint8_t(x >> 8), uint8_t(y & 0xFF), uint8_t(y >> 8)};
  Record r(static_cast<size_t>(miscPayloadOffset(kScoreVersion)));
  const MiscHeaderWriter header(r.data(), kScoreVersion);
  header.setType(kMiscStaveStart);
  header.setPayloadLength(static_cast<int>(payload.size()));
  r.insert(r.end(), payload.begin(), payload.end());
  return r;
}

// A beamed sixteenth chord: heads as staff steps (12 the bottom line, 20
// the top), the lowest with accidental code acc (0 none, 1 natural, 2
// sharp, 3 flat).
inline Record chordRecord(const std::vector<int>& steps, int acc, bool stemDown, bool groupStart) {
  Record r(kNoteHeaderBytes + steps.size());
  const NoteRecordWriter note(r.data());
  note.setHeadCount(static_cast<int>(steps.size()));
  note.setDurationCode(kSixteenth);
  note.setStemDown(stemDown);
  note.setBeam(1);
  note.setBeamStart(groupStart);
  for (size_t i = 0; i < steps.size(); ++i) note.setHead(static_cast<int>(i), makeNotehead(steps[i], i == 0 ? acc : 0));
  return r;
}

// One record with where the walk places it (document units) and its box.
struct PlacedRecord {
  int channel;
  Record bytes;
  double x, width, top, bottom;  // document units, y downward
};

// The chords of one bar of one hand: a rising and falling figure of thirds
// and fifths that reaches ledger lines above and below the stave.
inline std::vector<int> chordSteps(int channel, int bar, int i) {
  static const int kTrebleRoots[16] = {9, 11, 13, 15, 17, 19, 21, 20, 18, 16, 14, 12, 10, 12, 14, 16};
  static const int kBassRoots[16] = {6, 8, 10, 12, 14, 13, 11, 9, 7, 9, 11, 13, 15, 17, 15, 11};
  const int root = channel == 1 ? kTrebleRoots[(i + 3 * bar) % 16] : kBassRoots[(i + 5 * bar) % 16];
  if ((i + bar) % 3 == 0) return {root, root + 2, root + 4};
  if ((i + bar) % 3 == 1) return {root, root + 4};
  return {root, root + 2};
}

// Appends the records of one stave of one system, in channel order.
inline void appendStaveSegment(std::vector<PlacedRecord>& out, int channel, int system, bool firstSystem) {
  const double u = docPerPageUnit();
  const int32_t topUnits = kFirstTop + system * kSystemStep + (channel == 2 ? kStaveGap : 0);
  const double left = kLeft * u, right = kRight * u, top = topUnits * u, bottom = top + 24;
  auto put = [&](Record bytes, double x, double width) {
    out.push_back(PlacedRecord{channel, std::move(bytes), x, width, top - 16, bottom + 16});
  };
  put(stavePositionRecord(kLeft, topUnits), left, 4);
  put({makeClefRecord(channel == 1 ? kTreble : kBass), 0}, left + 8, 20);
  put({makeKeyRecord(true, 3, false)}, left + 30, 20);  // A major
  if (firstSystem) {
    const auto time = makeTimeRecord(4, 5);  // 4/4
    put({time[0], time[1]}, left + 50, 10);
  }
  const double barWidth = (right - left - kMusicStart) / kBarsPerSystem;
  const double step = (barWidth - 10) / kChordsPerBar;
  for (int bar = 0; bar < kBarsPerSystem; ++bar) {
    const double barX = left + kMusicStart + bar * barWidth;
    for (int i = 0; i < kChordsPerBar; ++i) {
      const bool groupStart = i % kChordsPerBeam == 0;
      // Stems of a beamed group all go one way: down when its heads lie
      // mostly above the middle line.
      const int first = i - i % kChordsPerBeam;
      int sum = 0, heads = 0, low = 99, high = -99;
      for (int k = first; k < first + kChordsPerBeam; ++k)
        for (int s : chordSteps(channel, bar, k)) {
          sum += s, ++heads;
          low = std::min(low, s);
          high = std::max(high, s);
        }
      const bool stemDown = sum > 16 * heads;
      const double x = barX + 4 + i * step;
      if (groupStart) {
        // The slur's box runs from the first head to the last, its ends
        // clear of the heads on the side away from the stems: above (the
        // box's top) over down-stems, below (its bottom, bit 7 of the
        // curve byte) under up-stems. A step is half a line gap, 3 units.
        Record slur{makeGroupKindByte(kGroupSlur), 0, 0, 0, 0};
        const GroupRecordWriter group(slur.data());
        group.setExtent(kSlurSpan);
        group.setCurvePeak(64);
        group.setCurveHeight(20);
        group.setCurveUp(!stemDown);
        const double above = top + (20 - high) * 3 - 5, below = top + (20 - low) * 3 + 5;
        out.push_back(PlacedRecord{channel, std::move(slur), x + 4, (kChordsPerBeam - 1) * step, above, below});
      }
      const int acc = (i % 8 == 5) ? 1 + (bar + i / 8 + system) % 3 : 0;
      put(chordRecord(chordSteps(channel, bar, i), acc, stemDown, groupStart), x, 10);
    }
    put({makeBarlineRecord(0)}, barX + barWidth, 2);  // plain barline
  }
  put({kEndOfSegment}, right, 0);
}

// What was built: the records of one page and where they went.
struct BuiltScore {
  int pages = 0;
  int recordsPerPage = 0;
};

// Replaces the score in memory with `pages` pages of the dense piano
// page and makes page 1 current. The walk's layout of boxes needs the
// scale of the page image, so call it after the zoom and output size are
// set. Exits with a message when the score does not come out as built.
inline BuiltScore buildDensePianoScore(int pages) {
  pages = std::clamp(pages, 1, kMaxPages);
  for (int c = 0; c < kChannelSlots; ++c) {
    DisposeManHandle(c);
    manuscriptPtr[c] = 0;
  }
  CurrentScoreVersion = kScoreVersion;
  StaveSize = kStaveSize;
  DocPageSizeX = kPageW;
  DocPageSizeY = kPageH;
  setOutputSize(true);

  // The records of one page in walk order: each system's treble, then its
  // bass, then channel 0's system ends.
  std::vector<PlacedRecord> page;
  for (int s = 0; s < kSystems; ++s)
    for (int c = 1; c <= 2; ++c) appendStaveSegment(page, c, s, s == 0);
  for (int s = 0; s < kSystems; ++s) page.push_back(PlacedRecord{0, {kEndOfSegment}, 0, 0, 0, 0});

  std::vector<uint8_t> channels[3];
  for (int p = 0; p < pages; ++p) {
    for (const PlacedRecord& r : page) channels[r.channel].insert(channels[r.channel].end(), r.bytes.begin(), r.bytes.end());
    for (auto& bytes : channels) bytes.push_back(p + 1 < pages ? kEndOfPage : kEndOfScore);
  }
  for (int c = 0; c < 3; ++c) {
    MoreManMem(c, static_cast<int>(channels[c].size()) + 128);
    std::copy(channels[c].begin(), channels[c].end(), manuscriptArea[c]);
    manuscriptPtr[c] = static_cast<int32_t>(channels[c].size());
  }
  for (int c = 0; c < kPageTableColumns; ++c) {
    StaveNumLines[c] = 5;
    TabStave[c] = SmallStave[c] = InvisibleStave[c] = 0;
    StaveInstrument[c][0] = 0;
  }
  setPageStats();
  if (NumPages != pages) {
    std::fprintf(stderr, "dense piano score: %d pages made, %d expected\n", NumPages, pages);
    std::exit(1);
  }
  for (PageListEntry& e : PageList) e.scanId = -1;  // no page-data files: every page keeps this state

  // The page state: the page, its staves (image pixels) and a box per record.
  const double imageToDoc = screen_delta.x * outimageZoom / 100.0;
  const auto image = [&](double doc) { return static_cast<int16_t>(doc / imageToDoc); };
  const double u = docPerPageUnit();
  openScan.numStaves = 3;
  openScan.pageWidth = kPageW;
  openScan.pageHeight = kPageH;
  openScan.originX = openScan.originY = 0;
  pagenstaves = 2 * kSystems;
  for (int i = 0; i < pagenstaves; ++i) {
    const int32_t top = kFirstTop + (i / 2) * kSystemStep + (i % 2) * kStaveGap;
    pagestaves[i] = StaveData{};
    pagestaves[i].x1 = image(kLeft * u);
    pagestaves[i].x2 = image(kRight * u);
    pagestaves[i].y1 = image(top * u);
    pagestaves[i].y2 = image(top * u + 24);
    pagestaves[i].group = static_cast<int16_t>(i / 2);
    pagestaves[i].nlines = 5;
    pagestaves[i].lineGap = 6 / imageToDoc;
    pagestaves[i].gapX1 = pagestaves[i].gapX2 = -1;
  }
  if (page.size() > static_cast<size_t>(kMaxBoxes)) {
    std::fprintf(stderr, "dense piano score: %zu records, more than a page's %d boxes\n", page.size(), kMaxBoxes);
    std::exit(1);
  }
  openScan.nBoxes = static_cast<int16_t>(page.size());
  for (size_t i = 0; i < page.size(); ++i) {
    const PlacedRecord& r = page[i];
    openScan.boxes[i][0] = image(r.x);
    openScan.boxes[i][1] = image(r.x + r.width);
    openScan.boxes[i][2] = image(r.top);
    openScan.boxes[i][3] = image(r.bottom);
  }
  CurrentPage = 1;
  return BuiltScore{pages, static_cast<int>(page.size())};
}

}  // namespace dense_piano
