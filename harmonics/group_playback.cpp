// Harmonic group playback and rendering (see group_playback.h). Every render
// keeps the raw and the track's wave formats as they were: they are saved
// first and put back afterwards whatever happened.
#include "harmonics/group_playback.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio_io/harmonic_synthesis.h"
#include "audio_io/playback_timebase.h"
#include "audio_io/raw_wave.h"
#include "audio_io/wave_export.h"
#include "audio_io/wave_file.h"
#include "audio_io/work_waves.h"
#include "harmonics/group_display.h"
#include "harmonics/harmonics_calls.h"
#include "runtime/paths.h"
#include "runtime/save_file.h"
#include "runtime/threads/clipboard.h"
#include "runtime/windows.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"

namespace {

// Turns harmonic groups into sound and numbers: auditions of one group or the selected ones, a
// render of the song's notes to a file, the recording with the selected harmonics treated, and a
// clipboard text of mean characteristics. The sound paths set up the playback format, create the
// work file "TEMP.fw", fill it, and then play it or copy it to the chosen path. A SavedFormats
// object must exist before any format is changed, and the current track must stay the same while
// it lives.
constexpr int kExtractFormatIndex = 5;   // the capture-format table's entry for auditions
constexpr uint32_t kNoStart = 1u << 30;  // above every group's first block
constexpr int kCharacteristics = 30;
constexpr size_t kClipboardBytes = 2048;
constexpr size_t kLineBytes = 256;
// These two are markers, not addresses: they are passed to PhaseVocoder_ExtractBlocks in place of
// a group and must not be dereferenced.
HarmonicGroup* const kSelectedGroups = reinterpret_cast<HarmonicGroup*>(1);
HarmonicGroup* const kSongNotes = reinterpret_cast<HarmonicGroup*>(2);

// Returns the store and its count as a pair, so a loop cannot run over one store with the other's
// length. The store may be null, which callers test for.
HarmonicGroup* displayedStore(uint32_t* count) {
  if (g_TQDrawInstrumentHarmonicGroups) {
    *count = g_TQNInstrumentHarmonicGroups;
    return g_TQInstrumentHarmonicGroup;
  }
  *count = g_TQNHarmonicGroups;
  return g_TQHarmonicGroup;
}

// The raw, the current track's and the playback formats, put back when it
// goes: a render must not leave the timebase of other work changed.
class SavedFormats {
 public:
  SavedFormats() : track_(TQCurrentTrack().waveFormat), playback_(g_TQPlaybackFreqWaveInfo) {
    // The raw format is reached through a pointer that may be null, so its value is copied only
    // when there is one.
    if (g_TQRawWave.format) raw_ = *g_TQRawWave.format;
  }
  ~SavedFormats() {
    // The current track is looked up again here, so a switch of track during the object's life
    // would put the format on the wrong one.
    TQCurrentTrack().waveFormat = track_;
    g_TQPlaybackFreqWaveInfo = playback_;
    if (g_TQRawWave.format) *g_TQRawWave.format = raw_;
  }
  // A copy would put the formats back a second time, perhaps over later changes.
  SavedFormats(const SavedFormats&) = delete;
  SavedFormats& operator=(const SavedFormats&) = delete;

 private:
  tWAVEFORMATEX track_;
  tWAVEFORMATEX playback_;
  tWAVEFORMATEX raw_{};
};

void tempPath(char16_t* path) { MakeMusicPagesFileName(path, u"TEMP.fw"); }

// Renders blocks [first, end) of a source into "TEMP.fw" in the audition
// format.
bool renderForAudition(uint32_t first, uint32_t end, HarmonicGroup* source) {
  // Has to come before the audition format is written below, or that format would be what gets put
  // back.
  SavedFormats saved;
  tWAVEFORMATEX format{};
  // When the table gives no format, the render goes ahead with the track's present one.
  if (Harmonics_Calls().GetWaveFormatFromIndex(kExtractFormatIndex, &format)) {
    TQCurrentTrack().waveFormat = format;
    if (g_TQRawWave.format) *g_TQRawWave.format = format;
  }
  // Runs after the track's format is replaced and before the file is created, since the new file
  // takes its channel count from the playback format.
  TQSetupWavePlaybackFormatForTrack();
  if (TQCreateWaveFile(true, g_TQPlaybackFreqWaveInfo.channels) != 0) return false;
  return Harmonics_Calls().PhaseVocoder_ExtractBlocks(static_cast<int32_t>(first), static_cast<int32_t>(end), source,
                                                      {});
}

// Offset 0 and scale 1 give plain track time: with blocks of 0.01 s, block 7 starts at 0.07 s.
float timeOfBlock(uint32_t block) { return static_cast<float>(harmonicGroupSampleBlockStartTime(block, 0, 1.0)); }

bool playBlocks(uint32_t first, uint32_t end) {
  return Harmonics_Calls().PlayWave(timeOfBlock(first), timeOfBlock(end),
                                    {.temporary = true, .playTempWave = true, .currentTrackOnly = true});
}

}  // namespace

