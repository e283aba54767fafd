// Rewriting high-resolution frequency-table blocks after an edit (see
// hires_updates.h).
#include "spectrum/hires_updates.h"

#include <cmath>
#include <cstdio>

#include "runtime/files.h"
#include "song/hires_blocks.h"
#include "song/work_files.h"
#include "spectrum/frequency_grid.h"

namespace {

constexpr uint32_t kLargestRecord = 65536;  // bins: a record's count is 16-bit

// The block's first detected frequency, 0 when it has none.
float FirstDetected(const DetectedFrequencies* d) { return d && d->nEntries > 0 ? d->entries[0].frequency : 0.0f; }

// The first detected frequency of a block in the copy taken before the edit.
float SavedDetected(uint32_t block) {
  const TQFrequencyBlockCopy& c = frequencyBlockCopy;
  if (!c.ftDetected || block < c.ftFirstBlockInMem || block >= c.ftEndBlockInMem) return 0.0f;
  return FirstDetected(&c.ftDetected[block - c.ftFirstBlockInMem]);
}

// Moves every bin of a coded block by the log-frequency d.
void Shift(CompressedHiresBuffer* b, double d) {
  int64_t bin = -1;
  for (uint32_t j = 0; j < b->nStored; ++j) {
    bin += b->steps[j] + 1;
    const double centre = hiresFreqBlockFreq(static_cast<uint32_t>(bin));
    const double offset =
        g_TQSaveIndividualFreqAdjustments ? b->adjustments[j] : centre * std::exp(b->frequencyShift) - centre;
    const double moved = std::exp(std::log(centre + offset) + d) - centre;
    if (g_TQSaveIndividualFreqAdjustments) b->adjustments[j] = static_cast<float>(moved);
    if (j == 0) b->frequencyShift = static_cast<float>(std::log(centre + moved) - std::log(centre));
  }
}

}  // namespace

bool updateHiresFTFrequenciesAndAmplitudes(uint32_t first, uint32_t end, bool shift, float amplitudeFactor) {
  FILE* data = g_pHiresFTFile;
  FILE* index = g_pHiresFTIndexFile;
  if (!data || !index) return false;
  CompressedHiresBuffer* buffer = allocCompressedHiresBuffer(kLargestRecord);
  if (!buffer) return false;
  bool ok = true;
  const uint32_t stored = TQFTIndexEntryCount(index);
  for (uint32_t b = first; b < end && b < stored && ok; ++b) {
    if (!seekToFTBlock(data, index, b, false, false)) {
      ok = false;
      break;
    }
    const long at = File_ReturnPos(data);
    if (!readHiresFTBlock(data, buffer)) {
      ok = false;
      break;
    }
    const float now = FirstDetected(ftDetectedBlock(b));
    const float before = SavedDetected(b);
    if (buffer->nStored == 0 || now == 0.0f || (shift && before == 0.0f)) continue;  // left as it is
    if (shift) Shift(buffer, std::log(now) - std::log(before));
    if (amplitudeFactor != 0.0f)
      buffer->amplitudeScale =
          static_cast<float>(std::log((std::exp(buffer->amplitudeScale) - 1.0) * amplitudeFactor + 1.0));
    File_Seek(data, at);
    ok = writeHiresFTBlock(data, buffer) != 0;
  }
  deallocCompressedHiresBuffer(buffer);
  return ok;
}
