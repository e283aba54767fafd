// The open queue and the recent files (see open_queue.h). Main thread only:
// neither the queue nor the recent list is locked.
#include "score/doc/open_queue.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "song/midi_files.h"
#include "audio_io/mp3_import.h"
#include "audio_io/sound_import.h"
#include "audio_io/wave_loader.h"
#include "runtime/files.h"
#include "runtime/keyboard.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "score/doc/score_backup.h"
#include "score/doc/score_document.h"
#include "song/engine.h"
#include "song/frequency_table_open.h"
#include "song/project_file.h"
#include "spectrum/analysis_modes.h"

char16_t g_RecentFileList[kMaxRecentFiles][kPathMax];
int g_NRecentFiles = 0;
std::vector<std::u16string> g_FilesToOpen;
std::vector<std::u16string> g_FileExtensionsToOpen;
int g_NFilesToOpen = 0;
bool g_OpenMultipleFiles = false;
bool g_OpeningFiles = false;

namespace {

// The path being loaded, for the loaders that ask which file it is.
std::u16string s_beingOpened;

// What follows a kind's load: the score's backup, or a redraw of the page
// image.
enum class After { Backup, Redraw };

struct KindOfExtension {
  const char16_t* extension;
  int32_t kind;
  After after;
};

// Looked up in this order; the first match decides.
constexpr KindOfExtension kKinds[] = {
    {u".bmp", kOpenKindBitmap, After::Redraw},    {u".tif", kOpenKindTiff, After::Redraw},
    {u".tiff", kOpenKindTiff, After::Redraw},     {u".pdf", kOpenKindPdf, After::Redraw},
    {u".opt", kOpenKindScore, After::Backup},     {u".wav", kOpenKindWave, After::Backup},
    {u".ftb", kOpenKindFreqTable, After::Backup}, {u".mp3", kOpenKindMp3, After::Backup},
    {u".cda", kOpenKindCdAudio, After::Backup},   {u".ttw", kOpenKindProject, After::Backup},
    {u".rip", kOpenKindProject, After::Backup},   {u".aiff", kOpenKindAiff, After::Backup},
    {u".aif", kOpenKindAiff, After::Backup},      {u".mid", kOpenKindMidi, After::Backup},
    {u".midi", kOpenKindMidi, After::Backup},
};

const KindOfExtension* FindKind(const std::u16string& extension) {
  if (extension.empty()) return nullptr;
  for (const KindOfExtension& k : kKinds)
    if (_Uni_stricmp(extension.c_str(), k.extension) == 0) return &k;
  return nullptr;
}

std::u16string ExtensionOf(const char16_t* path) {
  char16_t ext[kPathMax + 1] = {};
  _wsplitpath(path, nullptr, nullptr, nullptr, ext);
  return ext;
}

// Sorts the live entries by the collating order, ignoring case; each hint
// moves with its path.
void SortQueue() {
  bool exchanged = true;
  while (exchanged) {
    exchanged = false;
    for (int i = 0; i + 1 < g_NFilesToOpen; ++i) {
      if (_Uni_stricoll(g_FilesToOpen[i].c_str(), g_FilesToOpen[i + 1].c_str()) > 0) {
        std::swap(g_FilesToOpen[i], g_FilesToOpen[i + 1]);
        std::swap(g_FileExtensionsToOpen[i], g_FileExtensionsToOpen[i + 1]);
        exchanged = true;
      }
    }
  }
}

void RemoveHead() {
  g_FilesToOpen.erase(g_FilesToOpen.begin());
  g_FileExtensionsToOpen.erase(g_FileExtensionsToOpen.begin());
  --g_NFilesToOpen;
}

void OpenHead() {
  const std::u16string& head = g_FilesToOpen[0];
  std::u16string extension = ExtensionOf(head.c_str());
  if (extension.empty()) extension = g_FileExtensionsToOpen[0];
  if (extension.empty()) extension = GetFileExtensionFromContents(Filename_SemiPosixToPosix(head.c_str()));
  const KindOfExtension* kind = FindKind(extension);
  if (!kind) return;  // a kind the program does not open: skipped quietly
  message_block block;
  block.fileType = kind->kind;
  Uni_strncpy(block.fullPath, head.c_str(), kPathMax);
  s_beingOpened = block.fullPath;
  LoadFile(&block);
  s_beingOpened.clear();
  if (kind->after == After::Backup) {
    NotEverSaved = false;
    makeBackup(true, false);
  } else if (WindowExists(scannedWin)) {
    immediatelyRedrawScannedAndMainWin();
  }
}

}  // namespace

