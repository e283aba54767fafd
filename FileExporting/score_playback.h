// Score playback: the score played through a temporary MIDI file, with the
// playback cursor driven by an idle handler. The shell's window handlers,
// commands and keypad, and the score's automatic backup, ask whether it
// runs and stop it. The score window's drawing shows the bar being played.
//
// score_playback.cpp (in the layer below the score document) keeps the
// state, answers PlayingMIDI and stops playback; score_player.h (above the
// score document, beside the MIDI writer) starts, pauses and resumes it
// and follows the music. What they ask of the score window, the toolbar,
// the editor's selection and the song's player goes through
// IScorePlaybackCalls, which the shell installs at start-up.
#pragma once

#include <cstdint>
#include <string>

struct event_pollblock;
using IdleHandler = bool (*)(event_pollblock*, void*);

// Stave channels playback keeps a flag for (channel 0, the page's texts,
// included).
inline constexpr int kPlayStaveChannels = 16;
// Per channel: the channel is played back.
extern uint8_t playStave[kPlayStaveChannels];
// The bar being played (within its system, as getStaveAndBar counts) and
// its system.
extern int32_t playbackBar, playbackStave;
// Where the played range starts: page (from 1), system on that page and bar
// within that system. The timing of empty systems reads them.
extern int32_t midiStartPage, midiStartStave, midiStartBar;
// Time_Monotonic (centiseconds) when the music started.
extern int64_t midiStartTime;
// The time of the last play command taken (centiseconds; 0 after a stop).
extern int64_t g_LastPlayStartStopTime;
// Seconds played when playback was paused; negative when not paused.
extern float g_MIDIPlaybackPauseTime;
// Preference: play every stave even when only some are selected.
extern bool g_PlaybackSystems;
// 1 once score playback has started the player (the song's player sets its
// own value).
extern int32_t g_MIDIPlaybackCaller;

// What score playback asks of the layers above the score document. The
// shell installs its answers at start-up; test programs get the null ones
// (score_playback_calls_null.h).
class IScorePlaybackCalls {
 public:
  virtual ~IScorePlaybackCalls() = default;
  // Whether MIDI files can be played (the General MIDI SoundFont loads).
  virtual bool canPlayback() = 0;
  // The play button's icon: 0 play, 1 play-pause (paused), 2 pause.
  virtual void updatePlayButton(int kind) = 0;
  virtual bool scoreWindowOpen() = 0;
  // Redraws the whole score window, or the stave rows of the played bar in
  // that system of the page shown.
  virtual void redrawScoreWindow() = 0;
  virtual void redrawStaveInOutput(int system) = 0;
  // After CurrentPage changed: shows the new page from its top.
  virtual void showTurnedPage() = 0;
  // Performance mode: whether it is on, and the systems of the shown page
  // that its current section holds (false when none is known).
  virtual bool performanceMode() = 0;
  virtual bool performanceSection(int* firstSystem, int* lastSystem) = 0;
  // Hands the score window a key as if typed: 10414 turns performance mode
  // to its next page or section, 10415 to its previous one.
  virtual void sendScoreKey(int key) = 0;
  // The staves of the selected objects (flags per channel) and the
  // earliest of them: its channel and offset. False without a selection.
  virtual bool selectedStart(uint8_t* staves, int* channel, int32_t* offset) = 0;
  // The song's own playback: whether it runs, and stopping it.
  virtual bool songPlaying() = 0;
  virtual void stopSong() = 0;
  // Tells the user why playback cannot start.
  virtual void reportProblem(const std::u16string& text) = 0;
  // The monotonic clock in centiseconds (Time_Monotonic; tests set their
  // own).
  virtual int64_t now() = 0;
};
// Installs the calls; null puts back the null answers of a test program,
// or leaves the program's slot empty.
void ScorePlayback_InstallCalls(IScorePlaybackCalls* calls);
IScorePlaybackCalls& ScorePlayback_Calls();

// True while the score plays (with paused, also while it is paused).
bool PlayingMIDI(bool paused);
// Stops the score's playback and removes its temporary file.
void StopMIDI();
// At quit: stops playback and removes the temporary file.
void ScorePlayback_Quit();
// Where the record at offset of a stave channel on page (from 0) lies as
// playback counts bars: counted from the page's start up to and including
// that record, the bar within its system and the system. False for a page,
// channel or offset the score does not have.
bool getStaveAndBar(int page, int channel, int offset, int* bar, int* system);

// The temporary MIDI file of the playback running or paused (a POSIX path,
// empty when none).
const std::string& ScorePlayback_TemporaryPath();
// The player has started: the temporary file it plays and the idle handler
// that follows it, which StopMIDI removes and releases.
void ScorePlayback_Started(const std::string& temporary, IdleHandler follower);
// The temporary file of a playback that could not start is removed.
void ScorePlayback_RemoveTemporary();
