// The shell's seams into subsystems that are not built yet (see seams.h).
#include "shell/seams.h"

#include <fstream>

#include "platform/toolbox/control.h"
#include "runtime/not_available.h"
#include "runtime/paths.h"
#include "runtime/threads/threads.h"
#include "shell/routing.h"
#include "shell/shell.h"

void deleteTempData() { NotAvailable("deleteTempData"); }
void OpenNextFile() { NotAvailable("OpenNextFile"); }
void FileOpen(int id) { NotAvailable("FileOpen " + std::to_string(id)); }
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

bool redobarlinex = false, PageHOn = false, firstclick = false;
int PageTime = 0, FirstRedraw = 0;

void fillPageNum2()
{
    imageexists = false;
    updateOutImage(true, false);
    fillPageNum();
}

bool PageHandler(event_pollblock*, void*)
{
    // The wait grows shorter while a page button repeats.
    const int rate = AutoRepeat / 4 > 10 ? 5 : 15 - AutoRepeat / 4;  // centiseconds
    if (Time_Monotonic() > PageTime + rate) {
        ShowTurnedPage();
        PageHOn = false;
        Event_Release(kEventNull, event_ANY, event_ANYI, PageHandler);
    }
    return true;
}

bool OutputHandler(event_pollblock*, void*) { return false; }
void PreviewOff(bool) {}
void ScaleScanned(int* width, int* height)
{
    if (width)
        *width = 0;
    if (height)
        *height = 0;
}
int scannedZoomToFit() { return 100; }
int currStave = -1;
void updateOutImage(bool, bool) {}

tb::WindowRef CreateDetailWin() { return nullptr; }
tb::WindowRef CreateRhythmErrorWin() { return nullptr; }


int HandleWaveviewScroll(tb::WindowRef, ControlRef, int) { return 0; }

void TQCaptureWave(bool) { NotAvailable("TQCaptureWave"); }
void SeamCommand(uint32_t id) { NotAvailable("command " + std::to_string(id)); }
