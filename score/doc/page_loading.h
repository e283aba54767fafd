// Loading a page and its image: when the score window turns to another
// page, the page's own data (its staves and object boxes, page_data.h) are
// loaded at once, while its stored page image (scan_store.h) is loaded
// only once no further page has been asked for during a quarter of a
// second, from an idle claim of the event registry. Pointer tracking in
// the score window asks for the loads; so does the end of a page read.
// Main thread only.
#pragma once

#include <cstdint>

#include "runtime/events.h"

// Centiseconds without a further request before the image is loaded.
inline constexpr int64_t kScanLoadDelay = 25;

extern bool LSHOn;               // the idle handler is claimed
extern int64_t loadScannedTime;  // Time_Monotonic of the last deferred request
extern bool lSUseScanStaves;     // useScanStaves of the last deferred request
extern int32_t currRotation;     // the shown image's rotation; 0 after every load

// Shows ScanList entry index. Deferred: loads the page's data now (those of
// the current page, or with useScanStaves those the entry names), shows the
// placeholder image and (re)starts the wait for the image. Not deferred:
// loads the entry's staves and fetches its image; false when the image
// could not be fetched (with its message).
bool loadScanned(int index, bool deferred, bool useScanStaves);
// The idle handler: once the wait is over, loads the image of the page
// then shown (the ScanList entry whose uid is the page's id), if it has
// one, and redraws the page-image windows. Always true.
bool loadScannedHandler(event_pollblock* block, void* reference);
