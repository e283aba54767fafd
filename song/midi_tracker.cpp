// The MIDI note tracker: each sounding key is one map entry, bound to one
// song note of the current track from the first update on (see
// song/midi_tracker.h).

#include "harmonics/note_cuts.h"
#include "song/midi_tracker.h"

#include "audio_io/midi.h"

#include <algorithm>

#include "song/note_edits.h"
#include "song/note_queries.h"
#include "song/note_storage.h"
#include "song/note_volume.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "song/time_edits.h"

// Turns timed note-on, note-off and update calls into notes of the current track. The controller
// passes each event to its tracker, which lengthens the song if needed, edits its map of sounding
// keys and then lets UpdateTunewright write the changes to the track. Map entries hold plain
// indexes into the track that g_TQCurrentTrack names, so the tracker must be emptied by
// StartFileInput before another track is filled, and told through SwapNote when notes trade
// places. The controller exists between initialiseMIDILiveInput and deinitialiseMIDILiveInput.
MIDILivePortCntrl* g_TQMIDILivePortCntrl = nullptr;

namespace {

// A note lasts at least this long, so that a key tapped shows.
constexpr double kMinNoteSeconds = 0.15;
// The song always reaches this far past the newest event.
constexpr double kLeadSeconds = 0.2;
// The controller's input mode while a file's notes are replayed.
constexpr uint8_t kFileInput = 1;
// Velocity of a pitch whose key has no entry any more.
constexpr uint32_t kReleasedVelocity = 72;

// Starts and ends are put on sample-block times before they are stored, so the comparisons of ends
// below work on one grid.
float align(double time) { return static_cast<float>(alignTimeToSampleBlock(time)); }

}  // namespace

// ---- Tracker ----

int32_t MIDILiveCurrentlyPlayingNotes::AddNote(float time, uint32_t key, uint32_t velocity) {
  const float a = align(time);
  controller->AddTunewrightTime(align(static_cast<double>(time) + kLeadSeconds));
  key &= 127;
  auto held = std::find_if(playingNotes.begin(), playingNotes.end(),
                           [key](const auto& entry) { return entry.second.pitch == key; });
  if (held != playingNotes.end()) {
    // The entry keeps its first start and velocity: note-ons at 1.0 and 1.5 with a note-off at 2.0
    // give one note from 1.0 to 2.0.
    held->second.end = 0.0f;  // a repeated note-on keeps the note sounding
  } else {
    CurrentlyPlayingNote n;
    n.pitch = key;
    n.start = a;
    n.velocity = velocity;
    // Keys pressed together share an aligned start, so the map must accept equal keys; it keeps
    // them in the order played.
    playingNotes.emplace(a, n);
  }
  keyHeld[key] = 1;
  // The new entry is not in the track yet, so this same call makes its song note.
  return UpdateTunewright(time);
}

int32_t MIDILiveCurrentlyPlayingNotes::EndNote(float time, uint32_t key) {
  const float a = align(time);
  controller->AddTunewrightTime(align(static_cast<double>(time) + kLeadSeconds));
  key &= 127;
  keyHeld[key] = 0;
  auto held = std::find_if(playingNotes.begin(), playingNotes.end(),
                           [key](const auto& entry) { return entry.second.pitch == key; });
  // A tap with both events at 1.0 ends at max(1.0, 1.15) = 1.15. When the key has no entry nothing
  // is ended, but the other sounding notes are still updated below.
  if (held != playingNotes.end())
    held->second.end = std::max(a, align(static_cast<double>(held->second.start) + kMinNoteSeconds));
  return UpdateTunewright(time);
}

