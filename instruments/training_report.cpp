// The instrument training store's operations and the comparison report.
#include "instruments/training_report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "harmonics/group_records.h"
#include "instruments/characteristics.h"
#include "instruments/instrument_files.h"
#include "instruments/instrument_group_store.h"
#include "runtime/byte_reader.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/progress.h"
#include "runtime/text.h"
#include "song/app_calls.h"
#include "song/harmonic_group.h"
#include "song/instrument_description.h"

// Indexed by the style number stored with a group, so reordering the names would relabel groups
// already stored.
const char16_t* const g_TQInstrumentStyle[] = {
    u"Soft",         u"Medium-Loud", u"Loud",       u"Choir",         u"Double Tonguing", u"Flutter Tonguing",
    u"Glissando",    u"Humming",     u"Legato",     u"Muted",         u"Non-Legato",      u"Non-Solo",
    u"Non-Vibrato",  u"Pizzicato",   u"Single Notes", u"Slide",       u"Solo",            u"Speaking",
    u"Staccato",     u"Strummed",    u"Tremelo",    u"Triple Tonguing", u"Vibrato",       u"Whistling"};
// Must equal the number of names above, since it is the limit checked before a name is looked up.
const int g_TQNInstrumentStyles = 24;
// The position is the characteristic's number throughout: 28 and 29, the last two, are treated
// specially when distances are computed.
const char16_t* const g_TQCharacteristicNames[kTQCharacteristics] = {
    u"Spectral Centroid", u"Spectral Slope", u"Spectral Spread", u"Spectral Skewness", u"Spectral Kurtosis",
    u"Spectral Roll-off", u"Perceptual Low Tristimulus", u"Perceptual Middle Tristimulus",
    u"Perceptual High Tristimulus", u"Spectral Deviation", u"Spectral Decrease", u"Sharpness", u"Spread",
    u"MFCC 1", u"MFCC 2", u"MFCC 3", u"MFCC 4", u"MFCC 5", u"MFCC 6", u"MFCC 7", u"MFCC 8", u"MFCC 9", u"MFCC 10",
    u"MFCC 11", u"MFCC 12", u"MFCC 13", u"Odd/Even Ratio", u"Spectral Irregularity", u"Temporal Spectral Flux",
    u"Harmonic Shape"};
const char16_t* const kTQComparisonReportFilename = u"InstrumentComparisonData.csv";

