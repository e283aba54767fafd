// Track edits (see track_edits.h). The wave view's share of a change of
// track (scrolls, the track-change animation, window sizes) belongs to the
// wave view and is asked for through its calls; the song side is done here.
#include "song/track_edits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "FileExporting/midi_programs.h"
#include "audio_io/playback.h"
#include "audio_io/wave_export.h"
#include "audio_io/wave_loader.h"
#include "harmonics/group_copies.h"
#include "instruments/instrument_data.h"
#include "pitch/grid_driver.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "song/app_calls.h"
#include "song/bars.h"
#include "song/engine.h"
#include "song/engine_settings.h"
#include "song/ft_note_entries.h"
#include "song/harmonic_group.h"
#include "song/instrument_name.h"
#include "song/note_blocks.h"
#include "song/note_edits.h"
#include "song/note_order.h"
#include "song/note_queries.h"
#include "song/note_volume.h"
#include "song/sample_blocks.h"
#include "song/save_state.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/song_saves.h"
#include "song/time_edits.h"
#include "song/track_storage.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "song/work_files.h"
#include "spectrum/analysis_modes.h"

// Adds, selects, deletes, names and transposes tracks, and moves notes between them by hand or by
// recognised instrument. Many helpers it calls work on the current track, so functions set
// g_TQCurrentTrack for a while and restore it afterwards. Inserting or deleting a track shifts the
// indices behind it, and kept indices and references are corrected for that. Undo is stored before
// the first change, and changes to tracks and notes are made largely under
// TQNotesGroupsNoiseMutex. Display work goes through Waveview_Calls.
double g_TQMaxRecordingTime = 0;
int instDlgCaller = 0;
uint32_t g_TQNextFilenameIndex = 1;

namespace {

constexpr short kMsgTooManyTracks = 4023;
constexpr uint32_t kRhythmWholeTrack = 0x401;
constexpr uint32_t kDefaultBars = 30;  // length of a first track, in bars
constexpr int kCallerPiano = 4;        // a track made for the piano keyboard
constexpr int kCallerRecording = 3;
constexpr int kCallerImport = 2;
constexpr short kMsgRecordingName = 1723;  // pattern of a first recording's name
constexpr int kWaveviewAnalysedAudioButton = 4136;
constexpr uint8_t kNoteModeNotes = 4;
constexpr uint8_t kNoteModeBends = 8;

// The length in seconds, taken from the analysed blocks and not from the notes or barlines.
double trackDuration(const TunewrightTrack& t) { return t.nSampleBlocks * t.sampleBlockDuration; }

// A name that is too long is cut so that the closing zero still fits within
// kTQInstrumentNameLength.
void copyName(uint16_t* to, const char16_t* from) {
  size_t i = 0;
  for (; from[i] && i + 1 < kTQInstrumentNameLength; ++i) to[i] = from[i];
  to[i] = 0;
}

// The barline times and score start are taken over, but the bar scores start from zero.
void copyBarlines(TunewrightTrack& to, const TunewrightTrack& from) {
  std::memcpy(to.barlineTime, from.barlineTime, sizeof to.barlineTime);
  for (auto& score : to.barScore) score = 0;
  to.nBarlines = from.nBarlines;
  to.scoreStart = from.scoreStart;
}

// Works on the current track, so a caller with another track in mind switches first. The
// intermediate format is rebuilt from the note array before the rhythm is processed over the
// track's whole length; an empty track is left alone.
void redoRhythmOfCurrentTrack() {
  TunewrightTrack& t = TQCurrentTrack();
  if (t.nNotes == 0) return;
  if (!ensureTQNotesInChronologicalOrder(-1, {.assignChords = true, .decideChordUse = true})) {
    IRhythmStorage_CreateIntermediateFormatFromTQArray();
    TQRhythm_ProcessNoteChange(0, static_cast<float>(trackDuration(t)), kRhythmWholeTrack);
  }
}

}  // namespace

// The first match wins when several tracks share an instrument; -1 means there is none.
int TQTrackWithInstrumentId(uint16_t instrumentId) {
  for (uint32_t t = 0; t < tunewrightTracks.nTracks && t < kTQMaxTracks; ++t)
    if (tunewrightTracks.track[t].instrumentId == instrumentId) return static_cast<int>(t);
  return -1;
}