void OpenNextFile() {
  // The producers keep the arrays and the count together; a count beyond
  // the arrays would index past them.
  if (g_NFilesToOpen > int(g_FilesToOpen.size())) g_NFilesToOpen = int(g_FilesToOpen.size());
  if (g_NFilesToOpen <= 0) {
    g_NFilesToOpen = 0;
    g_FilesToOpen.clear();
    g_FileExtensionsToOpen.clear();
    return;
  }
  g_FilesToOpen.resize(size_t(g_NFilesToOpen));
  g_FileExtensionsToOpen.resize(size_t(g_NFilesToOpen));
  if (!g_TQApplicationActive) TQTrayToggleApplication();
  g_OpeningFiles = true;
  SortQueue();
  while (g_NFilesToOpen > 0) {
    OpenHead();
    RemoveHead();
    if (Kbd_EscapePressed()) g_NFilesToOpen = 0;
  }
  g_NFilesToOpen = 0;
  g_FilesToOpen.clear();
  g_FileExtensionsToOpen.clear();
  g_OpeningFiles = false;
}

void LoadFile(message_block* block) {
  switch (block->fileType) {
    case kOpenKindScore: LoadManscrpt(block); break;
    case kOpenKindWave: LoadWaveform(block); break;
    case kOpenKindMidi: LoadMIDI(block); break;
    case kOpenKindProject: LoadTTW(block); break;
    case kOpenKindAiff: LoadAIFFFile(block->fullPath); break;
    case kOpenKindMp3:
      // Decoded into a wave and loaded like one; its failures are shown.
      LoadMp3FromFile(block->fullPath, 0.0f, 0.0f);
      break;
    default: break;
  }
}

bool LoadManscrpt(message_block* block) { return LoadManscrptFile(block->fullPath, false, false); }

int LoadWaveform(message_block* block) {
  // The whole file; the wave is checked before the song is touched, so a
  // refused file leaves the song as it was.
  return TQOpenWaveformFile(block->fullPath) ? 1 : 0;
}

int LoadMIDI(message_block* block) { return LoadMIDIFile(block->fullPath); }

bool LoadTTW(message_block* block) { return LoadTTWFile(block->fullPath, {}); }

bool LoadFrequencyTable(message_block* block) {
  g_TQTeaching = false;
  return LoadFrequencyTableFile(block->fullPath);
}

std::u16string GetFileExtensionFromContents(const std::string& posixPath) {
  // No file types here: the first bytes decide (they stand for the Mac
  // type too). A missing or short file counts as zeros.
  unsigned char head[12] = {};
  char16_t path[kPathMax] = {};
  if (Filename_PosixToSemiPosix(posixPath.c_str(), path, kPathMax) < 0) return u"";
  if (FILE* f = File_Open(path, kFileAccessRead, false, 0)) {
    const long missing = File_ReadBytes(f, head, long(sizeof head));
    File_Close(f);
    if (missing > long(sizeof head) - 4) std::fill(std::begin(head), std::end(head), 0);
    if (missing > 0) std::fill(head + 4, std::end(head), 0);
  }
  auto starts = [&](const char* bytes, size_t at) { return std::equal(bytes, bytes + 4, head + at); };
  if (starts("II*\0", 0) || starts("MM\0*", 0)) return u".tif";
  if (starts("%PDF", 0)) return u".pdf";
  if (starts("RIFF", 0) && starts("WAVE", 8)) return u".wav";
  // A score document (its Mac type here comes from its first bytes).
  if (starts("Mans", 0) && starts("crpt", 4) && head[8] == 0) return u".opt";
  return u"";
}

void addRecentFile(const char16_t* path) {
  if (!path || !path[0]) return;
  if (g_NRecentFiles < 0 || g_NRecentFiles > kMaxRecentFiles) g_NRecentFiles = 0;
  for (int i = 0; i < g_NRecentFiles; ++i) {
    if (_Uni_stricmp(g_RecentFileList[i], path) != 0) continue;
    for (int j = i; j + 1 < g_NRecentFiles; ++j) Uni_strncpy(g_RecentFileList[j], g_RecentFileList[j + 1], kPathMax);
    --g_NRecentFiles;
    break;
  }
  g_NRecentFiles = std::min(g_NRecentFiles + 1, kMaxRecentFiles);
  for (int i = g_NRecentFiles - 1; i > 0; --i) Uni_strncpy(g_RecentFileList[i], g_RecentFileList[i - 1], kPathMax);
  Uni_strncpy(g_RecentFileList[0], path, kPathMax);
}

std::u16string makeRecentFileMenuItem(int i) {
  if (i < 0 || i >= g_NRecentFiles || i >= kMaxRecentFiles) return u"";
  char16_t name[kPathMax + 1] = {}, ext[kPathMax + 1] = {};
  _wsplitpath(g_RecentFileList[i], nullptr, nullptr, name, ext);
  constexpr int kItemUnits = kPathMax + 3;
  char16_t item[kItemUnits] = {};
  _Uni_sprintf(item, kItemUnits, u"%d %s%s", i + 1, name, ext);
  return item;
}

const char16_t* fileBeingOpened() { return s_beingOpened.c_str(); }
