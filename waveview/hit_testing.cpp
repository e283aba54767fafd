// hit_testing.cpp - what the pointer is over in the wave view, and the
// status bar that names it. The window's event handler calls
// updateTimeFreqDisplay on every pointer move; it works out the region
// under the pointer (notation divider, original-audio strip, instrument
// column, a track or bar of the notation area, a jump button, or the
// performance area with its notes, note edges, noise groups and barlines),
// records it in the hover globals that the click, drag and key handling
// act on, chooses the pointer's shape (setTQPointer) and writes the status
// texts that the status bar draws.
//
// The analysis threads add and move notes while the pointer moves, so the
// notes and noise groups are read only while both note locks can be taken
// without waiting; when another thread holds one, nothing is found under
// the pointer there. Nothing here writes to a note.
#include "waveview/hit_testing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio_io/playback.h"
#include "audio_io/wave_loader.h"
#include "harmonics/group_display.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/window.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "runtime/threads/threads.h"
#include "song/bars.h"
#include "song/frequency_records.h"
#include "song/note_blocks.h"
#include "song/note_queries.h"
#include "song/noise_groups.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "waveview/display_defaults.h"
#include "waveview/display_modes.h"
#include "waveview/hires_detail.h"
#include "waveview/mappings.h"
#include "waveview/notation_margin.h"
#include "waveview/performance_area.h"
#include "waveview/scrolling.h"
#include "waveview/selection.h"
#include "waveview/shell_calls.h"
#include "waveview/status_texts.h"
#include "waveview/sub_toolbar.h"
#include "waveview/track_time.h"
#include "waveview/waveview_editing.h"
#include "waveview/waveview_size.h"
#include "waveview/waveview_window.h"

int32_t g_TQOverBarline = -1;
bool g_TQOverScoreStart = false;
bool g_TQOverNotationDivider = false;
bool g_TQOverInstrument = false;
int32_t g_TQOverTrack = -1;
bool g_TQOverTrackSelectionArea = false;
int32_t g_TQOverJumpButton = 0;
bool g_TQOverEditableRegion = false;
bool g_TQOverNoteLeftEdge = false;
bool g_TQOverNoteRightEdge = false;
bool g_TQOverTwoNotesEdges = false;
int32_t g_TQOverNoiseId = -1;
bool g_TQOverOriginalAudio = false;
int32_t g_TQOverBar = -1;
float g_TQOverBarProportion = 0.0f;

namespace {

// Status texts: what is under the pointer.
constexpr short kMsgNotationDivider = 3658;
constexpr short kMsgOriginalAudio = 4039;
constexpr short kMsgNote = 3298;
constexpr short kMsgBarline = 3304;
constexpr short kMsgScoreStart = 3471;
constexpr short kMsgLastBarEnd = 3472;
constexpr short kMsgAudioEnd = 3473;
constexpr short kMsgEmptySpace = 3305;
constexpr short kMsgTimeSelection = 3670;
constexpr short kMsgSelectingTime = 3669;
constexpr short kMsgJumpButton = 1703;
constexpr short kMsgTrackSelectionArea = 3671;
constexpr short kMsgAudioTrack = 1704;
constexpr short kMsgTrack = 3499;
constexpr short kMsgTrackLabel = 3656;  // before a one-based track number
constexpr short kMsgBarLabel = 3657;    // before a one-based bar number

constexpr float kTimeSlack = 0.0001f;       // seconds: times this close meet
constexpr float kNoDistance = 99999.0f;     // seconds: no note found yet
constexpr float kEdgeMinPixels = 1.0f;      // narrowest edge zone
constexpr float kEdgeMaxPixels = 7.0f;      // widest edge zone
constexpr int kJoinLookAround = 16;         // notes searched for a meeting note
constexpr int kJoinSemitones = 1;           // a meeting note is this close in pitch
constexpr float kLineBeforePixels = 7.0f;   // a barline is taken this far left of it
constexpr float kLineAfterPixels = 6.0f;    // and this far right of it
constexpr int32_t kEndHandleInset = 3;      // pixels left of the end of the stave
constexpr int32_t kInstrumentColumnPad = 22;  // pixels right of the instrument names
constexpr int32_t kVBarStrip = 16;          // the vertical bars' strip at the right
constexpr int32_t kToolbarStripWidth = 96;  // redrawn while playback runs
constexpr int32_t kPrevTrackButtonRows = 64;  // from the top of the notation area
constexpr int32_t kNextTrackButtonRows = 32;  // from its bottom
constexpr int32_t kPrevNoteButtonWidth = 32;  // right of the time origin
constexpr int32_t kNextNoteButtonWidth = 48;  // left of the sub-toolbar's strip
constexpr float kTuning = 440.0f;           // Hz of A 4

// The display layout and pointer position one move works from.
struct Move {
  int32_t x = 0, y = 0;     // as given: content x, window y
  int32_t px = 0;           // x, or window x over the left panel
  int32_t yContent = 0;     // y' of the frequency area, vertical scroll included
  float t = 0.0f;           // seconds on the current track
  float pps = 1.0f;         // pixels a second
  double D = 0.0;           // the current track's length, seconds
  int32_t trackPixels = 0;  // its length in pixels
  int32_t LP = 0;           // the left panel's width
  int32_t S = 0;            // the original-audio strip's height
  int32_t N = 0;            // the notation area's height
  int32_t NT = 0;           // its top
  RECT client{};
  bool onToolbar = false;
  // The frequency area's layout.
  int32_t H = 0;
  float FL = 0, FH = 0, scale = 0, L0 = 0;
  uint8_t DL = 0, DH = 0;
};

// Takes both note locks without waiting and gives them back at the end of
// the scope. A lock not created yet is taken as free: no thread of the
// analysis runs before the engine made its locks.
class NotesReadLock {
 public:
  NotesReadLock() {
    processing_ = tryTake(TQProcessingNotesMutex);
    if (processing_) notes_ = tryTake(TQNotesGroupsNoiseMutex);
  }
  ~NotesReadLock() {
    if (notes_ && TQNotesGroupsNoiseMutex) ReleaseMutex(TQNotesGroupsNoiseMutex);
    if (processing_ && TQProcessingNotesMutex) ReleaseMutex(TQProcessingNotesMutex);
  }
  NotesReadLock(const NotesReadLock&) = delete;
  NotesReadLock& operator=(const NotesReadLock&) = delete;
  bool held() const { return processing_ && notes_; }