// Returns the new track's index, or -1 when the list is full or the source does not exist.
// `source` is a copy, so a caller that keeps its own index must raise it when the returned index
// is not above it, as TQSeparateInstruments does.
int TQCreateTrackForInstrument(uint16_t instrumentId, uint32_t source) {
  if (tunewrightTracks.nTracks >= kTQMaxTracks || source >= tunewrightTracks.nTracks) return -1;
  // Tracks stay in the order of their instruments' positions.
  const int position = TQInstrumentPositionFromId(instrumentId);
  uint32_t at = tunewrightTracks.nTracks;
  if (position >= 0) {
    // The place is behind the track with the highest position below the new one. With positions 2,
    // 5 and 9, an instrument at position 6 goes to index 2. An instrument without a position goes
    // to the end, and tracks without one are passed over in the search.
    int best = -1;
    at = 0;
    for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t) {
      const int p = TQInstrumentPositionFromId(tunewrightTracks.track[t].instrumentId);
      if (p < position && p > best) {
        best = p;
        at = t + 1;
      }
    }
  }
  // Read before the insertion, while the current index still means the same track.
  const double duration = trackDuration(TQCurrentTrack());
  TQAddTrack(at, {.initialiseWave = true});
  // Tracks from `at` on have moved up by one, so both indices must follow before the array is read
  // again: with at 1, a source of 2 becomes 3.
  if (source >= at) ++source;
  if (g_TQCurrentTrack >= at) ++g_TQCurrentTrack;
  TunewrightTrack& t = tunewrightTracks.track[at];
  const TunewrightTrack& s = tunewrightTracks.track[source];
  t.instrumentId = instrumentId;
  t.timeSigNumerator = s.timeSigNumerator;
  t.timeSigDenominator = s.timeSigDenominator;
  t.commonTimeSymbol = s.commonTimeSymbol;
  t.flags = static_cast<uint8_t>((t.flags & ~kTQTrackFixedBarlines) | kTQTrackScoreStartsAtZero);
  // The new track uses the source's wave instead of its own, and removeWavesFromSong leaves the
  // samples alone for a track that is not the owner.
  t.waveOwner = static_cast<uint8_t>(source);
  const char16_t* described = TQInstrumentDescriptionName(instrumentId);
  char16_t name[kTQInstrumentNameLength];
  if (described && described[0]) {
    copyName(t.instrumentName, described);
  } else if (instrumentId == 0) {
    copyName(t.instrumentName, u"Unset");
  } else {
    // The number is the track count after the insertion, so a third track without a described
    // instrument is called "Inst 3".
    const char* ascii = "Inst ";
    size_t i = 0;
    for (; ascii[i]; ++i) name[i] = static_cast<char16_t>(ascii[i]);
    const std::string digits = std::to_string(tunewrightTracks.nTracks);
    for (char c : digits) name[i++] = static_cast<char16_t>(c);
    name[i] = 0;
    copyName(t.instrumentName, name);
  }
  // addTimeToSong lengthens the current track, so the new track takes that place for the call.
  const uint32_t previous = g_TQCurrentTrack;
  g_TQCurrentTrack = at;
  addTimeToSong(0, static_cast<float>(duration), true);
  g_TQCurrentTrack = previous;
  // Done after the time was added, so that the source's barlines are what remains.
  copyBarlines(t, tunewrightTracks.track[source]);
  return static_cast<int>(at);
}

