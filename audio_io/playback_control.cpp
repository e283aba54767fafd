// Playback control (see playback.h): live playback of the resynthesised
// song through CWavePlayback, the original wave or a temporary wave read
// with libsndfile and played through the sound output, and the song as a
// MIDI file through the MIDI file player; pause and resume, and the idle
// handler that moves the wave view's playback cursor and notices the end
// of a file. Main thread, but for the end notice of the live player, which
// its thread hands over here.
#include "audio_io/playback.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "audio_io/audio_io_calls.h"
#include "audio_io/midi.h"
#include "audio_io/playback_timebase.h"
#include "audio_io/wave_export.h"
#include "audio_io/wave_loader.h"
#include "audio_io/wave_playback.h"
#include "audio_io/work_waves.h"
#include "platform/audio_output.h"
#include "platform/midi_file_player.h"
#include "platform/midi_synth.h"
#include "platform/toolbox/event_loop.h"
#include "runtime/errors.h"
#include "runtime/events.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/threads/threads.h"
#include "runtime/threads/timers.h"
#include "runtime/windows.h"
#include "song/app_calls.h"
#include "song/bar_times.h"
#include "song/harmonic_group.h"
#include "song/noise_groups.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/waveview_calls.h"

// Starts, pauses and stops playback of a song range through the live wave player, the wave file
// player or the MIDI file player. The entry points for the score, the original wave, a note or a
// noise group settle the range and options, then hand over to PlayWave or PlayMIDIWave, which
// stop, pause or start depending on what already plays. A pause is a full stop whose position is
// kept in a global and used as the next start. Both kinds of playback share one clock origin in
// state(), from which WaveRedrawHandler derives the cursor.
CWavePlayback* g_TQLiveWavePlayer = nullptr;
// Seconds of song time at which a wave playback was paused; any negative value means not paused.
float g_TQWavePlaybackPauseTime = -1.0f;
// Below 0 means not paused. The unit follows the playback: a bar position with score timing,
// otherwise seconds, because it replaces the start argument of PlayMIDIWave on resume.
float g_TQMIDIPlaybackPauseTime = -1.0f;
bool g_TQPlayingOriginalWave = false;
bool g_TQPlayingMultiTrack = false;
// While set, elapsed time is counted in even bars and has to be mapped through the song's bar
// times before it is a position in the wave.
bool g_TQPlayScoreTiming = false;
// Marks an audition, such as a single note or a selection: it keeps no pause position, does not
// show the Playing button and reports no error message.
bool g_TQTempPlayback = false;
float g_TQMIDIDeviceLatency = 0.01f;

namespace {

constexpr float kNoteLeadIn = 0.5f;  // s before a single note
constexpr short kMsgPlaybackFile = 673;  // the file to play could not be made
constexpr short kMsgCannotPlay = 675;    // the file could not be played
constexpr short kMsgNoSoundOutput = 676;  // nothing plays: there is no sound output device
// The redraw test is "more than", so the cursor moves at the earliest 5 centiseconds after the
// last redraw, at most 20 times a second.
constexpr int32_t kRedrawCentiseconds = 4;
constexpr uint16_t kGroupForcesWave = 0x10;

// Timing shared by wave and MIDI playback, in centiseconds of Time_Monotonic or of song time. Only
// the main thread touches it, so it has no lock.
struct PlaybackState {
  int32_t waveStartTime = -1;  // centiseconds of song time 0; -1 not playing
  int32_t playbackTime = 0;    // centiseconds at the last cursor redraw
  int32_t playbackStartTime = 0, playbackEndTime = 0;
  // Position handed from TQRestartPlaybackFromCurrentPositionPt1 to Pt2; -1 means there is nothing
  // to restart.
  int32_t currentPlaybackTime = -1;
  // Keeps claims and releases of the idle handler paired, since several starts and stops can
  // follow each other.
  bool handlerClaimed = false;
  bool midiPlaying = false;  // "Temp0001" plays through the MIDI file player
};

// Tells the user that a playback could not start, in the words every player
// uses when the reason is that there is no sound output device.
void reportCannotPlay() {
  if (g_TQTempPlayback) return;
  Msgs_Report(0, audio_output::DeviceAvailable() ? kMsgCannotPlay : kMsgNoSoundOutput);
}

PlaybackState& state() {
  static PlaybackState s;
  return s;
}

// The wave file player: a whole file read with libsndfile, played through
// the sound output at its rate.
class WaveFilePlayer {
 public:
  // Decodes the whole file into memory before the output starts, so rendering never touches the
  // disk. The output's callback keeps a pointer to this object, which therefore has to stay alive
  // until Stop.
  bool Play(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return false;
    samples_.assign(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels), 0.0f);
    const sf_count_t got = sf_readf_float(f, samples_.data(), info.frames);
    sf_close(f);
    channels_ = info.channels;
    // The read may deliver fewer frames than the header announces; only those delivered are
    // played.
    frames_ = static_cast<size_t>(std::max<sf_count_t>(0, got));
    // Source frames to advance for each output frame. A 22050 Hz file on a 44100 Hz output would
    // step 0.5, so each source frame is heard twice.
    step_ = static_cast<double>(info.samplerate) / audio_output::kRate;
    position_ = 0;
    // An empty file counts as finished at once, so the next idle event takes the player down.
    finished_ = frames_ == 0;
    return audio_output::Start([this](float* out, int n) { render(out, n); }, nullptr);
  }
  void Stop() { audio_output::Stop(); }
  bool Finished() const { return finished_; }

