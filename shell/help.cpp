// Menus, help and other programs: the hierarchical submenus of the window
// menu bars, the Help menu's entries, and opening pages and documents with
// the desktop's own handler. Programs are started with an argument vector,
// never through a command shell, so no path or address is ever read as
// shell syntax.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/toolbox/menu.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "shell/shell.h"

extern char** environ;

namespace {

constexpr short kMsgBrowserFailed = 578;
constexpr short kMsgHelpFileMissing = 4991;
constexpr short kMsgDocumentNotShown = 4992;

bool SpawnProgram(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  // The handler returns at once (it hands the page to the browser); wait
  // for it so that no child is left behind.
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ProgramLauncher launcher = SpawnProgram;

std::string Utf8(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) {
    char32_t c = *text;
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

struct SubMenu {
  short bar;
  int16_t id;
};
const SubMenu kSubMenus[] = {{168, 248}, {175, 210}, {175, 211}, {175, 212}, {175, 213}, {175, 218}, {175, 228},
                             {175, 227}, {175, 231}, {175, 232}, {175, 243}, {175, 247}, {175, 203}};

}  // namespace

bool LaunchProgram(const std::vector<std::string>& argv) { return launcher(argv); }
void SetProgramLauncherForTesting(ProgramLauncher l) { launcher = l ? l : SpawnProgram; }

void GetSubMenus(short menuBar) {
  for (const SubMenu& s : kSubMenus)
    if (s.bar == menuBar)
      if (tb::MenuRef m = tb::GetMenu(s.id)) tb::InsertMenu(m, -1);
}

void DeleteSubMenus(short menuBar) {
  for (const SubMenu& s : kSubMenus) {
    bool mine = s.bar == menuBar || (menuBar == 176 && s.id == 248);
    if (!mine) continue;
    if (tb::MenuRef m = tb::GetMenuHandle(s.id)) {
      tb::DeleteMenu(s.id);
      tb::DisposeMenu(m);
    }
  }
}

void SetHelpMenu() {
  // The desktop has no system Help menu in which to add the entries.
}

void OpenHTML(const char16_t* path) {
  std::string posix = Filename_SemiPosixToPosix(path);
  if (posix.empty()) return;
  LaunchProgram({"xdg-open", "file://" + posix});
}

void OpenWebPage(const char16_t* url) {
  // Addresses go to the desktop's handler only. A browser program named in
  // the "Web Browser File" setting is never started: the setting is
  // outside input that would choose which program runs.
  std::string address = Utf8(url);
  if (address.empty()) return;
  if (!LaunchProgram({"xdg-open", address})) Msgs_Report(0, kMsgBrowserFailed);
}

int OpenDocument(const char16_t* path) {
  std::string posix = Filename_SemiPosixToPosix(path);
  if (posix.empty()) return 0;
  // Messages name the file as the system writes its path.
  const std::u16string shown = Uni_FromUTF8(posix);
  if (access(posix.c_str(), R_OK) != 0) {
    Msgs_Report(0, kMsgHelpFileMissing, shown.c_str());
    return 0;
  }
  if (!LaunchProgram({"xdg-open", posix})) {
    Msgs_Report(0, kMsgDocumentNotShown, shown.c_str());
    return 0;
  }
  return 1;
}

bool isFrontProcess2() { return tb::IsApplicationActive(); }