// Settles the checks, the instrument choice and undo before the track is made, so a refused or
// cancelled call adds no track. `index` may equal the track count, which appends.
bool TQInsertNewTunewrightTrack(uint32_t index, NewTrackOptions options, int caller) {
  const bool addTime = options.addTime, ownsWave = options.ownsWave, skipDialogs = options.skipDialogs;
  g_TQDraggingObject = 0;
  if ((TQRecording() && !g_TQVSTPluginMode && !g_TQMIDIDriverMode) || TQPlaying(false) ||
      index > tunewrightTracks.nTracks)
    return false;
  if (tunewrightTracks.nTracks >= kTQMaxTracks) {
    Msgs_Report(0, kMsgTooManyTracks);
    return false;
  }
  // The name stays "none chosen" unless a dialog or the caller chooses one;
  // only the application asks.
  const char16_t* chosen = nullptr;
  if (g_TQApplicationActive) {
    instDlgCaller = caller >= 0 ? caller : (addTime ? kCallerRecording : kCallerImport);
    // The piano's name is set before the dialog runs, so it holds when dialogs are skipped and can
    // be replaced through the pointer otherwise.
    if (instDlgCaller == kCallerPiano) chosen = u"Piano";
    if (!skipDialogs && !App_Calls().TQChooseNewTrackInstrument(instDlgCaller, &chosen)) return false;
    // A first recording names the song's exports after its number.
    if (instDlgCaller == kCallerRecording && tunewrightTracks.nTracks == 0) {
      char16_t pattern[kPathMax] = {};
      char16_t name[kPathMax] = {};
      UniLoadString(hInst, kMsgRecordingName, pattern, kPathMax);
      _Uni_sprintf(name, kPathMax, pattern, static_cast<int>(g_TQNextFilenameIndex++));
      TQSetExportNamesFromProject(name);
    }
  }
  // With no tracks yet there is no earlier state to store.
  if (tunewrightTracks.nTracks > 0) Waveview_Calls().updateTQUndoBuffer(nullptr);

  {
    NTLockGuard lock(TQNotesGroupsNoiseMutex);
    TQAddTrack(index, {.initialiseWave = true});
    TunewrightTrack& t = tunewrightTracks.track[index];
    if (!ownsWave) t.waveOwner = kTQNoWaveOwner;
    // A track made for the piano has fixed barlines from the start; a recorded one takes them on
    // when another track already has them.
    bool fixed = caller == kCallerPiano;
    if (caller == kCallerRecording)
      for (uint32_t other = 0; other < tunewrightTracks.nTracks; ++other)
        if (other != index && (tunewrightTracks.track[other].flags & kTQTrackFixedBarlines)) fixed = true;
    t.flags = static_cast<uint8_t>(fixed ? (t.flags | kTQTrackFixedBarlines) : (t.flags & ~kTQTrackFixedBarlines));
    g_TQPlaceObject = 0;
    Waveview_Calls().CreateWaveview();
    // Cleared so that later edits treat the work wave and the high-resolution table as present;
    // with these flags set, removeTimeFromSong would pass both by.
    t.flags &= static_cast<uint8_t>(~(kTQTrackNoHiresTable | kTQTrackNoWorkWave));
    char16_t stale[kPathMax];
    // A file left at this index by an earlier track would otherwise be taken for the new one's.
    TQMakeWorkFilePath(stale, index, kTQSkeletonWaveExt);
    if (File_Exists(stale)) File_Delete(stale);

    // The naming and the time added below act on the current track, so the switch has to come
    // before them.
    TQSetCurrentTunewrightTrack(index, false);
    if (chosen) {
      copyName(tunewrightTracks.track[index].instrumentName, chosen);
      setTQInstrumentName(nullptr, 0, false);
    }
    if (addTime) {
      const uint32_t longest = calcLongestTrack();
      uint32_t tempo = 0, bars = 0;
      // Tempo and length follow the longest track when it is another one with at least two
      // barlines. Otherwise there is nothing to go by, and the metronome tempo and the default
      // number of bars are used.
      if (longest == index || tunewrightTracks.nTracks < 2 || tunewrightTracks.track[longest].nBarlines < 2) {
        tempo = g_TQMetronomeTempo;
        bars = kDefaultBars;
      } else {
        tempo = TQCalcSongTempo();
        bars = tunewrightTracks.track[longest].nBarlines;
      }
      const double numerator = t.timeSigNumerator > 0 ? t.timeSigNumerator : 4;
      const double denominator = t.timeSigDenominator > 0 ? t.timeSigDenominator : 4;
      // Seconds in one bar: the numerator turned into quarter notes, times the length of a
      // quarter. 4/4 at 120 gives 2 s and 6/8 at 120 gives 1.5 s. The lower limit on the tempo
      // avoids a division by zero.
      const double bar = numerator * 4.0 / denominator * 60.0 / std::max<uint32_t>(1, tempo);
      // A recording limit replaces the bar count with the whole bars that fit, but at least one:
      // 45 s with bars of 2 s gives 22.
      if (g_TQMaxRecordingTime > 0) bars = std::max<uint32_t>(1, static_cast<uint32_t>(g_TQMaxRecordingTime / bar));
      g_TQTempo = tempo;
      addTimeToSong(0, static_cast<float>(bars * bar), true);
      // Set after the time was added: one barline, at the end of the first bar, with the score
      // starting at 0.
      t.nBarlines = 1;
      t.barlineTime[0] = static_cast<float>(bar);
      t.scoreStart = 0;
      IRhythmStorage_CreateIntermediateFormatFromTQArray();
    }
  }
  currTQUndoStored = false;
  Waveview_Calls().TQRedrawWaveviewWhole();
  return true;
}

