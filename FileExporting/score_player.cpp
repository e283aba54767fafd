// Starting, pausing and resuming the score's playback and following it
// (see score_player.h). PlayMIDI writes the played staves from the start
// bar into a temporary MIDI file (the MIDI writer's playback mode, which
// also records when each bar ends), has the platform's MIDI file player
// play it, and claims MIDIRedrawHandler, which compares the time played
// with that timeline to move the cursor and turn pages.
#include "FileExporting/score_player.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "FileExporting/channel_walk.h"
#include "FileExporting/empty_staves.h"
#include "platform/audio_output.h"
#include "platform/midi_file_player.h"
#include "platform/utf8.h"
#include "runtime/errors.h"
#include "runtime/events.h"
#include "runtime/paths.h"
#include "score/doc/page_management.h"
#include "score/doc/score_channels.h"

using namespace channel_walk;

namespace {

constexpr int64_t kPlayCommandGap = 50;  // centiseconds: a play command sooner is ignored
constexpr int kButtonPlay = 0, kButtonPaused = 1, kButtonPlaying = 2;
constexpr short kMsgNoSoundOutput = 676;  // nothing plays: there is no sound output device
// The score window's keys that turn performance mode's pages.
constexpr int kKeyNextPage = 10414, kKeyPreviousPage = 10415;

// Counts systems and bars from `from` of a stave up to `to` (exclusive) as
// playback does: a start-repeat barline that opens a system before any
// note or rest counts no bar.
void countBars(int stave, int32_t from, int32_t to, int32_t* system, int32_t* bar) {
  int32_t length = 0;
  const char* area = channelOf(stave, &length);
  *system = 0;
  *bar = 0;
  bool music = false;
  for (int32_t o = std::max(0, from); o < to;) {
    const int32_t n = recordLengthAt(area, length, o);
    if (n == 0) break;
    const char* r = area + o;
    const int kind = kindOf(r);
    if (kind == kBlockNote || kind == kBlockRest) music = true;
    if (kind == kBlockBarline) {
      const uint8_t b = byteAt(r, 0);
      if (b == kEndOfSegment) {
        ++*system;
        *bar = 0;
        music = false;
      } else if (b < kEndOfSegment && !(barlineType(r) == kBarlineStartRepeat && *bar == 0 && !music)) {
        ++*bar;
      }
    }
    o += n;
  }
}

// The offset of a stave where bar `bar` of system `system` of the page
// beginning at `from` begins: just after the record that opens it.
int32_t offsetOfBar(int stave, int32_t from, int32_t system, int32_t bar) {
  int32_t length = 0;
  const char* area = channelOf(stave, &length);
  int32_t s = 0, b = 0;
  bool music = false;
  int32_t o = std::clamp(from, 0, length);
  while (o < length && (s < system || b < bar)) {
    const int32_t n = recordLengthAt(area, length, o);
    if (n == 0) break;
    const char* r = area + o;
    const int kind = kindOf(r);
    o += n;
    if (kind == kBlockNote || kind == kBlockRest) music = true;
    if (kind != kBlockBarline) continue;
    const uint8_t rb = byteAt(r, 0);
    if (rb == kEndOfSegment) {
      ++s;
      b = 0;
      music = false;
    } else if (rb < kEndOfSegment && s == system && !(barlineType(r) == kBarlineStartRepeat && b == 0 && !music)) {
      ++b;
    }
  }
  return o;
}

int32_t pageStart(int page, int stave) {
  if (page < 1 || page > kMaxPages || stave < 0 || stave >= kPageTableColumns) return 0;
  return PagePtr[page - 1][stave];
}

// Chooses the staves and the start (step 5 of a fresh start): the whole
// page shown, or from the earliest selected object on its staves.
void chooseFreshStart() {
  midiStartPage = CurrentPage;
  midiStartStave = 0;
  midiStartBar = 0;
  uint8_t selected[kPlayStaveChannels] = {};
  int channel = 0;
  int32_t offset = 0;
  const bool selection = ScorePlayback_Calls().selectedStart(selected, &channel, &offset);
  bool any = false;
  for (int s = 1; s < kPlayStaveChannels; ++s) any = any || selected[s];
  if (selection && any && channel >= 1 && channel < kUsedChannels) {
    countBars(channel, pageStart(CurrentPage, channel), offset, &midiStartStave, &midiStartBar);
    // Every stave plays when asked to, or when the staves not selected are
    // all empty in the system where playback starts.
    bool all = g_PlaybackSystems;
    if (!all) {
      all = true;
      for (int s = 1; s < staveCount() && all; ++s)
        all = selected[s] || staveSystemEmpty(s, pageStart(CurrentPage, s), midiStartStave);
    }
    for (int s = 0; s < kPlayStaveChannels; ++s) playStave[s] = all || selected[s];
    return;
  }
  // No selection, or only page-level texts selected: every stave from the
  // page's start.
  std::fill(std::begin(playStave), std::end(playStave), 1);
}

std::u16string widen(const std::string& utf8) {
  std::u16string out;
  for (size_t at = 0; at < utf8.size();) {
    char32_t cp = 0;
    const size_t length = Utf8_Decode(utf8, at, cp);
    if (length == 0) break;
    Utf8_AppendUtf16(out, cp);
    at += length;
  }
  return out;
}

// A new temporary file for the playback's MIDI file, in the music-pages
// folder (else the system's temporary folder); empty when none can be made.
std::string makeTemporary() {
  std::string folder = MusicPagesPath[0] ? Filename_SemiPosixToPosix(MusicPagesPath) : std::string();
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error))
    folder = std::filesystem::temp_directory_path(error).string();
  std::string pattern = folder + "/Temp0001-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return {};
  close(fd);
  return pattern;
}

