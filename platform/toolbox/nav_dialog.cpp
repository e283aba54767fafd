// The open and save dialogs (see nav_dialog.h).
#include "platform/toolbox/nav_dialog.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/toolbox/control_list.h"
#include "platform/toolbox/menu.h"

namespace tb {

namespace fs = std::filesystem;

namespace {

// Built on first use and kept for the whole run. Open and save dialogs share this queue, and each
// run takes the oldest answer whichever kind it is, so leftovers reach a later dialog unless
// NavClearAnswers is called.
std::deque<NavAnswer>& Answers() {
  static std::deque<NavAnswer> a;
  return a;
}

std::string Lower(std::string s) {
  // The cast matters: tolower on a negative char, as a non-ASCII byte can be, is undefined.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Row i of the list control shows entries[i], so a selected cell's row indexes the vector
// directly. The name is bare, without path or slash.
struct Entry {
  std::string name;
  bool folder;
};

// Whether a file of the folder is listed; null lists every file.
using Shown = std::function<bool(const fs::path&)>;

// The folder's entries: folders first, then files, each by name; hidden
// entries and files not shown are left out. An unreadable folder lists
// nothing.
std::vector<Entry> List(const std::string& folder, const Shown& shown) {
  std::vector<Entry> entries;
  std::error_code ec;
  // The error_code forms keep the iterator from throwing. An error midway ends the loop, and the
  // entries read so far are still sorted and returned.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    // A separate code, so that one entry whose type can't be read counts as a file instead of
    // ending the listing through ec.
    std::error_code e2;
    bool dir = it->is_directory(e2);
    // The filter is asked about files only; folders stay listed so that the user can still walk
    // through them.
    if (!dir && shown && !shown(it->path())) continue;
    entries.push_back({name, dir});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    // The folder flag decides before the name: folder "b" comes before "A.wav", which comes before
    // "c.wav".
    if (a.folder != b.folder) return a.folder;
    return Lower(a.name) < Lower(b.name);
  });
  return entries;
}

// Makes room for the caller's items below the name field: the window grows
// by height and the OK and Cancel buttons move down with its bottom.
void GrowForExtraItems(DialogRef d, int16_t height) {
  WindowRef w = GetDialogWindow(d);
  Rect bounds{};
  GetWindowPortBounds(w, &bounds);
  SizeWindow(w, bounds.right - bounds.left, bounds.bottom - bounds.top + height, false);
  for (int16_t item : {kNavItemOK, kNavItemCancel}) {
    int16_t kind = 0;
    ControlRef c = nullptr;
    Rect box{};
    // Reads the item whole so that it can be written back with only the box changed: with height
    // 60, a top of 300 becomes 360. The control, if there is one, is moved to match.
    GetDialogItem(d, item, &kind, &c, &box);
    OffsetRect(box, 0, height);
    SetDialogItem(d, item, kind, c, box);
    if (c) MoveControl(c, box.left, box.top);
  }
}

// The open dialog's listing: the caller's filter for the pop-up's current
// choice, else the extensions (none: every file).
Shown OpenShown(const NavDialogOptions& o, const int* format) {
  // Holds the options by reference and the format by pointer, so both must outlive the filter.
  // Through the pointer, a later change of the pop-up's choice is seen without building a new
  // filter.
  if (o.show) return [&o, format](const fs::path& p) { return o.show(p.string(), *format); };
  if (o.extensions.empty()) return nullptr;
  return [&o](const fs::path& p) {
    // "Take.WAV" gives ".WAV", then ".wav", then "wav". The wanted extensions are lowered too but
    // must come without a dot, as ".wav" would match nothing.
    std::string ext = Lower(p.extension().string());
    if (!ext.empty()) ext.erase(0, 1);
    for (const auto& want : o.extensions)
      if (Lower(want) == ext) return true;
    return false;
  };
}

bool Run(const NavDialogOptions& o, NavReply* reply, bool save) {
  if (!reply) return false;
  *reply = NavReply{};
  if (!Answers().empty()) {
    NavAnswer a = Answers().front();
    // Removed before it is examined, so a cancelling answer is used up as well.
    Answers().pop_front();
    if (a.cancel || a.path.empty()) return false;
    reply->valid = true;
    reply->path = fs::absolute(a.path).lexically_normal().string();
    reply->paths.push_back(reply->path);
    if (!save)
      for (const auto& other : a.others)
        if (!other.empty()) reply->paths.push_back(fs::absolute(other).lexically_normal().string());
    reply->format = a.format;
    return true;
  }
  // The format menu is made for this dialog only.
  MenuRef formats = NewMenu(kNavFormatMenuId, "Format");
  for (const auto& f : o.formats) AppendMenuItemText(formats, f);
  // -1 installs the menu outside the bar. DeleteMenu only takes it off the list again, so each
  // exit below also needs DisposeMenu.
  InsertMenu(formats, -1);
  DialogRef d = GetNewDialog(save ? kNavSaveDialogId : kNavOpenDialogId);
  if (!d) {
    DeleteMenu(kNavFormatMenuId);
    DisposeMenu(formats);
    return false;
  }
  if (!o.title.empty()) SetWindowTitle(GetDialogWindow(d), o.title);
  SetDialogItemText(d, kNavItemMessage, o.message);
  if (save) {
    SetDialogItemText(d, kNavItemName, o.defaultName);
  } else {
    // Files are chosen in the list only: the open dialog has no name.
    HideDialogItem(d, kNavItemName);
    HideDialogItem(d, kNavItemNameLabel);
  }
  ControlRef popup = nullptr;
  GetDialogItemAsControl(d, kNavItemFormat, &popup);
  if (o.formats.empty()) {
    HideDialogItem(d, kNavItemFormat);
    HideDialogItem(d, kNavItemFormatLabel);
  } else if (popup) {
    SetControlData(popup, 0, kControlPopupButtonMenuRefTag, sizeof formats, &formats);
    // Pop-up values count from 1 and formats from 0. With three formats, an option of 7 is clamped
    // to 2 and set as value 3.
    SetControlValue(popup, std::clamp(o.format, 0, int(o.formats.size()) - 1) + 1);
  }
  // Counted before AppendDITL: if the dialog has 10 items, the first extra one is 11. The
  // callbacks get this number to find their own items.
  int16_t firstExtra = int16_t(CountDITL(d) + 1);
  if (save && o.extraHeight > 0) GrowForExtraItems(d, o.extraHeight);
  if (o.extraItemsDitl) AppendDITL(d, o.extraItemsDitl);
  if (o.setup) o.setup(d, firstExtra);
  ControlRef listControl = nullptr;
  GetDialogItemAsControl(d, kNavItemList, &listControl);
  if (!save && o.multiple && listControl && listControl->list) listControl->list->onlyOne = false;
  std::error_code ec;
  std::string folder = o.folder.empty() ? fs::current_path(ec).string() : o.folder;
  std::vector<Entry> entries;
  int format = popup && !o.formats.empty() ? GetControlValue(popup) - 1 : o.format;
  const Shown shown = save ? nullptr : OpenShown(o, &format);
  // Captures by reference, so callers change folder or format first and then call it. It replaces
  // entries and rows together, which keeps their indexes equal.
  auto fill = [&] {
    entries = List(folder, shown);
    if (listControl && listControl->kind == ControlKind::ListBox) {
      LDelRow(0, 0, listControl);
      if (!entries.empty()) LAddRow(int(entries.size()), 0, listControl);
      // The slash marks folders on screen only; paths are joined from the bare names.
      for (size_t i = 0; i < entries.size(); ++i)
        LSetCell(entries[i].name + (entries[i].folder ? "/" : ""), Cell{int16_t(i), 0}, listControl);
    }
    SetDialogItemText(d, kNavItemFolder, folder);
  };
  fill();
  ShowWindow(GetDialogWindow(d));
  SelectWindow(GetDialogWindow(d));
  bool done = false, chosen = false;
  while (!done) {
    int16_t hit = 0;
    ModalDialog(nullptr, &hit);
    Cell cell{0, 0};
    // The search starts at cell 0,0 and so finds the first selected row. The bounds check guards
    // the indexing of entries below.
    bool selected = listControl && LGetSelect(true, &cell, listControl) && cell.v < int(entries.size());
    // hit is zeroed before each ModalDialog call, so a return without an item ends the loop as a
    // cancel.
    if (hit == kNavItemCancel || hit <= 0) {
      done = true;
    } else if (hit == kNavItemUp) {
      folder = fs::path(folder).parent_path().string();
      if (folder.empty()) folder.assign(1, '/');  // not = "/": GCC 12 gives a false -Wrestrict
      fill();
    } else if (hit == kNavItemList || hit == kNavItemOK) {
      bool open = hit == kNavItemOK || (listControl && listControl->list && listControl->list->lastClick.v < 0);
      // Tested before the file cases: with a folder selected, OK enters it, in the save dialog
      // too, and the dialog stays up.
      if (selected && entries[cell.v].folder && open) {
        folder = (fs::path(folder) / entries[cell.v].name).string();
        fill();
      } else if (selected && !save && open) {
        // Every selected file, in the list's order; selected folders are
        // passed over.
        for (Cell c = cell; LGetSelect(true, &c, listControl) && c.v < int(entries.size()); ++c.v)
          if (!entries[c.v].folder) reply->paths.push_back((fs::path(folder) / entries[c.v].name).string());
        if (!reply->paths.empty()) {
          reply->path = reply->paths.front();
          chosen = done = true;
        }
      } else if (selected && save && !entries[cell.v].folder) {
        SetDialogItemText(d, kNavItemName, entries[cell.v].name);
      } else if (save && hit == kNavItemOK) {
        // A name that fails the test leaves done false, so the dialog stays open for another try.
        std::string name = GetDialogItemText(d, kNavItemName);
        // A name is one file in the folder: no separators, not "." or "..".
        if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..") {
          reply->path = (fs::path(folder) / name).string();
          chosen = done = true;
        }
      }
    } else if (save && hit == kNavItemFormat && popup && o.formatChanged) {
      o.formatChanged(d, firstExtra, GetControlValue(popup) - 1);
    } else if (hit == kNavItemFormat && !save && popup) {
      // The open dialog lists the files of the new choice.
      format = GetControlValue(popup) - 1;
      fill();
    } else if (hit >= firstExtra && o.itemHit) {
      // Passes the dialog's own item number: with firstExtra 11, a hit of 12 is the second extra
      // item.
      o.itemHit(d, hit);
    }
  }
  // The pop-up must be read before DisposeDialog. After a cancel the reply keeps its cleared
  // state.
  if (chosen) {
    reply->valid = true;
    reply->format = popup && !o.formats.empty() ? GetControlValue(popup) - 1 : o.format;
  }
  // The dialog goes first because its pop-up was given the formats menu. Callbacks must not keep
  // the DialogRef beyond this point.
  DisposeDialog(d);
  DeleteMenu(kNavFormatMenuId);
  DisposeMenu(formats);
  return chosen;
}

}  // namespace

bool NavRunOpenDialog(const NavDialogOptions& options, NavReply* reply) { return Run(options, reply, false); }
bool NavRunSaveDialog(const NavDialogOptions& options, NavReply* reply) { return Run(options, reply, true); }
void NavSetSaveName(DialogRef dialog, const std::string& name) { SetDialogItemText(dialog, kNavItemName, name); }
void NavQueueAnswer(const NavAnswer& answer) { Answers().push_back(answer); }
void NavClearAnswers() { Answers().clear(); }

}  // namespace tb