 private:
  static bool tryTake(NTMutex*& lock) { return lock == nullptr || WaitForSingleObject(lock, 0) == 0; }
  bool processing_ = false, notes_ = false;
};

// ---- Status fields ----

void setMessage(char16_t* field, short id) { UniLoadString(hInst, id, field, kTQStatusFieldLength); }

void setTime(char16_t* field, float seconds) { TQMakeTimeString(field, seconds); }

// A message followed by a one-based number: the track and bar labels.
void setLabel(char16_t* field, short id, int32_t index) {
  char16_t prefix[kTQStatusFieldLength];
  UniLoadString(hInst, id, prefix, kTQStatusFieldLength);
  _Uni_sprintf(field, kTQStatusFieldLength, u"%s%d", prefix, index + 1);
}

void setFrequencyFields(float f, int semitone) {
  char16_t name[kTQNoteNameLength];
  GetNoteNameFromSemitones(semitone, g_TQCurrentTransposition, name, true, diatonicNoteNoKey);
  _Uni_sprintf(g_TQWaveviewStatusSemitoneStr, kTQStatusFieldLength, u"%s", name);
  _Uni_sprintf(g_TQWaveviewStatusFrequencyStr, kTQStatusFieldLength, u"%.0fHz", static_cast<double>(f));
}

void emptyPitchFields() {
  g_TQWaveviewStatusSemitoneStr[0] = 0;
  g_TQWaveviewStatusFrequencyStr[0] = 0;
}

void resetStatusNumbers() {
  g_TQWaveviewStatusFrequency = 0.0f;
  g_TQWaveviewStatusPitch = 0;
  g_TQWaveviewStatusNote = -1;
}

// The object field set to a message, the other four emptied and the
// numbers reset.
void statusOnly(short id) {
  setMessage(g_TQWaveviewStatusObjectStr, id);
  g_TQWaveviewStatusTimeStr[0] = g_TQWaveviewStatusTimeToStr[0] = 0;
  emptyPitchFields();
  resetStatusNumbers();
}

// ---- Hover state ----

void clearNoteHover() {
  g_TQOverNote = g_TQOverNotePitch = g_TQOverNoteOther = -1;
  g_TQOverNoteLeftEdge = g_TQOverNoteRightEdge = g_TQOverTwoNotesEdges = false;
  g_TQOverNoiseId = -1;
}

void clearNotationHover() {
  g_TQOverTrack = -1;
  g_TQOverTrackSelectionArea = false;
  g_TQOverBar = -1;
  g_TQOverBarProportion = 0.0f;
  g_TQOverJumpButton = 0;
}

void clearHover(bool keepDivider) {
  clearNoteHover();
  clearNotationHover();
  g_TQOverBarline = -1;
  g_TQOverScoreStart = false;
  if (!keepDivider) g_TQOverNotationDivider = false;
  g_TQOverOriginalAudio = false;
  g_TQOverInstrument = false;
  g_TQOverEditableRegion = false;
}

bool objectOrSelectionDrag() { return g_TQDraggingObject != 0 || TQDraggingSelection; }

bool busyWithAudio() { return TQPlaying(true) || g_TQCapturingWave || g_TQLoadingWave || g_TQCapturingMIDI; }

bool audioTrack(uint32_t track) {
  return track < tunewrightTracks.nTracks && (tunewrightTracks.track[track].flags & kTQTrackWithoutRhythm);
}

bool validNote(int32_t note) { return note >= 0 && static_cast<uint32_t>(note) < TQCurrentTrack().nNotes; }

// Draws the sub-toolbar's strip at once: its hover highlight follows the
// pointer even while playback keeps the rest of the view still.
void redrawToolbarStrip(const Move& m) {
  tb::InvalWindowRect(waveviewWin, tb::Rect{static_cast<int16_t>(m.client.top),
                                            static_cast<int16_t>(g_TQDisplay_LeftBorder),
                                            static_cast<int16_t>(m.client.bottom),
                                            static_cast<int16_t>(g_TQDisplay_LeftBorder + kToolbarStripWidth)});
  tb::EventRef e = tb::CreateEvent(tb::kEventClassWindow, tb::kEventWindowUpdate);
  tb::SetParam(e, tb::kEventParamDirectObject, tb::typeWindowRef, waveviewWin);
  Event_Dispatcher_Waveview(nullptr, e, nullptr);
  tb::ReleaseEvent(e);
}

// ---- The notation area ----

// The bar of the reference track (mapped onto the current track's time)
// that holds the pointer's time, in note display only.
void findBar(const Move& m) {
  if (!(g_TQNoteMode & kTQNoteBlocks)) return;
  const uint32_t ref = calcLongestTrack();
  if (ref >= tunewrightTracks.nTracks) return;
  const TunewrightTrack& r = tunewrightTracks.track[ref];
  const uint32_t n = std::min(r.nBarlines, kTQMaxBarlines);
  float previous = scaleTimeForCurrentTrack(r.scoreStart, ref);
  for (uint32_t i = 0; i < n; ++i) {
    const float barline = scaleTimeForCurrentTrack(r.barlineTime[i], ref);
    if (m.t >= previous && m.t < barline) {
      g_TQOverBar = static_cast<int32_t>(i);
      g_TQOverBarProportion = (m.t - previous) / (barline - previous);
      return;
    }
    previous = barline;
  }
}

void hitTestNotationArea(const Move& m) {
  const int32_t IP = g_TQDrawHiresInLoresDisplay
                         ? 0
                         : g_TQDisplay_InstrumentXOnPage + g_TQDisplay_InstrumentWidth + kInstrumentColumnPad;
  g_TQOverInstrument = m.px >= g_TQDisplay_LeftBorder && m.px < g_TQDisplay_LeftBorder + IP &&
                       m.y < g_TQDisplay_TopBorder + m.S + m.H;
  clearNotationHover();
  int32_t jump = 0;
  if (m.y >= m.NT && m.y < m.NT + m.N) {
    g_TQOverTrack = static_cast<int32_t>(TQTrackAtY(m.y - m.NT + notationVScroll));
    const int32_t hs = static_cast<int32_t>(waveviewHScroll);
    if (m.px < g_TQScoreStaveLeft && !m.onToolbar) {
      g_TQOverTrackSelectionArea = true;
      if (g_TQJumpToPrevTrack >= 0 && m.y < m.NT + kPrevTrackButtonRows) jump = 1;
      if (g_TQJumpToNextTrack >= 0 && m.y > m.NT + m.N - kNextTrackButtonRows) jump = 2;
    } else if (static_cast<uint32_t>(g_TQOverTrack) == g_TQCurrentTrack) {
      const int32_t right = m.client.right + hs - g_Display_ButtonBarHeight;
      if (g_TQJumpToPrevNote >= 0 && m.px < m.LP + kPrevNoteButtonWidth + hs) jump = 3;
      if (g_TQJumpToNextNote >= 0 && m.px > right - kNextNoteButtonWidth && m.px < right) jump = 4;
    }
    if (jump == 0) findBar(m);
  }
  g_TQOverJumpButton = jump;
}

// ---- Status over a track of the notation area ----

void trackStatus(const Move& m, bool notesReadable) {
  resetStatusNumbers();
  const int32_t over = g_TQOverTrack;
  const int jump = g_TQOverJumpButton;
  char16_t* timeTo = g_TQWaveviewStatusTimeToStr;
  if (jump == 0) {
    const bool inSelection = m.t >= g_TQSelectedTimeStart && m.t < g_TQSelectedTimeEnd;
    if (g_TQMultitrackTimeSelection && (inSelection || TQDraggingSelection)) {
      setMessage(g_TQWaveviewStatusObjectStr, kMsgTimeSelection);
      setTime(g_TQWaveviewStatusTimeStr, g_TQSelectedTimeStart);
      setTime(timeTo, g_TQSelectedTimeEnd);
      return;
    }
    const bool valid = static_cast<uint32_t>(over) < tunewrightTracks.nTracks;
    const bool audio = audioTrack(static_cast<uint32_t>(over));
    setMessage(g_TQWaveviewStatusObjectStr, g_TQOverTrackSelectionArea && valid ? kMsgTrackSelectionArea
                                            : audio                              ? kMsgAudioTrack
                                                                                 : kMsgTrack);
    setLabel(g_TQWaveviewStatusTimeStr, kMsgTrackLabel, over);
    if (audio) {
      if (m.t < 0 || m.t >= m.D)
        timeTo[0] = 0;
      else
        setTime(timeTo, m.t);
    } else {
      if (g_TQOverBar >= 0)
        setLabel(timeTo, kMsgBarLabel, g_TQOverBar);
      else
        timeTo[0] = 0;
      emptyPitchFields();
    }
    return;
  }
  setMessage(g_TQWaveviewStatusObjectStr, kMsgJumpButton);
  emptyPitchFields();
  timeTo[0] = 0;
  if (jump == 1 || jump == 2) {
    setLabel(g_TQWaveviewStatusTimeStr, kMsgTrackLabel, jump == 2 ? g_TQJumpToNextTrack : g_TQJumpToPrevTrack);
    return;
  }
  setLabel(g_TQWaveviewStatusTimeStr, kMsgTrackLabel, over);
  const int32_t target = jump == 4 ? g_TQJumpToNextNote : g_TQJumpToPrevNote;
  if (!notesReadable || !validNote(target)) return;
  const NotesFound& note = TQCurrentTrack().notes[target];
  const float time = jump == 4 ? note.harmonicStartTime : note.harmonicEndTime;
  if (time < 0) return;
  if (audioTrack(static_cast<uint32_t>(over))) {
    if (time < m.D) setTime(timeTo, time);
  } else {
    setLabel(timeTo, kMsgBarLabel, static_cast<int32_t>(TQGetBarAtTime(time, nullptr, nullptr, false)));
  }
}

// ---- The performance area ----

// The frequency under the pointer; 0 off the frequency area.
float frequencyAtPointer(const Move& m) {
  if (g_TQDrawHiresInLoresDisplay) return static_cast<float>(hiresFreqAtPointer());
  const int32_t base = g_TQDisplay_TopBorder + m.S;
  if (m.yContent <= base || m.yContent >= base + m.H) return 0.0f;
  return convertYToFrequency(m.yContent, TQCurrentTrack().keySignature, g_TQCurrentTransposition, m.H, m.FL, m.FH,
                             m.scale, m.L0, m.DL, m.DH);
}

int firstSemitone(const NotesFound& n) { return n.pitch[0].midiPitch; }

// The note at index other meets note at its start (before) or end (after)
// and lies within a semitone of it.
bool meets(const NotesFound& note, const NotesFound& other, bool before) {
  const float gap = before ? other.harmonicEndTime - note.harmonicStartTime
                           : other.harmonicStartTime - note.harmonicEndTime;
  return other.nPitches > 0 && std::fabs(gap) <= kTimeSlack &&
         std::abs(firstSemitone(other) - firstSemitone(note)) <= kJoinSemitones;
}

void edgeTest(const Move& m, uint32_t index) {
  const TunewrightTrack& track = TQCurrentTrack();
  const NotesFound& note = track.notes[index];
  g_TQOverNoteLeftEdge = g_TQOverNoteRightEdge = g_TQOverTwoNotesEdges = false;
  g_TQOverNoteOther = -1;
  // The performed times as they stand: the purified times are the
  // analysis's to write.
  const float start = note.harmonicStartTime, end = note.harmonicEndTime;
  const float w = TQNoteEdgeWidth(end - start, m.pps);
  if (m.t >= start - kTimeSlack && m.t < start + w) {
    g_TQOverNoteLeftEdge = true;
    if (m.t < start + w / 2) {
      const int64_t lowest = std::max<int64_t>(0, static_cast<int64_t>(index) - kJoinLookAround);
      for (int64_t j = static_cast<int64_t>(index) - 1; j >= lowest; --j)
        if (meets(note, track.notes[j], true)) {
          g_TQOverTwoNotesEdges = true;
          g_TQOverNoteOther = static_cast<int32_t>(j);
          break;
        }
    }
  }
  if (m.t > end - kTimeSlack - w && m.t < end) {
    g_TQOverNoteRightEdge = true;
    if (m.t > end - w / 2) {
      const uint32_t highest = std::min<uint64_t>(track.nNotes, static_cast<uint64_t>(index) + kJoinLookAround + 1);
      for (uint32_t j = index + 1; j < highest; ++j)
        if (meets(note, track.notes[j], false)) {
          g_TQOverTwoNotesEdges = true;
          g_TQOverNoteOther = static_cast<int32_t>(j);
          break;
        }
    }
  }
}

// Tests one note against the pointer; best is the distance of the note
// found so far.
void testNote(const Move& m, uint32_t index, float& best) {
  const TunewrightTrack& track = TQCurrentTrack();
  if (index >= track.nNotes) return;
  const NotesFound& note = track.notes[index];
  if (note.nPitches == 0 || !TQNotePresent(&note, -1, -1)) return;
  const float start = note.harmonicStartTime, end = note.harmonicEndTime;
  if (!(m.t > start - kTimeSlack && m.t < end)) return;
  const float distance = m.t < start ? start - m.t : 0.0f;
  if (distance >= best) return;
  const uint8_t pitches = std::min<uint8_t>(note.nPitches, kTQMaxPitchesInChord);
  for (int p = 0; p < pitches; ++p) {
    int32_t bottom = 0, top = 0;
    calcTQNoteYRange(note, p, m.t, m.t, bottom, top, track.keySignature, g_TQCurrentTransposition, m.H, m.FL, m.FH,
                     m.scale, m.L0, m.DL, m.DH, false);
    if (m.yContent < top || m.yContent >= bottom) continue;
    g_TQOverNote = static_cast<int32_t>(index);
    g_TQOverNotePitch = p;
    best = distance;
    edgeTest(m, index);
  }
}

void findNote(const Move& m) {
  float best = kNoDistance;
  for (uint32_t i = 0; i < g_TQnSelectedNotes && g_TQSelectedNotes; ++i) {
    const int32_t note = g_TQSelectedNotes[i].note;
    if (note >= 0) testNote(m, static_cast<uint32_t>(note), best);
  }
  if (g_TQOverNote >= 0) return;
  for (uint32_t i = 0; i < TQCurrentTrack().nNotes; ++i) testNote(m, i, best);
}

void findNoiseGroup(const Move& m) {
  const TunewrightTrack& track = TQCurrentTrack();
  if (!track.noiseGroups || track.nNoiseGroups == 0 || m.t < 0) return;
  const auto b = static_cast<int64_t>(sampleBlockFromTime(m.t));
  for (int pass = 0; pass < 2 && g_TQOverNoiseId < 0; ++pass) {
    int bestSpan = 0;
    for (uint32_t i = 0; i < track.nNoiseGroups; ++i) {
      const NoiseGroup& g = track.noiseGroups[i];
      if ((g.selected != 0) != (pass == 0) || (g.flags & kTQNoiseRelative)) continue;
      if (b < g.startBlock || b >= static_cast<int64_t>(g.startBlock) + g.nBlocks) continue;
      float low = 0, high = 0;
      noiseBandFreqRange(g.lowestBand, g.bandEnd, &low, &high);
      const int32_t yLow = convertFrequencyToY(low, track.keySignature, g_TQCurrentTransposition, m.H, m.FL, m.FH,
                                               m.scale, m.L0, m.DL, m.DH);
      const int32_t yHigh = convertFrequencyToY(high, track.keySignature, g_TQCurrentTransposition, m.H, m.FL, m.FH,
                                                m.scale, m.L0, m.DL, m.DH);
      if (m.yContent < yHigh || m.yContent >= yLow) continue;
      const int span = g.bandEnd - g.lowestBand;
      if (g_TQOverNoiseId < 0 || span < bestSpan) {
        g_TQOverNoiseId = static_cast<int32_t>(g.noiseId);
        bestSpan = span;
      }
    }
  }
}

// What the barline test found besides the hover globals: the last bar's
// end handle or the end of the audio, shown only in the status bar.
enum class LineEnd { None, LastBarEnd, AudioEnd };

bool nearLine(const Move& m, float line) {
  return m.t >= line - kLineBeforePixels / m.pps && m.t < line + kLineAfterPixels / m.pps;
}

LineEnd findBarline(const Move& m) {
  const TunewrightTrack& track = TQCurrentTrack();
  const bool onStaves = m.yContent >= g_TQClefY.top && m.yContent < std::max(g_TQClefY.bottom, g_TQClefY.bassBottom);
  if (g_TQDrawHiresInLoresDisplay || !((g_TQScaleMode & kTQScaleFrequency) || onStaves)) return LineEnd::None;
  const uint32_t n = std::min(track.nBarlines, kTQMaxBarlines);
  // The last barline ends the song's bars: it is moved by its end handle.
  for (uint32_t i = 0; i + 1 < n; ++i)
    if (nearLine(m, track.barlineTime[i])) {
      g_TQOverBarline = static_cast<int32_t>(i);
      return LineEnd::None;
    }
  if (nearLine(m, track.scoreStart)) {
    g_TQOverScoreStart = true;
    return LineEnd::None;
  }
  if (n == 0) return LineEnd::None;
  const float handle =
      track.barlineTime[n - 1] + static_cast<float>(g_TQDisplay_WaveEndXOnStave - kEndHandleInset) / m.pps;
  if (nearLine(m, handle)) return LineEnd::LastBarEnd;
  if (m.t >= m.D - kLineBeforePixels / m.pps) return LineEnd::AudioEnd;
  return LineEnd::None;
}

// The hovered pitch's frequency near the pointer's block b, measured
// (bend display): from its harmonic group, else from the track's detected
// frequencies in memory; 0 when none is found.
float measuredFrequency(const NotesFound& note, int pitch, int64_t b) {
  const TunewrightTrack& track = TQCurrentTrack();
  int64_t first = 0, last = 0;  // blocks [first, last)
  const bool group = note.pitch[pitch].harmonicGroup != nullptr;
  if (group) {
    uint32_t s = 0, e = 0;
    getTQNoteHarmonicStartAndEndBlocks(&note, pitch, &s, &e, false);
    first = s;
    last = e;
  } else {
    first = std::max<int64_t>(sampleBlockFromTime(std::max(0.0f, note.harmonicStartTime)), track.ftFirstBlockInMem);
    last = std::min<int64_t>(sampleBlockFromTime(std::max(0.0f, note.harmonicEndTime)), track.ftEndBlockInMem);
    if (!track.ftDetected) return 0.0f;
  }
  auto at = [&](int64_t block) -> float {
    if (block < first || block >= last) return 0.0f;
    if (group) return TQNoteHarmonicBlockFreq(&note, pitch, 0, static_cast<uint32_t>(block));
    const DetectedFrequencies& d = track.ftDetected[block - track.ftFirstBlockInMem];
    return static_cast<uint32_t>(pitch) < std::min<uint32_t>(d.nEntries, kTQMaxDetectedPerBlock)
               ? d.entries[pitch].frequency
               : 0.0f;
  };
  const int64_t reach = std::max(std::abs(b - first), std::abs(last - b));
  for (int64_t d = 0; d <= reach; ++d) {
    if (float f = at(b - d); f != 0.0f) return f;
    if (float f = at(b + d); f != 0.0f) return f;
  }
  return 0.0f;
}

void notePitchStatus(const Move& m) {
  const NotesFound& note = TQCurrentTrack().notes[g_TQOverNote];
  const int pitch = std::clamp<int>(g_TQOverNotePitch, 0, std::max(0, note.nPitches - 1));
  float f = 0.0f;
  int semitone = 0;
  if (g_TQNoteMode & kTQNoteBlocks) {
    f = note.pitch[pitch].frequency;
    semitone = note.pitch[pitch].midiPitch;
  } else {
    const int64_t b = m.t < 0 ? 0 : static_cast<int64_t>(sampleBlockFromTime(m.t));
    f = measuredFrequency(note, pitch, b);
    semitone = getSemitoneFromFrequency(f, kTuning);
  }
  setFrequencyFields(f, semitone);
  g_TQWaveviewStatusFrequency = f;
  g_TQWaveviewStatusPitch = static_cast<int32_t>(semitone);
  g_TQWaveviewStatusNote = g_TQOverNote;
}

void performanceStatus(const Move& m, float f, LineEnd end, bool notesReadable) {
  const bool shownSelection = TQDisplayingTimeSelection() && !g_TQMultitrackTimeSelection;
  const bool inSelection = shownSelection && m.t >= g_TQSelectedTimeStart && m.t < g_TQSelectedTimeEnd;
  const bool note = notesReadable && validNote(g_TQOverNote);
  if (inSelection) {
    setMessage(g_TQWaveviewStatusObjectStr, kMsgTimeSelection);
    setTime(g_TQWaveviewStatusTimeStr, g_TQSelectedTimeStart);
    setTime(g_TQWaveviewStatusTimeToStr, g_TQSelectedTimeEnd);
  } else if (note) {
    const NotesFound& n = TQCurrentTrack().notes[g_TQOverNote];
    setMessage(g_TQWaveviewStatusObjectStr, kMsgNote);
    setTime(g_TQWaveviewStatusTimeStr, n.harmonicStartTime);
    setTime(g_TQWaveviewStatusTimeToStr, n.harmonicEndTime);
  }
  if (note) {
    notePitchStatus(m);
    return;
  }
  const TunewrightTrack& track = TQCurrentTrack();
  const uint32_t n = std::min(track.nBarlines, kTQMaxBarlines);
  auto named = [](short id, float time) {
    setMessage(g_TQWaveviewStatusObjectStr, id);
    setTime(g_TQWaveviewStatusTimeStr, time);
    g_TQWaveviewStatusTimeToStr[0] = 0;
  };
  if (g_TQOverBarline >= 0 && static_cast<uint32_t>(g_TQOverBarline) < n) {
    named(kMsgBarline, track.barlineTime[g_TQOverBarline]);
  } else if (g_TQOverScoreStart) {
    named(kMsgScoreStart, track.scoreStart);
  } else if (end == LineEnd::LastBarEnd && n > 0) {
    named(kMsgLastBarEnd, track.barlineTime[n - 1]);
  } else if (end == LineEnd::AudioEnd) {
    named(kMsgAudioEnd, static_cast<float>(m.D));
  } else if (inSelection) {
    return;
  } else if (!TQDraggingSelection) {
    named(kMsgEmptySpace, m.t);
  } else {
    setMessage(g_TQWaveviewStatusObjectStr, TQDisplayingTimeSelection() ? kMsgTimeSelection : kMsgSelectingTime);
    setTime(g_TQWaveviewStatusTimeStr, g_TQSelectedTimeStart);
    setTime(g_TQWaveviewStatusTimeToStr, g_TQSelectedTimeEnd);
  }
  if (g_TQDrawHiresInLoresDisplay || (f >= m.FL && f < m.FH)) {
    const int semitone = getSemitoneFromFrequency(f, kTuning);
    setFrequencyFields(f, semitone);
    if (g_TQDrawHiresInLoresDisplay && m.t >= 0.0f) {
      const TQHiresDetail detail = TQHiresDetailAt(static_cast<int64_t>(sampleBlockFromTime(m.t)), f);
      if (detail.power >= 0.0)
        _Uni_sprintf(g_TQWaveviewStatusFrequencyStr, kTQStatusFieldLength, u"%.0fHz P:%.0f  A:%.0f",
                     static_cast<double>(f), detail.power, detail.weighted);
    }
    g_TQWaveviewStatusFrequency = f;
    g_TQWaveviewStatusPitch = static_cast<int32_t>(semitone);
    g_TQWaveviewStatusNote = -1;
  } else {
    emptyPitchFields();
    resetStatusNumbers();
  }
}

void hitTestPerformanceArea(const Move& m, bool notesReadable) {
  g_TQOverEditableRegion = true;
  const float f = frequencyAtPointer(m);
  LineEnd end = LineEnd::None;
  const bool frozen = g_TQDraggingObject != 0 || WaveviewShell().DragPending() || TQDraggingSelection || g_TQEditSkeletonMode;
  if (!frozen) {
    clearNoteHover();
    g_TQOverBarline = -1;
    g_TQOverScoreStart = false;
    if (notesReadable) {
      findNote(m);
      if (g_TQOverNote < 0) findNoiseGroup(m);
    }
    if (g_TQOverNote < 0 && g_TQOverNoiseId < 0) end = findBarline(m);
  }
  if (!busyWithAudio()) performanceStatus(m, f, end, notesReadable);
}

Move measure(int32_t x, int32_t y, bool onToolbar) {
  Move m;
  m.x = x;
  m.y = y;
  m.onToolbar = onToolbar;
  GetWaveviewWinClientRect(waveviewWin, &m.client);
  int8_t accidental = 0;
  float deviation = 0;
  setupWaveviewDisplayRanges(m.H, m.FL, m.FH, m.scale, m.L0, m.DL, m.DH, accidental, deviation);
  m.LP = waveviewTimeOrigin();
  m.S = TQWaveStripHeight();
  m.N = TQWaveviewNotationHeight();
  m.NT = m.client.bottom - g_TQDisplay_BottomBorder - m.N;
  m.pps = waveviewTimeZoom * waveviewTimeScale;
  if (!(m.pps > 0)) m.pps = 1.0f;
  m.D = sampleBlockStartTime(TQCurrentTrack().nSampleBlocks, 0u);
  m.trackPixels = static_cast<int32_t>(m.D * m.pps);
  const int32_t hs = static_cast<int32_t>(waveviewHScroll);
  m.px = x - hs < m.LP ? x - hs : x;
  m.t = m.trackPixels == 0 ? 0.0f : static_cast<float>(m.px - m.LP + 1) / m.pps;
  m.yContent = y - 1 + waveviewVScroll;
  return m;
}

}  // namespace

