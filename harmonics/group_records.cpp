// The harmonic group and noise group file records (see group_records.h).
// The writer always writes the current layout; the reader accepts every
// version a project file may carry (4 to 40). Records come from files the
// program does not control, so the reader checks every count against its
// limit and the bytes left, every run against the blocks left, and fails on
// a short read instead of filling the group with whatever the file held.
#include "harmonics/group_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/byte_reader.h"
#include "runtime/files.h"
#include "song/harmonic_group.h"
#include "song/instrument_description.h"
#include "song/noise_groups.h"
#include "song/song_model.h"

namespace {

// Turns harmonic groups and noise groups into tagged binary records and back.
// WriteHarmonicGroupToFile sends the header fields, the frequency and stereo streams and then one
// writeHarmonic per harmonic through Out; readGroup and readHarmonic take the fields in the same
// order from a ByteReader. Fields carry no names, so the version, record flags and
// GroupRecordParts given at reading must match those of the writing, and a change on one side
// needs its counterpart on the other. The readers reset the caller's group before they fill it and
// leave it reset when a record is refused.
constexpr double kFreqStep = 0.12 / kTQCompressedFreqResolution;  // one frequency step
constexpr int kMaxRun = 64;                                       // blocks per run byte
constexpr int kMaxStereoRun = 255;
constexpr int32_t kMaxRecordBlocks = 1 << 24;  // sanity limit on a group
constexpr uint8_t kStereoRunByte = 0x80;
constexpr int kOldTimbreFloats = 32;                     // versions 11 to 24
constexpr int kTimbreFloats = 48;                        // versions 25 and later
constexpr int kOldCandidates = 4;                        // versions below 24
constexpr int kOldHarmonicCapacity = 32;                 // versions below 25
constexpr double kPhaseStoreFactor = 10430.219;          // 65535 / 2 pi
constexpr float kAmplitudeScaleBelow17 = 0.0912305564f;  // sqrt(1/1024)/0.707*1.72*1.2
constexpr float kAmplitudeScale17To36 = 0.2580389678f;   // sqrt(1/128)/0.707*1.72*1.2

// ---------------------------------------------------------------------------
// Writing

struct Out {
  FILE* f;
  void u8(int v) { File_Write8(f, v & 0xFF); }
  void u16(int v) { File_Write16(f, v & 0xFFFF); }
  void u32(uint32_t v) { File_Write32(f, v); }
  void f32(float v) { File_WriteFloat(f, v); }
};

// Signed distance from anchor to f, rounded to whole steps: the larger over the smaller is 1 + d x
// 0.12 / kTQCompressedFreqResolution, the factor by which readFrequencyStream multiplies or
// divides. Zero, negative and NaN inputs give 0 before they can reach the division.
int freqSteps(float anchor, float f) {
  if (!(anchor > 0) || !(f > 0)) return 0;
  const double ratio = static_cast<double>(std::max(anchor, f)) / std::min(anchor, f);
  const double steps = (ratio - 1.0) / 0.12 * kTQCompressedFreqResolution + 0.5;
  // Capped before the cast, because converting a double beyond the int range is undefined; a
  // distance above 31 becomes a new anchor anyway.
  const int d = steps > 1e6 ? 1000000 : static_cast<int>(steps);
  return anchor > f ? -d : d;
}

// The first value goes out raw; after it, the top two bits of a byte choose its form: 00 a step,
// 01 a run, 10 a new anchor followed by its float, 11 a pair of small steps. Steps count from the
// anchor and do not move it, so rounding errors do not add up from block to block.
void writeFrequencyStream(Out& out, const float* values, int32_t n) {
  if (n <= 0) return;
  out.f32(values[0]);
  float anchor = std::max(0.0f, values[0]);
  int32_t i = 1;
  while (i < n) {
    const float f = values[i];
    const int d = freqSteps(anchor, f);
    const int ad = std::abs(d);
    if (ad > 31) {
      out.u8(0x80);
      out.f32(f);
      anchor = std::max(0.0f, f);
      ++i;
    } else if (d == 0) {
      // d is 0 here, so the count reaches at least 1 and r - 1 cannot go negative; a full run of
      // 64 gives 0x7F.
      int r = 0;
      while (r < kMaxRun && i + r < n && freqSteps(anchor, values[i + r]) == 0) ++r;
      out.u8(0x40 + (r - 1));
      i += r;
    } else {
      // 99 stands for "no next block" and fails the pair test, so a pair never reaches past the
      // end, which the reader would refuse.
      const int e = i + 1 < n ? freqSteps(anchor, values[i + 1]) : 99;
      if (ad <= 4 && e >= -3 && e <= 3) {
        // Bits 0-1 hold the first size less 1, bit 2 its direction, bits 3-4 the second size and
        // bit 5 its direction. For d = -2 and e = 3 this is 0xC0 + 1 + 4 + 24 = 0xDD, read back as
        // 2 down, then 3 up.
        out.u8(0xC0 + (ad - 1) + 4 * (d < 0) + 8 * std::abs(e) + 0x20 * (e < 0));
        i += 2;
      } else {
        out.u8(ad + 0x20 * (d < 0));
        ++i;
      }
    }
  }
}

// The amplitude stream of one layer as the reader decodes it: an anchor
// byte b stands for P x b / 255, a step of k from the anchor A for
// A +- P x k / 255 (integer divisions, kept to 0..65535), a run byte repeats
// A. The writer picks, block by block, the byte whose decoded value is
// nearest to the stored one (a run before a step before a new anchor when
// they are as near), and moves its anchor to what the reader will hold. A
// value the stream can carry exactly is therefore carried exactly: a record
// read back and written again decodes to the same values and writes the
// same bytes, so that saving an opened project changes nothing.
struct AmplitudeCoding {
  // Starts with an anchor byte that has no 0x80 mark before it, as the reader expects.
  std::vector<uint8_t> bytes;
  // One value per block as the reader will hold it; writeHarmonic trims the silent end by these.
  std::vector<uint16_t> decoded;
};

constexpr int kMaxStoredAmplitude = 65535;
constexpr int kMaxAmplitudeStep = 31;

int anchorValue(int peak, int b) { return std::min(kMaxStoredAmplitude, peak * b / 255); }

int stepValue(int anchor, int peak, int k, bool down) {
  // Truncated before it is added or subtracted, exactly as readAmplitudeStream does; different
  // arithmetic on one side would make values drift with each save. With a peak of 1000, a step of
  // 2 is 2000 / 255 = 7.
  const int delta = peak * k / 255;
  return std::clamp(down ? anchor - delta : anchor + delta, 0, kMaxStoredAmplitude);
}

// The anchor byte whose value is nearest to v (the lower value when two are
// as near).
int nearestAnchorByte(int v, int peak) {
  // peak must be above 0. Truncation can leave the nearest byte one higher: peak 100 and v 50 give
  // 127, which stands for 49, while 128 stands for 50.
  const int below = std::min(255, v * 255 / peak);
  const int above = std::min(255, below + 1);
  return std::abs(anchorValue(peak, above) - v) < std::abs(anchorValue(peak, below) - v) ? above : below;
}

AmplitudeCoding codeAmplitudes(const uint16_t* values, int32_t m, int peak) {
  AmplitudeCoding c;
  c.decoded.resize(static_cast<size_t>(std::max(0, m)));
  if (m <= 0) return c;
  int b = nearestAnchorByte(values[0], peak);
  c.bytes.push_back(static_cast<uint8_t>(b));
  int anchor = anchorValue(peak, b);
  c.decoded[0] = static_cast<uint16_t>(anchor);
  int run = 0;  // blocks of the run being counted
  // The counted run must go out before any other byte: the reader applies bytes in order, and an
  // anchor written first would change the value the run repeats.
  auto endRun = [&] {
    if (run > 0) c.bytes.push_back(static_cast<uint8_t>(0x40 + (run - 1)));
    run = 0;
  };
  for (int32_t i = 1; i < m; ++i) {
    const int v = values[i];
    int best = std::abs(anchor - v);
    int step = 0;  // 0: a run
    bool down = v < anchor;
    // Only steps towards v are tried, and the strict comparison keeps the smallest of equally near
    // ones. An exact run has best at 0 already and skips the loop.
    for (int k = 1; k <= kMaxAmplitudeStep && best > 0; ++k) {
      const int d = std::abs(stepValue(anchor, peak, k, down) - v);
      if (d < best) {
        best = d;
        step = k;
      }
    }
    const int newAnchor = nearestAnchorByte(v, peak);
    if (std::abs(anchorValue(peak, newAnchor) - v) < best) {
      endRun();
      c.bytes.push_back(0x80);
      c.bytes.push_back(static_cast<uint8_t>(newAnchor));
      // Continues from the value the byte decodes to, not from v, so that later steps start where
      // the reader's will.
      anchor = anchorValue(peak, newAnchor);
      c.decoded[i] = static_cast<uint16_t>(anchor);
    } else if (step == 0) {
      // A run byte cannot count past 64, so a full run is flushed at once: 65 repeats become 0x7F
      // and 0x40.
      if (++run == kMaxRun) endRun();
      c.decoded[i] = static_cast<uint16_t>(anchor);
    } else {
      endRun();
      c.bytes.push_back(static_cast<uint8_t>(step + 0x20 * down));
      c.decoded[i] = static_cast<uint16_t>(stepValue(anchor, peak, step, down));
    }
  }
  // A run that reaches the last block has no later byte to flush it.
  endRun();
  return c;
}

int8_t stereoValue(const HarmonicGroup* g, int32_t i) {
  if (!g->stereoPosition) return 0;
  const int8_t v = g->stereoPosition[i];
  // -128 has the bit pattern 0x80, the run mark of the stereo stream, so it goes out as 0.
  return v == -128 ? 0 : v;
}

// A run repeats the value written before it and does not count that one: four blocks of 5 become
// 05 80 03.
void writeStereoStream(Out& out, const HarmonicGroup* g, int32_t n) {
  bool haveLast = false;
  int8_t last = 0;
  int32_t i = 0;
  while (i < n) {
    const int8_t v = stereoValue(g, i);
    if (!haveLast || v != last) {
      out.u8(static_cast<uint8_t>(v));
      last = v;
      haveLast = true;
      ++i;
      continue;
    }
    int r = 0;
    while (r < kMaxStereoRun && i + r < n && stereoValue(g, i + r) == v) ++r;
    // A run takes two bytes, so one or two repeats would gain nothing.
    if (r < 3) {
      out.u8(static_cast<uint8_t>(v));
      ++i;
    } else {
      out.u8(kStereoRunByte);
      out.u8(r);
      i += r;
    }
  }
}

void writeDescription(Out& out, const TQInstrumentDescription* d) {
  static const TQInstrumentDescription empty{};
  // A missing description is written as an empty one, because the reader expects these fields
  // whenever descriptions are asked for.
  if (!d) d = &empty;
  out.u32(static_cast<uint32_t>(d->instrumentId));
  for (uint16_t c : d->name) out.u16(c);
  out.u8(d->kind[1]);
  out.u8(d->kind[0]);
  out.u32(d->style);
  out.u8(d->note);
  for (float v : d->harmonicTable) out.f32(v);
  for (float v : d->harmonicTable2) out.f32(v);
  out.u32(kTQDescriptionPairs29);
  for (const auto& p : d->pairs29) {
    out.f32(p[0]);
    out.f32(p[1]);
  }
  out.u32(kTQDescriptionPairs30);
  for (const auto& p : d->pairs30) {
    out.f32(p[0]);
    out.f32(p[1]);
  }
}

void writeHarmonic(Out& out, const HarmonicGroup* g, const HarmonicMultiple* h, uint32_t flags) {
  const int32_t n = harmonicGroupLength(*g);
  // Limited to the group's layers, since readHarmonic refuses a harmonic with more. The count is
  // stored less 1 in the low three bits of layerInfo; the upper five pass through unchanged.
  const int layers = std::min<int>(harmonicLayers(*h), std::max<uint8_t>(1, g->nLayers));
  const uint8_t layerInfo = static_cast<uint8_t>((h->layerInfo & ~7) | (layers - 1));
  out.u8(layerInfo);
  const bool coded = (flags & kTQRecordAmplitudes) != 0;
  // Layer l starts at l x n: the rows keep the stride of the group's full length even when only
  // the first m blocks are stored. Missing amplitudes count as 0.
  auto amp = [&](int32_t b, int l) -> int { return h->amplitudes ? h->amplitudes[b + l * n] : 0; };
  // Blocks at the end that are inaudible in every layer are not stored:
  // first as the harmonic holds them, then as the stream will read them back
  // (a block coded below audibility is dropped now, not at the next save).
  std::vector<int> peaks(layers, 0);
  std::vector<AmplitudeCoding> streams(layers);
  auto audible = [&](int32_t b, bool asDecoded) {
    for (int l = 0; l < layers; ++l) {
      const int v = !asDecoded ? amp(b, l) : peaks[l] > 0 ? streams[l].decoded[b] : 0;
      if (v >= kTQMinAudibleHarmonicAmpSV) return true;
    }
    return false;
  };
  int32_t m = n;
  while (m > 0 && !audible(m - 1, false)) --m;
  // A cut can lower a layer's peak, and with it what every byte decodes to, so the shorter rows
  // are coded and tested again. m shrinks with each further pass, which ends the loop.
  while (coded && m > 0) {
    for (int l = 0; l < layers; ++l) {
      std::vector<uint16_t> row(m);
      peaks[l] = 0;
      for (int32_t b = 0; b < m; ++b) {
        row[b] = static_cast<uint16_t>(amp(b, l));
        peaks[l] = std::max(peaks[l], static_cast<int>(row[b]));
      }
      if (peaks[l] > 0) streams[l] = codeAmplitudes(row.data(), m, peaks[l]);
    }
    int32_t kept = m;
    while (kept > 0 && !audible(kept - 1, true)) --kept;
    if (kept == m) break;
    m = kept;
  }
  out.u32(static_cast<uint32_t>(m));
  // A silent harmonic ends here, without its selection, multiple or ratio. readHarmonic stops at
  // the same point and sets multiple to the slot index plus 1.
  if (m == 0) return;
  if (!(flags & kTQRecordNoSelected)) out.u8(h->selected);
  out.u8(h->multiple);
  if (coded) {
    for (int l = 0; l < layers; ++l) {
      out.u16(peaks[l]);
      for (uint8_t byte : streams[l].bytes) out.u8(byte);
    }
  }
  if (!(flags & kTQRecordNoBins))
    for (int32_t b = 0; b < m; ++b) {
      // Blocks outside the bin arrays go out as 0xFFFF, so that each stored block still takes its
      // four bytes.
      const bool bins = h->startWfreq && h->endWfreq && static_cast<uint32_t>(b) < g->wfreqCapacity;
      out.u16(bins ? h->startWfreq[b] : 0xFFFF);
      out.u16(bins ? h->endWfreq[b] : 0xFFFF);
    }
  bool phases = false;
  if (h->phases)
    for (int32_t b = 0; b < m && !phases; ++b) phases = h->phases[b] != kTQNoPhase;
  out.u8(phases ? 1 : 0);
  if (phases)
    for (int l = 0; l < layers; ++l)
      for (int32_t b = 0; b < m; ++b) {
        const uint16_t v = h->phases[b + l * n];
        // The byte form keeps the high byte, capped at 254 because 0xFF marks a block without a
        // phase: 0x1234 is stored as 0x12 and comes back as 0x1200.
        if (flags & kTQRecordBytePhases)
          out.u8(v == kTQNoPhase ? 0xFF : std::min(254, v >> 8));
        else
          out.u16(v);
      }
  out.f32(h->ratio);
}

// ---------------------------------------------------------------------------
// Reading

uint16_t storeAmplitude(double x, float scale, bool percussive) {
  const double v = x * scale / (percussive ? 2.0 : 1.0);
  return static_cast<uint16_t>(std::min(65535.0, std::max(0.0, v)));
}

// Scales radians so that a full turn is 65535 and drops the fraction: 1.0 becomes 10430. Negative
// values and NaN become 0.
uint16_t storeOldPhase(double radians) {
  return static_cast<uint16_t>(std::min(65534.0, std::max(0.0, std::trunc(radians * kPhaseStoreFactor))));
}

// Refuses a run or pair that would pass n, so nothing is written beyond out. A short read clears
// in.ok(), which ends the loop and makes the result false.
bool readFrequencyStream(ByteReader& in, float* out, int32_t n) {
  if (n <= 0) return true;
  // A negative or NaN anchor is taken as 0, and steps from it then stay 0.
  float anchor = std::max(0.0f, in.f32());
  out[0] = anchor;
  int32_t i = 1;
  auto stepped = [&](int steps, bool down) -> float {
    const float s = 1.0f + static_cast<float>(steps) * 0.12f / kTQCompressedFreqResolution;
    return down ? anchor / s : anchor * s;
  };
  while (in.ok() && i < n) {
    const uint32_t b = in.u8();
    switch (b >> 6) {
      case 0: out[i++] = stepped(b & 0x1F, b & 0x20); break;
      case 1: {
        const int32_t r = (b & 0x3F) + 1;
        if (r > n - i) return false;
        for (int32_t k = 0; k < r; ++k) out[i++] = anchor;
        break;
      }
      case 2:
        anchor = std::max(0.0f, in.f32());
        out[i++] = anchor;
        break;
      default:
        if (n - i < 2) return false;
        out[i++] = stepped((b & 3) + 1, b & 0x04);
        out[i++] = stepped((b >> 3) & 3, b & 0x20);
        break;
    }
  }
  return in.ok();
}

// Reads one layer's amplitude stream of m blocks. Current versions decode to
// stored values; older ones to values stored through the amplitude encoding.
bool readAmplitudeStream(ByteReader& in, uint16_t* out, int32_t m, double peak, bool storedUnits, float scale,
                         bool percussive) {
  auto clampStored = [](double v) { return std::min(65535.0, std::max(0.0, v)); };
  // Held in the record's own units: whole stored values from version 37, unscaled doubles before.
  // Only put converts, so steps from an older anchor keep their full precision.
  double anchor = 0;
  auto anchorFromByte = [&](uint32_t b) {
    // The integer product and division repeat anchorValue, so what codeAmplitudes predicted is
    // what comes back.
    anchor = storedUnits ? clampStored(static_cast<int>(peak) * static_cast<int>(b) / 255) : peak * b / 255.0;
  };
  auto put = [&](int32_t i, double v) {
    out[i] = storedUnits ? static_cast<uint16_t>(v) : storeAmplitude(v, scale, percussive);
  };
  auto step = [&](int k, bool down) -> double {
    if (storedUnits) {
      const int delta = static_cast<int>(peak) * k / 255;
      return clampStored(down ? anchor - delta : anchor + delta);
    }
    const double delta = peak * k / 255.0;
    return std::max(0.0, down ? anchor - delta : anchor + delta);
  };
  if (m <= 0) return true;
  anchorFromByte(in.u8());
  put(0, anchor);
  int32_t i = 1;
  while (in.ok() && i < m) {
    const uint32_t b = in.u8();
    switch (b >> 6) {
      case 0: put(i++, step(b & 0x1F, b & 0x20)); break;
      case 1: {
        const int32_t r = (b & 0x3F) + 1;
        if (r > m - i) return false;
        for (int32_t k = 0; k < r; ++k) put(i++, anchor);
        break;
      }
      case 2:
        anchorFromByte(in.u8());
        put(i++, anchor);
        break;
      default:
        // codeAmplitudes never writes this pair form, yet it is decoded, with the bit layout of
        // the frequency stream; it needs room for two blocks.
        if (m - i < 2) return false;
        put(i++, step((b & 3) + 1, b & 0x04));
        put(i++, step((b >> 3) & 3, b & 0x20));
        break;
    }
  }
  return in.ok();
}

// Without runs the byte 0x80 is the ordinary value -128. With them it repeats the last value, or 0
// when none came before; a run past n is refused.
bool readStereoStream(ByteReader& in, int8_t* out, int32_t n, bool runs) {
  int8_t last = 0;
  int32_t i = 0;
  while (in.ok() && i < n) {
    const uint32_t b = in.u8();
    if (runs && b == kStereoRunByte) {
      const int32_t c = static_cast<int32_t>(in.u8());
      if (c > n - i) return false;
      for (int32_t k = 0; k < c; ++k) out[i++] = last;
    } else {
      last = static_cast<int8_t>(b);
      out[i++] = last;
    }
  }
  return in.ok();
}

void readDescription(ByteReader& in, TQInstrumentDescription* d) {
  TQInstrumentDescription scratch{};
  // Without a target the fields still pass through scratch, so that the reader arrives at the next
  // field of the record.
  if (!d) d = &scratch;
  d->instrumentId = static_cast<int32_t>(in.u32());
  for (auto& c : d->name) c = static_cast<uint16_t>(in.u16());
  d->kind[1] = static_cast<uint8_t>(in.u8());
  d->kind[0] = static_cast<uint8_t>(in.u8());
  d->style = in.u32();
  d->note = static_cast<uint8_t>(in.u8());
  for (auto& v : d->harmonicTable) v = in.f32();
  for (auto& v : d->harmonicTable2) v = in.f32();
  auto pairTable = [&](float(*table)[2], uint32_t wanted) {
    const uint32_t count = in.u32();
    if (!in.fits(count, 8)) return;
    // A table of another size is passed over whole, and the target keeps what it held.
    if (count == wanted) {
      for (uint32_t i = 0; i < count; ++i) {
        table[i][0] = in.f32();
        table[i][1] = in.f32();
      }
    } else {
      in.skip(static_cast<uint64_t>(count) * 8);
    }
  };
  pairTable(d->pairs29, kTQDescriptionPairs29);
  pairTable(d->pairs30, kTQDescriptionPairs30);
  // words30 has no place in the record, so it is cleared instead of keeping what the target held.
  std::memset(d->words30, 0, sizeof d->words30);
}

struct HarmonicReadContext {
  int version;
  uint32_t flags;
  // The group's length in blocks: the limit for the stored blocks of a harmonic and the distance
  // between its layers.
  int32_t n;
  // Needed below version 37 only, where amplitudes are not yet in stored units.
  float scale;
  bool percussive;
};

bool readHarmonic(ByteReader& in, HarmonicGroup* g, int slot, const HarmonicReadContext& c) {
  HarmonicMultiple* h = g->harmonics[slot];
  const int v = c.version;
  const int32_t n = c.n;
  uint8_t layerInfo = 0;
  if (v >= 23) layerInfo = static_cast<uint8_t>(in.u8());
  // Below version 30 a stored byte is read only to get past it. The value comes from the group:
  // the layer count less 1, plus bit 3 when the group is not percussive, so a single layer gives
  // 8, or 0 when percussive.
  if (v < 30) layerInfo = static_cast<uint8_t>((g->nLayers - 1) | ((g->flags & kTQGroupPercussive) ? 0 : 1) << 3);
  const int layers = v < 31 ? g->nLayers : (layerInfo & 7) + 1;
  // The arrays were allocated for the group's layers; more of them would be written past the end.
  if (layers > g->nLayers) return false;
  int32_t m = n;
  if (v >= 16) {
    const uint32_t stored = in.u32();
    // Compared unsigned, so that a huge count cannot turn negative and pass the limit.
    if (!in.ok() || stored > static_cast<uint32_t>(n)) return false;
    m = static_cast<int32_t>(stored);
  }
  h->layerInfo = layerInfo;
  const size_t stride = static_cast<size_t>(n);
  if (v >= 16 && m == 0) {
    h->selected = 0;
    h->multiple = static_cast<uint8_t>(slot + 1);
    h->ratio = 0;
    return in.ok();  // arrays are already zero
  }
  h->selected = (c.flags & kTQRecordNoSelected) ? 0 : static_cast<uint8_t>(in.u8());
  h->multiple = static_cast<uint8_t>(in.u8());
  if (v < 14) in.skip(4);

  const bool storedUnits = v >= 37;
  for (int l = 0; l < layers && in.ok(); ++l) {
    uint16_t* row = h->amplitudes + l * stride;
    // From version 37 a record without this flag holds no amplitudes and the rows stay zero; older
    // records then hold plain floats.
    if (c.flags & kTQRecordAmplitudes) {
      const double peak = storedUnits ? static_cast<double>(in.u16()) : static_cast<double>(in.f32());
      // An older peak is a float from the file, and an infinite or NaN one would spoil every block
      // decoded from it.
      if (!std::isfinite(peak)) return false;
      if (peak > 0 && !readAmplitudeStream(in, row, m, peak, storedUnits, c.scale, c.percussive)) return false;
    } else if (!storedUnits) {
      if (!in.fits(m, 4)) return false;
      for (int32_t b = 0; b < m; ++b) row[b] = storeAmplitude(in.f32(), c.scale, c.percussive);
    }
  }
  if (!(c.flags & kTQRecordNoBins)) {
    // Below version 14 this place holds a factor per block instead of bins, applied to the
    // amplitudes just read. Those versions have one layer, so the first row is all there is.
    if (v < 14) {
      if (!in.fits(m, 4)) return false;
      for (int32_t b = 0; b < m; ++b) {
        const double factor = in.f32();
        const double scaled = h->amplitudes[b] * factor;
        h->amplitudes[b] = static_cast<uint16_t>(std::min(65535.0, std::max(0.0, scaled)));
      }
    } else {
      // The group is read without bin arrays: the bins are passed over.
      if (!in.fits(m, 4)) return false;
      in.skip(static_cast<uint64_t>(m) * 4);
    }
  }
  // Filled first, so that a record without phases leaves its blocks marked as having none, not as
  // having phase 0.
  if (h->phases) {
    for (size_t i = 0; i < stride * layers; ++i) h->phases[i] = kTQNoPhase;
  }
  if (v >= 17) {
    const uint32_t present = in.u8();
    if (present) {
      const bool bytePhases = (c.flags & kTQRecordBytePhases) != 0;
      // Bytes per phase: 1 in the byte form, otherwise 2 for a stored value from version 37 and 4
      // for a float in radians before.
      const int size = bytePhases ? 1 : (v >= 37 ? 2 : 4);
      if (!in.fits(static_cast<uint64_t>(m) * layers, size)) return false;
      for (int l = 0; l < layers; ++l)
        for (int32_t b = 0; b < m; ++b) {
          uint16_t value;
          if (v >= 37) {
            if (bytePhases) {
              const uint32_t byte = in.u8();
              value = byte == 0xFF ? kTQNoPhase : static_cast<uint16_t>(byte * 256);
            } else {
              value = static_cast<uint16_t>(in.u16());
            }
          } else {
            const double radians = bytePhases ? in.u8() * 256.0 / kTQ16BitSineIndexer : in.f32();
            value = storeOldPhase(radians);
          }
          // The value has been read even when there is no array to hold it, because the ratio
          // follows in the record.
          if (h->phases) h->phases[b + l * stride] = value;
        }
      if (h->phases)
        for (int l = 0; l < layers; ++l)
          for (int32_t b = m; b < n; ++b) h->phases[b + l * stride] = 0;
    }
  }
  h->ratio = in.f32();
  return in.ok();
}

// Reads everything after the tag. On false the group may be partly filled and own memory, which
// ReadHarmonicGroupFromFile releases.
bool readGroup(ByteReader& in, HarmonicGroup* group, int version, uint32_t flags, GroupRecordParts parts, int track) {
  const bool withDescription = parts.withDescription, withUndoId = parts.withUndoId;
  const int v = version;
  const int32_t start = static_cast<int32_t>(in.u32());
  const int32_t end = static_cast<int32_t>(in.u32());
  // Subtracted in 64 bits, since both ends come from the file and their difference can overflow
  // 32.
  const int64_t length = static_cast<int64_t>(end) - start;
  if (!in.ok() || length < 0 || length > kMaxRecordBlocks) return false;
  const int32_t n = static_cast<int32_t>(length);
  // Even the most compressed record needs a byte per run of 64 blocks.
  if (!in.fits(n / kMaxRun, 1)) return false;
  const uint8_t nLayers = v >= 22 ? static_cast<uint8_t>(in.u8()) : 1;
  if (nLayers < 1 || nLayers > 8) return false;
  // Versions below 25 give the count only after the formant shift, when the memory has long been
  // needed, so 32 is assumed until then.
  uint32_t nHarmonics = kOldHarmonicCapacity;
  if (v >= 25) {
    nHarmonics = in.u8();
    if (nHarmonics > kTQMaxHarmonics) return false;
  }
  if (!in.ok()) return false;
  // With a description the harmonics are allocated one by one in the loop further down; otherwise
  // they are allocated here, at least one.
  if (!allocateHarmonicGroupMemory(group, static_cast<uint32_t>(n), withDescription, nLayers,
                                   withDescription ? 0 : static_cast<uint8_t>(nHarmonics ? nHarmonics : 1), 0))
    return false;
  group->startBlock = start;
  group->endBlock = end;

  if (flags & kTQRecordFreqCompressed) {
    if (!readFrequencyStream(in, group->frequency, n)) return false;
  } else {
    if (!in.fits(n, 4)) return false;
    for (int32_t i = 0; i < n; ++i) group->frequency[i] = in.f32();
  }
  if (!(flags & kTQRecordNoCentres)) {
    if (!in.fits(n, 4)) return false;
    for (int32_t i = 0; i < n; ++i) group->centre[i] = in.f32();
  }
  // Below version 28, centres that are present are read only to get past them and then replaced by
  // the frequencies.
  if ((flags & kTQRecordNoCentres) || v < 28)
    std::memcpy(group->centre, group->frequency, static_cast<size_t>(n) * sizeof(float));
  if (v >= 26 && !readStereoStream(in, group->stereoPosition, n, flags & kTQRecordStereoRuns)) return false;

  for (auto& cand : group->candidates) cand = HarmonicGroupInstrumentCandidate{0xFFFF, 0, 0, 0};
  if (v >= 24) {
    for (auto& cand : group->candidates) {
      cand.instrumentId = static_cast<uint16_t>(in.u16());
      cand.secondScore = static_cast<uint8_t>(in.u8());
      cand.reserved = static_cast<uint8_t>(in.u8());
      cand.score = in.f32();
    }
  } else {
    // Older records hold four candidates of 8 bytes, of which only the id is kept, and below
    // version 20 not even that. The other entries keep the id 0xFFFF set above.
    for (int i = 0; i < kOldCandidates; ++i) {
      auto& cand = group->candidates[i];
      cand.instrumentId = static_cast<uint16_t>(in.u32() & 0xFFFF);
      in.skip(4);
      if (v < 20) cand.instrumentId = 0xFFFF;
    }
  }
  for (auto& cand : group->candidates) {
    if (cand.instrumentId == 2) cand.instrumentId = 1;
    if (cand.instrumentId == 5) cand.instrumentId = 4;
  }
  group->trackId = static_cast<uint8_t>(in.u8());
  group->flags = static_cast<uint16_t>(v >= 14 ? in.u16() : in.u8());
  group->microId = in.u32();
  group->undoId = withUndoId ? in.u32() : 0;
  if (withDescription) readDescription(in, group->instrumentDescription);
  // Passed over, not kept: 2 x 48 x 4 = 384 bytes from version 25, 256 before, then the counted
  // pairs. The writer writes no such tables, so its records without a description must be read
  // with kTQRecordNoTimbreTables set.
  if (v >= 11 && !(flags & kTQRecordNoTimbreTables) && !withDescription) {
    in.skip(2L * (v >= 25 ? kTimbreFloats : kOldTimbreFloats) * 4);
    const uint32_t pairs = in.u32();
    if (!in.fits(pairs, 8)) return false;
    in.skip(static_cast<uint64_t>(pairs) * 8);
  }
  group->formantShift = v >= 24 ? in.f32() : 0.0f;
  if (v < 25) {
    nHarmonics = in.u8();
    if (nHarmonics > kOldHarmonicCapacity) return false;
  }
  if (!in.ok()) return false;
  group->nHarmonics = static_cast<uint8_t>(nHarmonics);

  TunewrightTrack& t =
      tunewrightTracks
          .track[track < 0 || track >= static_cast<int>(kTQMaxTracks) ? g_TQCurrentTrack % kTQMaxTracks : track];
  // Reaches beyond the group: reading a record below version 37 changes the track's amplitude
  // scale. It must happen before the harmonics are read, as their amplitudes are converted with
  // it.
  if (v < 17)
    t.amplitudeScale = kAmplitudeScaleBelow17;
  else if (v < 37)
    t.amplitudeScale = kAmplitudeScale17To36;
  const HarmonicReadContext context{v, flags, n, t.amplitudeScale, (group->flags & kTQGroupPercussive) != 0};
  for (uint32_t h = 0; h < nHarmonics; ++h) {
    if (withDescription && !allocateHarmonicMemory(group, static_cast<int>(h), static_cast<uint32_t>(n), false))
      return false;
    if (!group->harmonics[h] || !readHarmonic(in, group, static_cast<int>(h), context)) return false;
  }
  group->inharmonicity = v >= 14 ? in.f32() : 0.0f;
  group->nEffects = 0;
  if (v >= 27) {
    const uint32_t stored = in.u8();
    if (!in.fits(stored, 16)) return false;
    for (uint32_t e = 0; e < stored; ++e) {
      HarmonicGroupEffectRecord record{};
      record.type = static_cast<uint8_t>(in.u32());
      record.amount = in.f32();
      record.parameter = in.f32();
      record.mode = static_cast<int32_t>(in.u32());
      // Effects beyond the group's room are still read, so that the reader stops at the end of the
      // record.
      if (e < kTQMaxHarmonicGroupEffects) group->effects[group->nEffects++] = record;
    }
  }
  return in.ok();
}

}  // namespace

