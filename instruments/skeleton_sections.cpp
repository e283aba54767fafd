// Percussion sections from the skeleton wave.
#include "instruments/skeleton_sections.h"

#include <algorithm>
#include <cmath>

#include "audio_io/playback_timebase.h"
#include "audio_io/wave_file.h"
#include "instruments/instrument_table.h"
#include "instruments/percussion_editing.h"
#include "instruments/percussion_notes.h"
#include "platform/fft.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/keyboard.h"
#include "runtime/paths.h"
#include "runtime/progress.h"
#include "song/harmonic_group.h"
#include "song/note_order.h"
#include "song/note_queries.h"
#include "song/note_removal.h"
#include "song/song_model.h"
#include "song/work_files.h"

namespace {

constexpr short kStrIdentifyingInstruments = 4070;
constexpr uint16_t kConsonantId = 1;
constexpr uint16_t kPercussionId = kTQInstrumentId_Percussion;

// Frame-by-frame access to the band table, stored as kTQSkeletonBands values per frame. It keeps a
// reference to the caller's vector, which must outlive it. The running sums have one entry more
// than there are frames, so the total of any range is a single subtraction.
struct Spectrum {
  Spectrum(const std::vector<float>& b, uint32_t n, double r) : bands(b), frames(n), rate(r), before(n + 1, 0.0) {
    // Running sums of each frame's bands 1 to 255, for the thresholds.
    for (uint32_t f = 0; f < frames; ++f) {
      double sum = 0;
      for (uint32_t k = 1; k < kTQSkeletonBands; ++k) sum += row(f)[k];
      before[f + 1] = before[f] + sum;
    }
  }
  const std::vector<float>& bands;
  uint32_t frames;
  double rate;
  std::vector<double> before;  // sum of the frames before frame f
  const float* row(uint32_t f) const { return &bands[size_t{f} * kTQSkeletonBands]; }
  float frameStart(uint32_t f) const { return static_cast<float>(f * double{kTQSkeletonFrame} / rate); }
  float frameEnd(uint32_t f) const { return frameStart(f + 1); }
  // Half the broadband level around a frame, at least 10.
  float threshold(int frame, int w) const {
    // The range is cut at the ends of the wave, but the divisor stays 2 * w + 1. With w = 2 and a
    // steady sum of 100 per frame, frame 0 covers three frames and gets 0.5 * 300 / 5 = 30, where
    // a middle frame gets 50.
    const int from = std::clamp(frame - w, 0, static_cast<int>(frames));
    const int to = std::clamp(frame + w + 1, from, static_cast<int>(frames));
    const double sum = before[static_cast<size_t>(to)] - before[static_cast<size_t>(from)];
    return static_cast<float>(std::max(10.0, 0.5 * sum / (2 * w + 1)));
  }
};

// Only a note's first pitch is looked at; the result is null for a note without pitches or without
// a group, so callers must test it.
const HarmonicGroup* firstGroup(const NotesFound& n) { return n.nPitches ? n.pitch[0].harmonicGroup : nullptr; }

// The comparisons are strict: sections that merely touch, one ending at 1.0 s and the other
// starting there, do not overlap.
bool timesOverlap(const TQSkeletonSection& a, const TQSkeletonSection& b) {
  return a.endTime > b.startTime && b.endTime > a.startTime;
}

bool bandsOverlap(const TQSkeletonSection& a, const TQSkeletonSection& b) {
  return a.highFrequency > b.lowFrequency && b.highFrequency > a.lowFrequency;
}

// Once the track's fixed array is full, further sections are dropped without notice.
void appendSection(TunewrightTrack& t, const TQSkeletonSection& s) {
  if (t.nSkeletonSections < kTQMaxSkeletonSections) t.skeletonSections[t.nSkeletonSections++] = s;
}

// Moves the later sections down one place, which keeps their order but changes their indices. The
// index must be below nSkeletonSections.
void deleteSection(TunewrightTrack& t, uint32_t i) {
  std::copy(t.skeletonSections + i + 1, t.skeletonSections + t.nSkeletonSections, t.skeletonSections + i);
  --t.nSkeletonSections;
}

// Deletes the sections from `from` on whose consistency is below 2.
void deleteWeakSections(TunewrightTrack& t, uint32_t from) {
  // Runs from the end so that a deletion shifts only sections already checked. Drums sections are
  // exempt because their kind comes from an instrument candidate and is not a band consistency.
  for (uint32_t i = t.nSkeletonSections; i-- > from;)
    if (t.skeletonSections[i].instrument != kTQInstrumentId_Drums && t.skeletonSections[i].kind < 2)
      deleteSection(t, i);
}

// Merges a frame's candidate into the first fitting section of its kind
// from `from` on; false when none fits.
bool mergeFrame(TunewrightTrack& t, uint32_t from, const TQSkeletonSection& c, double frameLength) {
  for (uint32_t i = from; i < t.nSkeletonSections; ++i) {
    TQSkeletonSection& s = t.skeletonSections[i];
    if (s.instrument != c.instrument || !bandsOverlap(s, c)) continue;
    // The extra frame length bridges a gap shorter than one frame between the section and the
    // candidate.
    if (!(s.endTime + frameLength > c.startTime && s.startTime < c.endTime)) continue;
    if (std::fabs(s.lowFrequency - c.lowFrequency) > 1500 || std::fabs(s.highFrequency - c.highFrequency) > 1500)
      continue;
    // Levels may differ by a factor of four either way: a section at level 100 accepts frames from
    // 25 to 400.
    if (c.level < s.level / 4 || c.level > 4 * s.level) continue;
    // Two weak frames never join, so a run of weak frames cannot grow into a section; one of the
    // two must have consistency 2.
    if (c.kind < 2 && s.kind < 2) continue;
    s.startTime = std::min(s.startTime, c.startTime);
    s.endTime = std::max(s.endTime, c.endTime);
    // A weak frame only lengthens the section. A consistent one also sets its kind, and its band
    // limits replace the old ones if it is at least as loud, so the limits follow the loudest
    // consistent frame.
    if (c.kind >= 2) {
      if (c.level >= s.level) {
        s.lowFrequency = c.lowFrequency;
        s.highFrequency = c.highFrequency;
      }
      s.kind = c.kind;
      s.level = std::max(s.level, c.level);
    }
    return true;
  }
  return false;
}

// Turns notes whose top candidate is Drums into sections from 0 to 500 Hz. It works from the notes
// alone, without the spectrum, so the frame range that limits the other two steps has no effect
// here.
void drumsSections(TunewrightTrack& t, float trackEnd) {
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    const HarmonicGroup* g = firstGroup(t.notes[i]);
    if (!g || g->candidates[0].instrumentId != kTQInstrumentId_Drums) continue;
    const HarmonicGroupInstrumentCandidate& c = g->candidates[0];
    TQSkeletonSection s{std::max(0.0f, t.notes[i].startTime),
                        std::min(trackEnd, t.notes[i].endTime),
                        0,
                        500,
                        TQSkeletonInstrumentId(kTQInstrumentId_Drums),
                        c.secondScore,
                        c.reserved,
                        c.score};
    // The start was raised to 0, so a note that ended by then would give an empty or reversed
    // section.
    if (!(s.endTime > 0)) continue;
    bool merged = false;
    // The first overlapping drums section grows to cover both spans; its kind and level stay those
    // of the note that created it.
    for (uint32_t k = 0; k < t.nSkeletonSections && !merged; ++k) {
      TQSkeletonSection& o = t.skeletonSections[k];
      if (o.instrument != s.instrument || !timesOverlap(o, s) || !bandsOverlap(o, s)) continue;
      o.startTime = std::min(o.startTime, s.startTime);
      o.endTime = std::max(o.endTime, s.endTime);
      o.lowFrequency = std::min(o.lowFrequency, s.lowFrequency);
      o.highFrequency = std::max(o.highFrequency, s.highFrequency);
      merged = true;
    }
    if (!merged) appendSection(t, s);
  }
}