 private:
  void render(float* out, int n) {
    for (int i = 0; i < n; ++i) {
      const auto at = static_cast<size_t>(position_);
      if (at >= frames_) {
        // Only the flag is set here; the player is stopped and deleted later by WaveRedrawHandler
        // on the main thread.
        finished_ = true;
        return;
      }
      // Takes the frame at or below the position, without interpolation. A mono file feeds every
      // output channel, because min(c, 0) is 0, and file channels beyond the output's are dropped.
      for (int c = 0; c < audio_output::kChannels; ++c)
        out[i * audio_output::kChannels + c] = samples_[at * channels_ + std::min(c, channels_ - 1)];
      position_ += step_;
    }
  }
  std::vector<float> samples_;
  int channels_ = 1;
  size_t frames_ = 0;
  double step_ = 1, position_ = 0;
  // Atomic because the output's callback sets it while the idle handler polls it.
  std::atomic<bool> finished_{false};
};

// Owns the wave file player. A non-null pointer is what TQPlayingWave takes as playing, so it must
// be reset when playback ends or fails to start.
std::unique_ptr<WaveFilePlayer>& waveDevID() {
  static std::unique_ptr<WaveFilePlayer> player;
  return player;
}

bool WaveRedrawHandler(event_pollblock*, void*);

void claimHandler() {
  if (!state().handlerClaimed) state().handlerClaimed = Event_Claim(kEventNull, event_ANY, event_ANYI, WaveRedrawHandler);
}

void releaseHandler() {
  if (state().handlerClaimed) Event_Release(kEventNull, event_ANY, event_ANYI, WaveRedrawHandler);
  state().handlerClaimed = false;
}

// Yields both forms of one file name: path for the File_ calls and the savers, posix for
// libsndfile and the MIDI file player.
void musicPagesPosix(const char16_t* name, char16_t* path, std::string& posix) {
  MakeMusicPagesFileName(path, name);
  posix = Filename_SemiPosixToPosix(path);
}

constexpr int kButtonPlay = 0, kButtonPaused = 1, kButtonPlaying = 2;

// The play button of what plays: 2 the original wave, 1 all tracks, 0 the
// current track.
int currentTQPlayButton() { return g_TQPlayingOriginalWave ? 2 : g_TQPlayingMultiTrack ? 1 : 0; }

void showButton(int button, int kind) { Waveview_Calls().updateTQPlayButton(button, kind); }

// After a stop the wave view shows where the pointer is and no cursor.
void afterStop() {
  Waveview_Calls().redrawAndUpdateWaveviewWin();
  Waveview_Calls().updateTimeFreqDisplayAtPointer();
}

// Length of one bar in seconds, with 120 for a missing tempo and 4 for a missing part of the time
// signature. At tempo 120, 4/4 gives 4 * 4 / 4 * 60 / 120 = 2 s and 6/8 gives 1.5 s.
double barDuration() {
  const TunewrightTrack& t = TQCurrentTrack();
  const double tempo = g_TQTempo ? g_TQTempo : 120;
  const double num = t.timeSigNumerator > 0 ? t.timeSigNumerator : 4, den = t.timeSigDenominator > 0 ? t.timeSigDenominator : 4;
  return num * 4 / den * 60 / tempo;
}

// End of the longest track in seconds, used where a caller gives no end time.
float longestWaveEnd() {
  if (tunewrightTracks.nTracks == 0) return 0;
  const TunewrightTrack& t = tunewrightTracks.track[calcLongestTrack()];
  return static_cast<float>(t.nSampleBlocks * t.sampleBlockDuration);
}