// Writes the played range and starts the player (steps 6 to 9).
void startPlaying() {
  IScorePlaybackCalls& calls = ScorePlayback_Calls();
  int32_t starts[kPlayStaveChannels] = {}, ends[kPlayStaveChannels] = {};
  for (int s = 1; s < kUsedChannels; ++s) {
    starts[s] = offsetOfBar(s, pageStart(midiStartPage, s), midiStartStave, midiStartBar);
    ends[s] = manuscriptPtr[s];
  }
  const std::string temporary = makeTemporary();
  if (temporary.empty()) {
    calls.reportProblem(u"The score cannot be played: no temporary file could be made for its music.");
    calls.updatePlayButton(kButtonPlay);
    return;
  }
  char16_t colon[kPathMax] = {};
  if (Filename_PosixToSemiPosix(temporary.c_str(), colon, kPathMax) != 0 ||
      !SaveMIDIFile(colon, starts, ends, playStave, true)) {
    unlink(temporary.c_str());
    calls.updatePlayButton(kButtonPlay);
    return;
  }
  g_MIDIPlaybackCaller = 1;
  std::string error;
  if (!midi_file_player::PlayFile(temporary, &error)) {
    unlink(temporary.c_str());
    g_MIDIPlaybackPauseTime = -1.0f;
    if (audio_output::DeviceAvailable()) {
      calls.reportProblem(u"The score cannot be played: " + widen(error) + u".");
    } else {
      // Said as every player says it.
      char16_t text[256] = {};
      Msgs_Lookup(kMsgNoSoundOutput, text, 256);
      calls.reportProblem(text);
    }
    calls.updatePlayButton(kButtonPlay);
    return;
  }
  midiStartTime = calls.now();
  ScorePlayback_Started(temporary, MIDIRedrawHandler);
  Event_Claim(kEventNull, event_ANY, event_ANYI, MIDIRedrawHandler);
  calls.updatePlayButton(kButtonPlaying);
}

}  // namespace

int playedBarAt(const std::vector<PlayedBar>& bars, double seconds) {
  for (size_t i = 0; i < bars.size(); ++i)
    if (bars[i].endSeconds > seconds) return static_cast<int>(i);
  return -1;
}

