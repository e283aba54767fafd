// Note order and chord alignment (see note_order.h).
#include "song/note_order.h"

#include <algorithm>
#include <utility>

#include "song/model_calls.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/song_model.h"

namespace {

constexpr uint32_t kRhythmWholeTrack = 0x401;
constexpr double kMinChordBlocks = 1.5;     // an average below this many blocks ...
constexpr double kRaisedChordBlocks = 2.0;  // ... is raised to this many

bool present(const NotesFound& n) { return TQNotePresent(&n, -1, -1.0f); }

// The harmonic span is the sort key; a note with a group also keeps it as its
// purified span.
void refreshPurified(NotesFound& n) {
  if (n.nPitches > 0 && n.pitch[0].harmonicGroup) {
    n.purifiedStartTime = n.harmonicStartTime;
    n.purifiedEndTime = n.harmonicEndTime;
  }
}

// Exchanges notes i and i + 1 of a track, with the indices that name them.
void swapNotes(TunewrightTrack& t, uint32_t i, bool current) {
  std::swap(t.notes[i], t.notes[i + 1]);
  if (!current) return;
  SongModel_Calls().SwapLiveNote(i);
  auto fix = [i](int32_t& index) {
    if (index == static_cast<int32_t>(i))
      index = static_cast<int32_t>(i + 1);
    else if (index == static_cast<int32_t>(i + 1))
      index = static_cast<int32_t>(i);
  };
  fix(g_TQOverNote);
  fix(g_TQOverNoteOther);
  for (uint32_t s = 0; g_TQSelectedNotes && s < g_TQnSelectedNotes; ++s) fix(g_TQSelectedNotes[s].note);
}

bool isBase(const NotesFound& n, uint32_t index) { return n.chordBaseNote == static_cast<float>(index); }

// Before notes i and i + 1 swap, chord bases are renamed to follow them.
void followBases(TunewrightTrack& t, uint32_t i, uint32_t first) {
  const bool iBase = isBase(t.notes[i], i);
  const bool nextBase = isBase(t.notes[i + 1], i + 1);
  const float a = static_cast<float>(i), b = static_cast<float>(i + 1);
  for (uint32_t k = first; k < t.nNotes; ++k) {
    float& base = t.notes[k].chordBaseNote;
    if (iBase && !nextBase) {
      if (base == a) base = b;
    } else if (nextBase && !iBase) {
      if (base == b) base = a;
    } else if (iBase && nextBase) {
      if (base == a)
        base = b;
      else if (base == b)
        base = a;
    }
  }
}

template <typename Earlier>
void neighbourSort(TunewrightTrack& t, uint32_t first, bool current, bool bases, Earlier earlier) {
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (uint32_t i = first; i + 1 < t.nNotes; ++i) {
      if (!earlier(t.notes[i + 1], t.notes[i])) continue;
      if (bases) followBases(t, i, first);
      swapNotes(t, i, current);
      swapped = true;
    }
  }
}

// The members of the chord based at v end where a present note starts at or
// after v's harmonic end. Such a note is never one of v's members, even when
// its chord base reads v: the default chord base (100) is also the index of
// note 100, so notes that were never given a chord would otherwise all join
// note 100's chord and take its end.
bool endsChord(const NotesFound& k, const NotesFound& v) {
  return present(k) && k.harmonicStartTime >= v.harmonicEndTime;
}

}  // namespace

bool ensureTQNotesInChronologicalOrder(int track, NoteOrderOptions options) {
  constexpr uint32_t first = 0;
  const uint32_t tr = track < 0 ? g_TQCurrentTrack : static_cast<uint32_t>(track);
  if (tr >= kTQMaxTracks) return false;
  TunewrightTrack& t = tunewrightTracks.track[tr];
  if (!t.notes || t.nNotes == 0) return false;
  const bool current = tr == g_TQCurrentTrack;

  if (options.fullSort) {
    for (uint32_t i = 0; i < t.nNotes; ++i) {
      NotesFound& n = t.notes[i];
      n.purifiedStartTime = n.harmonicStartTime;
      n.purifiedEndTime = n.harmonicEndTime;
    }
    quickSortNotes(t.notes, t.nNotes, current);
  } else {
    neighbourSort(t, first, current, false, [](const NotesFound& a, const NotesFound& b) {
      return a.harmonicStartTime < b.harmonicStartTime ||
             (a.harmonicStartTime == b.harmonicStartTime && a.harmonicEndTime < b.harmonicEndTime);
    });
  }
  for (uint32_t i = first; i < t.nNotes; ++i) {
    NotesFound& n = t.notes[i];
    n.startTime = n.harmonicStartTime;
    n.endTime = n.harmonicEndTime;
    refreshPurified(n);
  }
  if (TQCurrentTrack().flags & kTQTrackAnalysedAudio) return false;

  bool result = false;
  if (options.assignChords) {
    result = SongModel_Calls().AssignChords(tr, first, !SongModel_Calls().Recording(), options.decideChordUse) != 0;
    const double block = TQCurrentTrack().sampleBlockDuration;
    for (uint32_t v = first; v < t.nNotes; ++v) {
      const NotesFound& base = t.notes[v];
      if (!present(base) || !isBase(base, v)) continue;
      double m = base.harmonicStartTime;
      double sum = base.harmonicEndTime - base.harmonicStartTime;
      int count = 1;
      uint32_t k = v + 1;
      for (; k < t.nNotes && !endsChord(t.notes[k], base); ++k) {
        const NotesFound& member = t.notes[k];
        if (!present(member) || !isBase(member, v)) continue;
        m = std::min<double>(m, member.harmonicStartTime);
        ++count;
        sum += member.harmonicEndTime - m;
      }
      if (k == v + 1) continue;
      double average = sum / count;
      if (average < kMinChordBlocks * block) average = kRaisedChordBlocks * block;
      for (uint32_t j = v; j < k; ++j) {
        NotesFound& member = t.notes[j];
        if (!present(member) || !isBase(member, v)) continue;
        member.startTime = static_cast<float>(m);
        member.endTime = static_cast<float>(m + average);
      }
    }
  }

  neighbourSort(t, first, current, true, [](const NotesFound& a, const NotesFound& b) {
    return a.startTime < b.startTime || (a.startTime == b.startTime && a.endTime < b.endTime);
  });

  for (uint32_t v = first; v < t.nNotes; ++v) {
    const NotesFound& base = t.notes[v];
    if (!present(base) || !isBase(base, v)) continue;
    for (uint32_t k = v + 1; k < t.nNotes && !endsChord(t.notes[k], base); ++k)
      if (present(t.notes[k]) && isBase(t.notes[k], v)) t.notes[k].endTime = base.endTime;
  }

  if (result) {
    const uint32_t previous = g_TQCurrentTrack;
    g_TQCurrentTrack = tr;
    SongModel_Calls().CreateRhythmIntermediateFormat();
    SongModel_Calls().ProcessNoteChange(0, static_cast<float>(t.nSampleBlocks * t.sampleBlockDuration),
                                        kRhythmWholeTrack);
    g_TQCurrentTrack = previous;
    SongModel_Calls().CreateRhythmIntermediateFormat();
  }
  return result;
}