// A null group is not a voice, so the result of firstGroup can be passed in untested.
bool isVoice(const HarmonicGroup* g) {
  return g && (g->candidates[0].instrumentId == 1 || g->candidates[0].instrumentId == 2);
}

// Searches the frames around each note for consonant bands. A voice is searched half a second
// beyond both ends against a threshold taken from nearby voices; another note is searched over its
// own span against the broadband level at its start.
void consonantSections(TunewrightTrack& t, const Spectrum& sp, uint32_t firstFrame, uint32_t endFrame,
                       float trackEnd) {
  // Candidates may merge into any section found since this point, including those of earlier
  // notes, while the weak sections are cleared per note from noteStart.
  const uint32_t stepStart = t.nSkeletonSections;
  std::vector<bool> visited(sp.frames, false);
  const double R = sp.rate;
  const double frameLength = kTQSkeletonFrame / R;
  for (uint32_t i = 0; i < t.nNotes; ++i) {
    const NotesFound& n = t.notes[i];
    const HarmonicGroup* g = firstGroup(n);
    if (!g) continue;
    float threshold;
    int frameFrom, frameTo;
    if (isVoice(g)) {
      double largest = 0;
      // Looks at up to 32 notes on each side by index, so note 40 considers notes 8 to 72, and
      // then keeps the voices within half a second of this one.
      for (uint32_t j = i > 32 ? i - 32 : 0; j < std::min(t.nNotes, i + 33); ++j) {
        const NotesFound& m = t.notes[j];
        const HarmonicGroup* h = firstGroup(m);
        if (!isVoice(h) || !(m.endTime > n.startTime - 0.5f && m.startTime < n.endTime + 0.5f)) continue;
        // Takes a five-block mean at every second block. The divisor stays 5 at the group's ends,
        // where fewer blocks are summed, so the edges count for less.
        for (int32_t k = h->startBlock; k < h->endBlock; k += 2) {
          double sum = 0;
          for (int32_t q = std::max(h->startBlock, k - 2); q <= std::min(h->endBlock - 1, k + 2); ++q)
            sum += harmonicBlockTotalAmp(h, q, 0);
          largest = std::max(largest, sum / 5);
        }
      }
      // The threshold is 1/256 of the loudest mean, but at least 10: a peak of 5120 gives 20.
      threshold = static_cast<float>(std::max(10.0, largest / 256));
      frameFrom = static_cast<int>(std::max(0.0f, n.startTime - 0.5f) * R / kTQSkeletonFrame);
      frameTo = static_cast<int>(std::min(trackEnd, n.endTime + 0.5f) * R / kTQSkeletonFrame);
    } else {
      const int w = std::max(1, static_cast<int>(R * 0.5 / kTQSkeletonFrame));
      const int c = static_cast<int>(R * n.startTime / kTQSkeletonFrame);
      threshold = sp.threshold(c, w);
      // The scan of a note that is not a voice runs to the note's own end.
      frameFrom = c;
      frameTo = static_cast<int>(R * n.endTime / kTQSkeletonFrame);
    }
    const uint32_t noteStart = t.nSkeletonSections;
    // Limiting the scan to the requested frames also keeps every index into visited and the
    // spectrum in range; an empty range gives to below from and no pass.
    const int from = std::max(frameFrom, static_cast<int>(firstFrame));
    const int to = std::min(frameTo, static_cast<int>(endFrame) - 1);
    for (int f = from; f <= to; ++f) {
      // Each frame is judged once, with the threshold of the first note that reaches it, so
      // overlapping notes do not add the same frame twice.
      if (visited[static_cast<size_t>(f)]) continue;
      visited[static_cast<size_t>(f)] = true;
      float low = 2000, high = 18000, strength = 0;
      uint32_t r = TQConsistentBandAt(sp.bands.data(), static_cast<uint32_t>(f), kTQSkeletonBands, 3000, 13000, 2500,
                                      11000, low, high, threshold, strength, 3);
      // A consonant band must have its upper edge between 6000 and 15000 Hz.
      if (r == 0 || high < 6000 || high > 15000) continue;
      if (high - low > 14000) r = 1;
      const TQSkeletonSection c{sp.frameStart(static_cast<uint32_t>(f)),
                                sp.frameEnd(static_cast<uint32_t>(f)),
                                low,
                                high,
                                kConsonantId,
                                static_cast<uint8_t>(r),
                                0,
                                strength};
      if (!mergeFrame(t, stepStart, c, frameLength)) appendSection(t, c);
    }
    // Weak sections are cleared only after the note's last frame, because a later consistent frame
    // can still merge with one and raise its kind.
    deleteWeakSections(t, noteStart);
  }
  // Drops long, low consonants: with an upper edge of 7000 Hz a section of 0.08 s goes and one of
  // 0.04 s stays.
  for (uint32_t i = t.nSkeletonSections; i-- > 0;) {
    const TQSkeletonSection& s = t.skeletonSections[i];
    if (s.instrument == kConsonantId && s.highFrequency < 9000 && s.endTime - s.startTime > 0.05f)
      deleteSection(t, i);
  }
}

