// The Save and Save As commands and their save dialog (see
// save_commands.h).
#include "score/doc/save_commands.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FileExporting/score_export.h"
#include "platform/alerts.h"
#include "platform/toolbox/nav_dialog.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/graphics/toolbar_bitmaps.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "score/doc/picture_export.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_calls.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "song/engine_settings.h"
#include "song/midi_files.h"
#include "song/project_file.h"
#include "song/save_state.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/song_saves.h"
#include "song/waveview_calls.h"

bool OptimiseMIDIForPlayback = true, OneVoicePerMIDITrack = false;

namespace {

constexpr short kMsgOpenOverUnsavedAnalysis = 4964;
constexpr short kMsgSaveWhileBusy = 4965;
constexpr int kAlertSaveQuestion = 131;
constexpr int kSaveAnswer = 1, kCancelAnswer = 2;
constexpr int kAnalysisSave = 25304;

enum class Kind { Picture, Score, Audio };

// One format of a save dialog: its pop-up name (a string resource), the
// extension of the name the dialog proposes, the name it proposes it from,
// the file Save writes again and the writer. busy formats write under the
// busy cursor.
struct Format {
  short nameString;
  const char16_t* extension;
  char16_t* lastName;
  char16_t* checked;
  std::function<bool(const char16_t*)> write;
  bool busy = false;
};

bool ScoreDocument(const char16_t* path, unsigned version) { return SaveManscrptFile(path, {}, 0, version); }

// The audio analysis as MIDI in the chosen timing.
bool AudioMIDI(const char16_t* path) {
  if (g_TQSaveTiming == 2) return SaveTQMIDIBendFile(path);
  return g_TQSaveTiming != 0 ? SaveTQMIDINoteFile(path) : SaveTQMIDIScoreFile(path);
}
char16_t* AudioMIDIName() {
  return g_TQSaveTiming == 2 ? TQmidibendPath : g_TQSaveTiming != 0 ? TQmidinotePath : TQmidiscorePath;
}
char16_t* AudioMIDIChecked() {
  return g_TQSaveTiming == 2   ? TQMIDIBendFileChecked
         : g_TQSaveTiming != 0 ? TQMIDINoteFileChecked
                               : TQMIDIScoreFileChecked;
}

// The one table of every window's formats, by index of its pop-up.
const std::vector<Format>& Formats(Kind kind) {
  static const std::vector<Format> picture{{361, u"tif", tiffPath, TIFFileChecked, SaveTIFFFile}};
  static const std::vector<Format> score{
      {362, u"opt", manscrptPath, ManFileChecked, [](const char16_t* p) { return ScoreDocument(p, 0); }},
      {1246, u"opt", manscrptPath, ManFileChecked, [](const char16_t* p) { return ScoreDocument(p, 4); }},
      {1245, u"opt", manscrptPath, ManFileChecked, [](const char16_t* p) { return ScoreDocument(p, 3); }},
      {423, u"mid", midiPath, MidFileChecked,
       [](const char16_t* p) { return Score_Calls().SaveMIDIFile(p, nullptr, nullptr, nullptr, false); }},
      {426, u"qtm", qtmPath, QTMFileChecked, SaveQTMFile},
      {748, u"xml", xmlPath, XMLFileChecked, [](const char16_t* p) { return Score_Calls().SaveMusicXMLFile(p); }, true},
      {749, u"nif", niffPath, NIFFileChecked, [](const char16_t* p) { return Score_Calls().SaveNIFFFile(p); }, true},
  };
  // The MIDI entry's name and file follow the timing chosen (nullptr here).
  static const std::vector<Format> audio{
      {4002, u"ttw", TQttwPath, TQTTWFileChecked,
       [](const char16_t* p) { return SaveTQTTWFile(p, {}, -1); }},
      {423, u"mid", nullptr, nullptr, AudioMIDI},
      {748, u"xml", xmlPath, XMLFileChecked, SaveTQMusicXMLFile, true},
      {749, u"nif", niffPath, NIFFileChecked, SaveTQNIFFFile, true},
      {362, u"opt", manscrptPath, ManFileChecked, SaveTQManscrptFile},
  };
  return kind == Kind::Picture ? picture : kind == Kind::Score ? score : audio;
}

constexpr int kScoreDocumentFormats = 3;  // the current version, 4 and 3
constexpr short kStrUntitled = 577;       // the name of what was never saved or loaded
constexpr int kScoreMIDI = 3, kScoreMovie = 4;
constexpr int kAudioMIDI = 1;

bool KindOf(int command, Kind* kind) {
  switch (command) {
    case 23905:
    case 23906: *kind = Kind::Picture; return true;
    case 25204:
    case 25205: *kind = Kind::Score; return true;
    case 25304:
    case 25305: *kind = Kind::Audio; return true;
    default: return false;
  }
}

char16_t* CheckedOf(Kind kind, int index) {
  return kind == Kind::Audio && index == kAudioMIDI ? AudioMIDIChecked() : Formats(kind)[size_t(index)].checked;
}
char16_t* LastNameOf(Kind kind, int index) {
  return kind == Kind::Audio && index == kAudioMIDI ? AudioMIDIName() : Formats(kind)[size_t(index)].lastName;
}

bool Write(const Format& f, const char16_t* path) {
  if (f.busy) Hourglass_On();
  const bool ok = f.write(path);
  if (f.busy) Hourglass_Off();
  return ok;
}

// The window's remembered format: its index + 1 (0 before the first Save
// As of the analysis).
int& FilterOf(Kind kind) {
  static int picture = 1;
  return kind == Kind::Picture ? picture : kind == Kind::Score ? SaveFilter : TQSaveFilter;
}

// The name the dialog proposes, with the format's extension: the name this
// format was last saved under; before the first such save, the score's own
// name, else the song's (the file it came from), else "Untitled" - never a
// bare extension.
std::string ProposedName(Kind kind, int index) {
  std::u16string leaf;
  for (const char16_t* name : {static_cast<const char16_t*>(LastNameOf(kind, index)),
                               static_cast<const char16_t*>(manscrptPath), static_cast<const char16_t*>(TQttwPath)}) {
    leaf = GetNameFromFilename(name ? name : u"");
    if (!leaf.empty()) break;
  }
  if (leaf.empty()) {
    char16_t untitled[kPathMax] = {};
    Msgs_Lookup(kStrUntitled, untitled, kPathMax);
    leaf = untitled;
  }
  return Uni_ToUTF8(ChangeExtension(leaf, Formats(kind)[size_t(index)].extension));
}

// The audio dialog's own items: the three timing radio buttons, the three
// track radio buttons and the time-selection check box.
constexpr int kCurrentTrackItem = 4, kSelectedTracksItem = 5, kAllTracksItem = 6, kSelectionItem = 7;
constexpr uint8_t kSaveCurrentTrack = 0, kSaveSelectedTracks = 1;

// What the song offers to save in part: a time selection longer than half
// a sample block, and selected tracks.
struct AudioChoices {
  bool selection = false;
  bool selectedTracks = false;
};
AudioChoices AvailableAudioChoices() {
  AudioChoices can;
  if (tunewrightTracks.nTracks == 0) return can;
  float start = -1, end = -1;
  Waveview_Calls().TQGetSelectedObjectTimeRange(&start, &end);
  can.selection = start >= 0 && end - start > TQCurrentTrack().sampleBlockDuration / 2;
  for (uint32_t t = 0; t < std::min(tunewrightTracks.nTracks, kTQMaxTracks); ++t)
    can.selectedTracks = can.selectedTracks || g_TQSelectedTrack[t];
  return can;
}

// The dialog's own items after a change of format.
void ShowControls(tb::DialogRef d, int16_t first, Kind kind, int index) {
  auto control = [&](int item) {
    tb::ControlRef c = nullptr;
    tb::GetDialogItemAsControl(d, int16_t(first + item - 1), &c);
    return c;
  };
  auto enable = [](tb::ControlRef c, bool on) {
    if (c) on ? tb::ActivateControl(c) : tb::DeactivateControl(c);
  };
  if (kind == Kind::Score) {
    enable(control(1), index == kScoreMIDI || index == kScoreMovie);
    enable(control(2), false);
  } else if (kind == Kind::Audio) {
    const bool midi = index == kAudioMIDI;
    const AudioChoices can = AvailableAudioChoices();
    for (int item = 1; item <= 3; ++item) enable(control(item), midi);
    enable(control(kCurrentTrackItem), midi);
    enable(control(kSelectedTracksItem), midi && can.selectedTracks);
    enable(control(kAllTracksItem), midi);
    enable(control(kSelectionItem), midi && can.selection);
    // What the dialog shows is what the save uses: only the MIDI entry
    // saves a time selection, and only when there is one.
    g_TQSaveSelection = midi && can.selection && can.selectedTracks &&
                        (g_TQMultitrackTimeSelection ? g_TQSaveTracks != 0 : g_TQSaveTracks == 0);
    if (midi && g_TQSaveTiming == 2 && (g_TQNoteMode & 8) == 0) g_TQSaveTiming = 0;
    if (midi && (g_TQNoteMode & 8) != 0) g_TQSaveTiming = 2;
    const int timingItem = g_TQSaveTiming == 1 ? 1 : g_TQSaveTiming == 2 ? 3 : 2;
    for (int item = 1; item <= 3; ++item)
      if (tb::ControlRef c = control(item)) tb::SetControlValue(c, midi ? item == timingItem : item == 2);
    // The tracks saved: the song's choice, all tracks when it names the
    // selected tracks and none is selected.
    int tracksItem = kAllTracksItem;
    if (midi && g_TQSaveTracks == kSaveCurrentTrack) tracksItem = kCurrentTrackItem;
    if (midi && g_TQSaveTracks == kSaveSelectedTracks && can.selectedTracks) tracksItem = kSelectedTracksItem;
    for (int item = kCurrentTrackItem; item <= kAllTracksItem; ++item)
      if (tb::ControlRef c = control(item)) tb::SetControlValue(c, item == tracksItem);
    if (tb::ControlRef c = control(kSelectionItem)) tb::SetControlValue(c, g_TQSaveSelection);
  }
}

// A click on one of the dialog's own items, which has already turned
// itself on (a radio button) or over (a check box): the rest of its radio
// group goes off and the choice is kept.
void HitControl(tb::DialogRef d, int16_t first, Kind kind, int16_t hit) {
  const int item = hit - first + 1;
  tb::ControlRef c = nullptr;
  tb::GetDialogItemAsControl(d, hit, &c);
  if (!c || !tb::IsControlActive(c)) return;
  auto only = [&](int from, int to) {
    for (int i = from; i <= to; ++i) {
      tb::ControlRef other = nullptr;
      tb::GetDialogItemAsControl(d, int16_t(first + i - 1), &other);
      if (other) tb::SetControlValue(other, i == item);
    }
  };
  if (kind == Kind::Score && item == 1) {
    OptimiseMIDIForPlayback = tb::GetControlValue(c) != 0;
  } else if (kind == Kind::Audio && item >= 1 && item <= 3) {
    only(1, 3);
    g_TQSaveTiming = item == 1 ? 1 : item == 2 ? 0 : 2;
  } else if (kind == Kind::Audio && item >= kCurrentTrackItem && item <= kAllTracksItem) {
    only(kCurrentTrackItem, kAllTracksItem);
    g_TQSaveTracks = static_cast<uint8_t>(item - kCurrentTrackItem);  // 0 current, 1 selected, 2 all
  } else if (kind == Kind::Audio && item == kSelectionItem) {
    g_TQSaveSelection = tb::GetControlValue(c) != 0;
  }
}

}  // namespace