int32_t MIDILiveCurrentlyPlayingNotes::UpdateTunewright(float time) {
  const uint32_t track = g_TQCurrentTrack;
  int32_t result = -1;
  if (!playingNotes.empty()) {
    const CurrentlyPlayingNote& first = playingNotes.begin()->second;
    // The note count is the index that the first entry's note will get if it is appended in the
    // loop below.
    result = first.inTrack ? first.noteIndex : static_cast<int32_t>(tunewrightTracks.track[track].nNotes);
  }
  const float a = align(time);
  controller->AddTunewrightTime(align(static_cast<double>(time) + kLeadSeconds));
  for (auto it = playingNotes.begin(); it != playingNotes.end();) {
    CurrentlyPlayingNote& n = it->second;
    const float s = n.start;
    float e = n.end;
    // This end is provisional and stays out of n.end, which must remain 0 while the key is down. A
    // note begun at 1.0 ends at 1.15 when updated at 1.05, and at 1.5 when updated at 1.5.
    if (e == 0.0f) e = std::max(a, align(static_cast<double>(s) + kMinNoteSeconds));
    if (s > e) e = align(static_cast<double>(s) + kMinNoteSeconds);
    if (n.inTrack) {
      result = n.noteIndex;
      // After StartFileInput(true) a held note keeps the end it was created with until EndNote
      // sets n.end; its index is returned all the same.
      if (n.end != 0.0f || !controller->HeldNotesWait()) updateNoteEnd(static_cast<uint32_t>(n.noteIndex), e);
    } else if (TQAddNote(track)) {
      // A note that could not be added leaves the entry unbound: it is
      // tried again on the next update and never points at another note.
      TunewrightTrack& t = tunewrightTracks.track[track];
      const uint32_t index = t.nNotes - 1;
      NotesFound& note = t.notes[index];
      note.startTime = s;
      note.endTime = e;
      // Starting from no pitches puts the key in slot 0 and keeps addPitchToNote from matching or
      // counting earlier contents.
      note.nPitches = 0;
      addPitchToNote(index, n.pitch);
      updateNote(index, s, e);
      n.inTrack = 1;
      n.noteIndex = static_cast<int32_t>(index);
      result = n.noteIndex;
    }
    // A released entry is erased only after its note was written, because
    // updateAmplitudesAndFrequencies looks up the velocity in this map and would otherwise fall
    // back to kReleasedVelocity.
    if (n.end != 0.0f)
      it = playingNotes.erase(it);
    else
      ++it;
  }
  return result;
}

void MIDILiveCurrentlyPlayingNotes::SwapNote(uint32_t a) {
  if (playingNotes.empty()) return;
  const TunewrightTrack& t = tunewrightTracks.track[g_TQCurrentTrack];
  if (a + 1 >= t.nNotes) return;
  // Both entries are found before either index changes.
  auto find = [this](uint32_t index, float start) {
    // Several entries may have the same start, as in a chord, so the note index decides among
    // them.
    for (auto it = playingNotes.lower_bound(start); it != playingNotes.end() && it->second.start == start; ++it)
      if (it->second.noteIndex == static_cast<int32_t>(index)) return it;
    return playingNotes.end();
  };
  auto first = find(a, t.notes[a].origStartTime);
  auto second = find(a + 1, t.notes[a + 1].origStartTime);
  // A note whose key was released has no entry and is passed over; the other one is still
  // renumbered.
  if (first != playingNotes.end()) first->second.noteIndex = static_cast<int32_t>(a + 1);
  if (second != playingNotes.end()) second->second.noteIndex = static_cast<int32_t>(a);
}

// Forgets the entries without touching their song notes, which stay as last written. An entry left
// over from another track would stretch whatever note has its index in the new one.
void MIDILiveCurrentlyPlayingNotes::StartRecording() {
  playingNotes.clear();
  std::fill(std::begin(keyHeld), std::end(keyHeld), 0);
}

void MIDILiveCurrentlyPlayingNotes::QueryPlayingNotes(uint8_t* keys) const { std::copy_n(keyHeld, 128, keys); }

void MIDILiveCurrentlyPlayingNotes::addPitchToNote(uint32_t index, uint32_t key) {
  NotesFound& note = tunewrightTracks.track[g_TQCurrentTrack].notes[index];
  for (int p = 0; p < note.nPitches; ++p)
    if (note.pitch[p].midiPitch == key) return;
  // A key beyond the chord's capacity is dropped without a report.
  if (note.nPitches >= kTQMaxPitchesInChord) return;
  const int p = note.nPitches;
  TQPitchInChord& pitch = note.pitch[p];
  pitch.midiPitch = static_cast<uint8_t>(key);
  pitch.frequency = getFrequencyFromSemitone(key, 440.0f);
  for (int32_t& id : pitch.noiseId) id = -1;
  pitch.harmonicGroup = nullptr;
  note.nPitches++;
  CreateHarmonicGroupForNotePitch(&note, p, 1);
}

void MIDILiveCurrentlyPlayingNotes::updateNote(uint32_t index, float start, float end) {
  NotesFound& note = tunewrightTracks.track[g_TQCurrentTrack].notes[index];
  // The defaults go first, so that the times set below are the ones that last.
  setDefaultNoteProperties(&note, 0);
  // A played note sounds exactly where it is: its sound spans it too.
  note.harmonicStartTime = note.origStartTime = note.startTime = start;
  note.harmonicEndTime = note.origEndTime = note.endTime = end;
  note.purifiedStartTime = note.purifiedEndTime = -1.0f;
  ensureHarmonicGroupsFitNote(&note);
  updateAmplitudesAndFrequencies(index);
}