// Tests every frame in the range, whether or not a note is there, and accepts only bands of
// consistency 2. It must run after consonantSections, whose sections decide which percussion is
// dropped at the end.
void percussionSections(TunewrightTrack& t, const Spectrum& sp, uint32_t firstFrame, uint32_t endFrame) {
  const uint32_t stepStart = t.nSkeletonSections;
  const double R = sp.rate;
  const int w = std::max(1, static_cast<int>(R * 0.5 / kTQSkeletonFrame));
  for (uint32_t f = firstFrame; f < endFrame; ++f) {
    const float threshold = sp.threshold(static_cast<int>(f), w);
    float low = 500, high = 24000, strength = 0;
    const uint32_t r = TQConsistentBandAt(sp.bands.data(), f, kTQSkeletonBands, 4000, 15000, 8000, 20000, low, high,
                                          threshold, strength, 1);
    if (r < 2) continue;
    const TQSkeletonSection c{sp.frameStart(f), sp.frameEnd(f), low, high, kPercussionId, static_cast<uint8_t>(r),
                              0,                strength};
    if (mergeFrame(t, stepStart, c, kTQSkeletonFrame / R)) continue;
    deleteWeakSections(t, stepStart);
    appendSection(t, c);
  }
  deleteWeakSections(t, stepStart);
  for (uint32_t i = t.nSkeletonSections; i-- > 0;) {
    const TQSkeletonSection& s = t.skeletonSections[i];
    if (s.instrument != kPercussionId) continue;
    // Percussion goes if it is shorter than 10 ms or overlaps a consonant in time, whatever their
    // frequencies.
    bool remove = s.endTime - s.startTime < 0.01f;
    for (uint32_t k = 0; k < t.nSkeletonSections && !remove; ++k)
      remove = t.skeletonSections[k].instrument == kConsonantId && timesOverlap(t.skeletonSections[k], s);
    if (remove) deleteSection(t, i);
  }
}

}  // namespace

