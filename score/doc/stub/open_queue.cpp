// Stub of the open queue's entry points (see score/doc/open_queue.h). The
// queue is not worked yet: opening is noted as not available and the queue
// waits. File contents tell only a RIFF wave apart; a recent file's menu
// text is its number and whole path; and no file is ever being opened. The
// issue that builds the open queue deletes this file.
#include "score/doc/open_queue.h"

#include <fstream>

#include "runtime/not_available.h"

void OpenNextFile() { NotAvailable("OpenNextFile"); }

std::u16string GetFileExtensionFromContents(const std::string& posixPath) {
  std::ifstream in(posixPath, std::ios::binary);
  char head[12] = {};
  if (in.read(head, 12) && std::string(head, 4) == "RIFF" && std::string(head + 8, 4) == "WAVE") return u".wav";
  return u"";
}

std::u16string makeRecentFileMenuItem(int i) {
  return std::u16string(1, char16_t(u'1' + i)) + u" " + g_RecentFileList[i];
}

void addRecentFile(const char16_t*) {}

const char16_t* fileBeingOpened() { return u""; }
