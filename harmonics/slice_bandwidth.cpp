// The bands of a slice's partials measured from the hi-res bin of the
// partial's frequency (see slice_buffer.h). Bins are the current track's
// hi-res bins: the base frequency is kept in ftBinSpacing and the step in
// hiresBinSpacing, as the spectrum's own conversions read them.
#include <algorithm>

#include "harmonics/slice_buffer.h"
#include "harmonics/slice_queries.h"
#include "song/song_model.h"
#include "spectrum/frequency_grid.h"

namespace {

// Every band edge below is stored as an absolute bin and measured against this centre, which is
// recomputed from the slice's frequency on each call. If the frequency changes while the stored
// bins stay, the distances change with it. The function does not check h itself, so the functions
// that measure or set bins test h first.
int32_t centreBin(const HarmonicGroupSlice& slice, uint32_t h) {
  return static_cast<int32_t>(hiresFreqBlockFromFreq(harmonicBlockSliceFreq(slice, h), true));
}

TQSlicePartial* partial(HarmonicGroupSlice& slice, uint32_t h) {
  return h < kTQSliceHarmonics ? &slice.partials[h] : nullptr;
}

// Keeps a distance usable as a width: an edge on the centre bin, or on its wrong side, reads as 1.
int32_t atLeastOne(int32_t distance) { return std::max<int32_t>(1, distance); }

}  // namespace

// For a centre bin of 400 and an endBin of 412 this gives 12; an h outside the partial array gives
// 1 without reading the slice.
int32_t calcWfreqBandwidthAbove(const HarmonicGroupSlice& slice, uint32_t h) {
  return h < kTQSliceHarmonics ? atLeastOne(slice.partials[h].endBin - centreBin(slice, h)) : 1;
}

int32_t calcWfreqBandwidthBelow(const HarmonicGroupSlice& slice, uint32_t h) {
  return h < kTQSliceHarmonics ? atLeastOne(centreBin(slice, h) - slice.partials[h].startBin) : 1;
}

int32_t calcWfreqStdDeviationAbove(const HarmonicGroupSlice& slice, uint32_t h) {
  return h < kTQSliceHarmonics ? atLeastOne(slice.partials[h].deviationEndBin - centreBin(slice, h)) : 1;
}

int32_t calcWfreqStdDeviationBelow(const HarmonicGroupSlice& slice, uint32_t h) {
  return h < kTQSliceHarmonics ? atLeastOne(centreBin(slice, h) - slice.partials[h].deviationStartBin) : 1;
}

// Inverse of calcWfreqBandwidthBelow: centre 400 and w 12 store 388, which reads back as 12. A w
// below 1 is stored as given but reads back as 1. The bin is narrowed to 16 bits, and an h out of
// range writes nothing.
void setStartwfreqFromBandwidthBelow(HarmonicGroupSlice& slice, uint32_t h, int32_t w) {
  if (TQSlicePartial* p = partial(slice, h)) p->startBin = static_cast<int16_t>(centreBin(slice, h) - w);
}

void setEndwfreqFromBandwidthAbove(HarmonicGroupSlice& slice, uint32_t h, int32_t w) {
  if (TQSlicePartial* p = partial(slice, h)) p->endBin = static_cast<int16_t>(centreBin(slice, h) + w);
}

void setStdDevStartwfreqFromStdDeviationBelow(HarmonicGroupSlice& slice, uint32_t h, int32_t w) {
  if (TQSlicePartial* p = partial(slice, h)) p->deviationStartBin = static_cast<int16_t>(centreBin(slice, h) - w);
}

void setStdDevEndwfreqFromStdDeviationAbove(HarmonicGroupSlice& slice, uint32_t h, int32_t w) {
  if (TQSlicePartial* p = partial(slice, h)) p->deviationEndBin = static_cast<int16_t>(centreBin(slice, h) + w);
}

int32_t getWfreqBandwidth(const HarmonicGroupSlice& slice, uint32_t h, int32_t& lo, int32_t& hi, uint8_t centreOnly,
                          int32_t centre, bool /*refresh*/) {
  int32_t result = centre;
  // Only -1 asks for a computed centre; other values come back unchanged. With a base of 10 Hz and
  // a step of 2 Hz, 221 Hz gives 105.5, truncated to 105. A track without a hi-res step yields 0
  // rather than a division by zero.
  if (centre == -1) {
    const TunewrightTrack& t = TQCurrentTrack();
    result = t.hiresBinSpacing > 0
                 ? static_cast<int32_t>((harmonicBlockSliceFreq(slice, h) - t.ftBinSpacing) / t.hiresBinSpacing)
                 : 0;
  }
  // On this return lo and hi keep whatever the caller had in them.
  if (centreOnly || h >= kTQSliceHarmonics) return result;
  lo = slice.partials[h].deviationStartBin;
  hi = slice.partials[h].deviationEndBin;
  return result;
}