// Sets the clock origin back by the start offset, so that now minus origin is directly the song
// position. Starting at 12.5 s when the clock shows 50000 gives an origin of 48750; three seconds
// later the elapsed value is 1550, or 15.5 s. A start or end of -1 means the song's start or the
// longest track's end.
void startTiming(float r, float e) {
  PlaybackState& s = state();
  s.playbackTime = s.playbackStartTime = r != -1 ? static_cast<int32_t>(r * 100) : 0;
  s.playbackEndTime = static_cast<int32_t>((e != -1 ? e : longestWaveEnd()) * 100);
  s.waveStartTime = static_cast<int32_t>(Time_Monotonic()) - s.playbackTime;
  claimHandler();
}

// Polls for the end of the two file players first. StopWave and StopTQMIDI release this very
// handler and reset the timing, so it returns straight after them. The live player's end arrives
// through TQLivePlaybackEnded instead.
bool WaveRedrawHandler(event_pollblock*, void*) {
  PlaybackState& s = state();
  if (waveDevID() && waveDevID()->Finished()) {
    StopWave();
    return false;
  }
  if (s.midiPlaying && midi_file_player::Finished()) {
    StopTQMIDI();
    return false;
  }
  if (!TQPlaying(false) || s.waveStartTime < 0) return false;
  const int32_t elapsed = static_cast<int32_t>(Time_Monotonic()) - s.waveStartTime;
  float t = (elapsed + 1) / 100.0f;
  // With score timing the file runs in bars of equal length while the wave's bars may vary. With 2
  // s bars, 5 s elapsed is bar 2.5, and the wave time of that bar is what the view needs.
  if (g_TQPlayScoreTiming) t = calcTimeFromFloatBar(static_cast<float>(t / barDuration()));
  if (!g_TQTempPlayback && !TQRecording())
    Waveview_Calls().TQEnsureTimeDisplayed(true, t, (s.playbackEndTime + 1) / 100.0f);
  if (elapsed - s.playbackTime > kRedrawCentiseconds) {
    // Advances during a recording too, although the window is then not redrawn from here.
    s.playbackTime = elapsed;
    if (!TQRecording()) Waveview_Calls().redrawAndUpdateWaveviewWin();
  }
  return false;
}

// An origin of -1 hides the cursor: both the handler and TQPlaybackCursorTime test for it.
void resetTiming() { state().waveStartTime = -1; }

// A wave that could not be written or played: the file made for it
// (written, when not null) is removed, every play button shows Play again
// and the message is shown unless the playback was an audition.
bool failedWavePlayback(const char16_t* written, short message) {
  if (written && File_Exists(written)) File_Delete(written);
  // The result is always false, so that callers can return it directly.
  const bool audition = g_TQTempPlayback;
  StopWave();
  g_TQPlayingOriginalWave = false;
  if (!audition) Msgs_Report(0, message);
  return false;
}

}  // namespace

bool TQPlayingMIDI(bool includePaused) {
  return (includePaused && g_TQMIDIPlaybackPauseTime >= 0) || state().midiPlaying;
}

// A wave file player counts as playing for as long as it exists, even after its last frame, until
// StopWave resets it.
bool TQPlayingWave(bool includePaused) {
  return (includePaused && g_TQWavePlaybackPauseTime >= 0) ||
         (g_TQLiveWavePlayer && g_TQLiveWavePlayer->IsPlaying() != 0) || waveDevID() != nullptr;
}

bool TQPlaying(bool includePaused) { return TQPlayingMIDI(includePaused) || TQPlayingWave(includePaused); }
bool TQPlayingMIDIPaused() { return g_TQMIDIPlaybackPauseTime >= 0; }
bool TQPlayingWavePaused() { return g_TQWavePlaybackPauseTime >= 0; }
bool TQPlayingPaused() { return TQPlayingMIDIPaused() || TQPlayingWavePaused(); }
bool TQPlayingTemporarily() { return g_TQTempPlayback && TQPlaying(false); }
bool TQPlayingScoreTiming(bool includePaused) { return TQPlaying(includePaused) && g_TQPlayScoreTiming; }
bool TQPlayingMultiTrack(bool includePaused) { return TQPlaying(includePaused) && g_TQPlayingMultiTrack; }

// Centiseconds as of the last redraw step, not the exact current position; -1 when nothing plays
// or no origin is set.
int32_t TQPlaybackCursorTime() { return TQPlaying(false) && state().waveStartTime >= 0 ? state().playbackTime : -1; }

