// Open and save dialogs in place of Navigation Services: a modal dialog
// with the folder's entries in a list (folders first, entering on double
// click), a button to go up, a name field (save), a format pop-up and any
// extra items the caller appends from its own item list. The open dialog
// may let several files be chosen at once (command-click), and may list
// files by a caller's filter that depends on the pop-up's choice, listing
// them again whenever the choice changes. A script (or a test) may answer
// the next dialog beforehand; headless with nothing to answer, the dialog
// is cancelled.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/toolbox/dialog.h"

namespace tb {

// Item numbers of the dialog (resources DLOG/DITL 4800 open, 4801 save).
constexpr int16_t kNavOpenDialogId = 4800;
constexpr int16_t kNavSaveDialogId = 4801;
constexpr int16_t kNavItemOK = 1, kNavItemCancel = 2, kNavItemMessage = 3, kNavItemList = 4, kNavItemUp = 5,
                  kNavItemNameLabel = 6, kNavItemName = 7, kNavItemFormatLabel = 8, kNavItemFormat = 9,
                  kNavItemFolder = 10;
constexpr int16_t kNavFormatMenuId = 4802;  // the format pop-up's menu

struct NavDialogOptions {
  std::string title;
  std::string message;
  std::string folder;                   // where it starts (empty: the current folder)
  std::string defaultName;              // save
  std::vector<std::string> formats;     // the pop-up's items; empty hides it
  int format = 0;                       // index into formats
  std::vector<std::string> extensions;  // open: files shown ("wav", ...); empty shows all
  // Open: whether a file (its full path) is listed while the pop-up shows
  // the format of that index; when set, it decides instead of extensions.
  std::function<bool(const std::string& path, int format)> show;
  bool multiple = false;       // open: several files may be chosen
  int16_t extraItemsDitl = 0;  // the caller's item list, appended
  // Called once the dialog is built, with the number of the first extra item.
  std::function<void(DialogRef, int16_t)> setup;
  // Called for a hit on an extra item.
  std::function<void(DialogRef, int16_t)> itemHit;
  // Save: the height of the area the extra items take; the dialog grows by
  // it below the name field, its two buttons moving down.
  int16_t extraHeight = 0;
  // Save: called when the format pop-up changes, with the number of the
  // first extra item and the new format (index into formats); it may
  // propose another name (NavSetSaveName) and change the extra items.
  std::function<void(DialogRef, int16_t, int)> formatChanged;
};

// The name a save dialog proposes (its name field).
void NavSetSaveName(DialogRef dialog, const std::string& name);

struct NavReply {
  bool valid = false;
  std::string path;  // the chosen file (open) or the file to write (save)
  // Open: every chosen file in the order of the list (path is the first).
  std::vector<std::string> paths;
  int format = 0;
};

bool NavRunOpenDialog(const NavDialogOptions& options, NavReply* reply);
bool NavRunSaveDialog(const NavDialogOptions& options, NavReply* reply);

// An answer for the next dialog: a path (with the format for a save), or a
// cancel. An open dialog's answer may name further files after path.
struct NavAnswer {
  bool cancel = false;
  std::string path;
  int format = 0;
  std::vector<std::string> others;
};
void NavQueueAnswer(const NavAnswer& answer);
void NavClearAnswers();

}  // namespace tb
