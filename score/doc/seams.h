// Calls from the score document side into parts of the program that are not
// built yet. Each is defined in seams.cpp and does the least it honestly can:
// reports "not available", answers false or 0, or does nothing. When the
// named subsystem arrives, its entry point replaces the seam.
#pragma once

#include <cstdint>

struct sprite_areainfo;

// ---- Score window (page management) ----
// Recomputes the score window's size after the page state changed.
void setOutputSize(bool redraw);
// Free bytes on the disc of the music-pages folder; -1 when not known (the
// caller then gives no low-space warning).
int64_t freeDiscSpace();

// ---- Sprites of the runtime's graphics layer ----
// Writes the sprite as an uncompressed BMP; false when not available.
bool seamSpriteSave(sprite_areainfo* area, const char16_t* path);
// Writes the sprite as TIFF: an empty placeholder on this system.
void Sprite_SaveTIFF(sprite_areainfo* area, const char16_t* path);

// ---- Page-image window ----
// Closes the page-image window.
void closePageImageWindow();

// ---- Score window page management, save and open commands ----
// Removes the score in memory and its window state (score window page
// management); with ask, first offers to save an unsaved score. False when
// the user cancelled.
bool DeleteScore(int page, bool ask);
// Empties the score after a failed load.
void NoManscrpt();
void setSaved(bool saved);
void setOutputWindowTitle(const char16_t* name);
void fillPageNum();
bool DisplayPageInScore(int page, bool redraw, bool force);
void updatePageIcons();
void setPTimeSig();
// Shows and selects the score window (with its toolbar and page strip) and
// redraws the rhythm-errors window after a score was opened.
void showScoreWindowAfterOpen();
// The recent-files menu (one stand-in for both halves, in song/seams.cpp).
void addRecentFile(const char16_t* path);
// The score's Save and Save As commands; false when the score was not saved.
bool FileSave(int command);
bool FileSaveAs(int command);

// ---- Page-image window ----
// Sets the window's scroll bars and applies them as drags of the scroll box.
void scrollPageImageWindow(int32_t hScroll, int32_t vScroll);
// Invalidates and updates the page-image window.
void redrawPageImageWindow();

// ---- Open queue and page-image window ----
// The file being opened from the open queue (g_FilesToOpen); empty when none.
const char16_t* fileBeingOpened();
// Opens the page-image window on the current image (preview mode).
void openImage(bool preview);
