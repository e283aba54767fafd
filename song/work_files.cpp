// work_files.cpp - names of the per-track work files and the current track's
// FT window (see song/work_files.h).

#include "song/work_files.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/threads/threads.h"
#include "song/model_calls.h"
#include "song/sample_blocks.h"

// Builds work-file names and paths, reads a block index into memory, and moves frequency records
// between the current track's FT pair and its window in memory. openFTFile sets the two global
// handles and closeFTFile clears them; the index and record calls take handles as arguments.
// Loading runs from ensureFTBlocksInMemory through openFTFile and a single seek to one readFTBlock
// per block. Storing looks up or appends the index entry in seekToFTBlock, writes the record
// there, then compares its size with the entry. The window is a half-open block range kept in the
// track, and record calls fall back on it when a list is null.
uint32_t g_TQMaxFreqBlocksInMem = 0;

void TQConstructBufferFilename(char16_t* name, std::size_t capacity, uint32_t number, const char16_t* extension,
                               uint8_t suffix) {
  if (!name || capacity == 0) return;
  // The longest text fits: the extension loop stops at 16 units and a suffix adds at most three
  // digits, giving 19 of the 24 units. Cutting to the caller's capacity happens only at the end.
  char16_t text[kTQWorkFileNameSize + 8];
  std::size_t n = 0;
  static const char16_t kHex[] = u"0123456789abcdef";
  // Four hex digits cover 16 bits, so 0xFFFF and every larger number share the name "ffff".
  if (number >= 0x10000) {
    for (int i = 0; i < 4; ++i) text[n++] = u'f';
  } else {
    // Takes the highest digit first: 11 gives 0, 0, 0, b.
    for (int shift = 12; shift >= 0; shift -= 4) text[n++] = kHex[(number >> shift) & 0xF];
  }
  text[n++] = u'.';
  for (const char16_t* e = extension; e && *e && n < kTQWorkFileNameSize; ++e) text[n++] = *e;
  if (suffix != 0) {
    char16_t digits[4];
    int d = 0;
    // Division yields the lowest digit first, so 12 is gathered as 2, 1 and copied out backwards.
    for (unsigned v = suffix; v != 0; v /= 10) digits[d++] = static_cast<char16_t>(u'0' + v % 10);
    while (d > 0) text[n++] = digits[--d];
  }
  // Keeps one unit for the terminator: "0003.ft12" in a buffer of 6 becomes "0003.".
  const std::size_t len = n < capacity - 1 ? n : capacity - 1;
  for (std::size_t i = 0; i < len; ++i) name[i] = text[i];
  name[len] = 0;
}

void TQMakeWorkFilePath(char16_t* path, uint32_t number, const char16_t* extension, uint8_t suffix) {
  char16_t name[kTQWorkFileNameSize];
  TQConstructBufferFilename(name, kTQWorkFileNameSize, number, extension, suffix);
  MakeMusicPagesFileName(path, name);
}

// Both vectors are emptied first, so a failed read leaves no entries of an earlier index behind.
// An index of zero length is valid and has no blocks; one to three bytes cannot hold the count and
// give false.
bool TQReadBlockIndex(FILE* index, TQBlockIndex& out) {
  out.offset.clear();
  out.size.clear();
  const long length = File_ReadExtent(index);
  if (length < 4) return length == 0;
  uint8_t head[4];
  if (File_Seek(index, 0) || File_ReadBytes(index, head, 4) != 0) return false;
  const uint32_t stored = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<uint32_t>(head[3]) << 24);
  // Limits the count before memory is reserved for it: a 28-byte file has room for (28 - 4) / 8 =
  // 3 entries, whatever count it stores.
  const uint32_t count = std::min(stored, static_cast<uint32_t>((length - 4) / 8));
  std::vector<uint8_t> entries(8 * static_cast<size_t>(count));
  if (count != 0 && File_ReadBytes(index, entries.data(), static_cast<long>(entries.size())) != 0) return false;
  // Puts the little-endian bytes together one by one; the cast keeps the top byte from being
  // shifted into the sign bit of an int.
  auto word = [&](size_t at) {
    return entries[at] | (entries[at + 1] << 8) | (entries[at + 2] << 16) | (static_cast<uint32_t>(entries[at + 3]) << 24);
  };
  out.offset.resize(count);
  out.size.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    out.offset[i] = word(8 * size_t(i));
    out.size[i] = word(8 * size_t(i) + 4);
  }
  return true;
}

