// The score document ".opt" (file type 315): the whole score in one
// little-endian file: page and stave sizes, the stave settings, every stave
// channel byte for byte, the structural skeleton, the page ids and each
// page's page-data file. The same reader and writer serve documents, the
// automatic backup and the undo snapshots (magic "Backup"), and copies for
// older notation programs written at versions 3 and 4.
//
// A document is outside input: the reader parses and checks the whole file
// before it touches the score in memory, so a damaged or foreign file is
// refused with a message and the score stays as it was. The writer builds
// the file in memory and saves it whole or not at all (runtime/save_file.h);
// a failure is reported with message 4990, the path and the system's reason.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/paths.h"
#include "song/score_save_options.h"

inline constexpr int kMaxDocumentStaves = 11;
inline constexpr int kFileTypeScoreDocument = 315;
inline constexpr int kCommandFileSave = 25204;

// Document bookkeeping (save commands and score window).
extern char16_t ManFileChecked[kPathMax];  // full path Save writes again
extern char16_t manscrptPath[kPathMax];    // bare name the save dialog proposes
extern char16_t midiPath[kPathMax], xmlPath[kPathMax], niffPath[kPathMax];
extern char16_t wavePath[kPathMax], qtmPath[kPathMax], aiffPath[kPathMax];
// The name of the score last opened: the document's leaf name without an
// extension in its last four characters and without trailing numbers
// (LoseEndNumbers). Emptied to kDefaultScoreName with the score.
inline constexpr char16_t kDefaultScoreName[] = u"!*Use*Default*!";
extern char16_t lastScName[kPathMax];
extern bool outputSaved;
extern bool NotEverSaved;
extern bool g_JustOpened;
extern int32_t SaveFilter;

bool SaveManscrptFile(const char16_t* path, ScoreSaveOptions how, unsigned transfer, unsigned version);
bool LoadManscrptFile(const char16_t* path, bool quiet, bool backup);
int OrvandelV4FileFormatVersion(unsigned transfer);

// A misc record of a version 1-2 channel (length bytes at r) in the layout
// of version 3: the 16-bit length, and its characters as UTF-16.
std::vector<uint8_t> widenMisc(const uint8_t* r, int length);
