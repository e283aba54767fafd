// The score the export benchmarks write: 20 pages, 11 staves, each page two
// systems of four bars on each stave, each bar eight beamed quavers in
// three-note chords, a second voice of crotchets on every other stave, a
// slur over each bar and a dynamic at each system start. InstallScore puts
// it in memory as the score.
#pragma once

#include <array>
#include <vector>

#include "runtime/text.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"

namespace dense_export_score {

inline constexpr int kPages = 20, kStaves = 11, kSystemsPerPage = 2, kBarsPerSystem = 4;

inline void Append(std::vector<uint8_t>& out, const uint8_t* record, int length) {
  out.insert(out.end(), record, record + length);
}

// One bar of stave: a slur, eight beamed three-note quaver chords (and the
// crotchets of voice 2 on odd staves), the barline.
inline void AppendBar(std::vector<uint8_t>& out, int stave, int bar) {
  uint8_t slur[] = {makeGroupKindByte(kGroupSlur), 0, 0, 0, 0};
  GroupRecordWriter(slur).setExtent(112);
  Append(out, slur, sizeof slur);
  for (int q = 0; q < 8; ++q) {
    const int step = 10 + (q + bar + stave) % 7;
    uint8_t chord[kNoteHeaderBytes + 3] = {};
    const NoteRecordWriter c(chord);
    c.setHeadCount(3);
    c.setDurationCode(4);
    c.setBeam(q % 4 ? kBeamJoined : kBeamStart);
    for (int h = 0; h < 3; ++h) c.setHead(h, makeNotehead(step + 2 * h, 0));
    Append(out, chord, sizeof chord);
    if (stave % 2 == 1 && q % 2 == 0) {
      uint8_t lower[kNoteHeaderBytes + 1] = {};
      const NoteRecordWriter l(lower);
      l.setHeadCount(1);
      l.setSameTime(true);
      l.setDurationCode(5);
      l.setVoice(1);
      l.setStemDown(true);
      l.setHead(0, makeNotehead(step - 4, 0));
      Append(out, lower, sizeof lower);
    }
  }
  out.push_back(makeBarlineRecord(0));
}

// The start of each system: the clef (bass on every third stave), two
// sharps, 4/4 and an "mf".
inline std::vector<uint8_t> SystemStart(int stave) {
  std::vector<uint8_t> out{makeClefRecord(stave % 3 == 0 ? 7 : 1), 0, makeKeyRecord(true, 2, false)};
  const std::array<uint8_t, 2> time = makeTimeRecord(4, 5);
  out.insert(out.end(), time.begin(), time.end());
  const std::vector<uint8_t> mf{0, 0, 'm', 0, 'f', 0};  // at the note's place, in UTF-16
  uint8_t header[3];
  const MiscHeaderWriter dynamic(header, 5);
  dynamic.setType(kMiscDynamic);
  dynamic.setPayloadLength(static_cast<int>(mf.size()));
  Append(out, header, sizeof header);
  out.insert(out.end(), mf.begin(), mf.end());
  return out;
}

inline std::vector<uint8_t> Stave(int stave) {
  std::vector<uint8_t> out;
  const std::vector<uint8_t> start = SystemStart(stave);
  for (int page = 0; page < kPages; ++page) {
    for (int system = 0; system < kSystemsPerPage; ++system) {
      out.insert(out.end(), start.begin(), start.end());
      for (int bar = 0; bar < kBarsPerSystem; ++bar) AppendBar(out, stave, bar);
      out.push_back(kEndOfSegment);
    }
    out.push_back(kEndOfPage);
  }
  out.push_back(kEndOfScore);
  return out;
}

inline std::vector<uint8_t> BaseStave() {
  std::vector<uint8_t> out;
  for (int page = 0; page < kPages; ++page) {
    out.insert(out.end(), kSystemsPerPage, kEndOfSegment);
    out.push_back(kEndOfPage);
  }
  out.push_back(kEndOfScore);
  return out;
}

inline void InstallScore() {
  CurrentScoreVersion = 5;
  for (int c = 0; c < kChannelSlots; ++c) {
    DisposeManHandle(c);
    manuscriptPtr[c] = 0;
  }
  for (int s = 0; s <= kStaves; ++s) {
    const std::vector<uint8_t> bytes = s ? Stave(s) : BaseStave();
    MoreManMem(s, static_cast<int>(bytes.size()) + 16);
    std::copy(bytes.begin(), bytes.end(), manuscriptArea[s]);
    manuscriptPtr[s] = static_cast<int32_t>(bytes.size());
    Uni_strncpy(StaveInstrument[s], u"Piano", kInstrumentNameUnits);
    StaveNumLines[s] = 5;
  }
  openScan.numStaves = kStaves + 1;
  setPageStats();
}

}  // namespace dense_export_score
