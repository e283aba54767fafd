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

#include "song/song_model.h"

// Extensions of a track's six work files, in the order track storage
// handles them.
inline constexpr const char16_t* kTQWaveExt = u"fw";
inline constexpr const char16_t* kTQSkeletonWaveExt = u"ssk";
inline constexpr const char16_t* kTQFTDataExt = u"ft";
inline constexpr const char16_t* kTQFTIndexExt = u"fi";
inline constexpr const char16_t* kTQHiresDataExt = u"ft+";
inline constexpr const char16_t* kTQHiresIndexExt = u"fi+";
inline constexpr const char16_t* kTQTrackWorkFileExts[6] = {
    kTQWaveExt, kTQSkeletonWaveExt, kTQFTDataExt, kTQFTIndexExt, kTQHiresDataExt, kTQHiresIndexExt};

// Room for a work-file name (units, terminator included): four hex digits,
// the full stop, an extension of at most three letters and a suffix of at
// most three digits.
inline constexpr std::size_t kTQWorkFileNameSize = 16;

// Builds the work-file name of number (four lower-case hex digits, "ffff"
// from 0x10000 up), ".", the extension and, when suffix is not 0, the
// suffix in decimal, into the caller's buffer of capacity units. Each caller
// has its own buffer, so the name stays valid while other threads build
// theirs.
void TQConstructBufferFilename(char16_t* name, std::size_t capacity, uint32_t number,
                               const char16_t* extension, uint8_t suffix = 0);

// The full colon path (kPathMax units) of a work file in the shared data
// folder.
void TQMakeWorkFilePath(char16_t* path, uint32_t number, const char16_t* extension,
                        uint8_t suffix = 0);

// ---------------------------------------------------------------------------
// The FT window of the current track
// ---------------------------------------------------------------------------

// Capacity of the window in blocks: 30 seconds of blocks of the current
// track.
extern uint32_t g_TQMaxFreqBlocksInMem;
inline constexpr double g_TQMaxFreqBlocksBufferDuration = 30.0;  // seconds

// Clears the track's window fields (without freeing), sets the window's
// capacity from the current track and prepares the track for recording.
// Returns 1.
int TQOpenFTDataForTunewrightTrack(uint32_t track);
// Empties the current track's window; frees its three arrays when
// freeMemory is true. Returns 1.
int TQCloseFTDataForTunewrightTrack(bool freeMemory);