// Closes the player, waits for a running fill by taking and dropping its mutex, and only then
// deletes it; deleting earlier could free the object under the fill.
void resetTQLiveWavePlayer() {
  if (g_TQLiveWavePlayer) {
    g_TQLiveWavePlayer->Close();
    { NTLockGuard wait(TQLivePlayingMutex); }  // a fill in progress ends first
    delete g_TQLiveWavePlayer;
    g_TQLiveWavePlayer = nullptr;
  }
  resetTiming();
}

void TQLivePlaybackEnded(uint64_t serial) {
  // The player's own thread must not delete it: the main thread does, and
  // only the player that ended (a newer one may have been started since).
  tb::RunOnMainThread([serial] {
    // The serial is compared when the posted call runs, not when it is posted. If player 7 ends
    // and player 8 starts before then, 8 does not match and keeps playing.
    if (g_TQLiveWavePlayer && g_TQLiveWavePlayer->serial() == serial) StopWave();
  });
}

// May be called when no wave plays: it still drops the pause position, resets the buttons and
// timing and refreshes the view. A caller that wants to pause must therefore save the position
// before and put it back after.
void StopWave() {
  g_TQWavePlaybackPauseTime = -1;
  // No button shows playing after a stop, the all-tracks one included.
  for (int button : {0, 1, 2}) showButton(button, kButtonPlay);
  if (TQPlayingWave(false)) {
    if (waveDevID()) {
      // The output is stopped before the player is destroyed, because its callback reads the
      // player's samples.
      waveDevID()->Stop();
      waveDevID().reset();
      char16_t path[kPathMax];
      // The file PlayWave writes for the original wave; it is only needed while its player exists.
      MakeMusicPagesFileName(path, u"TQ.wav");
      if (File_Exists(path)) File_Delete(path);
    }
    resetTQLiveWavePlayer();
    releaseHandler();
  }
  resetTiming();
  afterStop();
}

// The button is chosen from the flags of the playback that is ending, so callers change
// g_TQPlayingMultiTrack and g_TQPlayingOriginalWave only afterwards. Like StopWave, it clears the
// pause position and may be called when nothing plays.
void StopTQMIDI() {
  g_TQMIDIPlaybackPauseTime = -1;
  showButton(currentTQPlayButton(), kButtonPlay);
  if (TQPlayingMIDI(false)) {
    midi_file_player::Stop();
    state().midiPlaying = false;
    for (const char16_t* name : {u"Temp0001", u"Temp0002"}) {
      char16_t path[kPathMax];
      MakeMusicPagesFileName(path, name);
      if (File_Exists(path)) File_Delete(path);
    }
    releaseHandler();
  }
  resetTiming();
  afterStop();
}

// Ends an audition of either kind; the result tells the caller whether there was one to end.
bool TQStopTempPlayback() {
  if (!g_TQTempPlayback || !TQPlaying(true)) return false;
  StopWave();
  StopTQMIDI();
  return true;
}

// Start bar for score playback: the bar at the insertion time if that lies inside the track's
// audio, else the selected bar, else 0; -1 without tracks. With 500 blocks of 0.01 s, an insertion
// time from 4.999 s on counts as the end and falls back to the selected bar.
float TQCalcScorePlayBackBar() {
  if (tunewrightTracks.nTracks == 0) return -1.0f;
  const float t = TQCalcInsertionTime(false);
  const TunewrightTrack& track = TQCurrentTrack();
  if (t >= 0 && t < track.nSampleBlocks * track.sampleBlockDuration - 0.001) return calcFloatBarFromTime(t);
  return g_TQSelectedScoreBarStart < 0 ? 0.0f : g_TQSelectedScoreBarStart;
}