// Refuses while recording or playing and for an index out of range. The order matters: what
// depends on the old track is read and closed before g_TQCurrentTrack changes, and the new track's
// data is opened after it. Switching to the track that is already current still reloads it and
// clears the note selection.
bool TQSetCurrentTunewrightTrack(uint32_t track, bool) {
  if (TQRecording() || TQPlaying(false) || track >= tunewrightTracks.nTracks) return false;
  const uint32_t previous = g_TQCurrentTrack;
  // The harmonic groups of the first track are shown only while the
  // analysis keeps them; with notes made straight away there are none, and
  // the notes are what the view shows and edits.
  Waveview_Calls().setHiresInLoresDisplay(!g_TQStraightToNotes && track == 0);
  TQStopTempPlayback();
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  // The selection is carried over as a bar position, because the same bar may lie at another time
  // in the new track. It must be worked out while the old barlines are still current.
  const float barStart = g_TQSelectedTimeStart >= 0 ? calcFloatBarFromTime(g_TQSelectedTimeStart) : -1.0f;
  // Must come before the index changes, while the current track is still the one whose table is
  // open.
  TQCloseFTDataForTunewrightTrack(false);
  g_TQCurrentTrack = track;
  const TunewrightTrack& t = TQCurrentTrack();
  g_TQRipCutMonophonic = false;
  Waveview_Calls().setNoteMode((t.flags & kTQTrackAnalysedAudio) ? kNoteModeBends : kNoteModeNotes, false);
  TQSetupRedrawDataForOriginalWave();
  Waveview_Calls().TQEnableSensitivitySlider();
  TQOpenFTDataForTunewrightTrack(track);
  setTQInstrumentName(nullptr, 0, false);
  if (!g_TQMIDIDriverMode && !g_TQCapturingVSTWave) g_TQTempo = TQCalcSongTempo();
  IRhythmStorage_CreateIntermediateFormatFromTQArray();
  // The wave view's button for analysed audio works only on such a track.
  Icon_SetShade(waveviewBar, kWaveviewAnalysedAudioButton, !(t.flags & kTQTrackAnalysedAudio));
  TQClearNoteSelection(true);
  g_TQnSelectedBarlines = 0;
  if (!g_TQMultitrackTimeSelection) {
    if (barStart < 0) {
      g_TQSelectedTimeStart = g_TQSelectedTimeEnd = -1;
      g_TQUsingTimeSelection = false;
    } else {
      const float at = calcTimeFromFloatBar(barStart);
      // Only the start is carried over, so a selected range becomes a single point; one at or past
      // the new track's end is dropped.
      g_TQSelectedTimeStart = g_TQSelectedTimeEnd = at;
      g_TQUsingTimeSelection = true;
      if (at >= trackDuration(t)) {
        g_TQSelectedTimeStart = g_TQSelectedTimeEnd = -1;
        g_TQUsingTimeSelection = false;
      }
    }
  }
  if (previous != track) Waveview_Calls().TQWaveviewTrackChanged(previous, track);
  Waveview_Calls().TQRedrawWaveviewWhole();
  return true;
}

// The last remaining track cannot be deleted. With storeUndo false, the caller must have stored
// the undo state itself, as the deletion of several tracks does.
bool TQDeleteTunewrightTrack(uint32_t track, bool storeUndo) {
  if (track >= tunewrightTracks.nTracks || tunewrightTracks.nTracks <= 1) return false;
  TQStopTempPlayback();
  if (storeUndo) {
    TQundonoteslist* list =
        Waveview_Calls().initNotesList(track, 0, static_cast<int32_t>(tunewrightTracks.track[track].nNotes) - 1);
    Waveview_Calls().updateTQUndoBuffer(list);
    Waveview_Calls().freeNotesList(list);
  }
  {
    NTLockGuard lock(TQNotesGroupsNoiseMutex);
    TQRemoveTrack(track);
  }
  g_TQCurrentTrack = 0;  // a valid track while the new current one is made
  // The track before the deleted one becomes current, or the new first one when track 0 went.
  TQSetCurrentTunewrightTrack(track > 0 ? track - 1 : 0, false);
  if (storeUndo) currTQUndoStored = false;
  Waveview_Calls().TQRedrawWaveviewWhole();
  return true;
}

void TQDeleteSelectedTunewrightTracks() {
  // One undo entry gathers all selected tracks before the first goes, so the deletions are undone
  // together.
  TQundonoteslist* list = Waveview_Calls().initNotesList(g_TQCurrentTrack, -1, -1);
  for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t)
    if (g_TQSelectedTrack[t]) Waveview_Calls().addToNotesList(list, t, -1);
  Waveview_Calls().updateTQUndoBuffer(list);
  Waveview_Calls().freeNotesList(list);
  while (tunewrightTracks.nTracks > 1) {
    // Indices shift with each deletion, so the first selected track is looked up anew instead of
    // walking the list. The loop ends when none is selected, one track remains or a deletion is
    // refused.
    const int selected = TQFirstTunewrightTrackSelected();
    if (selected < 0 || !TQDeleteTunewrightTrack(static_cast<uint32_t>(selected), false)) break;
  }
  currTQUndoStored = false;
}