bool createWaveAudioFromHarmonicGroupsInTunewrightNotes(float start, float end, SongRenderOptions options,
                                                        const char16_t* path) {
  TunewrightTrack& t = TQCurrentTrack();
  // -1 stands for an open end on either side. With 1000 blocks of 0.01 s, -1 and -1 render from 0
  // to 10 s.
  if (start == -1.0f) start = 0.0f;
  if (end == -1.0f) end = static_cast<float>(t.nSampleBlocks * t.sampleBlockDuration);
  char16_t temp[kPathMax];
  tempPath(temp);
  bool rendered = false;
  {
    // The inner scope puts the formats back as soon as rendering ends, before any of the returns
    // below.
    SavedFormats saved;
    TQSetupWavePlaybackFormatForTrack();
    rendered = TQCreateWaveFile(true, g_TQPlaybackFreqWaveInfo.channels) == 0 &&
               Harmonics_Calls().PhaseVocoder_ExtractBlocks(static_cast<int32_t>(sampleBlockFromTime(start)),
                                                            static_cast<int32_t>(sampleBlockFromTime(end)), kSongNotes,
                                                            options);
  }
  if (!rendered) {
    // A failed render may leave a partial work file, so it is removed.
    File_Delete(temp);
    return false;
  }
  // Without a path, or with the work file's own path, the render stays in "TEMP.fw" for the
  // caller. Going on would copy the file onto itself and then delete it.
  if (!path || std::u16string(path) == temp) return true;
  unencodeTQWaveFile(true);
  // The render is copied whole over the chosen file, which stays as it was
  // when the copy fails.
  const FileSaveResult saved = File_SaveCopyReplacing(path, temp);
  // The work file goes whether or not the copy succeeded; the outcome is already held in saved.
  File_Delete(temp);
  if (!saved.saved()) File_ReportSaveFailure(kMsgSoundSaveFailed, path, saved);
  return saved.saved();
}

// Works as a toggle: a call during playback only stops it and returns 0. Other calls return 1,
// even when nothing is selected or the render fails.
int playHiresExtractBuffer() {
  uint32_t count = 0;
  HarmonicGroup* store = displayedStore(&count);
  if (Harmonics_Calls().PlayingWave(true)) {
    Harmonics_Calls().StopWave();
    return 0;
  }
  uint32_t first = kNoStart, last = 0;
  for (uint32_t g = 0; store && g < count; ++g) {
    if (!HarmonicInGroupSelected(&store[g])) continue;
    // Widens one span over the selected groups: blocks 10 to 30 and 50 to 60 give 10 to 60, gap
    // included. Negative blocks count as 0, which also keeps the cast to unsigned from producing
    // huge values.
    first = std::min(first, static_cast<uint32_t>(std::max(0, store[g].startBlock)));
    last = std::max(last, static_cast<uint32_t>(std::max(0, store[g].endBlock)));
  }
  // last is still 0 when no group is selected or none reaches past block 0.
  if (last == 0) return 1;
  if (renderForAudition(first, last, kSelectedGroups)) playBlocks(first, last);
  return 1;
}

// Returns 1 on every path, so the result does not tell whether anything was played.
int playHarmonicGroup(HarmonicGroup* group) {
  if (!group || group->endBlock <= group->startBlock) return 1;
  const uint32_t first = static_cast<uint32_t>(std::max(0, group->startBlock));
  const uint32_t end = static_cast<uint32_t>(std::max(0, group->endBlock));
  if (renderForAudition(first, end, group)) playBlocks(first, end);
  return 1;
}

