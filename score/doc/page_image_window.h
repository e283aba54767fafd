// The page-image window (the scanned-page window): the image of the shown
// page, its zoom, scroll and title, the staves drawn over it, and the
// pointer and keys in it. The shell's routing and window handlers call it;
// so do the stored page images and the undo of stave edits.
#pragma once

#include <cstdint>

#include "platform/toolbox/port.h"
#include "runtime/events.h"
#include "runtime/paths.h"
#include "runtime/windows.h"

// The window's zoom in percent (starts at 50), whether opening an image
// fits the zoom to the window (starts true), and the image file's path
// whose leaf is the shown entry's name.
extern int32_t scannedZoom;
extern bool scannedZoomFit;
extern char16_t spritePath[kPathMax];
// Window units above the image, where its title is written.
inline constexpr int kPageImageTitleBand = 26;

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
// and sets the window's extent for it; angle 0 only (another does
// nothing). False, with message 446, when the image cannot be fetched.
bool RotateImage(int angle, bool keepStaves);
// The zoom in percent at which the page fits the window, 1 to 999.
int scannedZoomToFit();
// The same for an image and a window content of the sizes given.
int scannedZoomFor(int imageWidth, int imageHeight, int windowWidth, int windowHeight);
// Draws rect of the window (its work-area origin at ox, oy) into port:
// the image below the title band, with its surround, and over it the
// staves, or in preview mode the preview rectangle. While a page is read,
// the part of the image above the row being read (ReadingGrey) shows its
// ink in palette colour 1.
void RedrawScanned(int ox, int oy, tb::GrafPtr port, const RECT& rect);
// Clicks and keys in the window; true when used.
bool editStaves(event_pollblock* block);
bool scannedKey(int key);
// The pointer entered or left the window: entering claims the idle event
// for ScannedHandler, leaving releases it; both show the arrow.
void enterScanned();
void leaveScanned();

// What lies under the pointer in the window, kept by ScannedHandler: the
// handle of the selected stave (selStavePtr: -1 none, 0 inside the stave,
// 1 its right end, 2 its left end, 3 its bend point, 4 its bottom), the
// stave (selStavePtrN, -1 none) and, in preview mode, the part of the
// preview rectangle (PreviewHandle: 0 outside, 1 to 8 the corners and edges
// clockwise from the top-left corner, 9 inside).
extern int32_t selStavePtr, selStavePtrN, PreviewHandle;
// A drag of the preview rectangle is running; nothing in this program
// starts one.
extern bool draggingpreview;
// The idle handler while the pointer is over the window: finds what lies
// under it and shows the pointer that says what a drag there would move
// (the two-way pointer over a stave's ends and bend point, the vertical
// one over its bottom, the preview rectangle's edge and corner pointers).
// Nothing while a stave or the preview is dragged or the page has no
// width. Always true.
bool ScannedHandler(event_pollblock* block, void* reference);

// The decimal digits of a non-negative int (at most ten) and a zero.
void IntToString(char16_t* buffer, int n);
// A name without trailing digits and blanks, with colons, slashes, quotes
// and backslashes turned into underscores; in a buffer shared with
// LoseEndPageAndNumbers.
char16_t* LoseEndNumbers(const char16_t* text);
// A name without its extension, its page word and trailing numbers.
char16_t* LoseEndPageAndNumbers(const char16_t* text);
