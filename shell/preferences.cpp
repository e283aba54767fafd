// The shell's general and global settings. Every value lives under its own
// name in the settings store; the section names the loaders pass are not
// part of the keys. A store that cannot be opened stops the load or save
// and marks the program to quit after start-up.
#include "shell/preferences.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "FileExporting/midi_writer.h"
#include "FileExporting/score_playback.h"
#include "dialogs/preferences_dialog.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/graphics/toolbar_bitmaps.h"
#include "runtime/paths.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "score/doc/open_queue.h"
#include "score/doc/score_channels.h"
#include "score/doc/save_commands.h"
#include "score/doc/score_document.h"
#include "score/generate/record_writer.h"
#include "shell/shell.h"
#include "song/crash_backup.h"
#include "song/engine.h"

// Keeps the shell's settings as global variables and moves them to and from the settings store in
// two groups. loadChoices and saveChoices handle the general group, loadGChoices and
// updateGChoices the global one; each opens the store, goes through its names and closes it again.
// The preferences dialog works on the general group: setupChoices fills its items from the
// variables, and updateChoices reads them back and saves. A name must be spelt the same in a
// loader and its saver, or the value falls back to its default at the next load.
int32_t OutputDragMode = 1;
bool QuickPrefs = false, SplashScreen = true, g_ExtendedPalette = true, g_AutoPageMargins = true, g_AutoPageMarginsCurrentScore = true;

// Only the detail and rhythm error windows have a stored width and height; for the palette just
// the offsets and the corner are kept.
FloatingToolWindow detailToolWin, rhythmerrorToolWin, paletteToolWin;
// These starting values equal what loadGChoices gives for an empty store, so they also stand when
// the store can't be opened and the loader returns early. Change a default in both places.
bool TranslucentWindows = true, ViewRhythmErrors = false, DefaultGrey = true, ShowScannedPageWarning = false,
     ShowBWWarning = true, ShowPBWarning = true,
     ShowBTWarning = true, ShowAccuracyWarning = true, ShowHandwrittenWarning = true, ShowDottedStavesWarning = true,
     ShowBadStavesWarning = true, ShowProStavesWarning = true, ShowPercussionStavesWarning = true, BracketTuplet = true,
     InstallForMacOS9 = true, ShowTWAINWarning = true, ShowVuzivScanWarning = true;
int32_t previewDpi = 50, DefaultDpi = 300;
// As globals these start zeroed, so a folder that was never loaded reads as empty text.
char16_t SaveDir[kPathMax], WebBrowserFile[kPathMax];
tb::Rect Preview{-1, -1, -1, -1};
// loadGChoices passes this size as a literal 32, so the two must change together.
char16_t g_UCLatestVersionChecked[32];
int32_t Language = 0, instLang = 0, oLanguage = 0;
const char16_t* const version = u"1.0.0";

namespace {

constexpr int kDocumentsSubfolderString = 3481;

// OpenOMKey returning 0 means failure. Callers must then return at once, without CloseStore,
// leaving their variables untouched.
bool OpenStore(const char16_t* section) {
  if (OpenOMKey(section, 1) == 0) {
    quit = true;
    return false;
  }
  return true;
}

// The same call with 0 as its second argument closes what OpenStore opened; each successful
// OpenStore is paired with one call of this.
void CloseStore() { OpenOMKey(nullptr, 0); }

// Booleans are stored as text: the default is turned into its text form first, so a missing name
// and a stored one go through the same conversion back.
bool ReadBool(const char16_t* name, bool def) { return RegTextIsTrue(ReadRegString(1, name, RegBoolText(def), true)); }
void WriteBool(const char16_t* name, bool value) { SetRegString(1, name, RegBoolText(value), true); }
int32_t ReadInt(const char16_t* name, int32_t def) { return ReadRegInt(1, name, def, true); }
void WriteInt(const char16_t* name, int32_t value) { SetRegInt(1, name, value, true); }

// Copies at most capacity - 1 units and always ends the text with a zero, so a longer stored value
// is cut: with capacity 32, 31 units are kept. A null result gives an empty text. The capacity
// must be at least 1.
void ReadText(const char16_t* name, char16_t* out, size_t capacity, const char16_t* def = u"") {
  const char16_t* text = ReadRegString(1, name, def, true);
  size_t n = 0;
  for (; text && text[n] && n + 1 < capacity; ++n) out[n] = text[n];
  out[n] = 0;
}

// Keys count from 0, so the first path is under "Recent file 0". The text is plain ASCII, which is
// why widening it char by char is enough.
std::u16string RecentKey(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "Recent file %d", i);
  return std::u16string(buf, buf + std::char_traits<char>::length(buf));
}

