// The song's side of making a score; see generation_song.h.
#include "score/generate/generation_song.h"

#include <algorithm>
#include <vector>

#include "rhythm/solver/rhythm_storage.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/errors.h"
#include "runtime/threads/threads.h"
#include "score/generate/generate_messages.h"
#include "score/generate/layout_state.h"
#include "song/note_queries.h"
#include "song/note_storage.h"

namespace {

// A bar's rhythm score: no solution was found for it, or one so uncertain
// that its notation is doubtful.
constexpr double kBarWithoutSolution = -1.0;
constexpr double kVeryUncertainBar = -2.0;

uint32_t trackCount() { return std::min<uint32_t>(tunewrightTracks.nTracks, kTQMaxTracks); }

uint32_t barCount(const TunewrightTrack& t) { return std::min<uint32_t>(t.nBarlines, kTQMaxBarlines); }

void rebuildNotationStore() { IRhythmStorage::Instance()->CreateIntermediateFormatFromTQArray(); }

// Makes `track` the current track with its notation in the store.
void makeCurrent(uint32_t track) {
  g_TQCurrentTrack = track;
  rebuildNotationStore();
}

}  // namespace

bool songHasScoreTracks() {
  for (uint32_t t = 0; t < trackCount(); ++t)
    if (isScoreTrack(t)) return true;
  Msgs_Report(0, kMsgNoTrackForScore);
  return false;
}

bool songIsIdle() {
  if (g_TQCapturingWave || g_TQCapturingMIDI) {
    Msgs_Report(0, kMsgRecordingInProgress);
    return false;
  }
  if (g_TQLoadingWave) {
    Msgs_Report(0, kMsgWaveBeingLoaded);
    return false;
  }
  return true;
}

bool askAboutRhythmQuality() {
  bool uncertain = false;
  for (uint32_t t = 0; t < trackCount(); ++t) {
    if (!isScoreTrack(t)) continue;
    const TunewrightTrack& track = tunewrightTracks.track[t];
    bool answered = false;
    for (uint32_t b = 0; b < barCount(track); ++b) {
      const double score = track.barScore[b];
      if (score == kBarWithoutSolution) {
        if (Msgs_ReportErrorR(kMsgBarsWithoutRhythm) != 1) return false;
        answered = true;  // nothing further is looked at
        break;
      }
      if (score <= kVeryUncertainBar) {
        uncertain = true;
        break;  // the rest of this track need not be looked at
      }
    }
    if (answered) break;
  }
  return !uncertain || Msgs_ReportErrorR(kMsgUncertainRhythm) == 1;
}

bool scoreTracksHaveNotes() {
  for (uint32_t t = 0; t < trackCount(); ++t)
    if (isScoreTrack(t) && tunewrightTracks.track[t].nNotes > 0) return true;
  return false;
}

void assignStaveSlots() {
  g_numStavesPerSystem = 0;
  g_numTotalVoices = 0;
  for (uint32_t t = 0; t < trackCount(); ++t) {
    g_staveNumForTrack[t] = static_cast<int32_t>(g_numStavesPerSystem);
    if (!isScoreTrack(t)) continue;
    const uint32_t first = g_numStavesPerSystem;
    const int staves = scoreStavesOfTrack(t);
    for (int s = 0; s < staves; ++s) {
      g_trackForStaveNum[first + s] = static_cast<int32_t>(t);
      g_numVoices[first + s] = 1;  // every slot starts afresh
      ++g_numStavesPerSystem;
    }
    const TunewrightTrack& track = tunewrightTracks.track[t];
    for (uint32_t i = 0; i < track.nNotes; ++i) {
      const NotesFound& n = track.notes[i];
      if (n.voice > 1 || n.stave >= staves || !TQNotePresent(&n, static_cast<int>(t), -1.0f)) continue;
      uint8_t& voices = g_numVoices[first + n.stave];
      voices = std::max<uint8_t>(voices, static_cast<uint8_t>(n.voice + 1));
    }
    for (int s = 0; s < staves; ++s) g_numTotalVoices += g_numVoices[first + s];
  }
}