// Cuts the samples into frames that do not overlap, windows and transforms each one, and writes a
// row of bands per frame. A tail shorter than a frame is ignored, and input without a whole frame
// succeeds with an empty table. False means that the buffer or a transform failed and the table
// must not be used.
bool TQSkeletonSpectrum(const float* samples, uint32_t count, std::vector<float>& bands) {
  const uint32_t frames = count / kTQSkeletonFrame;
  bands.assign(size_t{frames} * kTQSkeletonBands, 0.0f);
  if (frames == 0) return true;
  fft::Complex* buffer = fft::AllocBuffer(kTQSkeletonFrame);
  if (!buffer) return false;
  static const std::vector<float> hann = [] {
    std::vector<float> w(kTQSkeletonFrame);
    for (uint32_t i = 0; i < kTQSkeletonFrame; ++i)
      w[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * 3.141592653589793 * i / (kTQSkeletonFrame - 1)));
    return w;
  }();
  float pairs[kTQSkeletonBands];
  bool ok = true;
  for (uint32_t f = 0; f < frames && ok; ++f) {
    const float* x = samples + size_t{f} * kTQSkeletonFrame;
    for (uint32_t i = 0; i < kTQSkeletonFrame; ++i) buffer[i] = {x[i] * hann[i], 0.0f};
    ok = fft::Transform(buffer, buffer, kTQSkeletonFrame, true);
    // Each band adds the magnitudes of two neighbouring bins, starting after bin 0: band 0 takes
    // bins 1 and 2, band 1 takes bins 3 and 4.
    for (uint32_t j = 0; j < kTQSkeletonBands; ++j) {
      const fft::Complex a = buffer[2 * j + 1], b = buffer[2 * j + 2];
      pairs[j] = std::hypot(a.re, a.im) + std::hypot(b.re, b.im);
    }
    float* row = &bands[size_t{f} * kTQSkeletonBands];
    // Taking the minimum with both neighbours removes narrow peaks and keeps broad noise: 5, 90, 6
    // leaves 5 in the middle. The sums stay in their own array so that each minimum sees unreduced
    // neighbours.
    for (uint32_t b = 0; b < kTQSkeletonBands; ++b) {
      float m = pairs[b];
      if (b > 0) m = std::min(m, pairs[b - 1]);
      if (b + 1 < kTQSkeletonBands) m = std::min(m, pairs[b + 1]);
      row[b] = m / 2048;
    }
  }
  fft::FreeBuffer(buffer);
  return ok;
}

