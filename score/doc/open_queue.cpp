// The open queue's and the recent files' state (see open_queue.h). The
// queue's entry points that are not built yet are in stub/open_queue.cpp.
#include "score/doc/open_queue.h"

char16_t g_RecentFileList[kMaxRecentFiles][kOpenQueuePathUnits];
int g_NRecentFiles = 0;
std::vector<std::u16string> g_FilesToOpen;
std::vector<std::u16string> g_FileExtensionsToOpen;
int g_NFilesToOpen = 0;
bool g_OpenMultipleFiles = false;
