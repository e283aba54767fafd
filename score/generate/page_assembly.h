// Adding a generated page to the score: its bytes move from the temporary
// channels, where the writer of score records put them system by system,
// to the end of the score's channels, and the page gets its entry in the
// page table. A page is added to every channel or to none: every channel
// is given room before the first byte moves, and a page that cannot be
// added is taken back, so all channels keep the same page markers.
//
// renderPage (page_rendering.h) opens the page, lays out its systems into
// the temporary channels and then calls these.
#pragma once

#include <cstdint>

#include "score/doc/score_channels.h"

// What a page in construction changed, so that it can be taken back.
struct GeneratedPageStart {
  int32_t numPages;
  int32_t currentPage;
  int32_t docPageSizeX, docPageSizeY;
  int32_t channelLength[kUsedChannels];  // bytes in use before the page
};

// Remembers the score's page state and gives every channel room for a
// page's opening bytes; false, with the score unchanged, when a channel
// cannot grow.
bool prepareGeneratedPage(GeneratedPageStart* start);

// Takes back a page opened since prepareGeneratedPage: the channels get
// their end-of-score marker again, the temporary channels are emptied and
// the page count and sizes return to what they were.
void abandonGeneratedPage(const GeneratedPageStart& start);

// Ends the page in every temporary channel with the end-of-page marker and
// moves its bytes into the score at the page's start offsets, closing each
// channel with the end-of-score marker; the page is CurrentPage. False when
// a channel could not grow (message 464 names it): the page is then taken
// back and the score is as before the page.
bool moveTemporaryPageIntoScore(const GeneratedPageStart& start);

// Gives page `page` (from 1) its page-table entry: no page-data stamp nor
// page id yet, the generated resolution, a fresh page uid and a page-data
// id from 4096 up that no other page uses.
void addGeneratedPageEntry(int page);