// An empty Open or Save folder sends both to a subfolder of the user's
// Documents folder (made when missing).
void FolderFallback(const char16_t* key, char16_t* folder) {
  char16_t docs[1024] = {};
  if (GetUserDocumentsFolder(docs)) {
    char16_t name[256] = {};
    UniLoadString(0, kDocumentsSubfolderString, name, 256);
    // Parts of a path are joined with a colon here, not a slash.
    std::u16string path = std::u16string(docs) + u":" + name;
    // One unit is held back for the closing zero; a longer path is cut to fit the folder's
    // kPathMax units.
    size_t n = std::min<size_t>(path.size(), kPathMax - 1);
    std::copy_n(path.begin(), n, folder);
    folder[n] = 0;
    if (!File_Exists(folder)) File_NewDir(folder);
  } else {
    // With no Documents folder to be had, the stored value is read once more, so the folder can
    // still end up empty.
    ReadText(key, folder, kPathMax);
  }
}

}  // namespace

void loadChoices() {
  if (!OpenStore(kRegGeneralSettings)) return;
  OutputDragMode = ReadInt(u"Output Drag Mode", 1);
  QuickPrefs = ReadBool(u"Quick Prefs", false);
  SplashScreen = ReadBool(u"Splash screen", true);
  g_PlaybackIgnoreRepeats = ReadBool(u"Playback Ignores repeats", false);
  g_PlaybackSystems = ReadBool(u"Playback systems", true);
  // Not read from the store: the V4 keypad is off after every load, whatever saveChoices wrote.
  UseV4KeyPad = false;
  // OrvandelInstalled decides only while the store has no value; once saveChoices has written one,
  // that choice wins.
  g_ExtendedPalette = ReadBool(u"Use Quillora Keypad", !OrvandelInstalled());
  g_AutoPageMargins = ReadBool(u"Automatic page margins", true);
  // The current score starts from the general preference. This copy has no name of its own in the
  // store.
  g_AutoPageMarginsCurrentScore = g_AutoPageMargins;
  g_AutoSavePeriod = ReadInt(u"Auto save period", defaultAutoSavePeriod);
  // A stored period of 0 or less is replaced by the default, the same rule updateChoices applies
  // to typed text.
  if (g_AutoSavePeriod <= 0) g_AutoSavePeriod = defaultAutoSavePeriod;
  CloseStore();
}

void saveChoices() {
  if (!OpenStore(kRegGeneralSettings)) return;
  WriteInt(u"Output Drag Mode", OutputDragMode);
  WriteBool(u"Splash screen", SplashScreen);
  WriteBool(u"Playback Ignores repeats", g_PlaybackIgnoreRepeats);
  WriteBool(u"Playback systems", g_PlaybackSystems);
  WriteBool(u"Use V4 Keypad", UseV4KeyPad);
  WriteBool(u"Use Quillora Keypad", g_ExtendedPalette);
  WriteBool(u"Automatic page margins", g_AutoPageMargins);
  WriteInt(u"Auto save period", g_AutoSavePeriod);
  CloseStore();
}