// Setting both bounds to 0 makes inWindow false for every block. Without freeMemory the arrays
// stay allocated, ready for ensureFTBlocksInMemory to fill again.
int TQCloseFTDataForTunewrightTrack(bool freeMemory) {
  TunewrightTrack& t = TQCurrentTrack();
  t.ftFirstBlockInMem = 0;
  t.ftEndBlockInMem = 0;
  if (freeMemory) {
    std::free(t.ftLoudest);
    std::free(t.ftOriginalLoudest);
    std::free(t.ftDetected);
    // The pointers must become null because inWindow and ensureFTBlocksInMemory test them to learn
    // whether a window exists.
    t.ftLoudest = nullptr;
    t.ftOriginalLoudest = nullptr;
    t.ftDetected = nullptr;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// The FT pair

FILE* g_pFTFile = nullptr;
// Outside openFTFile and closeFTFile both handles are set or both are null. They also serve as the
// mark that a pair is open: openFTFile refuses to start while either is set.
FILE* g_pFTIndexFile = nullptr;

namespace {

// Both entry kinds take 12 bytes: two floats and four single bytes, which in a detected entry are
// the level and three zero bytes.
constexpr uint32_t kEntryBytes = 12;      // bytes of one list entry in a record
constexpr uint32_t kIndexEntryBytes = 8;  // {offset, size}
constexpr int64_t kOpenWaitCentiseconds = 10;

void report(const char16_t* text) { Error_Report(0, text); }

// Gives 0 when the song has no tracks, which makes the effective count of any index 0 as well.
uint32_t nSampleBlocksOfCurrent() { return tunewrightTracks.nTracks ? TQCurrentTrack().nSampleBlocks : 0; }

bool seekTo(FILE* f, long offset) { return File_Seek(f, offset) == nullptr; }

// Clears ok on failure but does not set it on success. The caller starts it at true and can check
// one flag after several reads.
uint32_t readIndexWord(FILE* index, long offset, bool* ok) {
  if (!seekTo(index, offset)) {
    *ok = false;
    return 0;
  }
  uint8_t b[4];
  if (File_ReadBytes(index, b, 4) != 0) {
    *ok = false;
    return 0;
  }
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

void writeIndexWord(FILE* index, long offset, uint32_t value) {
  if (!seekTo(index, offset)) return;
  File_Write32(index, value);
  // Pushes the word out at once, so that another stream on the same file sees the index as it
  // stands while the pair is still open.
  std::fflush(index);
}

// Opens a work file for update without truncating it, creating it empty
// when it is missing.
FILE* openForUpdate(const char16_t* path) {
  // Mode "rb+" needs an existing file and "wb" would empty one, so "wb" is used just to create a
  // missing file.
  if (!File_Exists(path)) {
    FILE* created = Uni_fopen(path, u"wb");
    if (!created) return nullptr;
    std::fclose(created);
  }
  return Uni_fopen(path, u"rb+");
}

// The arrays hold the window from its first block on: with a window starting at 4, block 7 is
// element 3. The block must lie inside the window, which inWindow checks beforehand.
LoudestFrequencies* windowList(LoudestFrequencies* base, uint32_t block) {
  const TunewrightTrack& t = TQCurrentTrack();
  return base + (block - t.ftFirstBlockInMem);
}

// The end bound is exclusive, so a window of 4 to 10 holds blocks 4 to 9.
bool inWindow(uint32_t block) {
  if (tunewrightTracks.nTracks == 0) return false;
  const TunewrightTrack& t = TQCurrentTrack();
  return t.ftLoudest && t.ftOriginalLoudest && t.ftDetected && block >= t.ftFirstBlockInMem &&
         block < t.ftEndBlockInMem;
}

bool readLoudest(FILE* data, LoudestFrequencies* list, uint32_t* bytes, const char16_t* corrupt) {
  const uint32_t n = File_Read32(data);
  // Checked before the list is touched: a count above 255 would run past the entries, and a
  // rejected record leaves the list and the byte count as they were.
  if (n > kTQMaxFTLoudestEntries) {
    report(corrupt);
    return false;
  }
  list->nEntries = n;
  *bytes += 4;
  for (uint32_t i = 0; i < n; ++i) {
    LoudestFrequencyEntry& e = list->entries[i];
    uint8_t raw[kEntryBytes];
    if (File_ReadBytes(data, raw, kEntryBytes) != 0) return false;
    // raw is a plain byte buffer, so the floats are copied out rather than read through a float
    // pointer, which would break the alignment and aliasing rules.
    std::memcpy(&e.frequency, raw, 4);
    std::memcpy(&e.scaledFrequency, raw + 4, 4);
    e.amplitude = raw[8];
    e.origAmplitude = raw[9];
    e.cutoffLevel = raw[10];
    e.flags = raw[11];
    *bytes += kEntryBytes;
  }
  return true;
}

bool writeLoudest(FILE* data, const LoudestFrequencies* list, uint32_t* bytes, const char16_t* corrupt) {
  if (list->nEntries > kTQMaxFTLoudestEntries) {
    report(corrupt);
    return false;
  }
  File_Write32(data, list->nEntries);
  *bytes += 4;
  for (uint32_t i = 0; i < list->nEntries; ++i) {
    const LoudestFrequencyEntry& e = list->entries[i];
    File_WriteFloat(data, e.frequency);
    File_WriteFloat(data, e.scaledFrequency);
    File_Write8(data, e.amplitude);
    File_Write8(data, e.origAmplitude);
    File_Write8(data, e.cutoffLevel);
    File_Write8(data, e.flags);
    *bytes += kEntryBytes;
  }
  return true;
}

}  // namespace

// Writes the count word alone and adds no entries. The file position is put back afterwards, so a
// caller may cap in the middle of its own work.
int capFTIndexNEntriesValue(FILE* index) {
  if (!index) return 0;
  const long here = File_ReturnPos(index);
  bool ok = true;
  uint32_t stored = readIndexWord(index, 0, &ok);
  // The largest value exceeds any block count, so an index without a readable count takes the
  // branch that stores the track's count.
  if (!ok) stored = 0xFFFFFFFFu;  // an empty index
  const uint32_t blocks = nSampleBlocksOfCurrent();
  if (stored > blocks) writeIndexWord(index, 0, blocks);
  seekTo(index, here < 0 ? 0 : here);
  return 1;
}

uint32_t TQFTIndexEntryCount(FILE* index) {
  bool ok = true;
  uint32_t stored = readIndexWord(index, 0, &ok);
  if (!ok) stored = 0xFFFFFFFFu;
  // Limits the value it returns without changing the file, unlike capFTIndexNEntriesValue.
  return std::min(stored, nSampleBlocksOfCurrent());
}

int openFTFile(uint8_t access) {
  if (g_pFTFile || g_pFTIndexFile) {
    report(u"FT File(s) already open - openFTFile (1)");
    return 0;
  }
  char16_t dataPath[kPathMax];
  char16_t indexPath[kPathMax];
  TQMakeWorkFilePath(dataPath, g_TQCurrentTrack, kTQFTDataExt);
  TQMakeWorkFilePath(indexPath, g_TQCurrentTrack, kTQFTIndexExt);
  if (access == kFileAccessRead) {
    if (!File_Exists(dataPath)) return 0;
    g_pFTFile = File_Open(dataPath, access, false, 0);
    // A data file without content counts as no analysis yet, so it is closed and the call ends
    // without a message, as for a missing file.
    if (g_pFTFile && File_ReadExtent(g_pFTFile) <= 0) {
      File_Close(g_pFTFile);
      g_pFTFile = nullptr;
      return 0;
    }
  } else if (access == kFileAccessWrite) {
    g_pFTFile = openForUpdate(dataPath);
  } else {
    g_pFTFile = File_Open(dataPath, access, false, 0);
  }
  if (!g_pFTFile) {
    report(u"Could not open FT file - openFTFile (2)");
    return 0;
  }
  g_pFTIndexFile = access == kFileAccessWrite ? openForUpdate(indexPath) : File_Open(indexPath, access, false, 0);
  if (!g_pFTIndexFile) {
    // The data file is already open here and has to be closed again; a handle left behind would
    // make every later open fail as "already open".
    File_Close(g_pFTFile);
    g_pFTFile = nullptr;
    report(u"Could not open FT index file - openFTFile (3)");
    return 0;
  }
  capFTIndexNEntriesValue(g_pFTIndexFile);
  return 1;
}

int closeFTFile(bool cap) {
  // Capping needs the index still open, so it comes before the closes. A pair that is not open is
  // accepted, since null handles are skipped.
  if (cap) capFTIndexNEntriesValue(g_pFTIndexFile);
  if (g_pFTFile) File_Close(g_pFTFile);
  if (g_pFTIndexFile) File_Close(g_pFTIndexFile);
  g_pFTFile = nullptr;
  g_pFTIndexFile = nullptr;
  return 1;
}

uint32_t getFTBlockIndex(FILE* index, uint32_t block) {
  const uint32_t count = TQFTIndexEntryCount(index);
  bool ok = true;
  if (count == 0 || block > count) {
    report(u"Index for FT block is not stored - getFTBlockIndex (1).");
    return 0;
  }
  // Entries start after the 4-byte count: the offset of block 3 is at byte 4 + 8 * 3 = 28 and its
  // size at byte 32.
  if (block < count) return readIndexWord(index, 4 + kIndexEntryBytes * static_cast<long>(block), &ok);
  // For the block just after the last, the answer is the last record's offset plus its size, the
  // place where the next record is appended.
  const long last = 4 + kIndexEntryBytes * static_cast<long>(count - 1);
  const uint32_t offset = readIndexWord(index, last, &ok);
  return offset + readIndexWord(index, last + 4, &ok);
}

uint32_t seekToFTBlock(FILE* data, FILE* index, uint32_t block, bool addEntry, bool setCount) {
  if (!data || !index) {
    report(u"File handle(s) not valid so cannot seek - seekToFTBlock (1)");
    return 0;
  }
  const uint32_t count = TQFTIndexEntryCount(index);
  const long entry = 4 + kIndexEntryBytes * static_cast<long>(block);
  bool ok = true;
  // Block 0 has no predecessor and starts at offset 0; a later block starts where the one before
  // it ends. The new entry has size 0 until the record is written. The count is raised last, so it
  // does not cover an entry still to be stored.
  if (addEntry && block == count) {
    const uint32_t offset = block == 0 ? 0 : getFTBlockIndex(index, block);
    writeIndexWord(index, entry, offset);
    writeIndexWord(index, entry + 4, 0);
    writeIndexWord(index, 0, count + 1);
  } else if (block >= count) {
    report(u"Frequency data cannot be written to FT file in seekToFTBlock");
    return 0;
  } else if (setCount) {
    writeIndexWord(index, 0, block + 1);
  }
  const uint32_t offset = readIndexWord(index, entry, &ok);
  const uint32_t size = readIndexWord(index, entry + 4, &ok);
  const long length = File_ReadExtent(data);
  // An offset equal to the file length is allowed: that is where a new record goes.
  if (!ok || length < 0 || offset > static_cast<uint64_t>(length)) {
    report(u"Attempting to seeking past end of file in seekToFTBlock (2).");
    return 0;
  }
  seekTo(data, static_cast<long>(offset));
  return size;
}

void updateFTDataLength(FILE* index, uint32_t block, uint32_t size) {
  writeIndexWord(index, 4 + kIndexEntryBytes * static_cast<long>(block) + 4, size);
}

// Does not seek: the data file must already stand at the record, and after a full read it stands
// at the next one. One null list is enough for all three to be replaced by the window's.
uint32_t readFTBlock(FILE* data, uint32_t block, LoudestFrequencies* loudest, LoudestFrequencies* original,
                     DetectedFrequencies* detected) {
  if (!data) {
    report(u"File handle not valid so cannot read data - readFTBlock (1)");
    return 0;
  }
  if (!loudest || !original || !detected) {
    if (!inWindow(block)) {
      report(u"Block to read not in memory so cannot read data - readFTBlock (2)");
      return 0;
    }
    const TunewrightTrack& t = TQCurrentTrack();
    loudest = windowList(t.ftLoudest, block);
    original = windowList(t.ftOriginalLoudest, block);
    detected = t.ftDetected + (block - t.ftFirstBlockInMem);
  }
  uint32_t bytes = 0;
  if (!readLoudest(data, loudest, &bytes, u"dataBuffer->nEntries is corrupt so cannot read FT block - readFTBlock (3)"))
    return bytes;
  if (!readLoudest(data, original, &bytes,
                   u"origDataBuffer->nEntries is corrupt so cannot read FT block - readFTBlock (5)"))
    return bytes;
  // Reached with both loudest lists already filled; a bad count here leaves the detected list
  // alone and returns the bytes read so far.
  const uint32_t n = File_Read32(data);
  if (n > kTQMaxFTDetectedEntries) {
    report(u"detectedFrequenciesBuffer->nEntries is corrupt so cannot read FT block - readFTBlock (7)");
    return bytes;
  }
  detected->nEntries = n;
  bytes += 4;
  for (uint32_t i = 0; i < n; ++i) {
    detected->entries[i].frequency = File_ReadFloat(data);
    detected->entries[i].semitoneSpan = File_ReadFloat(data);
    detected->entries[i].level = static_cast<uint8_t>(File_Read8(data));
    uint8_t skip[3];
    File_ReadBytes(data, skip, 3);
    bytes += kEntryBytes;
  }
  return bytes;
}

// Returns 4 bytes per list plus 12 per entry, so three empty lists make 12 bytes and two loudest
// entries with one detected make 28 + 4 + 16 = 48. The index form of writeFTBlock compares this
// number with the stored size.
uint32_t writeFTBlock(FILE* data, uint32_t block, const LoudestFrequencies* loudest, const LoudestFrequencies* original,
                      const DetectedFrequencies* detected) {
  if (!data) {
    report(u"File handle not valid so cannot write data - writeFTBlock (1)");
    return 0;
  }
  if (!loudest || !original || !detected) {
    if (!inWindow(block)) {
      report(u"Block to write not in memory so cannot write data - writeFTBlock (2)");
      return 0;
    }
    const TunewrightTrack& t = TQCurrentTrack();
    loudest = windowList(t.ftLoudest, block);
    original = windowList(t.ftOriginalLoudest, block);
    detected = t.ftDetected + (block - t.ftFirstBlockInMem);
  }
  uint32_t bytes = 0;
  if (!writeLoudest(data, loudest, &bytes,
                    u"dataBuffer->nEntries is corrupt so cannot write FT block - writeFTBlock (3)"))
    return bytes;
  if (!writeLoudest(data, original, &bytes,
                    u"origDataBuffer->nEntries is corrupt so cannot write FT block - writeFTBlock (5)"))
    return bytes;
  if (detected->nEntries > kTQMaxFTDetectedEntries) {
    report(u"detectedFrequenciesBuffer->nEntries is corrupt so cannot write FT block - writeFTBlock (7)");
    return bytes;
  }
  File_Write32(data, detected->nEntries);
  bytes += 4;
  for (uint32_t i = 0; i < detected->nEntries; ++i) {
    File_WriteFloat(data, detected->entries[i].frequency);
    File_WriteFloat(data, detected->entries[i].semitoneSpan);
    File_Write8(data, detected->entries[i].level);
    // Three zero bytes fill the entry to 12 bytes; readFTBlock skips them.
    File_Write8(data, 0);
    File_Write8(data, 0);
    File_Write8(data, 0);
    bytes += kEntryBytes;
  }
  std::fflush(data);
  return bytes;
}

// Strict mode suits blocks that are already stored and keep their size: a newly appended entry has
// size 0 while a record has at least 12 bytes, which counts as a mismatch.
uint32_t writeFTBlock(FILE* data, FILE* index, uint32_t block, bool rewrite) {
  if (!data || !index || !inWindow(block)) return 0;
  const uint32_t stored = seekToFTBlock(data, index, block, true, rewrite);
  const uint32_t written = writeFTBlock(data, block, nullptr, nullptr, nullptr);
  if (written != stored) {
    if (rewrite) {
      updateFTDataLength(index, block, written);
    } else {
      report(u"Data size written to FT file is inconsistent with current value - writeFTBlock (1)");
      // Closes the global pair, so handles the caller took from it must not be used afterwards.
      closeFTFile(false);
      return 0;
    }
  }
  return written;
}

int writeFTBlocksToFile(FILE* data, FILE* index, uint32_t first, uint32_t end) {
  // Ascending order matters. The first rewrite drops the later entries, and each following block
  // is then appended at the end of the one before, whose size must already be stored.
  for (uint32_t b = first; b < end; ++b) writeFTBlock(data, index, b, true);
  return 1;
}

int writeFTBlocksToFile(uint32_t first, uint32_t end) {
  if (!openFTFile(kFileAccessWrite)) return 0;
  // The handle is tested again on each pass because a size mismatch closes the pair inside
  // writeFTBlock. A block outside the window stops the loop with the pair still open, to be closed
  // below.
  for (uint32_t b = first; b < end && g_pFTFile; ++b)
    if (writeFTBlock(g_pFTFile, g_pFTIndexFile, b, false) == 0) break;
  if (g_pFTFile) closeFTFile(true);
  // Says that the pair could be opened, not that the whole range was written.
  return 1;
}

// Waits briefly for an open pair to be closed and gives up if it stays open. A result of 0 also
// covers a range already in the window, so it does not by itself mean failure. Filling overwrites
// the window's lists, so changes to them must be written beforehand.
int ensureFTBlocksInMemory(uint32_t first, uint32_t end) {
  const int64_t start = Time_Monotonic();
  while ((g_pFTFile || g_pFTIndexFile) && Time_Monotonic() - start < kOpenWaitCentiseconds) NTSleep(1);
  if (SongModel_Calls().Recording() || g_pFTFile || g_pFTIndexFile) return 0;
  if (tunewrightTracks.nTracks == 0) return 0;
  TunewrightTrack& t = TQCurrentTrack();
  if (t.nSampleBlocks == 0 || !t.ftLoudest || !t.ftOriginalLoudest || !t.ftDetected) return 0;
  const uint32_t capacity = g_TQMaxFreqBlocksInMem;
  if (capacity == 0) return 0;
  // A reload keeps the window's own start; when the window is empty, it starts at block 0.
  if (first == 0 && end == 0) {
    first = t.ftFirstBlockInMem;
    end = t.ftEndBlockInMem;
  } else {
    end = std::min(end, first + capacity);
    if (first >= t.ftFirstBlockInMem && end <= t.ftEndBlockInMem) return 0;
  }
  if (t.ftEndBlockInMem - t.ftFirstBlockInMem < capacity) {
    auto grow = [&](auto*& array) {
      using Record = std::remove_reference_t<decltype(*array)>;
      // Arrays that are already large enough stay where they are. A grown array is stored in the
      // track at once, so the track's pointer remains valid even if growing the next one fails.
      if (malloc_usable_size(array) >= capacity * sizeof(Record)) return true;
      auto* grown = static_cast<Record*>(std::realloc(array, capacity * sizeof(Record)));
      if (!grown) return false;
      array = grown;
      return true;
    };
    if (!grow(t.ftLoudest) || !grow(t.ftOriginalLoudest) || !grow(t.ftDetected)) return 0;
  }
  // Widens a short request to a full window: blocks 4 to 6 with a capacity of 30 in a track of 10
  // blocks become 4 to 10.
  if (end - first < capacity) end = std::min(t.nSampleBlocks, first + capacity);
  if (first >= end) return 0;
  if (!openFTFile(kFileAccessRead)) return 0;
  const uint32_t count = TQFTIndexEntryCount(g_pFTIndexFile);
  // The index may hold fewer blocks than the track, which is known only once the pair is open;
  // hence the second range check and the close on its way out.
  end = std::min(end, count);
  if (first >= end) {
    closeFTFile(true);
    return 0;
  }
  // The bounds must be set before reading, because readFTBlock finds its target lists through
  // them.
  t.ftFirstBlockInMem = first;
  t.ftEndBlockInMem = end;
  // One seek is enough, as the records lie back to back and each read ends at the next record.
  seekToFTBlock(g_pFTFile, g_pFTIndexFile, first, false, false);
  for (uint32_t b = first; b < end; ++b) readFTBlock(g_pFTFile, b, nullptr, nullptr, nullptr);
  closeFTFile(true);
  return 1;
}

bool validateTimeAndReturnBlocks(float& time, float& duration, int32_t& startBlock, int32_t& nBlocks) {
  const uint32_t blocks = nSampleBlocksOfCurrent();
  const int64_t start = sampleBlockFromTime(time);
  const int64_t end = sampleBlockFromTime(static_cast<double>(time) + duration);
  int64_t n = end - start;
  // Cuts the range at the last analysed block: 8 s plus 5 s in ten one-second blocks gives 10 - 8
  // = 2. A start beyond the end makes n negative, which the signed 64-bit type can hold.
  if (start + n > blocks) n = static_cast<int64_t>(blocks) - start;
  startBlock = static_cast<int32_t>(std::max<int64_t>(0, start));
  nBlocks = static_cast<int32_t>(n);
  // By now startBlock and nBlocks are already set, while time and duration keep the caller's
  // values. An n of 0 passes as an empty range.
  if (n < 0) return false;
  time = static_cast<float>(sampleBlockStartTime(static_cast<uint32_t>(startBlock)));
  // Measured from the rounded time set just above: 2.3 s for 3.0 s covers blocks 2 to 4 and
  // becomes 2.0 s for 3.0 s.
  duration = static_cast<float>(sampleBlockStartTime(static_cast<uint32_t>(startBlock + n)) - time);
  return true;
}