void resumeStartAt(const PlayedBar& resume, int32_t* page, int32_t* system, int32_t* bar) {
  if (resume.page > *page) {
    *page = resume.page;
    *system = resume.system;
    *bar = resume.bar;
    return;
  }
  // On the start page the counters run from the start system and bar.
  if (resume.system == 0)
    *bar += resume.bar;
  else
    *bar = resume.bar;
  *system += resume.system;
}

void PlayMIDI() {
  IScorePlaybackCalls& calls = ScorePlayback_Calls();
  const int64_t now = calls.now();
  if (CurrentPage < 1 || NumPages < 1 || !calls.canPlayback()) return;
  if (g_LastPlayStartStopTime != 0 && now - g_LastPlayStartStopTime < kPlayCommandGap) return;
  g_LastPlayStartStopTime = now;
  if (calls.songPlaying()) {
    calls.stopSong();
    return;
  }
  if (PlayingMIDI(false)) {
    // Pause: the player stops, the time reached is kept.
    const float paused = static_cast<float>(now - midiStartTime + 1) / 100.0f;
    StopMIDI();
    g_MIDIPlaybackPauseTime = paused;
    g_LastPlayStartStopTime = now;
    calls.updatePlayButton(kButtonPaused);
    return;
  }
  if (g_MIDIPlaybackPauseTime >= 0.0f && !playedBars.empty()) {
    const int resume = playedBarAt(playedBars, g_MIDIPlaybackPauseTime);
    if (resume >= 0) {
      // The same staves, from the start of the bar that was playing.
      resumeStartAt(playedBars[size_t(resume)], &midiStartPage, &midiStartStave, &midiStartBar);
      g_MIDIPlaybackPauseTime = -1.0f;
      calls.updatePlayButton(kButtonPlaying);
      startPlaying();
      return;
    }
  }
  g_MIDIPlaybackPauseTime = -1.0f;
  calls.updatePlayButton(kButtonPlaying);
  chooseFreshStart();
  startPlaying();
}

bool MIDIRedrawHandler(event_pollblock*, void*) {
  IScorePlaybackCalls& calls = ScorePlayback_Calls();
  if (!PlayingMIDI(false) || !calls.scoreWindowOpen()) return false;
  const double played = static_cast<double>(calls.now() - midiStartTime) / 100.0;
  const int index = playedBarAt(playedBars, played);
  if (index < 0) {
    StopMIDI();  // the last bar's time has passed
    return true;
  }
  PlayedBar at = playedBars[size_t(index)];
  if (at.page == midiStartPage) {
    if (at.system == 0) at.bar += midiStartBar;
    at.system += midiStartStave;
  }
  const bool performance = calls.performanceMode();
  if (at.page == CurrentPage) {
    if (at.system == playbackStave && at.bar == playbackBar) return false;
    // Performance mode shows a section of the page at a time: a system
    // beyond it moves to the next section, one before it to the previous.
    int first = 0, last = 0;
    if (performance && calls.performanceSection(&first, &last)) {
      if (at.system > last) calls.sendScoreKey(kKeyNextPage);
      if (at.system < first) calls.sendScoreKey(kKeyPreviousPage);
    }
    const int32_t before = playbackStave;
    playbackBar = at.bar;
    playbackStave = at.system;
    if (performance) {
      calls.redrawScoreWindow();
      return true;
    }
    if (before >= 0 && before != at.system) calls.redrawStaveInOutput(before);
    calls.redrawStaveInOutput(at.system);
    return true;
  }
  if (performance) {
    calls.sendScoreKey(at.page > CurrentPage ? kKeyNextPage : kKeyPreviousPage);
  } else if (at.page >= 1 && at.page <= NumPages) {
    // Turn to the page being played; the cursor follows on the next poll.
    CurrentPage = at.page;
    calls.showTurnedPage();
  }
  return true;
}