void setTQInstrumentName(const uint16_t* name, int, bool redoRhythm) {
  // An unchanged name ends here, which also spares the rhythm the work.
  if (nameTQCurrentTrackInstrument(name) == InstrumentNaming::kUnchanged) return;
  if (redoRhythm) redoRhythmOfCurrentTrack();
}

// Runs in two passes: all selected tracks get their name first, and only then is the rhythm redone
// for those with notes. A null name changes nothing.
void setTQInstrumentNames(const uint16_t* name) {
  if (!name) return;
  const uint32_t current = g_TQCurrentTrack;
  for (uint32_t tr = 0; tr < tunewrightTracks.nTracks; ++tr) {
    if (!g_TQSelectedTrack[tr]) continue;
    if (tr == current) {
      setTQInstrumentName(name, 0, false);
    } else {
      size_t i = 0;
      for (; name[i] && i + 1 < kTQInstrumentNameLength; ++i) tunewrightTracks.track[tr].instrumentName[i] = name[i];
      tunewrightTracks.track[tr].instrumentName[i] = 0;
    }
  }
  for (uint32_t tr = 0; tr < tunewrightTracks.nTracks; ++tr) {
    if (!g_TQSelectedTrack[tr] || tunewrightTracks.track[tr].nNotes == 0) continue;
    // redoRhythmOfCurrentTrack looks only at the current track, so the index walks through the
    // selected ones and is restored after the loop.
    g_TQCurrentTrack = tr;
    redoRhythmOfCurrentTrack();
  }
  g_TQCurrentTrack = current;
}

void DoTQTranspose(bool, uint32_t track, float semitones) {
  if (track >= tunewrightTracks.nTracks) return;
  const uint32_t previous = g_TQCurrentTrack;
  g_TQCurrentTrack = track;
  TunewrightTrack& t = TQCurrentTrack();
  // The limits come from the editor's frequency range, in semitones relative to 440 Hz like the
  // shifted pitches below.
  const float lowest = getSemitoneFromFrequency(static_cast<float>(g_TQEditor_MinFrequency), 440.0f);
  const float highest = getSemitoneFromFrequency(static_cast<float>(g_TQEditor_MaxFrequency), 440.0f);
  for (uint32_t n = 0; n < t.nNotes; ++n) {
    for (int p = 0; p < t.notes[n].nPitches; ++p) {
      NotesFound& note = t.notes[n];
      const float old = note.pitch[p].frequency;
      const float s = getFloatSemitoneFromFrequency(old, 440.0f) + semitones;
      // A pitch that would leave the range stays as it was while the others move. Written as !(old
      // > 0), the test also skips a frequency that is not a number.
      if (s < lowest || s > highest || !(old > 0)) continue;
      // The note is kept as it was before its pitch is overwritten on the next line.
      g_TQOriginalNote = note;
      note.pitch[p].frequency = getFrequencyFromFloatSemitone(s, 440.0f);
      note.pitch[p].midiPitch = getSemitoneFromFrequency(note.pitch[p].frequency, 440.0f);
      // The bend edit reaches up to the next note's start; the last note has no successor and uses
      // its own end.
      const float e = n + 1 < t.nNotes ? t.notes[n + 1].harmonicStartTime : note.harmonicEndTime;
      freeHarmonicGroupCopy();
      // The blocks must be remembered before the bend shift changes them, and the copy from the
      // previous pitch is freed first.
      rememberOriginalBlocks(&note, note.harmonicStartTime, e);
      // The shift is the logarithm of the frequency ratio, so it fits bends at any pitch: an
      // octave up gives about 0.693.
      adjustTQBendFrequencies(&note, p, note.harmonicStartTime, e, std::log(note.pitch[p].frequency) - std::log(old));
      // Without a harmonic group the pitch lives in the frequency-table blocks, so the changed
      // blocks are written back to disk.
      if (!note.pitch[p].harmonicGroup) updateBlocksToDisc(note.harmonicStartTime, e);
    }
  }
  g_TQCurrentTrack = previous;
}