bool FileSave(int command) {
  Kind kind;
  if ((command != 23905 && command != 25204 && command != 25304) || !KindOf(command, &kind)) return false;
  if (kind == Kind::Score && NumPages <= 0) return false;
  const auto& formats = Formats(kind);
  int index = FilterOf(kind) - 1;
  if (kind == Kind::Picture) index = 0;
  // A score filter that names no format counts as the score document; the
  // analysis has no format to repeat before its first Save As.
  if (index < 0 || index >= int(formats.size())) {
    if (kind == Kind::Audio) return false;
    index = 0;
  }
  // A MusicXML or NIFF score export without its file falls back to the
  // score document; the other formats then ask with Save As.
  if (kind == Kind::Score && formats[size_t(index)].busy && !CheckedOf(kind, index)[0]) index = 0;
  const char16_t* path = CheckedOf(kind, index);
  if (!path || !path[0]) return false;
  const std::u16string target(path);  // the writer may rewrite the remembered path
  // A write that failed (and said why) is no save: the callers then ask
  // with Save As or keep what they were about to close.
  return Write(formats[size_t(index)], target.c_str());
}

bool FileSaveAs(int command) {
  Kind kind;
  if (!KindOf(command, &kind)) return false;
  if (kind == Kind::Score && NumPages <= 0) return false;
  // Every writer of the analysis refuses while a wave is loaded or a
  // recording made: said before a name is asked for.
  if (kind == Kind::Audio && TQSongBusy()) {
    Msgs_Report(0, kMsgSaveWhileBusy);
    return false;
  }
  const auto& formats = Formats(kind);
  tb::NavDialogOptions options;
  char16_t text[256] = {};
  for (const Format& f : formats) {
    Msgs_Lookup(f.nameString, text, 256);
    options.formats.push_back(Uni_ToUTF8(text));
  }
  options.folder = Filename_SemiPosixToPosix(TQSaveDir);
  options.defaultName = ProposedName(kind, 0);
  if (kind != Kind::Picture) {
    options.extraItemsDitl = kind == Kind::Score ? 167 : 1016;
    options.extraHeight = kind == Kind::Score ? 60 : 124;
    options.setup = [kind](tb::DialogRef d, int16_t first) {
      if (kind == Kind::Score) {
        for (int item = 1; item <= 2; ++item) {
          tb::ControlRef c = nullptr;
          tb::GetDialogItemAsControl(d, int16_t(first + item - 1), &c);
          if (c) tb::SetControlValue(c, item == 1 ? OptimiseMIDIForPlayback : OneVoicePerMIDITrack);
        }
      }
      ShowControls(d, first, kind, 0);
    };
    // The dialog's own items are its last ones.
    options.itemHit = [kind](tb::DialogRef d, int16_t hit) {
      HitControl(d, int16_t(tb::CountDITL(d) - (kind == Kind::Score ? 2 : 7) + 1), kind, hit);
    };
  }
  options.formatChanged = [kind](tb::DialogRef d, int16_t first, int index) {
    if (index < 0 || index >= int(Formats(kind).size())) return;
    if (kind != Kind::Picture) ShowControls(d, first, kind, index);
    const std::string name = ProposedName(kind, index);
    if (!name.empty()) tb::NavSetSaveName(d, name);
  };
  GFX_SetDefaultPtr();
  tb::NavReply reply;
  if (!tb::NavRunSaveDialog(options, &reply) || !reply.valid) return false;  // the format stays as it was
  if (reply.format < 0 || reply.format >= int(formats.size())) return false;
  char16_t path[kPathMax] = {};
  if (Filename_PosixToSemiPosix(reply.path.c_str(), path, kPathMax) != 0) return false;
  const std::u16string folder = GetPathFromFilename(path);
  FilterOf(kind) = reply.format + 1;
  if (kind == Kind::Audio) Uni_strncpy(TQSaveDir, folder.c_str(), kPathMax);
  return Write(formats[size_t(reply.format)], path);
}

