// The Open dialog (see open_dialog.h): the type pop-up and its filter, and
// the handing of the chosen files to the open queue.
#include "score/doc/open_dialog.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/toolbox/events.h"
#include "platform/toolbox/nav_dialog.h"
#include "runtime/errors.h"
#include "runtime/graphics/toolbar_bitmaps.h"
#include "runtime/text.h"
#include "score/doc/open_queue.h"
#include "song/song_model.h"

char16_t OpenDir[kPathMax];
int32_t OpenFilter = 0;

namespace {

// The commands that also choose the wave view's note mode, and the modes.
constexpr int kCommandOpenNotes = -93;
constexpr int kCommandOpenBends = -92;
constexpr uint32_t kNoteModeNotes = 4;
constexpr uint32_t kNoteModeBends = 8;

struct OpenType {
  short name;                 // string resource of the pop-up's item
  tb::FourCharCode type;      // the Mac type it lists
  const char* extensions[2];  // the extensions it lists (lower case, no dot)
  const char16_t* hint;       // the hint given to the chosen files
};

constexpr OpenType kTypes[kOpenTypeCount] = {
    {360, 0, {nullptr, nullptr}, u""},
    {4002, tb::FourCC("TQMS"), {"ttw", nullptr}, u".ttw"},
    {4019, tb::FourCC("AIFF"), {"aiff", "aif"}, u".aif"},
    {362, tb::FourCC("SCMS"), {"opt", nullptr}, u".opt"},
    {1181, tb::FourCC("WAVE"), {"wav", nullptr}, u".wav"},
};

// The extension of a file name: the text after the last "." with no "/"
// after it, at most 4 characters, in lower case; none for a name ending
// in "." or without one.
std::string ExtensionOf(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  if (ext.size() > 4) return "";
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool Listed(const OpenType& t, uint32_t macType, const std::string& ext) {
  if (macType && macType == t.type) return true;
  for (const char* e : t.extensions)
    if (e && ext == e) return true;
  return false;
}

std::string PopupName(short id) {
  char16_t name[256] = {};
  UniLoadString(hInst, id, name, int(std::size(name)));
  return Uni_ToUTF8(name);
}

// The folder part of a colon path, with its last colon.
void FolderOf(const char16_t* path, char16_t* folder) {
  char16_t dir[kPathMax + 1] = {};
  _wsplitpath(path, nullptr, dir, nullptr, nullptr);
  Uni_strncpy(folder, dir, kPathMax);
}

}  // namespace

uint32_t OpenFileMacType(const std::string& posixPath) {
  std::ifstream in(posixPath, std::ios::binary);
  char head[64] = {};
  in.read(head, sizeof head);
  const std::string bytes(head, size_t(std::max<std::streamsize>(in.gcount(), 0)));
  auto at = [&](size_t offset, const char* text) { return bytes.compare(offset, std::strlen(text), text) == 0; };
  if (bytes.size() >= 9 && at(0, "Manscrpt") && bytes[8] == 0) return tb::FourCC("SCMS");
  if (bytes.size() >= 12 && at(0, "RIFF") && at(8, "WAVE")) return tb::FourCC("WAVE");
  if (bytes.size() >= 12 && at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) return tb::FourCC("AIFF");
  if (bytes.find("TTWProject") != std::string::npos) return tb::FourCC("TQMS");
  return 0;
}

bool NavOpenObjectFilterUPP(const std::string& posixPath, int type) {
  std::ifstream probe(posixPath, std::ios::binary);
  if (!probe) return true;  // cannot be read: listed, as the dialog cannot tell
  probe.close();
  const uint32_t macType = OpenFileMacType(posixPath);
  const std::string ext = ExtensionOf(posixPath);
  if (type > kOpenTypeAll && type < kOpenTypeCount) return Listed(kTypes[type], macType, ext);
  if (type != kOpenTypeAll) return false;
  return std::any_of(std::begin(kTypes) + 1, std::end(kTypes),
                     [&](const OpenType& t) { return Listed(t, macType, ext); });
}

void FileOpen(int kind) {
  tb::NavDialogOptions o;
  for (const OpenType& t : kTypes) o.formats.push_back(PopupName(t.name));
  o.format = kOpenTypeAll;
  o.multiple = true;
  o.show = [](const std::string& path, int type) { return NavOpenObjectFilterUPP(path, type); };
  const std::string start = Filename_SemiPosixToPosix(OpenDir);
  std::error_code ec;
  if (!start.empty() && std::filesystem::is_directory(start, ec)) o.folder = start;
  OpenFilter = 1;
  GFX_SetDefaultPtr();
  tb::NavReply reply;
  if (tb::NavRunOpenDialog(o, &reply) && reply.valid) {
    // The chosen files replace whatever the queue held.
    g_NFilesToOpen = 0;
    g_FilesToOpen.clear();
    g_FileExtensionsToOpen.clear();
    const int type = std::clamp(reply.format, 0, kOpenTypeCount - 1);
    for (const std::string& file : reply.paths) {
      if (g_NFilesToOpen >= kMaxFilesToOpen) break;
      char16_t path[kPathMax] = {};
      if (Filename_PosixToSemiPosix(file.c_str(), path, kPathMax) < 0) continue;  // too long: skipped
      OpenFilter = type + 1;
      FolderOf(path, OpenDir);
      g_FilesToOpen.push_back(path);
      g_FileExtensionsToOpen.push_back(kTypes[type].hint);
      ++g_NFilesToOpen;
    }
  }
  if (kind == kCommandOpenNotes) g_TQNoteMode = kNoteModeNotes;
  if (kind == kCommandOpenBends) g_TQNoteMode = kNoteModeBends;
  OpenNextFile();
}