namespace {

constexpr short kMsgStoreFull = 4086;
constexpr short kMsgStoreNoMemory = 4087;
constexpr short kStrRecalibrating = 4088;
// The top bit of a description's style flags. A group carrying it is not offered as a candidate;
// building the comparison data clears it from all groups.
constexpr uint32_t kExcluded = 0x80000000u;
constexpr int kPitchReach = 18;  // semitones within which stored groups are compared
constexpr int kRankedCandidates = 32;
// Starting value for a search for the smallest distance, and the sign that none was found.
constexpr float kNoSimilarity = 9999.0f;

// Null both for an index past the store and for a group without a description, so callers test the
// result before using it.
TQInstrumentDescription* descriptionOf(uint32_t i) {
  return i < g_TQNInstrumentHarmonicGroups ? g_TQInstrumentHarmonicGroup[i].instrumentDescription : nullptr;
}

// Two stored groups count as the same instrument when this byte agrees, whatever their second byte
// says.
uint8_t instrumentOf(const TQInstrumentDescription* d) { return d->kind[0]; }
// How well characteristic k tells this group's instrument from others nearby. Lower is better, and
// below 1 means that its own instrument lies closer than the others.
float& effectiveness(TQInstrumentDescription* d, int k) { return d->pairs30[k][0]; }
// The distance within which characteristic k counts as a match for this group; 0 means that it
// cannot be used.
float& matchScore(TQInstrumentDescription* d, int k) { return d->pairs30[k][1]; }

// The MIDI range of an instrument family and type, 21 to 108 unless the
// table knows better.
void instrumentRange(int family, int type, int& low, int& high) {
  low = 21, high = 108;
  if (family == 0 && type == 0) low = 74, high = 108;
  if (family == 0 && type == 20) low = 22, high = 67;
  if (family == 0 && type == 27) low = 21, high = 64;
  if (family == 1 && (type == 0 || type == 4 || type == 5)) low = 28, high = 77;
  if (family == 1 && type == 1) low = 56, high = 86;
}

// The limit itself is outside: notes 17 semitones apart are compared, notes 18 apart are not.
bool pitchesClose(int a, int b) { return std::abs(a - b) < kPitchReach; }

// The product of an entry's ratio and the ratios below 1 of the other
// entries of the same instrument.
double scoreForInstrument(const TQInstrumentCandidate* out, int count, int n) {
  // Lower is better, and several good matches of one instrument strengthen each other. A ratio of
  // 0.5 beside another of 0.4 for the same instrument scores 0.2, while a further one of 1.2 is
  // ignored because it would weaken the score.
  double score = out[n].ratio;
  const TQInstrumentDescription* own = descriptionOf(out[n].group);
  for (int i = 0; i < count; ++i) {
    if (i == n || out[i].ratio >= 1) continue;
    const TQInstrumentDescription* other = descriptionOf(out[i].group);
    if (own && other && instrumentOf(own) == instrumentOf(other)) score *= out[i].ratio;
  }
  return score;
}

// A copy of a group in separate blocks, as the store holds its groups:
// written as a record and read back.
bool copyIntoStore(const HarmonicGroup* group, HarmonicGroup* slot) {
  FILE* f = std::tmpfile();
  if (!f) return false;
  bool ok = WriteHarmonicGroupToFile(f, group, g_TQTTWCompressionFlags, {.withDescription = true});
  // The position after writing is the record's length. A failed query gives -1, which is raised to
  // 0 so that the size stays valid.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max(0L, std::ftell(f))));
  std::rewind(f);
  ok = ok && std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
  std::fclose(f);
  if (!ok) return false;
  ByteReader in(bytes);
  *slot = HarmonicGroup{};
  // The slot was cleared just above without freeing anything, so it must not own blocks when it
  // comes in. The description travels with the record.
  return ReadHarmonicGroupFromFile(in, slot, g_TQTTWScoreVersion, g_TQTTWCompressionFlags, {.withDescription = true},
                                   -1);
}

}  // namespace

// Fills the slot just past the last stored group and raises the count only when all has succeeded,
// so a failure leaves the number of stored groups as it was.
bool addInstrumentHarmonicGroupsFromSelection(const HarmonicGroup* group, uint8_t instrument, uint8_t style,
                                              uint8_t pitch, uint32_t flags) {
  if (!group || !allocateInstrumentHarmonicGroupsMemory(false)) return false;
  if (g_TQNInstrumentHarmonicGroups >= kTQMaxInstrumentHarmonicGroups) {
    Msgs_Report(0, kMsgStoreFull);
    return false;
  }
  HarmonicGroup* slot = &g_TQInstrumentHarmonicGroup[g_TQNInstrumentHarmonicGroups];
  if (!copyIntoStore(group, slot)) {
    Msgs_Report(0, kMsgStoreNoMemory);
    return false;
  }
  // A group that came without a description gets a zeroed one, so the fields not set below start
  // at 0.
  if (!slot->instrumentDescription) {
    slot->instrumentDescription = static_cast<TQInstrumentDescription*>(std::calloc(1, sizeof(TQInstrumentDescription)));
    if (!slot->instrumentDescription) {
      deleteHarmonicGroup(slot, false, true);
      Msgs_Report(0, kMsgStoreNoMemory);
      return false;
    }
  }
  TQInstrumentDescription* d = slot->instrumentDescription;
  d->instrumentId = static_cast<int32_t>(g_TQNextUniqueInstrumentId++);
  d->kind[0] = instrument;
  d->kind[1] = style;
  d->style = flags;
  d->note = pitch;
  ++g_TQNInstrumentHarmonicGroups;
  // A new group can change the nearest distances of its neighbours, so the whole store is compared
  // again. This call also saves the store.
  TQCreateInstrumentComparisonData(false, false);
  return true;
}