void addFillerNotes(FillerNotes* fillers) {
  const uint32_t saved = g_TQCurrentTrack;
  for (uint32_t t = 0; t < trackCount(); ++t) {
    TunewrightTrack& track = tunewrightTracks.track[t];
    if (!isScoreTrack(t) || track.nNotes == 0) continue;
    makeCurrent(t);
    if (barCount(track) == 0) continue;
    const uint32_t ownNotes = track.nNotes;
    // The fillers stand at the end of the bar that holds the track's last
    // note: barlines after it (the silence after a recording, a bar more
    // than the music) would make empty bars at the end of the score, which
    // the song loses once its barlines follow its notes again.
    float lastNoteEnd = 0.0f;
    for (uint32_t i = 0; i < ownNotes; ++i)
      if (TQNotePresent(&track.notes[i], static_cast<int>(t), -1.0f))
        lastNoteEnd = std::max(lastNoteEnd, track.notes[i].endTime);
    uint32_t lastBar = barCount(track) - 1;
    for (uint32_t b = 0; b < barCount(track); ++b)
      if (track.barlineTime[b] >= lastNoteEnd - static_cast<float>(track.sampleBlockDuration)) {
        lastBar = b;
        break;
      }
    const float lastBarline = track.barlineTime[lastBar];
    const float end = lastBarline + static_cast<float>(track.sampleBlockDuration);
    const int first = g_staveNumForTrack[t];
    {
      NTLockGuard hold(TQNotesGroupsNoiseMutex);
      for (int s = 0; s < scoreStavesOfTrack(t); ++s)
        for (int v = 0; v < g_numVoices[first + s]; ++v) {
          if (!TQAddNote(t)) continue;
          NotesFound& n = track.notes[track.nNotes - 1];
          setDefaultNoteProperties(&n, 1);
          n.startTime = n.harmonicStartTime = n.purifiedStartTime = lastBarline;
          n.endTime = n.harmonicEndTime = n.purifiedEndTime = end;
          n.origStartTime = n.origEndTime = -1.0f;
          n.pitch[0].midiPitch = track.notes[track.nNotes - 2].pitch[0].midiPitch;
          n.notation.noteCount = -1;
          n.notation.restCount = 0;
          n.chordBaseNote = -1.0f;
          n.stave = static_cast<uint8_t>(s);
          n.voice = static_cast<uint8_t>(v);
          ++fillers->added[t];
        }
    }
    if (fillers->added[t] == 0) continue;

    // Re-notating the bars must not turn the stems the user sees.
    std::vector<std::vector<uint8_t>> stems(ownNotes);
    for (uint32_t i = 0; i < ownNotes; ++i) {
      const TQNoteNotation& notation = track.notes[i].notation;
      if (notation.noteCount == -1 || notation.noteCount == 0 || !TQNotePresent(&track.notes[i], int(t), -1.0f))
        continue;
      for (int k = 0; k < std::min(notation.noteCount, kTQNotationMaxPieces); ++k)
        stems[i].push_back(notation.notes[k].stemDirection);
    }
    TQRhythm_ProcessBarlineChange(0, kRhythmKeepQuantising);
    // The fillers shape the last bar's rhythm but are not notated.
    for (uint32_t k = 0; k < fillers->added[t] && k < track.nNotes; ++k)
      track.notes[track.nNotes - 1 - k].notation.noteCount = -1;
    for (uint32_t i = 0; i < ownNotes && i < track.nNotes; ++i) {
      TQNoteNotation& notation = track.notes[i].notation;
      const int pieces = std::min<int>(notation.noteCount, static_cast<int>(stems[i].size()));
      for (int k = 0; k < pieces; ++k) notation.notes[k].stemDirection = stems[i][k];
    }
  }
  makeCurrent(saved);
}

void removeFillerNotes(const FillerNotes& fillers) {
  const uint32_t saved = g_TQCurrentTrack;
  for (uint32_t t = 0; t < trackCount(); ++t) {
    if (fillers.added[t] == 0) continue;
    TunewrightTrack& track = tunewrightTracks.track[t];
    makeCurrent(t);
    {
      NTLockGuard hold(TQNotesGroupsNoiseMutex);
      for (uint32_t k = 0; k < fillers.added[t]; ++k)
        if (track.nNotes > 0 && track.notes[track.nNotes - 1].notation.noteCount == -1) TQRemoveNote(t);
    }
    if (track.nNotes > 0) TQRhythm_ProcessNewNotes(track.nNotes - 1, kRhythmKeepQuantising | kRhythmRegularBarlines);
  }
  makeCurrent(saved);
}
