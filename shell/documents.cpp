// Documents from Apple events and drops: the open-documents, quit,
// open-application and print-documents handlers, and the drop receive
// handler of every window. Both fill the open queue and ask it to open the
// next file.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>

#include "platform/alerts.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "score/doc/open_queue.h"
#include "shell/shell.h"

namespace {


// The lead byte gives the number of continuation bytes and, through the shifted mask, its own
// payload bits. C3 A9 has extra 1 and mask 0x1F, so cp starts at 3 and becomes (3 << 6) | 0x29 =
// 0xE9. The bound on i + k keeps a sequence cut off at the end from reading past the string.
std::u16string ToU16(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += size_t(extra) + 1;
    // UTF-16 needs a surrogate pair above 0xFFFF: U+1F600 leaves 0xF600, which gives D83D and
    // DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += char16_t(0xD800 + (cp >> 10));
      out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      out += char16_t(cp);
    }
  }
  return out;
}

// The colon-separated form of a path, cut to the queue's slot.
std::u16string QueuePath(const std::string& posixPath) {
  char16_t out[kPathMax] = {};
  // A negative result becomes an empty path, which both callers take as a sign to skip the file.
  if (Filename_PosixToSemiPosix(posixPath.c_str(), out, kPathMax) < 0) return u"";
  return out;
}

// The result keeps its dot and is lower-cased, so "/x/Song.MID" gives ".mid". A dot before the
// last slash belongs to a folder: "/a.b/Song" gives "".
std::string Extension(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

// The two lists run in parallel, one index for both. Resizing to the count plus one also drops
// entries left beyond the count, so the new file is the last in each.
void Queue(const std::u16string& path, const std::u16string& extension) {
  g_FilesToOpen.resize(size_t(g_NFilesToOpen) + 1);
  g_FileExtensionsToOpen.resize(size_t(g_NFilesToOpen) + 1);
  g_FilesToOpen[g_NFilesToOpen] = path;
  g_FileExtensionsToOpen[g_NFilesToOpen] = extension;
  ++g_NFilesToOpen;
}

}  // namespace

// The extension decides first, and an unknown one gives 0 without the file being opened. Only a
// name without an extension has its first 64 bytes examined.
uint32_t ShellFileType(const std::string& posixPath) {
  const std::string ext = Extension(posixPath);
  if (ext == ".ttw") return tb::FourCC("TQMS");
  if (ext == ".pdf") return tb::FourCC("PDF ");
  if (ext == ".rip") return tb::FourCC("RIPC");
  if (ext == ".opt") return tb::FourCC("SCMS");
  if (ext == ".tif" || ext == ".tiff") return tb::FourCC("TIFF");
  if (ext == ".mid" || ext == ".midi") return tb::FourCC("Midi");
  if (!ext.empty()) return 0;
  std::ifstream in(posixPath, std::ios::binary);
  char head[64] = {};
  in.read(head, sizeof head);
  // gcount keeps just the bytes read, so a short or unreadable file gives a short or empty string
  // that matches no signature.
  std::string bytes(head, size_t(in.gcount()));
  if (bytes.compare(0, 4, "MThd") == 0) return tb::FourCC("Midi");
  if (bytes.compare(0, 4, "%PDF") == 0) return tb::FourCC("PDF ");
  // The explicit length 4 keeps the zero byte in each signature; a plain literal would end at it.
  if (bytes.compare(0, 4, std::string("II*\0", 4)) == 0 || bytes.compare(0, 4, std::string("MM\0*", 4)) == 0)
    return tb::FourCC("TIFF");
  if (bytes.find("TTWProject") != std::string::npos) return tb::FourCC("TQMS");
  return 0;
}