void deleteSelectedInstrumentHarmonicGroups() {
  // Counting down means that closing the gap after a removal moves only groups already looked at,
  // and none is skipped.
  for (uint32_t i = g_TQNInstrumentHarmonicGroups; i-- > 0;)
    if (HarmonicInGroupSelected(&g_TQInstrumentHarmonicGroup[i])) deleteHarmonicGroup(i, false, true);
  TQCreateInstrumentComparisonData(false, false);
}

// A distance: 0 means alike, and larger means more different.
float calculateCharacteristicSimilarity(const TQInstrumentDescription* a, const TQInstrumentDescription* b,
                                        int index) {
  // A constant 0 puts this characteristic out of use: its match distance becomes 0 too, and the
  // ranking skips those.
  if (index == 28) return 0;
  // Compares the 48 table entries one by one and adds up the differences, where the other
  // characteristics compare a single value.
  if (index == 29) {
    float sum = 0;
    for (int h = 0; h < 48; ++h) sum += std::fabs(a->harmonicTable2[h] - b->harmonicTable2[h]);
    return sum;
  }
  if (index < 0 || index > 28) return 0;
  return std::fabs(a->pairs29[index][0] - b->pairs29[index][0]);
}

// Ranks the stored groups by likeness to a description and returns how many entries of out were
// filled, best first. The strict first pass accepts effective characteristics within their match
// distance; the looser second pass runs only if the first found nothing. count must be at least 1.
int createInstrumentCandidatesForInstrumentDescription(const TQInstrumentDescription* d, TQInstrumentCandidate* out,
                                                       int count, int mode, int exclude) {
  int n = 0;
  for (int pass = 0; pass < 2 && n == 0; ++pass) {
    float best = kNoSimilarity;
    int firstPosition = -1;
    // p is a rank, not a characteristic: at p = 0 each stored group offers its most effective
    // characteristic, at p = 1 its second, and so on. A group may therefore enter the list more
    // than once.
    for (int p = 0; p < kTQCharacteristics; ++p) {
      for (uint32_t g = 0; g < g_TQNInstrumentHarmonicGroups; ++g) {
        TQInstrumentDescription* s = descriptionOf(g);
        if (static_cast<int>(g) == exclude || !s || (s->style & kExcluded)) continue;
        int low, high;
        instrumentRange(s->kind[0], s->kind[1], low, high);
        // The note lies outside the range given for the stored group's instrument, so that group
        // cannot be the answer.
        if (d->note < low || d->note > high) continue;
        if (mode == 1 && !pitchesClose(d->note, s->note)) continue;
        std::array<int, kTQCharacteristics> order;
        std::iota(order.begin(), order.end(), 0);
        // Stable, so characteristics of equal effectiveness keep their numeric order and the
        // ranking is repeatable.
        std::stable_sort(order.begin(), order.end(),
                         [s](int x, int y) { return effectiveness(s, x) < effectiveness(s, y); });
        const int k = order[static_cast<size_t>(p)];
        if (pass == 0 && effectiveness(s, k) >= 1) continue;
        const float M = matchScore(s, k);
        // Also protects the division below.
        if (M <= 0) continue;
        const float similarity = calculateCharacteristicSimilarity(d, s, k);
        if (pass == 0 && !(similarity < M)) continue;
        // Puts different characteristics on one scale: a distance of 3 with a match distance of 12
        // gives 0.25. In the first pass the ratio is therefore below 1.
        const float ratio = similarity / M;
        // Ratios under 5 are accepted, and worse ones only if they do not exceed the best so far.
        // With a best of 7, a ratio of 8 is dropped while 6 is kept.
        if (pass == 1 && ratio >= 5 && ratio > best) continue;
        const TQInstrumentCandidate c{g, static_cast<uint8_t>(k), ratio, static_cast<uint8_t>(p)};
        if (n < count)
          out[n++] = c;
        else if (ratio < out[count - 1].ratio)
          out[count - 1] = c;
        best = std::min(best, ratio);
        if (firstPosition < 0) firstPosition = p;
      }
      // The second pass stops at the first rank that yields something. The first pass stops once a
      // ratio is below 0.2, or two ranks after its first find: with a first find at p = 1 and
      // nothing close, p = 3 is the last rank tried.
      if (n > 0) {
        if (pass == 1) break;
        bool close = out[0].ratio < 0.2f;
        for (int i = 0; i < n && !close; ++i) close = out[i].ratio < 0.2f;
        if (close || p >= firstPosition + 2) break;
      }
    }
  }
  // Sorts by the instrument's combined score, and by the entry's own ratio where scores are equal.
  // The margin of 1e-5 keeps mere rounding differences from causing swaps.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int i = 0; i + 1 < n; ++i) {
      const double a = scoreForInstrument(out, n, i), b = scoreForInstrument(out, n, i + 1);
      if (a - b > 1e-5 || (std::fabs(a - b) <= 1e-5 && out[i].ratio - out[i + 1].ratio > 1e-5)) {
        std::swap(out[i], out[i + 1]);
        swapped = true;
      }
    }
  }
  return n;
}