// Writes the range to a MIDI file and plays it. s and e are bars with score timing, otherwise
// seconds, with -1 for open; countIn is in bars. True means started or paused; false means nothing
// to play, a failure, or a playing wave that was only stopped.
bool PlayMIDIWave(float s, float e, SongMidiOptions options, int countIn) {
  options.forPlayback = true;
  const bool scoreTiming = options.scoreTiming, currentTrackOnly = options.currentTrackOnly;
  PlaybackState& st = state();
  if (!scoreTiming && TQCurrentTrack().nNotes == 0) return false;
  // A count-in always begins afresh, so running playback and kept pause positions are dropped
  // instead of being paused or resumed.
  if (countIn > 0) {
    StopTQMIDI();
    StopWave();
  }
  if (!g_TQPlayingOriginalWave && TQPlayingWave(false)) {
    StopWave();
    return false;
  }
  if (g_TQMIDIPlaybackPauseTime < 0 && TQPlayingMIDI(false)) {
    // An audition leaves the pause time at -1, so playing again simply ends it and the Paused
    // button is not shown.
    if (!g_TQTempPlayback) {
      const float seconds = (static_cast<int32_t>(Time_Monotonic()) - st.waveStartTime + 1) / 100.0f;
      g_TQMIDIPlaybackPauseTime = scoreTiming ? calcFloatBarFromTime(seconds) : seconds;
    }
    const float pause = g_TQMIDIPlaybackPauseTime;
    // StopTQMIDI resets the pause time, hence the copy taken before it and written back after it.
    StopTQMIDI();
    g_TQMIDIPlaybackPauseTime = pause;
    g_TQPlayScoreTiming = scoreTiming;
    g_TQPlayingMultiTrack = !currentTrackOnly;
    if (pause >= 0) showButton(currentTQPlayButton(), kButtonPaused);
    return true;
  }
  // Resuming replaces only the start; the end stays as the caller gave it.
  if (countIn == 0 && g_TQMIDIPlaybackPauseTime > 0) s = g_TQMIDIPlaybackPauseTime;
  g_TQMIDIPlaybackPauseTime = -1;
  if (!g_TQTempPlayback && countIn == 0) showButton(currentTrackOnly ? 0 : 1, kButtonPlaying);
  g_TQPlayingMultiTrack = !currentTrackOnly;
  g_TQPlayScoreTiming = scoreTiming;
  g_TQPlayingOriginalWave = false;
  st.waveStartTime = -1;
  midi_file_player::Stop();
  st.midiPlaying = false;
  char16_t path[kPathMax];
  std::string posix;
  musicPagesPosix(u"Temp0001", path, posix);
  // The player is given just a file name, so the range and the count-in have to be written into
  // the file itself.
  if (!AudioIo_Calls().SaveSongMIDIFile(path, options, countIn, s, e)) {
    StopTQMIDI();
    return false;
  }
  std::string error;
  if (!midi_file_player::LoadSynth(midisynth::kDefaultSoundFont, &error) ||
      !midi_file_player::PlayFile(posix, &error)) {
    // Nothing plays: the play button goes back to Play and the cursor's
    // timing is reset, as after a stop.
    StopTQMIDI();
    // StopTQMIDI deletes the file only while midiPlaying is set, which has not happened yet, so it
    // is removed here.
    if (File_Exists(path)) File_Delete(path);
    reportCannotPlay();
    return false;
  }
  st.midiPlaying = true;
  // Read after the file is written, since writing can change the tempo that the bar length depends
  // on.
  const double K = barDuration();
  // Converts the start to centiseconds: bar 3 with 2 s bars becomes 600.
  st.playbackTime = st.playbackStartTime = s == -1 ? 0 : static_cast<int32_t>((scoreTiming ? s * K : s) * 100);
  const TunewrightTrack& longest = tunewrightTracks.track[calcLongestTrack()];
  st.playbackEndTime = static_cast<int32_t>(
      (scoreTiming ? longest.nBarlines * K : (e != -1 ? e : longestWaveEnd())) * 100);
  // The count-in moves the origin into the future. Two bars of 2 s add 400 centiseconds, so the
  // elapsed value reaches the start position just as the count-in ends.
  st.waveStartTime = static_cast<int32_t>(Time_Monotonic() - st.playbackTime + K * countIn * 100);
  if (countIn == 0) claimHandler();
  return true;
}

// Starts the metronome and sets a timer that runs proc when the count-in is over. Returns the
// count-in's length in seconds.
float TQPlayMetronome(bool fromStart, unsigned timerId, EventLoopTimerProcPtr proc) {
  const float bars = AudioIo_Calls().RequiredMetronomeBars();
  // A new track is counted in from the song's start, a continued one from
  // where its audio ends.
  float startBar = 0;
  if (!fromStart && tunewrightTracks.nTracks > 0) {
    const double end = sampleBlockStartTime(TQCurrentTrack().nSampleBlocks, 0u);
    // Whole bar plus the fraction through it: audio ending a quarter into bar 7 gives 7.25.
    startBar = static_cast<float>(TQGetBarAtTime(end, nullptr, nullptr, false) +
                                  TQCalcProportionTimeThroughBar(end, false));
  }
  // The metronome plays with the other tracks from there; the count-in's
  // clicks come first. Writing the file may set the song's tempo.
  PlayMIDIWave(startBar, -1, {.scoreTiming = true}, static_cast<int>(bars));
  const TunewrightTrack& t = TQCurrentTrack();
  const double numerator = t.timeSigNumerator > 0 ? t.timeSigNumerator : 4;
  const double denominator = t.timeSigDenominator > 0 ? t.timeSigDenominator : 4;
  const double tempo = g_TQTempo > 0 ? g_TQTempo : 120;
  // Milliseconds for the whole count-in: two 4/4 bars at tempo 120 give 4 * 4 / 4 * 120000 / 120 =
  // 4000.
  const auto interval = static_cast<unsigned>(numerator * 4 / denominator * (bars * 1000.0 * 60.0) / tempo);
  SetTimer(appWin, timerId, interval, proc);
  App_Calls().updateRecordButton(1);
  return static_cast<float>(interval) / 1000.0f;
}