// Estimates the frame's band from its centre of gravity and the spread on either side. Returns 0
// when the band is below the threshold, 1 when its width or centre does not fit, and 2 when both
// do. The edges and strength are set in all cases. The sample rate is the current track's, so the
// spectrum must come from that track.
uint32_t TQConsistentBandAt(const float* spectrum, uint32_t frame, uint32_t bands, float, float, float minWidth,
                            float maxWidth, float& low, float& high, float threshold, float& strength, float) {
  const double H = TQCurrentTrack().waveFormat.samplesPerSec / 2.0;
  const double n = bands;
  const float* v = spectrum + size_t{frame} * bands;
  // Limits the search to 1000 to 24000 Hz, or to the top of the spectrum. At 44100 Hz with 256
  // bands this gives bands 11 to 255.
  const int lo = static_cast<int>(std::max(1.0, n * 1000 / H));
  const int hi = static_cast<int>(std::min(n, n * 24000 / H + 0.5));
  double sum = 0, weighted = 0;
  for (int b = lo; b < hi; ++b) {
    sum += v[b];
    weighted += b * static_cast<double>(v[b]);
  }
  const double c = sum > 0 ? weighted / sum : 0;
  const int ci = static_cast<int>(c + 0.5);
  auto value = [&](int b) { return b >= lo && b < hi ? static_cast<double>(v[b]) : 0.0; };
  double lowSq = 0, lowSum = 0, highSq = 0, highSum = 0;
  // Each side is mirrored about the centre band so that its spread can be measured by itself. With
  // the centre at 100, band 110 counts with band 90's value for the low side, and band 90 with
  // band 110's for the high side.
  for (int b = lo; b < hi; ++b) {
    const int m = 2 * ci - b;
    const double lowValue = b < ci ? value(b) : value(m);
    const double highValue = b < ci ? value(m) : value(b);
    lowSq += static_cast<double>(b) * b * lowValue;
    lowSum += lowValue;
    highSq += static_cast<double>(b) * b * highValue;
    highSum += highValue;
  }
  // The centre c is not rounded but the mirroring uses the rounded ci, so the difference can fall
  // below zero; the maximum keeps the square root valid.
  const double sL = lowSum > 0 ? 1.7 * std::sqrt(std::max(0.0, lowSq / lowSum - c * c)) : 0;
  const double sU = highSum > 0 ? std::sqrt(std::max(0.0, highSq / highSum - c * c)) : 0;
  // Each edge lies 1.7 spreads from the centre; the low side's factor is already in sL. A centre
  // of 120 with spreads of 20 and 30 gives bands 86 and 171.
  const int lowBand = std::max(lo, static_cast<int>(c - sL));
  const int highBand = std::min(hi, static_cast<int>(1.7 * sU + c + 0.5));
  low = static_cast<float>(lowBand * H / n);
  high = static_cast<float>(highBand * H / n);
  double s = 0;
  // The strength leaves out the outermost bands and everything below about 3500 Hz, so low energy
  // inside the band does not help it pass the threshold.
  for (int b = std::max(lowBand + 1, static_cast<int>(n * 3500 / H)); b <= highBand - 2 && b < static_cast<int>(n);
       ++b)
    s += v[b];
  strength = static_cast<float>(s);
  if (strength < threshold) return 0;
  if (high - low < minWidth || high - low > maxWidth) return 1;
  // The centre must be at 4500 Hz or higher: at 44100 Hz with 256 bands, band 53 (4565 Hz) passes
  // and band 52 (4479 Hz) does not.
  return ci * H / n >= 4500 ? 2 : 1;
}