tb::OSStatus HandleDocuments(tb::EventRef event, tb::EventRef, long, bool) {
  tb::FourCharCode type = 0;
  // An event of this type ends here, with nothing queued and no file opened.
  if (tb::GetParam(event, tb::FourCC("type"), tb::typeType, type) && type == tb::FourCC("TQLS")) return tb::noErr;
  std::vector<std::string> files = tb::GetEventFileList(event);
  tb::OSStatus status = tb::noErr;
  for (const std::string& file : files) {
    std::u16string path = QueuePath(file);
    std::ifstream probe(file, std::ios::binary);
    if (path.empty() || !probe) {
      status = -43;  // file not found: the item is skipped
      continue;
    }
    // The status returned is that of the last file in the list: a missing file followed by a good
    // one gives noErr.
    status = tb::noErr;
    NoteDocumentToOpen(file);
    const uint32_t macType = ShellFileType(file);
    // Stays empty for type 0, such as a .wav. Otherwise it gives one spelling per type: Tune.midi
    // is typed "Midi" and queued with ".mid".
    std::u16string forced;
    if (macType == tb::FourCC("Midi"))
      forced = u".mid";
    else if (macType == tb::FourCC("TQMS"))
      forced = u".ttw";
    else if (macType == tb::FourCC("PDF "))
      forced = u".pdf";
    else if (macType == tb::FourCC("RIPC"))
      forced = u".rip";
    else if (macType == tb::FourCC("SCMS"))
      forced = u".opt";
    else if (macType == tb::FourCC("TIFF"))
      forced = u".tif";
    Queue(path, forced);
  }
  // Counts the files handed over, skipped ones included, and is set before the first is opened.
  g_OpenMultipleFiles = files.size() > 1;
  OpenNextFile();
  return status;
}

tb::OSStatus HandleOpenDocuments(tb::EventRef event, tb::EventRef reply, long refcon) {
  return HandleDocuments(event, reply, refcon, true);
}

tb::OSStatus HandleQuitApplication(tb::EventRef, tb::EventRef, long) { return QuitApplication(); }
tb::OSStatus HandleOpenApplication(tb::EventRef, tb::EventRef, long) { return tb::noErr; }
tb::OSStatus HandlePrintDocuments(tb::EventRef, tb::EventRef, long) { return tb::noErr; }

tb::OSStatus DragAndDropReceiveHandler(tb::WindowRef, void*, tb::DragRef drag) {
  const uint16_t count = tb::CountDragItems(drag);
  // Drag items are numbered from 1. The loop also ends once the queue holds kMaxFilesToOpen,
  // counting files already waiting from earlier.
  for (uint16_t i = 1; i <= count && g_NFilesToOpen < kMaxFilesToOpen; ++i) {
    std::string file = tb::GetDragItemPath(drag, i);
    if (file.empty()) continue;
    std::u16string path = QueuePath(file);
    if (path.empty()) continue;
    std::string ext = Extension(file);
    std::u16string ext16 = ext.empty() ? GetFileExtensionFromContents(file) : ToU16(ext);
    if (ext16 == u".wav" || ext16 == u".ttw" || ext16 == u".mid" || ext16 == u".opt" || ext16 == u".mp3") {
      NoteDocumentToOpen(file);
      Queue(path, u"");
    }
  }
  g_OpenMultipleFiles = count > 1;
  OpenNextFile();
  return tb::noErr;
}

// An event without an ID, or with one not listed here, returns eventNotHandledErr so that other
// handlers can have it. For the four known IDs the handler's own status is dropped and noErr
// returned.
tb::OSStatus AppleEventDispatcher(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  tb::FourCharCode id = 0;
  if (!tb::GetParam(event, tb::kEventParamAEEventID, tb::typeType, id)) return tb::eventNotHandledErr;
  if (id == tb::FourCC("odoc"))
    HandleOpenDocuments(event, nullptr, 0);
  else if (id == tb::FourCC("quit"))
    HandleQuitApplication(event, nullptr, 0);
  else if (id == tb::FourCC("oapp"))
    HandleOpenApplication(event, nullptr, 0);
  else if (id == tb::FourCC("pdoc"))
    HandlePrintDocuments(event, nullptr, 0);
  else
    return tb::eventNotHandledErr;
  return tb::noErr;
}
