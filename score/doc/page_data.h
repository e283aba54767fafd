// Page-data and stave-data files of the music-pages folder: the stored form
// of a page state (staves with their line tables, object boxes with their
// seconds, stamp, page size and origin), one file per page named by the
// page's scanId, in the working folders "TDir" + H(id / 32) or the
// permanent folders "Dir" + H(id / 32), as ":Data" + H(id). The score
// document carries each page's file (score_document.h); the same format
// without boxes is the stave-data file of a stored page image.
//
// Readers try the working copy first, the permanent copy second; stave
// counts above 12 are read and dropped, line counts above 6 and box counts
// above 4096 are cut so that nothing is written beyond the tables.
#pragma once

#include <cstdint>

#include "score/doc/page_state.h"

inline constexpr int kPageDataVersion = 6;

// Colon paths of the files of one id (out holds kPathMax units).
void makePageDataFolder(char16_t* out, int id, bool working);
void makePageDataPath(char16_t* out, int id, bool working);

void storePageData(bool newStamp, bool working, readscanattr* page = nullptr);
void loadPageData(bool byScan, bool stateOnly, readscanattr* page = &openScan, int* scanIndex = &currScan);
void storeStaveData(bool working, readscanattr* page = nullptr);
void loadStaveData(readscanattr* page = &openScan, int* scanIndex = &currScan);