namespace {

constexpr short kMsgNothingToSeparate = 4073;
constexpr short kMsgNothingIdentified = 4074;
constexpr uint16_t kNoInstrument = 0xFFFF;

// Pastes the selected notes of the current track (once per note) into
// track `target`; true when every one was pasted.
bool pasteSelectionInto(uint32_t target, const std::vector<TQSelectedNote>& selection, double duration) {
  const uint32_t source = g_TQCurrentTrack;
  TunewrightTrack& s = tunewrightTracks.track[source];
  // The notes are copied out before the current track changes. The selection can name a note more
  // than once, for instance for several of its pitches, and `seen` keeps it from being pasted
  // twice.
  std::vector<NotesFound> notes;
  std::vector<int32_t> seen;
  for (const TQSelectedNote& entry : selection) {
    if (entry.note < 0 || static_cast<uint32_t>(entry.note) >= s.nNotes) continue;
    if (std::find(seen.begin(), seen.end(), entry.note) != seen.end()) continue;
    seen.push_back(entry.note);
    notes.push_back(s.notes[entry.note]);
  }
  g_TQCurrentTrack = target;
  TunewrightTrack& t = TQCurrentTrack();
  // The target is lengthened at its end only when it falls short by more than half a block, as a
  // smaller gap would add nothing in addTimeToSong.
  if (trackDuration(t) < duration - t.sampleBlockDuration / 2)
    addTimeToSong(static_cast<float>(trackDuration(t)), static_cast<float>(duration - trackDuration(t)), true);
  bool all = true;
  float latest = 0;
  const bool removeDecay = !(t.flags & kTQTrackAnalysedAudio);
  for (const NotesFound& n : notes) {
    // The paste stands before `&& all`, so the remaining notes are still tried after one has
    // failed.
    all = Waveview_Calls().pasteRelativeNoteToTime(&n, 0, true, removeDecay) && all;
    latest = std::max(latest, n.endTime);
  }
  // The target keeps its own barlines as long as they reach the end of the latest pasted note.
  if (t.nBarlines == 0 || t.barlineTime[t.nBarlines - 1] < latest) copyBarlines(t, s);
  if (!ensureTQNotesInChronologicalOrder(static_cast<int>(target), {.assignChords = true, .decideChordUse = true})) {
    IRhythmStorage_CreateIntermediateFormatFromTQArray();
    TQRhythm_ProcessNoteChange(0, static_cast<float>(trackDuration(t)), kRhythmWholeTrack);
  }
  g_TQCurrentTrack = source;
  return all;
}

}  // namespace

// With no other track selected, a new one is made right behind the current track and becomes the
// target. An empty selection counts as done.
bool moveSelectedNotesToSelectedTracks(bool copy, bool storeUndo) {
  if (!g_TQSelectedNotes || g_TQnSelectedNotes == 0 || tunewrightTracks.nTracks == 0) return true;
  if (storeUndo) {
    TQundonoteslist* list = Waveview_Calls().initNotesList(g_TQCurrentTrack, -1, -1);
    for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t)
      if (t != g_TQCurrentTrack && g_TQSelectedTrack[t]) Waveview_Calls().addToNotesList(list, t, -1);
    Waveview_Calls().updateTQUndoBuffer(list);
    Waveview_Calls().freeNotesList(list);
  }
  bool allPasted = true;
  {
    NTLockGuard lock(TQNotesGroupsNoiseMutex);
    const uint32_t current = g_TQCurrentTrack;
    const double duration = trackDuration(TQCurrentTrack());
    bool other = false;
    // The current track does not count as a target even when it is selected.
    for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t) other |= t != current && g_TQSelectedTrack[t];
    if (!other) {
      if (tunewrightTracks.nTracks >= kTQMaxTracks) {
        Msgs_Report(0, kMsgTooManyTracks);
        return false;
      }
      // Placed behind the current track, so that `current` keeps its meaning and needs no
      // correction.
      TQAddTrack(current + 1, {.initialiseWave = true});
      TunewrightTrack& made = tunewrightTracks.track[current + 1];
      const TunewrightTrack& from = tunewrightTracks.track[current];
      made.waveOwner = static_cast<uint8_t>(current);
      made.timeSigNumerator = from.timeSigNumerator;
      made.timeSigDenominator = from.timeSigDenominator;
      made.commonTimeSymbol = from.commonTimeSymbol;
      made.flags = static_cast<uint8_t>((made.flags & ~kTQTrackFixedBarlines) | (from.flags & kTQTrackFixedBarlines));
      std::memcpy(made.instrumentName, from.instrumentName, sizeof made.instrumentName);
      const uint32_t previous = g_TQCurrentTrack;
      g_TQCurrentTrack = current + 1;
      addTimeToSong(0, static_cast<float>(duration), true);
      g_TQCurrentTrack = previous;
      copyBarlines(made, from);
      // Selecting just the new track lets the paste loop below serve both cases.
      for (uint32_t t = 0; t < kTQMaxTracks; ++t) g_TQSelectedTrack[t] = t == current + 1;
    }
    // The pastes get their own copy of the list, so changes to the global selection meanwhile
    // cannot disturb them.
    const std::vector<TQSelectedNote> selection(g_TQSelectedNotes, g_TQSelectedNotes + g_TQnSelectedNotes);
    for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t)
      if (t != current && g_TQSelectedTrack[t]) allPasted = pasteSelectionInto(t, selection, duration) && allPasted;
    g_TQCurrentTrack = current;
    IRhythmStorage_CreateIntermediateFormatFromTQArray();
    TQSetupRedrawDataForOriginalWave();
  }
  Waveview_Calls().TQEnableSensitivitySlider();
  // The originals go only when every copy was made: nothing is lost.
  if (!copy && allPasted) {
    NTLockGuard lock(TQNotesGroupsNoiseMutex);
    TQDeleteSelectedNotes(nullptr, nullptr);
    TQClearNoteSelection(true);
  }
  currTQUndoStored = false;
  Waveview_Calls().TQRedrawWaveviewWhole();
  return true;
}