// Adds sections to those the track already has, then rebuilds the percussion notes from them.
// Frame times count from the first sample, so the buffer must begin at the track's start.
void TQFindSkeletonSectionsInSamples(const float* samples, uint32_t count) {
  TunewrightTrack& t = TQCurrentTrack();
  std::vector<float> bands;
  Hourglass_On();
  const bool ok = TQSkeletonSpectrum(samples, count, bands);
  Hourglass_Off();
  if (!ok) return;
  UpdateProgressDialog(90);
  const Spectrum sp{bands, count / kTQSkeletonFrame, static_cast<double>(t.waveFormat.samplesPerSec)};
  if (sp.rate <= 0) return;
  uint32_t firstFrame = 0, endFrame = sp.frames;
  const float selStart = g_TQSkeletonSelection[0], selEnd = g_TQSkeletonSelection[1];
  // In skeleton edit mode a valid time selection narrows the consonant and percussion search;
  // otherwise the whole wave is searched.
  if (g_TQEditSkeletonMode && selStart >= 0 && selEnd > selStart) {
    firstFrame = std::min(sp.frames, static_cast<uint32_t>(selStart * sp.rate / kTQSkeletonFrame));
    endFrame = std::min(sp.frames, static_cast<uint32_t>(selEnd * sp.rate / kTQSkeletonFrame));
  }
  const float trackEnd = static_cast<float>(secsFromFreqBlock(t.nSampleBlocks));
  drumsSections(t, trackEnd);
  UpdateProgressDialog(95);
  consonantSections(t, sp, firstFrame, endFrame, trackEnd);
  percussionSections(t, sp, firstFrame, endFrame);
  // The percussion notes of the previous run give way to this run's.
  for (uint32_t i = t.nNotes; i-- > 0;) {
    // Both flags are required, so a percussive group without kTQGroupPercussionNote keeps its
    // note.
    const HarmonicGroup* g = firstGroup(t.notes[i]);
    if (g && (g->flags & kTQGroupPercussive) && (g->flags & kTQGroupPercussionNote))
      TQRemoveNoteAndGroups(i);
  }
  for (uint32_t i = 0; i < t.nSkeletonSections; ++i) {
    const TQSkeletonSection s = t.skeletonSections[i];
    // The note's frequency is the middle of the band, so 4000 to 12000 Hz gives 8000. Reordering
    // is left off here and done once after the loop.
    if (s.instrument == kPercussionId)
      TQInsertPercussionNoteAt(s.startTime, s.endTime, (s.lowFrequency + s.highFrequency) / 2, false);
  }
  ensureTQNotesInChronologicalOrder(-1, {.assignChords = true});
  UpdateProgressDialog(100);
}

void TQFindSkeletonSectionsForNotes() {
  if (g_TQCurrentTrack >= tunewrightTracks.nTracks) return;
  TunewrightTrack& t = TQCurrentTrack();
  char16_t title[256];
  UniLoadString(hInst, kStrIdentifyingInstruments, title, 256);
  OpenProgressDialog(title);
  UpdateProgressDialog(85);
  // The old sections are dropped before the work file is looked for, so a track without one ends
  // with no sections.
  t.nSkeletonSections = 0;
  // This global is not restored afterwards; it keeps the current track's format.
  g_TQPlaybackFreqWaveInfo = t.waveFormat;
  const int32_t first = playbackSampleFromHarmonicGroupSampleBlock(0, 0, 1.0);
  const int32_t end = playbackSampleFromHarmonicGroupSampleBlock(t.nSampleBlocks, 0, 1.0);
  char16_t path[kPathMax];
  TQMakeWorkFilePath(path, g_TQCurrentTrack, u"ssk");
  // Testing the order first keeps a negative difference from becoming a huge buffer size.
  if (end > first && first >= 0 && File_Exists(path)) {
    std::vector<float> samples(static_cast<size_t>(end - first));
    // Only the samples actually read are analysed, so a short file yields fewer frames.
    const uint32_t read =
        TQLoadWAVSamplesIntoBuffer(path, static_cast<uint32_t>(first), static_cast<uint32_t>(end), samples.data());
    if (read > 0) TQFindSkeletonSectionsInSamples(samples.data(), read);
  }
  CloseProgressDialog();
}