// Common route for everything played as a wave, with times in seconds and -1 for open. True means
// started or paused. False means a failure or that the call only stopped something, so the user
// has to play again to start.
bool PlayWave(float s, float e, WavePlayOptions options) {
  bool temporary = options.temporary, selectedOnly = options.selectedOnly;
  const bool playTempWave = options.playTempWave, currentTrackOnly = options.currentTrackOnly;
  const bool forceWave = options.forceWave, originalWave = options.originalWave;
  if (tunewrightTracks.nTracks == 0) return false;
  // A normal play request during an audition only ends the audition.
  if (!temporary && TQPlaying(true) && g_TQTempPlayback) {
    if (TQPlayingMIDI(false)) StopTQMIDI();
    if (TQPlayingWave(false)) StopWave();
    return false;
  }
  g_TQTempPlayback = temporary;
  const TunewrightTrack& t = TQCurrentTrack();
  if (currentTrackOnly) {
    // A missing start comes from the time selection or, failing that, from the selected notes. It
    // is then moved one block earlier, but not below 0; with 0.01 s blocks, 2.0 becomes 1.99.
    // Without a selection it stays -1.
    if (s == -1) {
      if (g_TQUsingTimeSelection && g_TQSelectedTimeStart >= 0) {
        s = g_TQSelectedTimeStart;
      } else if (g_TQnSelectedNotes > 0) {
        float a = -1, b = -1;
        Waveview_Calls().TQGetSelectedObjectTimeRange(&a, &b);
        s = a;
      }
      if (s >= 0) s = static_cast<float>(std::max(0.0, s - t.sampleBlockDuration));
    }
    // An end taken from a selection turns the playback into an audition, and one taken from
    // selected notes also limits it to those notes. One block is added, so 3.0 becomes 3.01.
    if (e == -1) {
      if (g_TQUsingTimeSelection && g_TQSelectedTimeEnd >= 0 && g_TQSelectedTimeEnd > g_TQSelectedTimeStart) {
        e = g_TQSelectedTimeEnd;
        g_TQTempPlayback = temporary = true;
      } else if (g_TQnSelectedNotes > 0) {
        float a = -1, b = -1;
        Waveview_Calls().TQGetSelectedObjectTimeRange(&a, &b);
        e = b;
        g_TQTempPlayback = temporary = selectedOnly = true;
      }
      if (e >= 0) e = static_cast<float>(e + t.sampleBlockDuration);
    }
  }
  // The start time stays until the pause below has measured from it.
  g_TQPlayScoreTiming = false;
  g_TQPlayingMultiTrack = !currentTrackOnly;
  char16_t path[kPathMax];
  std::string posix;
  float r = s;
  // The temporary wave skips the pause and resume logic below and is played from its first frame;
  // s and e only set the cursor's timing.
  if (playTempWave) {
    unencodeTQWaveFile(true);
    musicPagesPosix(u"TEMP.fw", path, posix);
  } else {
    // In playback mode 1 the request goes to the MIDI player, unless it is for the original wave
    // or forceWave insists on sound from the wave.
    if (!originalWave && g_TQPlaybackMode == 1 && !forceWave)
      return PlayMIDIWave(
          s, e, {.withBends = g_TQNoteMode == 8, .currentTrackOnly = currentTrackOnly, .selectedOnly = selectedOnly},
          0);
    if (!g_TQPlayingOriginalWave && TQPlayingMIDI(true)) {
      StopTQMIDI();
      return false;
    }
    // Set before the pause branch, which uses it to pick the button to update.
    g_TQPlayingOriginalWave = originalWave;
    // Playing while playing pauses: the position is kept for the next play.
    if (g_TQWavePlaybackPauseTime < 0 && TQPlayingWave(false)) {
      if (!g_TQTempPlayback)
        g_TQWavePlaybackPauseTime = (static_cast<int32_t>(Time_Monotonic()) - state().waveStartTime + 1) / 100.0f;
      const float pause = g_TQWavePlaybackPauseTime;
      const bool timing = g_TQPlayScoreTiming, multi = g_TQPlayingMultiTrack, original = g_TQPlayingOriginalWave;
      StopWave();
      g_TQWavePlaybackPauseTime = pause;
      g_TQPlayScoreTiming = timing;
      g_TQPlayingMultiTrack = multi;
      g_TQPlayingOriginalWave = original;
      showButton(currentTQPlayButton(), pause >= 0 ? kButtonPaused : kButtonPlay);
      return true;
    }
    state().waveStartTime = -1;
    // A kept pause position wins over the requested start and is then used up.
    r = g_TQWavePlaybackPauseTime >= 0 ? g_TQWavePlaybackPauseTime : s;
    g_TQWavePlaybackPauseTime = -1;
    if (!g_TQTempPlayback) showButton(currentTQPlayButton(), kButtonPlaying);
    if (!originalWave) {
      g_TQPlaybackStartBlock = r >= 0 ? sampleBlockFromTime(r) : 0;
      // The end block is exclusive: one past the block of the end time, or the track's block count
      // when the end is open.
      g_TQPlaybackEndBlock = e >= 0 ? sampleBlockFromTime(e) + 1 : t.nSampleBlocks;
      // The old player is closed and deleted before the pointer is overwritten, as nothing else
      // would free it.
      resetTQLiveWavePlayer();
      g_TQLiveWavePlayer = new CWavePlayback();
      TQSetupWavePlaybackFormatForTrack();
      g_TQLiveWavePlayer->Open(&g_TQPlaybackFreqWaveInfo, r, e, selectedOnly, currentTrackOnly);
      g_TQLiveWavePlayer->CreatePlaybackBuffer();
      // Without an output nothing would ever report the end: a player that
      // cannot start is taken down at once, not left counted as playing.
      if (!g_TQLiveWavePlayer->Play(true)) {
        StopWave();
        reportCannotPlay();
        return false;
      }
      startTiming(r, e);
      return true;
    }
    musicPagesPosix(u"TQ.wav", path, posix);
    // Only the part from r to e is written, so the player starts at frame 0 while startTiming
    // still sets the cursor to r.
    if (!SaveWaveformFile(path, r, e)) return failedWavePlayback(path, kMsgPlaybackFile);
  }
  waveDevID() = std::make_unique<WaveFilePlayer>();
  if (!waveDevID()->Play(posix)) {
    // Reset first, so that StopWave inside the failure routine does not take the player for a
    // playing one. The temporary wave is passed as null and thus kept.
    waveDevID().reset();
    return failedWavePlayback(playTempWave ? nullptr : path,
                              audio_output::DeviceAvailable() ? kMsgCannotPlay : kMsgNoSoundOutput);
  }
  startTiming(r, e);
  return true;
}

