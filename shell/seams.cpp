// The shell's seams into subsystems that are not built yet (see seams.h).
#include "shell/seams.h"

#include <cstdio>
#include <fstream>

#include "runtime/paths.h"
#include "shell/shell.h"

namespace {
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}
void NotAvailable(const std::string& name)
{
    Calls().push_back(name);
    std::fprintf(stderr, "Tunewright: %s is not available yet.\n", name.c_str());
}
}  // namespace

std::vector<std::string> Seam_Calls() { return Calls(); }
void Seam_ClearCalls() { Calls().clear(); }

void deleteTempData() { NotAvailable("deleteTempData"); }
void OpenNextFile() { NotAvailable("OpenNextFile"); }
void FileOpen(int id) { NotAvailable("FileOpen " + std::to_string(id)); }
bool outputClicked(event_pollblock*) { return false; }
bool outputKey(int) { return false; }
bool scannedKey(int) { return false; }
bool editStaves(event_pollblock*) { return false; }
void enterOutput() {}
void leaveOutput() {}
void enterScanned() {}
void leaveScanned() {}

std::u16string makeRecentFileMenuItem(int i)
{
    // The score side numbers and shortens these; until then, the number
    // and the whole path.
    std::u16string text = std::u16string(1, char16_t(u'1' + i)) + u" " + g_RecentFileList[i];
    return text;
}

std::u16string GetFileExtensionFromContents(const std::string& posixPath)
{
    // Only the RIFF wave header is recognised until the score side's reader
    // of file contents exists.
    std::ifstream in(posixPath, std::ios::binary);
    char head[12] = {};
    if (in.read(head, 12) && std::string(head, 4) == "RIFF" && std::string(head + 8, 4) == "WAVE")
        return u".wav";
    return u"";
}

bool waveviewKey(int key)
{
    NotAvailable("waveviewKey " + std::to_string(key));
    return false;
}
bool editWaveview(event_pollblock*) { return false; }
void enterWaveview() {}
void leaveWaveview() {}

void OpenPreferencesDlg() { NotAvailable("OpenPreferencesDlg"); }
void OpenQuickPrefs(int page, bool) { NotAvailable("OpenQuickPrefs " + std::to_string(page)); }
void OpenAboutDlg() { NotAvailable("OpenAboutDlg"); }
void TQCaptureWave(bool) { NotAvailable("TQCaptureWave"); }
void SeamCommand(uint32_t id) { NotAvailable("command " + std::to_string(id)); }