// Moves through moveSelectedNotesToSelectedTracks with the target as the one selected track. A
// flag on the notes travels with the pasted copies, so they can be found and selected in the
// target, where their indices are not known beforehand.
bool moveSelectedNotesToTrack(uint32_t target, bool copy, bool storeUndo) {
  if (target >= tunewrightTracks.nTracks) return false;
  TunewrightTrack& t = tunewrightTracks.track[target];
  // Marks already in the target would be mistaken for newly moved notes, so they are cleared
  // first.
  for (uint32_t n = 0; n < t.nNotes; ++n) t.notes[n].noteFlags &= static_cast<uint8_t>(~kTQNoteMovingBetweenTracks);
  TunewrightTrack& current = TQCurrentTrack();
  for (uint32_t s = 0; g_TQSelectedNotes && s < g_TQnSelectedNotes; ++s) {
    const int32_t n = g_TQSelectedNotes[s].note;
    if (n >= 0 && static_cast<uint32_t>(n) < current.nNotes) current.notes[n].noteFlags |= kTQNoteMovingBetweenTracks;
  }
  // The user's track selection is replaced only for the length of the move.
  bool saved[kTQMaxTracks];
  std::memcpy(saved, g_TQSelectedTrack, sizeof saved);
  for (uint32_t i = 0; i < kTQMaxTracks; ++i) g_TQSelectedTrack[i] = i == target;
  const bool result = moveSelectedNotesToSelectedTracks(copy, storeUndo);
  std::memcpy(g_TQSelectedTrack, saved, sizeof saved);
  // Marks left on notes that stayed are cleared.
  for (uint32_t n = 0; n < current.nNotes; ++n)
    current.notes[n].noteFlags &= static_cast<uint8_t>(~kTQNoteMovingBetweenTracks);
  uint32_t newTarget = target;
  // A track left without notes is deleted, unless it is the only one. A target behind it then
  // moves down: with target 3 and track 1 emptied, the new target is 2.
  if (current.nNotes == 0 && tunewrightTracks.nTracks > 1) {
    const uint32_t emptied = g_TQCurrentTrack;
    if (TQDeleteTunewrightTrack(emptied, false) && target > emptied) --newTarget;
  }
  // The switch clears the note selection, so the moved notes are selected only after it.
  TQSetCurrentTunewrightTrack(newTarget, false);
  TunewrightTrack& moved = tunewrightTracks.track[newTarget];
  for (uint32_t n = 0; n < moved.nNotes; ++n)
    if (moved.notes[n].noteFlags & kTQNoteMovingBetweenTracks) {
      moved.notes[n].noteFlags &= static_cast<uint8_t>(~kTQNoteMovingBetweenTracks);
      Waveview_Calls().TQAddNoteSelection(static_cast<int32_t>(n), false);
    }
  Waveview_Calls().TQRedrawWaveviewWhole();
  return result;
}