namespace {

// Derives each characteristic's effectiveness and match distance from the stored groups of nearby
// pitch. With own distances from 2 to 6 and the nearest other instrument at 8, effectiveness is 2
// / 8 = 0.25 and the match distance (6 + 8) / 2 = 7.
void compareStoredGroups() {
  const uint32_t n = g_TQNInstrumentHarmonicGroups;
  for (uint32_t i = 0; i < n; ++i) {
    TQInstrumentDescription* a = descriptionOf(i);
    if (!a) continue;
    for (int k = 0; k < kTQCharacteristics; ++k) {
      // Distances are never negative, so a largest one of -1 still shows that no group of the same
      // instrument was met.
      float sameMin = kNoSimilarity, sameMax = -1, otherMin = kNoSimilarity;
      for (uint32_t j = 0; j < n; ++j) {
        const TQInstrumentDescription* b = descriptionOf(j);
        if (j == i || !b || !pitchesClose(a->note, b->note)) continue;
        const float s = calculateCharacteristicSimilarity(a, b, k);
        if (instrumentOf(a) == instrumentOf(b)) {
          sameMin = std::min(sameMin, s);
          sameMax = std::max(sameMax, s);
        } else {
          otherMin = std::min(otherMin, s);
        }
      }
      const bool same = sameMax >= 0, other = otherMin < kNoSimilarity;
      // 4 is the worst value and also the cap. It is used when there is nothing to compare with on
      // either side, and when another instrument is at distance 0, which would otherwise be
      // divided by.
      effectiveness(a, k) = !other || otherMin == 0 || !same ? 4.0f : std::min(4.0f, sameMin / otherMin);
      // The match distance ends where confusion begins: if another instrument at 4 is nearer than
      // the farthest of its own at 6, it is 4. Without other instruments the farthest own distance
      // is taken, and without own ones it is 0.
      if (!same)
        matchScore(a, k) = 0;
      else if (!other)
        matchScore(a, k) = sameMax;
      else if (otherMin < sameMax)
        matchScore(a, k) = otherMin;
      else
        matchScore(a, k) = (sameMax + otherMin) / 2;
    }
  }
}

// Counts how often a match was right and sums the ratios. Three right out of four with ratios
// adding up to 1 print as 3,4,75.0,0.250; with no use at all the averages print as 0.
struct Tally {
  int correct = 0, usage = 0;
  double score = 0;
  void add(bool right, double ratio) {
    correct += right;
    ++usage;
    score += ratio;
  }
  std::u16string text() const {
    char16_t buf[128];
    _Uni_sprintf(buf, 128, u"%d,%d,%.1f,%.3f", correct, usage, usage ? 100.0 * correct / usage : 0.0,
                 usage ? score / usage : 0.0);
    return buf;
  }
};

// The group is read directly from the store, so g must be below the stored count. A missing
// description shows as -1.
std::u16string infoText(uint32_t g) {
  const TQInstrumentDescription* d = descriptionOf(g);
  char16_t buf[256];
  const HarmonicGroup& group = g_TQInstrumentHarmonicGroup[g];
  _Uni_sprintf(buf, 256, u"Group %d (blocks %d-%d)", d ? d->instrumentId : -1, group.startBlock, group.endBlock);
  return buf;
}

std::u16string extraText(uint32_t g) {
  const TQInstrumentDescription* d = descriptionOf(g);
  char16_t buf[128];
  const int style = d ? d->kind[1] : 0;
  _Uni_sprintf(buf, 128, u"%d, %s", d ? d->kind[0] : 0,
               style < g_TQNInstrumentStyles ? g_TQInstrumentStyle[style] : u"");
  return buf;
}

}  // namespace