float TQNoteEdgeWidth(float duration, float pps) {
  if (!(pps > 0)) return 0.0f;
  return std::min(kEdgeMaxPixels / pps, std::max(kEdgeMinPixels / pps, duration / 3.0f));
}

// Nothing of the view lies under the pointer. While audio is played,
// captured or loaded its own read-out owns the status bar; otherwise the
// five fields are emptied and the numbers reset, as when the pointer stands
// over nothing in the view.
void updateTimeFreqDisplayOutside() {
  if (busyWithAudio()) return;
  g_TQWaveviewStatusObjectStr[0] = g_TQWaveviewStatusTimeStr[0] = g_TQWaveviewStatusTimeToStr[0] = 0;
  emptyPitchFields();
  resetStatusNumbers();
}

void updateTimeFreqDisplayAtPointer() {
  if (!WindowExists(waveviewWin)) return;
  const tb::Point local = tb::GlobalToLocal(waveviewWin, tb::GetGlobalMouse());
  RECT client{};
  GetClientRect(waveviewWin, &client);
  if (local.h < client.left || local.h >= client.right || local.v < client.top || local.v >= client.bottom) {
    updateTimeFreqDisplayOutside();
    return;
  }
  updateTimeFreqDisplay(waveviewWin, local.h + static_cast<int>(waveviewHScroll), local.v);
}

