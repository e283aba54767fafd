// The page-image window (the scanned-page window): the image of the shown
// page, its zoom, scroll and title, the staves drawn over it, and the
// pointer and keys in it. The shell's routing and window handlers call it;
// so do the stored page images and the undo of stave edits.
#pragma once

#include <cstdint>

#include "runtime/events.h"

// Shows the shown page's image in the window, making it when needed; with
// fit, first fits the zoom to the window.
void openImage(bool fit);
void closePageImageWindow();
// Sets the window's scroll bars and applies them as drags of the scroll box.
void scrollPageImageWindow(int32_t hScroll, int32_t vScroll);
// Invalidates and updates the window.
void redrawPageImageWindow();
// Sets the window's extent and title for the zoom, and gives the extent.
void ScaleScanned(int* width, int* height);
// Fetches the shown entry's (currScan) stored image into the page state
// and fits the window to it; angle 0 only (another does nothing). False,
// with message 446, when the image cannot be fetched.
bool RotateImage(int angle, bool keepStaves);
// The zoom in percent at which the page fits the window.
int scannedZoomToFit();
// Clicks and keys in the window; true when used.
bool editStaves(event_pollblock* block);
bool scannedKey(int key);
// The pointer entered or left the window.
void enterScanned();
void leaveScanned();
