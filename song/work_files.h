// work_files.h - the per-track work files of the song: their names, and the
// frequency-table (FT) pair of the current track with its in-memory window
// of blocks.
//
// Every track keeps its bulky analysis data outside memory, in files of the
// shared data folder named by the track index as four lower-case hex digits,
// a full stop and an extension: the wave "fw", the percussion wave "ssk",
// the FT data "ft" and index "fi", and the high-resolution pair "ft+" and
// "fi+". Track storage (song/track_storage.h) renames and deletes them, the
// project file (song/project_file.h) embeds the wave, analysis and time
// editing read and write the FT pair through the calls below.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "song/frequency_records.h"
#include "song/song_model.h"

// Extensions of a track's six work files, in the order track storage
// handles them.
inline constexpr const char16_t* kTQWaveExt = u"fw";
inline constexpr const char16_t* kTQSkeletonWaveExt = u"ssk";
inline constexpr const char16_t* kTQFTDataExt = u"ft";
inline constexpr const char16_t* kTQFTIndexExt = u"fi";
inline constexpr const char16_t* kTQHiresDataExt = u"ft+";
inline constexpr const char16_t* kTQHiresIndexExt = u"fi+";
inline constexpr const char16_t* kTQTrackWorkFileExts[6] = {kTQWaveExt,    kTQSkeletonWaveExt, kTQFTDataExt,
                                                            kTQFTIndexExt, kTQHiresDataExt,    kTQHiresIndexExt};

// Room for a work-file name (units, terminator included): four hex digits,
// the full stop, an extension of at most three letters and a suffix of at
// most three digits.
inline constexpr std::size_t kTQWorkFileNameSize = 16;

// Builds the work-file name of number (four lower-case hex digits, "ffff"
// from 0x10000 up), ".", the extension and, when suffix is not 0, the
// suffix in decimal, into the caller's buffer of capacity units. Each caller
// has its own buffer, so the name stays valid while other threads build
// theirs.
void TQConstructBufferFilename(char16_t* name, std::size_t capacity, uint32_t number, const char16_t* extension,
                               uint8_t suffix = 0);

// The full colon path (kPathMax units) of a work file in the shared data
// folder.
void TQMakeWorkFilePath(char16_t* path, uint32_t number, const char16_t* extension, uint8_t suffix = 0);

// The index of an indexed pair of work files (the FT pair and the hi-res
// pair): each block's record offset and size in the data file. The stored
// count is believed only as far as the index file holds entries (an empty
// index reads its count as all ones). False when an entry cannot be read.
struct TQBlockIndex {
  std::vector<uint32_t> offset;
  std::vector<uint32_t> size;
};
bool TQReadBlockIndex(FILE* index, TQBlockIndex& out);

// ---------------------------------------------------------------------------
// The FT window of the current track
// ---------------------------------------------------------------------------

// Capacity of the window in blocks: 30 seconds of blocks of the current
// track.
extern uint32_t g_TQMaxFreqBlocksInMem;
inline constexpr double g_TQMaxFreqBlocksBufferDuration = 30.0;  // seconds

// Empties the current track's window; frees its three arrays when
// freeMemory is true. Returns 1.
int TQCloseFTDataForTunewrightTrack(bool freeMemory);

// ---------------------------------------------------------------------------
// The FT pair of the current track
//
// The data file "ft" holds one record per sample block: a u32 count and 12
// bytes per entry for each of the loudest list (at most 255 entries), the
// original loudest list (255) and the detected list (15). The index file
// "fi" holds a u32 entry count and one {u32 offset, u32 size} entry per
// block; records lie back to back in block order. The effective entry count
// is the smaller of the stored count and the track's nSampleBlocks. At most
// one pair is open at a time; every failure shows a stop alert and returns
// 0.
// ---------------------------------------------------------------------------

constexpr uint32_t kTQMaxFTLoudestEntries = 255;
constexpr uint32_t kTQMaxFTDetectedEntries = 15;

extern FILE* g_pFTFile;
extern FILE* g_pFTIndexFile;

// Opens the current track's pair: 0x40 reads (0 without a message when the
// data file is missing or empty), 0x80 creates missing files and opens both
// for update without truncating them. The index count is capped. 1 on
// success.
int openFTFile(uint8_t access);
// Closes the pair (capping the index count first when cap is true); 1.
int closeFTFile(bool cap);
// Lowers a stored entry count above the track's nSampleBlocks to it.
int capFTIndexNEntriesValue(FILE* index);
// The effective entry count of an index.
uint32_t TQFTIndexEntryCount(FILE* index);
// Data offset of a block's record (the end of the last record for the
// block after it).
uint32_t getFTBlockIndex(FILE* index, uint32_t block);
// Positions the data file at a block's record and returns its stored size.
// addEntry: the block after the last gets a new empty entry; setCount: a
// block inside the index becomes its last entry.
uint32_t seekToFTBlock(FILE* data, FILE* index, uint32_t block, bool addEntry, bool setCount);
// Rewrites the size of a block's entry.
void updateFTDataLength(FILE* index, uint32_t block, uint32_t size);

// One record at the data file's position, into the lists given or (any of
// them null) the window's lists of block. Bytes read.
uint32_t readFTBlock(FILE* data, uint32_t block, LoudestFrequencies* loudest, LoudestFrequencies* original,
                     DetectedFrequencies* detected);
// One record from the lists given or the window's lists of block. Bytes
// written.
uint32_t writeFTBlock(FILE* data, uint32_t block, const LoudestFrequencies* loudest, const LoudestFrequencies* original,
                      const DetectedFrequencies* detected);
// Writes a window block through the index: rewrite mode stores a changed
// size (and drops later entries); strict mode reports a changed size and
// closes the pair. Bytes written; 0 outside the window.
uint32_t writeFTBlock(FILE* data, FILE* index, uint32_t block, bool rewrite);
int writeFTBlocksToFile(FILE* data, FILE* index, uint32_t first, uint32_t end);
int writeFTBlocksToFile(uint32_t first, uint32_t end);
// Fills the window from first (both 0: reload it); 1 when blocks were read.
int ensureFTBlocksInMemory(uint32_t first, uint32_t end);
// A time range as whole blocks inside the analysed audio; false when empty
// backwards.
bool validateTimeAndReturnBlocks(float& time, float& duration, int32_t& startBlock, int32_t& nBlocks);