bool playOriginalWaveWithSelectedHarmonicGroupsMissing() {
  TunewrightTrack& t = TQCurrentTrack();
  const int32_t first = playbackSampleFromHarmonicGroupSampleBlock(0, 0, 1.0);
  const int32_t last = playbackSampleFromHarmonicGroupSampleBlock(t.nSampleBlocks, 0, 1.0);
  if (last <= first) return false;
  std::vector<float> buffer;
  try {
    // Holds one float per sample of the whole track, which can be too much for memory on a long
    // recording; the function then gives up before touching a file.
    buffer.assign(static_cast<size_t>(last - first), 0.0f);
  } catch (const std::bad_alloc&) {
    return false;
  }
  {
    // The lock covers unencoding, reading and encoding again, so other holders of this mutex do
    // not meet the file in between.
    NTLockGuard lock(TQAccessWaveFileMutex);
    char16_t path[kPathMax];
    TQWorkWavePath(path, false, g_TQCurrentTrack);
    unencodeTQWaveFile(false);
    const uint32_t read =
        TQLoadWAVSamplesIntoBuffer(path, static_cast<uint32_t>(first), static_cast<uint32_t>(last), buffer.data());
    // Comes before the test of read, so that a failed read also leaves the file encoded again.
    encodeTQWaveFile(false);
    if (read == 0) return false;
  }
  for (uint32_t g = 0; g_TQHarmonicGroup && g < g_TQNHarmonicGroups; ++g) {
    HarmonicGroup* group = &g_TQHarmonicGroup[g];
    for (int h = 0; h < group->nHarmonics; ++h) {
      // Selection is tested for each harmonic, so a group may take part with some of its harmonics
      // only.
      if (!group->harmonics[h] || !group->harmonics[h]->selected) continue;
      // Declared inside the loop so that each harmonic starts from phase 0, not from where the
      // last one ended.
      double phase = 0;
      createHarmonicWave(buffer.data(), group, static_cast<uint32_t>(h), g_TQCurrentTrack, 0, t.nSampleBlocks, false,
                         phase, 0, nullptr, nullptr, 0, 0, 0, 0, 1.0f, 0, 1, nullptr);
    }
  }
  // The result goes to "TEMP.fw", never over the recording itself.
  SavedFormats saved;
  TQSetupWavePlaybackFormatForTrack();
  // One channel, because the buffer holds a single run of samples.
  if (TQCreateWaveFile(true, 1) != 0) return false;
  if (!Harmonics_Calls().UpdateWaveFile(buffer.data(), static_cast<uint32_t>(first), static_cast<uint32_t>(last),
                                        static_cast<uint32_t>(last - first), true))
    return false;
  return playBlocks(0, t.nSampleBlocks);
}

bool updateClipboardWithHarmonicGroupCharacteristics() {
  uint32_t count = 0;
  HarmonicGroup* store = displayedStore(&count);
  std::string text;
  for (uint32_t g = 0; store && g < count; ++g) {
    const HarmonicGroup* group = &store[g];
    // The fundamental's selection decides for the whole group.
    if (group->nHarmonics == 0 || !group->harmonics[0] || !group->harmonics[0]->selected) continue;
    double low = 0, high = 0;
    // The amplitude range is found once for the group and used for all of its characteristics. A
    // failure here or below returns before the clipboard is opened, so its old content survives.
    if (!Harmonics_Calls().CalcRangeOfAmplitudesForInstrumentCharacteristics(group, &low, &high)) return false;
    if (!text.empty()) {
      // The separator takes 3 bytes and the text may reach 2047, one less than kClipboardBytes.
      if (text.size() + 3 > kClipboardBytes - 1) break;
      text += "\t\r\n";
    }
    for (int i = 0; i < kCharacteristics; ++i) {
      double mean = 0, deviation = 0;
      if (!Harmonics_Calls().CalcMeanAndStdDeviationOfInstrumentCharacteristic(group, i, &mean, &deviation, low, high,
                                                                               0))
        return false;
      char line[kLineBytes];
      // The last value of a group has no line break; if another group follows, the separator above
      // supplies it after a tab.
      std::snprintf(line, sizeof line, i + 1 < kCharacteristics ? "%.3f\r\n" : "%.3f", mean);
      if (text.size() + std::strlen(line) > kClipboardBytes - 1) break;  // the rest of this group's lines
      text += line;
    }
  }
  CMacClipBoardObj object(static_cast<int>(text.size()));
  char* bytes = object.MacClipboardLock();
  if (!bytes) return false;
  std::memcpy(bytes, text.data(), text.size());
  OpenClipboard(waveviewWin);
  // Emptying must come between opening and setting: it drops the old content and makes the opening
  // window the clipboard's owner.
  EmptyClipboard();
  SetClipboardData(CF_TEXT, reinterpret_cast<char**>(&object));
  CloseClipboard();
  return true;
}