bool WriteHarmonicGroupToFile(FILE* file, const HarmonicGroup* group, uint32_t flags, GroupRecordParts parts) {
  Out out{file};
  // A missing group is the tag 0 alone, which comes back as a group with startBlock -1.
  if (!group) {
    out.u32(0);
    return true;
  }
  const int32_t n = std::max(0, harmonicGroupLength(*group));
  out.u32(kTQHarmonicGroupRecordTag);
  out.u32(static_cast<uint32_t>(group->startBlock));
  // Built from n and not from endBlock, so that a group of negative length is written as an empty
  // one; the reader refuses an end before the start.
  out.u32(static_cast<uint32_t>(group->startBlock + n));
  out.u8(std::max<uint8_t>(1, group->nLayers));
  out.u8(group->nHarmonics);
  std::vector<float> zeros;
  const float* freq = group->frequency;
  if (!freq) {
    zeros.assign(n, 0.0f);
    freq = zeros.data();
  }
  if (flags & kTQRecordFreqCompressed)
    writeFrequencyStream(out, freq, n);
  else
    for (int32_t i = 0; i < n; ++i) out.f32(freq[i]);
  if (!(flags & kTQRecordNoCentres))
    for (int32_t i = 0; i < n; ++i) out.f32(group->centre ? group->centre[i] : freq[i]);
  writeStereoStream(out, group, n);
  for (const auto& c : group->candidates) {
    out.u16(c.instrumentId);
    out.u8(c.secondScore);
    out.u8(c.reserved);
    out.f32(c.score);
  }
  out.u8(group->trackId);
  out.u16(group->flags);
  out.u32(group->microId);
  if (parts.withUndoId) out.u32(group->undoId);
  if (parts.withDescription) writeDescription(out, group->instrumentDescription);
  out.f32(group->formantShift);
  for (int h = 0; h < group->nHarmonics; ++h) {
    // An empty slot still needs its entry, because the reader expects nHarmonics of them. Without
    // amplitudes it comes down to the layer byte and a block count of 0.
    static const HarmonicMultiple silent{};
    const HarmonicMultiple* harmonic = group->harmonics[h] ? group->harmonics[h] : &silent;
    writeHarmonic(out, group, harmonic, flags);
  }
  out.f32(group->inharmonicity);
  const int effects = std::min<int>(group->nEffects, kTQMaxHarmonicGroupEffects);
  out.u8(effects);
  for (int e = 0; e < effects; ++e) {
    out.u32(group->effects[e].type);
    out.f32(group->effects[e].amount);
    out.f32(group->effects[e].parameter);
    out.u32(static_cast<uint32_t>(group->effects[e].mode));
  }
  return true;
}