void loadGChoices() {
  if (!OpenStore(kRegGlobalSettings)) return;
  detailToolWin.width = ReadInt(u"Detail width", 200);
  detailToolWin.height = ReadInt(u"Detail height", 300);
  rhythmerrorToolWin.width = ReadInt(u"Rhythm errors width", 200);
  rhythmerrorToolWin.height = ReadInt(u"Rhythm errors height", 300);
  DrawBeatCount = ReadBool(u"Show bad timing", false);
  DrawAttachment = ReadBool(u"Show attachment", true);
  ShowChannels = ReadBool(u"Show voice numbers", false);
  ShadeUnhighlightedObjects = ReadBool(u"Shade unhighlighted music", false);
  TranslucentWindows = ReadBool(u"Translucent Windows", true);
  OpenFilter = ReadInt(u"Open Filter", 0);
  SaveFilter = ReadInt(u"Save Filter", 0);
  ReadText(u"Open Directory", OpenDir, kPathMax);
  ReadText(u"Save Directory", SaveDir, kPathMax);
  // One empty folder is enough to replace both, even if the other was set. The new paths are
  // stored at the next updateGChoices.
  if (!OpenDir[0] || !SaveDir[0]) {
    FolderFallback(u"Open Directory", OpenDir);
    FolderFallback(u"Save Directory", SaveDir);
  }
  // The stored value is read but dropped, and the setting is off after every load.
  ReadBool(u"Print guitar tab rhythm", true);
  g_PrintGuitarTabRhythm = false;
  ReadText(u"Web Browser File", WebBrowserFile, kPathMax);
  ViewToolbar = ReadBool(u"View toolbar", true);
  // The sides of the rectangle are 16-bit, hence the narrowing. With nothing stored all four are
  // -1, the value Preview starts with.
  Preview.left = int16_t(ReadInt(u"Scanning preview area left", -1));
  Preview.right = int16_t(ReadInt(u"Scanning preview area right", -1));
  Preview.top = int16_t(ReadInt(u"Scanning preview area top", -1));
  Preview.bottom = int16_t(ReadInt(u"Scanning preview area bottom", -1));
  previewDpi = ReadInt(u"Preview resolution", 50);
  ViewPalette = ReadBool(u"View palette", true);
  ReadBool(u"View full detail", true);
  ReadBool(u"View rhythm errors", true);
  // Both views start closed in every session, although updateGChoices stores their state.
  ViewFullDetail = false;
  ViewRhythmErrors = false;
  detailToolWin.xOffset = ReadInt(u"Detail x-offset", -16);
  detailToolWin.yOffset = ReadInt(u"Detail y-offset", 0);
  paletteToolWin.xOffset = ReadInt(u"Palette x-offset", -16);
  paletteToolWin.yOffset = ReadInt(u"Palette y-offset", -16);
  rhythmerrorToolWin.xOffset = ReadInt(u"Rhythm errors x-offset", 16);
  rhythmerrorToolWin.yOffset = ReadInt(u"Rhythm errors y-offset", -16);
  detailToolWin.corner = uint8_t(ReadInt(u"Detail anchor", 1));
  paletteToolWin.corner = uint8_t(ReadInt(u"Palette anchor", 3));
  rhythmerrorToolWin.corner = uint8_t(ReadInt(u"Rhythm errors anchor", 2));
  DefaultDpi = ReadInt(u"Scan resolution", 300);
  ShowBWWarning = ReadBool(u"Show BWWarning dialog", true);
  ShowPBWarning = ReadBool(u"Show PBWarning dialog", true);
  OptimiseMIDIForPlayback = ReadBool(u"Optimise MIDI for playback", true);
  ReadBool(u"One voice per MIDI track", false);
  OneVoicePerMIDITrack = false;
  ShowBTWarning = ReadBool(u"Show BTWarning dialog", true);
  ShowAccuracyWarning = ReadBool(u"Show AccuracyWarning dialog", true);
  ShowHandwrittenWarning = ReadBool(u"Show HandwrittenWarning dialog", true);
  ShowDottedStavesWarning = ReadBool(u"Show DottedStavesWarning dialog", true);
  ShowBadStavesWarning = ReadBool(u"Show BadStavesWarning dialog", true);
  ShowProStavesWarning = ReadBool(u"Show Pro Staves Warning dialog", true);
  ShowPercussionStavesWarning = ReadBool(u"Show Percussion Staves Warning dialog", true);
  // Both variables get the value, but updateGChoices writes BracketTuplets, so a change made only
  // to BracketTuplet is not kept.
  BracketTuplets = BracketTuplet = ReadBool(u"Bracket tuplets", true);
  InstallForMacOS9 = ReadBool(u"Install for MacOS9", true);
  ShowTWAINWarning = ReadBool(u"Show TWAIN Warning Dialog", true);
  ShowVuzivScanWarning = ReadBool(u"Show Vuziv Scan Warning dialog", true);
  // The list holds at most kMaxRecentFiles paths: a stored count beyond
  // that (or below 0) would index past it.
  g_NRecentFiles = std::clamp<int32_t>(ReadInt(u"Number of recent files", 0), 0, kMaxRecentFiles);
  // Entries from the count onwards are left as they were; only the first g_NRecentFiles may be
  // relied on.
  for (int i = 0; i < g_NRecentFiles; ++i) ReadText(RecentKey(i).c_str(), g_RecentFileList[i], kPathMax);
  // With nothing stored, the running version counts as the last one checked.
  ReadText(u"Latest Update Check Version", g_UCLatestVersionChecked, 32, version);
  // These two are not read from the store but set to fixed values at every load.
  DefaultGrey = true;
  ShowScannedPageWarning = false;
  CloseStore();
}