bool TQWaveviewTimeUnderPointer(float* time) {
  if (!WindowExists(waveviewWin)) return false;
  const tb::Point local = tb::GlobalToLocal(waveviewWin, tb::GetGlobalMouse());
  float pps = waveviewTimeZoom * waveviewTimeScale;
  if (!(pps > 0)) pps = 1.0f;
  const int32_t x = static_cast<int32_t>(local.h + waveviewHScroll);
  *time = static_cast<float>(x - waveviewTimeOrigin() + 1) / pps;
  return true;
}

void updateTimeFreqDisplay(WindowRef window, int32_t x, int32_t y) {
  if (TQDraggingPage || !WindowExists(waveviewWin) || !tb::GetOpenMenus().empty()) return;
  if (SetWaveviewScrollBars(true, true)) TQDoTrackNoteScrollTransition(static_cast<int32_t>(g_TQCurrentTrack), -1, false);
  const bool onToolbar = UpdateTQWVToolbarStatus(waveviewSubTB, waveviewSubTBn, x, y);
  Move m = measure(x, y, onToolbar);
  const bool dragging = objectOrSelectionDrag();

  if (!dragging) {
    g_TQOverNotationDivider = m.N > 0 && y >= m.NT && y < m.NT + g_TQDisplay_NotationDividerHeight;
  }
  g_TQOverOriginalAudio = y >= g_TQDisplay_TopBorder && y < g_TQDisplay_TopBorder + m.S;

  // Recording or playing (other than an audition): nothing is hovered and
  // the status bar stays as it is.
  if (TQRecording() || (TQPlaying(true) && !TQPlayingTemporarily())) {
    clearHover(false);
    setTQPointer();
    if (onToolbar) redrawToolbarStrip(m);
    return;
  }
  const bool playing = TQPlaying(true);

  // Outside the editable width, on the divider or on the sub-toolbar.
  const int32_t wx = x - static_cast<int32_t>(waveviewHScroll);
  if (!dragging && !playing &&
      (wx < g_TQDisplay_LeftBorder || wx >= m.client.right - g_TQDisplay_RightBorder - kVBarStrip ||
       g_TQOverNotationDivider || onToolbar)) {
    if (g_TQOverNotationDivider)
      setMessage(g_TQWaveviewStatusObjectStr, kMsgNotationDivider);
    else if (!onToolbar)
      g_TQWaveviewStatusObjectStr[0] = 0;
    g_TQWaveviewStatusTimeStr[0] = g_TQWaveviewStatusTimeToStr[0] = 0;
    emptyPitchFields();
    clearHover(true);
    resetStatusNumbers();
    setTQPointer();
    return;
  }

  g_TQOverEditableRegion = false;
  if (!dragging && !playing) {
    hitTestNotationArea(m);
    const bool inPerformanceArea = window == waveviewWin && m.px >= m.LP &&
                                   m.px <= m.LP + m.trackPixels + g_TQDisplay_WaveEndXOnStave + 7 &&
                                   y >= g_TQDisplay_TopBorder + m.S && y < m.NT;
    if (!inPerformanceArea) {
      clearNoteHover();
      g_TQOverBarline = -1;
      g_TQOverScoreStart = false;
      if (y < m.NT)
        clearNotationHover();
      else
        g_TQOverInstrument = false;
      setTQPointer();
      const bool overTrack = g_TQOverTrack >= 0 && static_cast<uint32_t>(g_TQOverTrack) < tunewrightTracks.nTracks;
      const bool named = overTrack || g_TQOverNotationDivider || g_TQOverOriginalAudio;
      if (!busyWithAudio() && !named) {
        g_TQWaveviewStatusObjectStr[0] = g_TQWaveviewStatusTimeStr[0] = g_TQWaveviewStatusTimeToStr[0] = 0;
        emptyPitchFields();
        resetStatusNumbers();
      }
      if (!named) return;
    }
  }

  const NotesReadLock notes;
  if (g_TQOverNotationDivider) {
    if (!playing) statusOnly(kMsgNotationDivider);
  } else if (g_TQOverOriginalAudio) {
    if (!playing) statusOnly(kMsgOriginalAudio);
  } else if (g_TQOverTrack >= 0) {
    if (!playing) trackStatus(m, notes.held());
  } else {
    hitTestPerformanceArea(m, notes.held());
  }
  setTQPointer();
}