// Plays all tracks with the method the playback and note modes select. If a current-track playback
// is running or paused, a running one is stopped and nothing new starts.
bool PlayTQScore(float start, float stop, bool temporary, bool selectedOnly) {
  // During a recording only an existing playback, running or paused, may be acted on; a new one is
  // refused.
  if (!TQPlayingMIDI(true) && !TQPlayingWave(true) && TQRecording()) return false;
  if (!g_TQPlayingMultiTrack && TQPlaying(true)) {
    if (TQPlayingMIDI(false)) StopTQMIDI();
    if (TQPlayingWave(false)) StopWave();
    return false;
  }
  g_TQTempPlayback = temporary;
  const bool timeSelection = g_TQSelectedTimeEnd > g_TQSelectedTimeStart;
  if (g_TQMultitrackTimeSelection && timeSelection) selectedOnly = true;
  if (g_TQPlaybackMode == 2) {
    if (start == -1) start = TQCalcInsertionTime(false);
    if (stop == -1 && timeSelection) stop = TQCalcStoppingTime();
    return PlayWave(start, stop, {.selectedOnly = selectedOnly});
  }
  // This route works in bars, the other two in seconds, so its missing start and end come from the
  // score versions of the calculations.
  if (g_TQNoteMode == 4) {
    if (start == -1) start = TQCalcScorePlayBackBar();
    if (stop == -1 && timeSelection) stop = TQCalcScoreStoppingTime();
    return PlayMIDIWave(start, stop, {.scoreTiming = true, .selectedOnly = selectedOnly}, 0);
  }
  if (start == -1) start = TQCalcInsertionTime(false);
  if (stop == -1 && timeSelection) stop = TQCalcStoppingTime();
  return PlayMIDIWave(start, stop, {.withBends = true, .selectedOnly = selectedOnly}, 0);
}