// Tests each described group against the rest of the store and returns the report's lines. It
// reads the effectiveness and match distances, so those must be up to date.
std::vector<std::u16string> TQInstrumentComparisonReport() {
  std::vector<std::u16string> lines;
  const uint32_t n = g_TQNInstrumentHarmonicGroups;
  std::array<Tally, kTQCharacteristics> top{}, overall{};
  Tally undeterminedTop, undeterminedAll, totalTop, totalAll;
  std::vector<Tally> usageTop(n), usageAll(n);
  std::vector<uint32_t> undetermined;
  TQInstrumentCandidate out[kRankedCandidates];
  for (uint32_t g = 0; g < n; ++g) {
    const TQInstrumentDescription* d = descriptionOf(g);
    if (!d) continue;
    // The group's own index is excluded, or it would find itself at distance 0. Mode 1 limits the
    // search to nearby pitches.
    const int count = createInstrumentCandidatesForInstrumentDescription(d, out, kRankedCandidates, 1,
                                                                          static_cast<int>(g));
    // Groups without a candidate are tallied apart and do not enter the totals.
    if (count == 0) {
      undeterminedTop.add(false, 0);
      undeterminedAll.add(false, 0);
      undetermined.push_back(g);
      continue;
    }
    for (int c = 0; c < count; ++c) {
      const TQInstrumentDescription* s = descriptionOf(out[c].group);
      const bool right = s && instrumentOf(s) == instrumentOf(d);
      overall[out[c].characteristic].add(right, out[c].ratio);
      totalAll.add(right, out[c].ratio);
      // Credited to the stored group that supplied the match, not to the one being tested. This
      // feeds the usage section further down.
      usageAll[out[c].group].add(right, out[c].ratio);
      // The list comes back best first, so entry 0 is the answer the system would give; the
      // overall tallies take in all the candidates.
      if (c == 0) {
        top[out[c].characteristic].add(right, out[c].ratio);
        totalTop.add(right, out[c].ratio);
        usageTop[out[c].group].add(right, out[c].ratio);
      }
    }
  }
  lines.push_back(u">> Local Pitches");
  lines.push_back(u"Characteristic,At Top:,Correct,Usage,Accuracy,Score,Overall:,Correct,Usage,Accuracy,Score");
  std::array<int, kTQCharacteristics> order;
  std::iota(order.begin(), order.end(), 0);
  // The characteristics with the most right matches come first, then those with more at the top;
  // full ties stay in numeric order.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (overall[a].correct != overall[b].correct) return overall[a].correct > overall[b].correct;
    return top[a].correct > top[b].correct;
  });
  for (int k : order)
    lines.push_back(std::u16string(g_TQCharacteristicNames[k]) + u",," + top[k].text() + u",," + overall[k].text());
  lines.push_back(u"UNDETERMINED,," + undeterminedTop.text() + u",," + undeterminedAll.text());
  lines.push_back(u"TOTAL,," + totalTop.text() + u",," + totalAll.text());
  lines.push_back(u",,,,            ^^^ SYSTEM ACCURACY");
  lines.push_back(u"SUITABLE CHARACTERISTIC UNDETERMINED FOR:");
  // Quoted because the extra text contains a comma, which would otherwise split the field in two.
  for (uint32_t g : undetermined) lines.push_back(u"\"" + infoText(g) + u" [" + extraText(g) + u"]\"");
  lines.push_back(u"INSTRUMENT DEFINITION USAGE:");
  // Summed from the usage lines. Each match was added to a group's tally and to the totals
  // together, so the counts here agree with the TOTAL line above.
  Tally usedTop, usedAll;
  for (uint32_t g = 0; g < n; ++g) {
    // A group that was never a candidate cannot have been at the top either, so this one test
    // covers both tallies.
    if (usageAll[g].usage == 0) {
      lines.push_back(infoText(g) + u",,INACTIVE");
      continue;
    }
    lines.push_back(infoText(g) + u",," + usageTop[g].text() + u",," + usageAll[g].text());
    usedTop.correct += usageTop[g].correct, usedTop.usage += usageTop[g].usage, usedTop.score += usageTop[g].score;
    usedAll.correct += usageAll[g].correct, usedAll.usage += usageAll[g].usage, usedAll.score += usageAll[g].score;
  }
  lines.push_back(u"TOTAL,," + usedTop.text() + u",," + usedAll.text());
  return lines;
}