bool ReadHarmonicGroupFromFile(FILE* file, HarmonicGroup* group, int version, uint32_t flags, GroupRecordParts parts,
                               int track) {
  if (!file) return false;
  ByteReader in(file, File_ReadExtent(file));
  return ReadHarmonicGroupFromFile(in, group, version, flags, parts, track);
}

bool ReadHarmonicGroupFromFile(ByteReader& in, HarmonicGroup* group, int version, uint32_t flags,
                               GroupRecordParts parts, int track) {
  // The group is overwritten below without being freed, so memory it still owns must be released
  // by the caller first.
  if (!group) return false;
  *group = HarmonicGroup{};
  const uint32_t tag = in.u32();
  if (!in.ok() || (tag != 0 && tag != kTQHarmonicGroupRecordTag)) return false;
  if (tag == 0) {
    group->startBlock = -1;
    return true;
  }
  if (readGroup(in, group, version, flags, parts, track)) return true;
  // Releases whatever readGroup had allocated before it failed; the reset then drops the stale
  // pointers.
  freeHarmonicGroupMemory(group, parts.withDescription);
  *group = HarmonicGroup{};
  return false;
}

bool WriteNoiseGroupToFile(FILE* file, const NoiseGroup* g, bool withUndoId) {
  Out out{file};
  if (!g) {
    out.u32(0);
    return true;
  }
  out.u32(kTQNoiseGroupRecordTag);
  out.u32(g->noiseId);
  out.u8(g->noiseType);
  out.u16(g->flags);
  out.u32(static_cast<uint32_t>(g->startBlock));
  out.u16(g->startTrim);
  out.u16(g->endTrim);
  out.u16(g->nBlocks);
  out.u8(g->lowestBand);
  out.u8(g->bandEnd);
  out.u8(g->selected);
  if (withUndoId) out.u32(g->undoId);
  // The number of amplitudes is not stored: the reader works it out again from the band range and
  // nBlocks.
  const size_t count = static_cast<size_t>(noiseGroupBandCount(*g)) * g->nBlocks;
  for (size_t i = 0; i < count; ++i) out.f32(g->amplitudes ? g->amplitudes[i] : 0.0f);
  return true;
}