// Moves only the end times and refits the sound to them. Unlike updateNote it does not reset the
// note's properties, so it can run at every update of a growing note.
void MIDILiveCurrentlyPlayingNotes::updateNoteEnd(uint32_t index, float end) {
  NotesFound& note = tunewrightTracks.track[g_TQCurrentTrack].notes[index];
  note.harmonicEndTime = note.origEndTime = note.endTime = end;
  ensureHarmonicGroupsFitNote(&note);
  updateAmplitudesAndFrequencies(index);
}

void MIDILiveCurrentlyPlayingNotes::updateAmplitudesAndFrequencies(uint32_t index) {
  NotesFound& note = tunewrightTracks.track[g_TQCurrentTrack].notes[index];
  for (int p = 0; p < note.nPitches; ++p) {
    uint32_t velocity = kReleasedVelocity;
    // AddNote reuses the entry of a sounding key, so at most one entry matches a pitch.
    for (const auto& entry : playingNotes)
      if (entry.second.pitch == note.pitch[p].midiPitch) {
        velocity = entry.second.velocity;
        break;
      }
    TQSetNoteBendFrequenciesAndAmplitudes(&note, p, false, static_cast<int>(velocity & 0xFF));
  }
  TQSetNoteAmplitude(index);
}

// ---- Controller ----

bool MIDILivePortCntrl::StartFileInput(bool lastOnly) {
  currentlyPlayingNotes.StartRecording();
  inputMode = kFileInput;
  heldNotesWait = lastOnly;
  return true;
}

bool MIDILivePortCntrl::QueryPlayingNotes(uint8_t* keys) {
  currentlyPlayingNotes.QueryPlayingNotes(keys);
  return true;
}

int32_t MIDILivePortCntrl::NoteOn(float time, uint32_t key, uint32_t velocity) {
  return currentlyPlayingNotes.AddNote(time, key, velocity);
}

// The release velocity is ignored; only the time and key matter.
int32_t MIDILivePortCntrl::NoteOff(float time, uint32_t key, uint32_t) {
  return currentlyPlayingNotes.EndNote(time, key);
}

int32_t MIDILivePortCntrl::UpdateTunewright(float time) { return currentlyPlayingNotes.UpdateTunewright(time); }

void MIDILivePortCntrl::SwapNote(uint32_t a) { currentlyPlayingNotes.SwapNote(a); }

bool MIDILivePortCntrl::AddTunewrightTime(float time) {
  if (g_TQCurrentTrack >= tunewrightTracks.nTracks) return false;
  const TunewrightTrack& t = TQCurrentTrack();
  // The start of the block after the last one is the end of the track.
  const double end = sampleBlockStartTime(t.nSampleBlocks, 0u);
  if (time <= end) return false;
  // Growing by at least two blocks and 0.2 s spares an extension at every small step. With blocks
  // of 0.05 s and an end at 10.0, a time of 10.01 asks for 0.1 + 0.2 = 0.3 s, and a time of 12.0
  // asks for 2.2 s.
  const double grow = std::max(2.0 * t.sampleBlockDuration, time - end) + 0.2;
  addTimeToSong(static_cast<float>(end), static_cast<float>(grow), true);
  return true;
}

// ---- Life cycle ----

void initialiseMIDILiveInput() {
  // A repeated call keeps the existing controller, so pointers to it stay valid, but runs
  // Initialise and the device listing again.
  if (!g_TQMIDILivePortCntrl) g_TQMIDILivePortCntrl = new MIDILivePortCntrl();
  g_TQMIDILivePortCntrl->Initialise();
  enumerateMIDIRecordingDevices();
}

void deinitialiseMIDILiveInput() {
  delete g_TQMIDILivePortCntrl;
  // The null pointer makes later calls of TQMIDILiveQueryPlayingNotes report no keys held, and
  // lets a new start create a fresh controller.
  g_TQMIDILivePortCntrl = nullptr;
}

void TQMIDILiveQueryPlayingNotes(uint8_t* keys) {
  if (g_TQMIDILivePortCntrl)
    g_TQMIDILivePortCntrl->QueryPlayingNotes(keys);
  else
    std::fill_n(keys, 128, uint8_t{0});
}