// The steps depend on their order: characteristics are recomputed before the groups are compared,
// and the comparison comes before the report that uses its results. The store is saved at the end
// with or without a report.
void TQCreateInstrumentComparisonData(bool writeReport, bool recompute) {
  char16_t title[256];
  UniLoadString(hInst, kStrRecalibrating, title, 256);
  OpenProgressDialog(title);
  UpdateProgressDialog(0);
  // Clearing the mark lets formerly excluded groups take part again, as candidates in the report
  // too.
  for (uint32_t i = 0; i < g_TQNInstrumentHarmonicGroups; ++i)
    if (TQInstrumentDescription* d = descriptionOf(i)) d->style &= ~kExcluded;
  UpdateProgressDialog(15);
  if (recompute)
    for (uint32_t i = 0; i < g_TQNInstrumentHarmonicGroups; ++i)
      calcCharacteristicsForHarmonicGroup(&g_TQInstrumentHarmonicGroup[i], descriptionOf(i));
  UpdateProgressDialog(30);
  compareStoredGroups();
  UpdateProgressDialog(60);
  if (writeReport) {
    const std::vector<std::u16string> lines = TQInstrumentComparisonReport();
    UpdateProgressDialog(75);
    const std::u16string path = MusicPagesFilePath(kTQComparisonReportFilename);
    const bool written = TQWriteFileViaTemporary(path.c_str(), [&lines](FILE* f) {
      for (const std::u16string& line : lines) {
        // Lines are written as 16-bit units, each ended by a carriage return and a line feed.
        for (char16_t unit : line) File_Write16(f, unit);
        File_Write16(f, u'\r');
        File_Write16(f, u'\n');
      }
      return true;
    });
    // Opened only when the file was written, so that an older or missing report is not shown.
    if (written) App_Calls().OpenWithSystem(path.c_str());
  }
  UpdateProgressDialog(95);
  saveInstrumentHarmonicGroups();
  CloseProgressDialog();
}