bool ReadNoiseGroupFromFile(FILE* file, NoiseGroup* g, int version, bool withUndoId) {
  if (!file) return false;
  ByteReader in(file, File_ReadExtent(file));
  return ReadNoiseGroupFromFile(in, g, version, withUndoId);
}

bool ReadNoiseGroupFromFile(ByteReader& in, NoiseGroup* g, int version, bool withUndoId) {
  if (!g) return false;
  *g = NoiseGroup{};
  const uint32_t tag = in.u32();
  if (!in.ok()) return false;
  if (tag == 0) {
    g->startBlock = -1;
    return true;
  }
  // Up to version 13 the flags take one byte, selection and undo id are absent, and the amplitude
  // part has one float per band instead of one per band and block.
  const bool old = version <= 13;
  g->noiseId = version < 10 ? in.u16() : in.u32();
  g->noiseType = static_cast<uint8_t>(in.u8());
  g->flags = static_cast<uint16_t>(old ? in.u8() : in.u16());
  g->startBlock = static_cast<int32_t>(in.u32());
  g->startTrim = static_cast<uint16_t>(in.u16());
  g->endTrim = static_cast<uint16_t>(in.u16());
  g->nBlocks = static_cast<uint16_t>(in.u16());
  g->lowestBand = static_cast<uint8_t>(in.u8());
  g->bandEnd = static_cast<uint8_t>(in.u8());
  if (!old) {
    g->selected = static_cast<uint8_t>(in.u8());
    if (withUndoId) g->undoId = in.u32();
  }
  // The selection is kept only when the undo id is read with it.
  if (!withUndoId) g->selected = 0;
  if (!in.ok() || g->bandEnd < g->lowestBand) {
    *g = NoiseGroup{};
    return false;
  }
  const size_t bands = static_cast<size_t>(noiseGroupBandCount(*g));
  const size_t count = bands * g->nBlocks;
  // Tested before the allocation, so that a current record gets memory only when the input can
  // hold that many floats.
  if (old ? !in.fits(bands, 4) : !in.fits(count, 4)) {
    *g = NoiseGroup{};
    return false;
  }
  // calloc may return null for zero elements, which would look like a failure, so at least one is
  // requested.
  g->amplitudes = static_cast<float*>(std::calloc(count ? count : 1, sizeof(float)));
  if (!g->amplitudes) {
    *g = NoiseGroup{};
    return false;
  }
  // The values per band are passed over, and the amplitudes stay at the zeros of calloc.
  if (old)
    in.skip(static_cast<uint64_t>(bands) * 4);
  else
    for (size_t i = 0; i < count; ++i) g->amplitudes[i] = in.f32();
  if (!in.ok()) {
    deleteNoiseGroup(g);
    *g = NoiseGroup{};
    return false;
  }
  return true;
}