// Writes the variables as they stand, including those loadGChoices forces to a fixed value, so
// their older stored values are overwritten.
void updateGChoices() {
  if (!OpenStore(kRegGlobalSettings)) return;
  WriteInt(u"Detail width", detailToolWin.width);
  WriteInt(u"Detail height", detailToolWin.height);
  WriteInt(u"Rhythm errors width", rhythmerrorToolWin.width);
  WriteInt(u"Rhythm errors height", rhythmerrorToolWin.height);
  WriteBool(u"Show bad timing", DrawBeatCount);
  WriteBool(u"Show voice numbers", ShowChannels);
  WriteBool(u"Show attachment", DrawAttachment);
  WriteBool(u"Shade unhighlighted music", ShadeUnhighlightedObjects);
  WriteBool(u"Translucent Windows", TranslucentWindows);
  WriteInt(u"Open Filter", OpenFilter);
  WriteInt(u"Save Filter", SaveFilter);
  SetRegString(1, u"Open Directory", OpenDir, true);
  SetRegString(1, u"Save Directory", SaveDir, true);
  WriteBool(u"Print guitar tab rhythm", g_PrintGuitarTabRhythm);
  SetRegString(1, u"Web Browser File", WebBrowserFile, true);
  WriteBool(u"View toolbar", ViewToolbar);
  WriteInt(u"Scanning preview area left", Preview.left);
  WriteInt(u"Scanning preview area right", Preview.right);
  WriteInt(u"Scanning preview area top", Preview.top);
  WriteInt(u"Scanning preview area bottom", Preview.bottom);
  WriteInt(u"Preview resolution", previewDpi);
  WriteBool(u"View palette", ViewPalette);
  WriteBool(u"View full detail", ViewFullDetail);
  WriteBool(u"View rhythm errors", ViewRhythmErrors);
  WriteInt(u"Detail x-offset", detailToolWin.xOffset);
  WriteInt(u"Detail y-offset", detailToolWin.yOffset);
  WriteInt(u"Detail anchor", detailToolWin.corner);
  WriteInt(u"Palette x-offset", paletteToolWin.xOffset);
  WriteInt(u"Palette y-offset", paletteToolWin.yOffset);
  WriteInt(u"Palette anchor", paletteToolWin.corner);
  WriteInt(u"Rhythm errors x-offset", rhythmerrorToolWin.xOffset);
  WriteInt(u"Rhythm errors y-offset", rhythmerrorToolWin.yOffset);
  WriteInt(u"Rhythm errors anchor", rhythmerrorToolWin.corner);
  WriteBool(u"Scan in grey shades", DefaultGrey);
  WriteInt(u"Scan resolution", DefaultDpi);
  WriteBool(u"Show BWWarning dialog", ShowBWWarning);
  WriteBool(u"Show PBWarning dialog", ShowPBWarning);
  WriteBool(u"Show Scanned Page Warning dialog", ShowScannedPageWarning);
  WriteBool(u"Show Pro Staves Warning dialog", ShowProStavesWarning);
  WriteBool(u"Show Percussion Staves Warning dialog", ShowPercussionStavesWarning);
  WriteBool(u"Optimise MIDI for playback", OptimiseMIDIForPlayback);
  WriteBool(u"One voice per MIDI track", OneVoicePerMIDITrack);
  WriteBool(u"Show BTWarning dialog", ShowBTWarning);
  WriteBool(u"Show AccuracyWarning dialog", ShowAccuracyWarning);
  WriteBool(u"Show HandwrittenWarning dialog", ShowHandwrittenWarning);
  WriteBool(u"Show DottedStavesWarning dialog", ShowDottedStavesWarning);
  WriteBool(u"Show BadStavesWarning dialog", ShowBadStavesWarning);
  WriteBool(u"Bracket tuplets", BracketTuplets);
  WriteBool(u"Install for MacOS9", InstallForMacOS9);
  WriteBool(u"Show TWAIN Warning Dialog", ShowTWAINWarning);
  WriteBool(u"Show Vuziv Scan Warning dialog", ShowVuzivScanWarning);
  // The count written always matches the number of paths written after it. If the list shrinks
  // from 5 to 3, entries 3 and 4 are not touched here, but the loader stops at the stored count.
  int n = std::clamp(g_NRecentFiles, 0, kMaxRecentFiles);
  WriteInt(u"Number of recent files", n);
  for (int i = 0; i < n; ++i) SetRegString(1, RecentKey(i).c_str(), g_RecentFileList[i], true);
  SetRegString(1, u"Latest Update Check Version", g_UCLatestVersionChecked, true);
  CloseStore();
}

