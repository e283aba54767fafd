// The score window's page management: showing a page of the score, the
// page counter and time signature of the shown page, the window's title,
// size and saved mark, the page icons of toolbars, keypad and menus, and
// discarding the score. The shell's start-up, commands and page buttons
// call it; so do the score document's open and backup.
#pragma once

#include <cstdint>
#include <string>

// Document units (1/24 of a stave's height) per page unit, and per five
// page units: 24 / StaveSize and five times that. setOutputSize sets them.
extern double mm0_1topix, mm0_5topix;
// The drawn page's width and height in window units at the current zoom
// (setOutputSize sets them; 0 with no score).
extern int32_t WinSizeX, WinSizeY;

// Sets the score window's size and scroll extent from the page size, the
// stave size and the zoom; with show, shows the window again.
void setOutputSize(bool show);
// Discards the whole score, first asking whether to save an unsaved score
// (message question, or the standard one for 0; -1 asks nothing), and
// empties the score in memory; with resetUndo also empties the undo ring.
// False when the user cancelled: the score is then kept.
bool DeleteScore(int question, bool resetUndo);
// Empties the score without questions.
void NoManscrpt();
// Shows and selects the score window, scrolled to its top left.
void openOutput();
// Sets the saved mark (outputSaved) and retitles the score window.
void setSaved(bool saved);
// The score window's title around a file name: the window's name, the
// file's leaf name, the zoom in per cent and the unsaved mark.
std::u16string ScoreWindowTitle(const char16_t* path);
// Builds and sets the score window's title around a file name.
void setOutputWindowTitle(const char16_t* name);
// Refreshes the page counter, drops the pointer's state of the old page and
// updates the page icons.
void fillPageNum();
// Writes the shown page and the page count into the score window's toolbar.
void writePageCounter();
// The counter after a page button: the page image counts as not loaded,
// the page is tracked again at once and the counter written.
void fillPageNum2();
// Shows another page (opening the score window first when asked); false
// when there is no score or the page is already shown.
bool DisplayPageInScore(int page, bool backup, bool open);
// Shades the toolbar, keypad and menu items that need pages.
void updatePageIcons();
// The time signature in force at the top of the shown page: numerator and
// denominator code, -1 when none; setPTimeSig finds it, the renderer reads
// it.
extern int32_t Pnbeats, Pbeattype;
void setPTimeSig();
// Deletes the shown page from every channel and the page tables; unless
// quiet it asks first (message 513), and deleting the only page deletes
// the whole score instead. The second flag is not used.
void DeletePage(bool quiet, bool unused);
// Removes the temporary page data of the music-pages folder.
void deleteTempData();
// After a score was opened: shows and selects the score window with its
// toolbar and page-image strip, and redraws the rhythm-error window.
void showScoreWindowAfterOpen();