void TQSeparateInstruments() {
  if (tunewrightTracks.nTracks == 0 || TQRecording()) return;
  TQStopTempPlayback();
  uint32_t source = g_TQCurrentTrack;
  TunewrightTrack* s = &tunewrightTracks.track[source];
  // A note's instrument is the first candidate of its first pitch's harmonic group; a note without
  // pitches or group gives kNoInstrument.
  auto bestCandidate = [](const NotesFound& n) -> uint16_t {
    const HarmonicGroup* g = n.nPitches > 0 ? n.pitch[0].harmonicGroup : nullptr;
    return g ? g->candidates[0].instrumentId : kNoInstrument;
  };
  // Both counts are made before undo and the selection are touched, so a track with nothing to
  // separate is left unchanged apart from a message.
  uint32_t present = 0, identified = 0;
  for (uint32_t n = 0; n < s->nNotes; ++n) {
    if (!TQNotePresent(&s->notes[n], -1, -1.0f)) continue;
    ++present;
    const uint16_t id = bestCandidate(s->notes[n]);
    if (id != 0 && id != kNoInstrument) ++identified;
  }
  if (present == 0) {
    Msgs_Report(0, kMsgNothingToSeparate);
    return;
  }
  if (identified == 0) {
    Msgs_Report(0, kMsgNothingIdentified);
    return;
  }
  // Every track goes into the undo list, because notes may be pasted into any of them and all are
  // reordered at the end.
  TQundonoteslist* list = Waveview_Calls().initNotesList(source, -1, -1);
  for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t) Waveview_Calls().addToNotesList(list, t, -1);
  Waveview_Calls().updateTQUndoBuffer(list);
  Waveview_Calls().freeNotesList(list);
  TQClearNoteSelection(true);
  {
    NTLockGuard lock(TQNotesGroupsNoiseMutex);
    uint32_t i = 0;
    // `i` advances only when a note stays. After a deletion the next note has moved to this index.
    while (i < s->nNotes) {
      const NotesFound& note = s->notes[i];
      const uint16_t id = bestCandidate(note);
      // Notes of no instrument stay where they are.
      if (!TQNotePresent(&note, -1, -1.0f) || id == kNoInstrument || id == s->instrumentId) {
        ++i;
        continue;
      }
      int target = TQTrackWithInstrumentId(id);
      if (target < 0) {
        target = TQCreateTrackForInstrument(id, source);
        // No track could be made for this instrument, so the note stays and the others are still
        // tried.
        if (target < 0) {
          ++i;
          continue;
        }
        // A track inserted at or before the source moves it up by one; the index and the pointer
        // must both follow before the note is read again.
        if (static_cast<uint32_t>(target) <= source) ++source;
        s = &tunewrightTracks.track[source];
      }
      // Copied by value, since `note` was bound before a possible insertion and the paste works on
      // another track.
      const NotesFound copied = s->notes[i];
      g_TQCurrentTrack = static_cast<uint32_t>(target);
      const bool removeDecay = !(TQCurrentTrack().flags & kTQTrackAnalysedAudio);
      const bool pasted = Waveview_Calls().pasteRelativeNoteToTime(&copied, 0, true, removeDecay);
      // Restored before the deletion, which is given only a note index and so needs the source to
      // be current.
      g_TQCurrentTrack = source;
      // The note leaves its track only when its copy was made.
      if (pasted)
        TQDeleteNote(i, TQRemovedGroup::Freed);
      else
        ++i;
    }
    for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t) {
      g_TQCurrentTrack = t;
      // The ordering stands first in the condition, so it runs for all tracks; the rhythm is left
      // out for tracks of analysed audio.
      if (!ensureTQNotesInChronologicalOrder(static_cast<int>(t), {.assignChords = true, .decideChordUse = true}) &&
          !(tunewrightTracks.track[t].flags & kTQTrackAnalysedAudio)) {
        IRhythmStorage_CreateIntermediateFormatFromTQArray();
        TQRhythm_ProcessNoteChange(0, static_cast<float>(trackDuration(tunewrightTracks.track[t])), kRhythmWholeTrack);
      }
    }
    g_TQCurrentTrack = source;
    if (tunewrightTracks.track[source].flags & kTQTrackAnalysedAudio) TQEnableAllInstruments();
    Waveview_Calls().setScaleMode(32, false);
    IRhythmStorage_CreateIntermediateFormatFromTQArray();
  }
  // When the source holds analysed audio, the view moves on to the first track that does not, if
  // there is one.
  if (tunewrightTracks.track[source].flags & kTQTrackAnalysedAudio)
    for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t)
      if (!(tunewrightTracks.track[t].flags & kTQTrackAnalysedAudio)) {
        TQSetCurrentTunewrightTrack(t, false);
        break;
      }
  Waveview_Calls().TQEnableSensitivitySlider();
  currTQUndoStored = false;
  Waveview_Calls().TQRedrawWaveviewWhole();
}