// The preferences dialog's item table: the drag-mode pair (27, 28), the
// opening picture (31), the auto-save period's text (37), and the engine's
// items.
namespace {
// These numbers must match the dialog's item table.
constexpr int kPrefDragSelects = 27, kPrefDragMoves = 28, kPrefSplash = 31, kPrefAutoSave = 37;
constexpr int kAutoSaveUnits = 32;
}  // namespace

void setupChoices() {
  const tb::WindowRef w = prefsDlg ? tb::GetDialogWindow(prefsDlg) : nullptr;
  setupTQChoices();
  // The two items act as a pair: one is selected, the other cleared. Any mode other than 1 shows
  // as item 27, and updateChoices would then turn it into 0.
  Icon_SetSelect(w, OutputDragMode == 1 ? kPrefDragMoves : kPrefDragSelects, 1);
  Icon_SetSelect(w, OutputDragMode == 1 ? kPrefDragSelects : kPrefDragMoves, 0);
  Icon_SetSelect(w, kPrefSplash, SplashScreen);
  const std::u16string period = Uni_FromUTF8(std::to_string(g_AutoSavePeriod));
  Prefs_SetText(kPrefAutoSave, period.c_str());
}

void updateChoices() {
  const tb::WindowRef w = prefsDlg ? tb::GetDialogWindow(prefsDlg) : nullptr;
  updateTQChoices();
  SplashScreen = Icon_GetSelect(w, kPrefSplash) != 0;
  // Item 27 is asked first, so it wins if both are selected; with neither selected the mode stays
  // as it was.
  if (Icon_GetSelect(w, kPrefDragSelects))
    OutputDragMode = 0;
  else if (Icon_GetSelect(w, kPrefDragMoves))
    OutputDragMode = 1;
  char16_t text[kAutoSaveUnits] = {};
  Prefs_GetText(kPrefAutoSave, text, kAutoSaveUnits);
  const std::string digits = Uni_ToUTF8(text);
  char* end = nullptr;
  const long period = std::strtol(digits.c_str(), &end, 10);
  // Text that doesn't start with a number gives 0 from strtol and so the default, as do "0" and
  // "-5"; "15 min" gives 15.
  g_AutoSavePeriod = (digits.empty() || period <= 0 || period > INT32_MAX) ? defaultAutoSavePeriod : int32_t(period);
  // Saves the whole general group, not just the dialog's items.
  saveChoices();
}

// Puts back only the languages. The drag mode, opening picture and period need no undo, since
// updateChoices is what copies them out of the dialog.
void cancelChoices() {
  Language = oLanguage;
  instLang = oLanguage;
}