bool AskToSaveAnalysisBeforeOpening() {
  char16_t text[256] = {};
  Msgs_Lookup(kMsgOpenOverUnsavedAnalysis, text, 256);
  GFX_SetDefaultPtr();
  const int answer = Alert_Run(AlertKind::Caution, kAlertSaveQuestion, text);
  if (answer == kCancelAnswer) return false;
  if (answer == kSaveAnswer && !FileSave(kAnalysisSave) && !FileSaveAs(kAnalysisSave)) return false;
  TQoutputSaved = 1;
  return true;
}

std::u16string GetPathFromFilename(const std::u16string& path) {
  const size_t colon = path.rfind(u':');
  if (colon == std::u16string::npos) return {};
  std::u16string folder = path.substr(0, colon + 1);
  if (folder.size() >= 2) folder.pop_back();
  return folder;
}

std::u16string GetNameFromFilename(const std::u16string& path) {
  const size_t colon = path.rfind(u':');
  return colon == std::u16string::npos ? path : path.substr(colon + 1);
}

std::u16string ChangeExtension(const std::u16string& name, const std::u16string& extension) {
  std::u16string out = name;
  const size_t dot = out.rfind(u'.');
  if (dot != std::u16string::npos && out.find(u':', dot) == std::u16string::npos) out.erase(dot);
  return out + u"." + extension;
}

void splitMacPath(const std::u16string& path, std::u16string* folder, std::u16string* leaf) {
  const size_t colon = path.size() > 1 ? path.rfind(u':') : std::u16string::npos;
  if (colon == std::u16string::npos || colon < 1) {
    if (folder) folder->clear();
    if (leaf) *leaf = path;
    return;
  }
  if (folder) *folder = path.substr(0, colon);
  if (leaf) *leaf = path.substr(colon + 1);
}
