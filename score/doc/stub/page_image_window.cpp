// Stub of the page-image window (see score/doc/page_image_window.h). The
// window is not built yet: it is never made, so it has no extent and a
// zoom of 100 per cent fits it, and no click or key in it is used. No
// stored image can be fetched: asking for one says so. The issue that
// builds the page-image window deletes this file.
#include "score/doc/page_image_window.h"

#include "score/doc/page_state.h"
#include "score/doc/scan_store.h"

void openImage(bool) {}
void closePageImageWindow() {}
void scrollPageImageWindow(int32_t, int32_t) {}
void redrawPageImageWindow() {}

void ScaleScanned(int* width, int* height) {
  if (width) *width = 0;
  if (height) *height = 0;
}

bool RotateImage(int angle, bool keepStaves) {
  if (angle != 0) return false;
  return getScanned(currScan, keepStaves);
}

int scannedZoomToFit() { return 100; }
bool editStaves(event_pollblock*) { return false; }
bool scannedKey(int) { return false; }
void enterScanned() {}
void leaveScanned() {}