bool PlayOriginalWave() {
  if (!g_TQWaveRedrawEntries || g_TQWaveRedrawNEntries == 0) return false;
  // The open range lets PlayWave fill in the current selection.
  return PlayWave(-1, -1, {.currentTrackOnly = true, .originalWave = true});
}

// Auditions one note. A note of -1 stands for the first selected note, and only if that is also
// g_TQOverNote.
void PlayTQNote(int32_t note, bool checkGroupFlag) {
  if (TQSongBusy() || tunewrightTracks.nTracks == 0) return;
  const TunewrightTrack& t = TQCurrentTrack();
  if (note == -1) {
    if (g_TQnSelectedNotes == 0 || !g_TQSelectedNotes || g_TQSelectedNotes[0].note != g_TQOverNote) return;
    note = g_TQSelectedNotes[0].note;
  }
  if (note < 0 || static_cast<uint32_t>(note) >= t.nNotes) return;
  const NotesFound& n = t.notes[note];
  bool force = false;
  if (checkGroupFlag && n.nPitches > 0 && n.pitch[0].harmonicGroup)
    force = (n.pitch[0].harmonicGroup->flags & kGroupForcesWave) != 0;
  float firstSelected = -1;
  if (g_TQnSelectedNotes > 0 && g_TQSelectedNotes && g_TQSelectedNotes[0].note >= 0 &&
      static_cast<uint32_t>(g_TQSelectedNotes[0].note) < t.nNotes)
    firstSelected = t.notes[g_TQSelectedNotes[0].note].startTime;
  // Everything is stopped first, because PlayWave would otherwise treat the call as a request to
  // pause or stop.
  StopWave();
  StopTQMIDI();
  // Starts half a second before the note but not before the first selected note. For a note at 3.0
  // s that is 2.5 s, or 2.8 s if the first selected note starts there.
  PlayWave(std::max(n.startTime - kNoteLeadIn, firstSelected), n.endTime,
           {.temporary = true, .selectedOnly = true, .currentTrackOnly = true, .forceWave = force});
}

void PlayTQNoiseId(int32_t noiseId) {
  if (TQSongBusy() || tunewrightTracks.nTracks == 0) return;
  const NoiseGroup* g = getNoiseGroupFromNoiseId(noiseId);
  if (!g) return;
  // A group attached to a note counts its blocks from the note's start.
  int64_t first = g->startBlock;
  int note = -1, pitch = -1;
  if ((g->flags & kTQNoiseRelative) && getNoteAttachedToNoiseId(noiseId, -1, &note, &pitch) && note >= 0 &&
      static_cast<uint32_t>(note) < TQCurrentTrack().nNotes)
    first += sampleBlockFromTime(TQCurrentTrack().notes[note].startTime);
  first = std::max<int64_t>(0, first);
  StopWave();
  StopTQMIDI();
  PlayWave(static_cast<float>(sampleBlockStartTime(static_cast<uint32_t>(first))),
           static_cast<float>(sampleBlockStartTime(static_cast<uint32_t>(first + g->nBlocks))),
           {.temporary = true, .selectedOnly = true, .currentTrackOnly = true, .forceWave = true});
}

// First half of a restart: remembers the cursor position and stops. It does nothing for all-track
// playback, auditions or a cursor already at the end, and Pt2 then finds no position.
void TQRestartPlaybackFromCurrentPositionPt1() {
  PlaybackState& s = state();
  if (g_TQPlayingMultiTrack || g_TQTempPlayback || !TQPlaying(false) || s.playbackTime >= s.playbackEndTime) return;
  s.currentPlaybackTime = s.playbackTime;
  const bool wave = TQPlayingWave(false);
  const bool timing = g_TQPlayScoreTiming, multi = g_TQPlayingMultiTrack, original = g_TQPlayingOriginalWave;
  StopWave();
  StopTQMIDI();
  (void)wave;
  g_TQPlayScoreTiming = timing;
  g_TQPlayingMultiTrack = multi;
  g_TQPlayingOriginalWave = original;
}

// Second half: plays the current track from the remembered position, 1250 becoming 12.5 s. The
// position is cleared afterwards, so a second call does nothing.
void TQRestartPlaybackFromCurrentPositionPt2() {
  PlaybackState& s = state();
  if (s.currentPlaybackTime == -1 || TQPlayingPaused()) return;
  PlayWave(s.currentPlaybackTime / 100.0f, -1, {.currentTrackOnly = true});
  s.currentPlaybackTime = -1;
}
