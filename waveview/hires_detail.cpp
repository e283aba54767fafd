// hires_detail.cpp - the high-resolution detail at the pointer (see
// hires_detail.h). The work files are opened for reading beside whatever
// the analysis has open; every index entry and record is checked against
// the file before it is read, so a short or damaged file gives "unknown"
// rather than a message on every pointer move.
#include "waveview/hires_detail.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "runtime/files.h"
#include "runtime/paths.h"
#include "song/frequency_records.h"
#include "song/hires_blocks.h"
#include "song/song_model.h"
#include "song/work_files.h"

namespace {

constexpr int kNeighbours = 3;      // blocks either side averaged
constexpr int kEndMargin = 4;       // blocks near the files' ends without a weighted value
constexpr double kMaxWeight = 2.0;  // the weighted value is at most twice the power
constexpr long kIndexHeader = 4, kIndexEntry = 8;
constexpr long kRecordHeader = 10;

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const char16_t* path)
      : f_(File_Exists(path) ? File_Open(path, kFileAccessRead, false, 0) : nullptr) {}
  ~ReadOnlyFile() {
    if (f_) File_Close(f_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  FILE* get() const { return f_; }

  // A little-endian 32-bit word at offset; false past the end.
  bool word(long offset, uint32_t* value) const {
    uint8_t b[4];
    if (!f_ || File_Seek(f_, offset) || File_ReadBytes(f_, b, 4) != 0) return false;
    *value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
  }

 private:
  FILE* f_;
};

// The size a record of k stored bins takes with the current layout.
uint64_t recordSize(uint32_t k) {
  uint64_t size = kRecordHeader + k;
  size += static_cast<uint64_t>(k) * (g_TQSaveHiresPhaseData ? 16 : 2);
  if (g_TQSaveIndividualFreqAdjustments) size += 4ull * k;
  return size;
}

// Amplitude of `bin` at `block`, read through the index; false when the
// entry or its record does not fit the files.
bool amplitudeAt(const ReadOnlyFile& data, const ReadOnlyFile& index, long dataLength, uint32_t block, uint32_t bin,
                 CompressedHiresBuffer* buffer, std::vector<double>& row, double* amplitude) {
  uint32_t offset = 0, size = 0;
  const long entry = kIndexHeader + kIndexEntry * static_cast<long>(block);
  if (!index.word(entry, &offset) || !index.word(entry + 4, &size)) return false;
  if (size < kRecordHeader || static_cast<uint64_t>(offset) + size > static_cast<uint64_t>(dataLength)) return false;
  uint8_t head[2];
  if (File_Seek(data.get(), static_cast<long>(offset)) || File_ReadBytes(data.get(), head, 2) != 0) return false;
  const uint32_t k = head[0] | (head[1] << 8);
  if (k >= buffer->capacity || recordSize(k) != size) return false;
  if (File_Seek(data.get(), static_cast<long>(offset)) || readHiresFTBlock(data.get(), buffer) != size) return false;
  TQDecodeHiresRow(buffer, row.data(), nullptr, static_cast<uint32_t>(row.size()), nullptr);
  *amplitude = row[bin];
  return true;
}

}  // namespace

TQHiresDetail TQHiresDetailAt(int64_t block, float frequency) {
  TQHiresDetail detail;
  if (tunewrightTracks.nTracks == 0 || block < 0) return detail;
  const TunewrightTrack& track = TQCurrentTrack();
  const uint32_t bins = gridBlock.nHiresBins;
  if ((track.flags & kTQTrackNoHiresTable) || bins == 0 || !(track.hiresBinSpacing > 0.0f)) return detail;
  if (frequency < track.ftBinSpacing) return detail;
  const uint32_t bin = hiresFreqBlockFromFreq(frequency, false);
  if (bin >= bins) return detail;

  char16_t dataPath[kPathMax], indexPath[kPathMax];
  TQMakeWorkFilePath(dataPath, g_TQCurrentTrack, kTQHiresDataExt);
  TQMakeWorkFilePath(indexPath, g_TQCurrentTrack, kTQHiresIndexExt);
  const ReadOnlyFile data(dataPath), index(indexPath);
  uint32_t stored = 0;
  if (!data.get() || !index.word(0, &stored)) return detail;
  const long dataLength = File_ReadExtent(data.get());
  const long indexLength = File_ReadExtent(index.get());
  if (dataLength <= 0 || indexLength < kIndexHeader) return detail;
  const auto entries = static_cast<int64_t>(std::min<uint64_t>(
      {stored, track.nSampleBlocks, static_cast<uint64_t>((indexLength - kIndexHeader) / kIndexEntry)}));
  if (block >= entries) return detail;

  // The reader takes a record only when it stores fewer bins than the
  // buffer holds: one more than the row, for a record that stores them all.
  CompressedHiresBuffer* buffer = allocCompressedHiresBuffer(bins + 1);
  if (!buffer) return detail;
  std::vector<double> row(bins);
  auto power = [&](int64_t b, double* p) {
    double a = 0.0;
    if (!amplitudeAt(data, index, dataLength, static_cast<uint32_t>(b), bin, buffer, row, &a)) return false;
    *p = a * a;
    return true;
  };
  double P = 0.0;
  if (power(block, &P)) {
    detail.power = P;
    if (block >= kEndMargin && block + kEndMargin < entries) {
      double sum = 0.0;
      bool all = true;
      for (int d = -kNeighbours; d <= kNeighbours && all; ++d) {
        double q = 0.0;
        if (d != 0) all = power(block + d, &q), sum += q;
      }
      const double mean = sum / (2 * kNeighbours);
      if (all)
        detail.weighted = mean > 0.0 ? P * std::min(kMaxWeight, std::max(1.0, P / mean)) : kMaxWeight * P;
    }
  }
  deallocCompressedHiresBuffer(buffer);
  return detail;
}
