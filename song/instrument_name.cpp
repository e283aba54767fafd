// Naming the current track's instrument (see instrument_name.h).
#include "song/instrument_name.h"

#include <cstddef>

#include "FileExporting/midi_programs.h"
#include "song/app_calls.h"
#include "song/song_model.h"
#include "song/waveview_calls.h"

namespace {

// Compares the track's stored name with the new one up to the shared zero, and when they differ
// moves a locked key signature before copying the name in. That order matters: the old
// transposition is looked up from the name the copy overwrites.
bool SameName(const uint16_t* a, const uint16_t* b) {
  for (std::size_t i = 0; i < kTQInstrumentNameLength; ++i) {
    if (a[i] != b[i]) return false;
    if (!b[i]) break;
  }
  return true;
}

}  // namespace

InstrumentNaming nameTQCurrentTrackInstrument(const uint16_t* name) {
  TunewrightTrack& t = TQCurrentTrack();
  if (name) {
    if (SameName(t.instrumentName, name)) return InstrumentNaming::kUnchanged;
    if (g_TQKeySigLocked) {
      signed char oldTransposition = 0, newTransposition = 0;
      getMIDIProgram(t.instrumentName, &oldTransposition);
      getMIDIProgram(name, &newTransposition);
      // The inner call takes the old transposition out of the key; the outer one applies the new
      // one, negated.
      t.keySignature = static_cast<int8_t>(App_Calls().calcTransposedFromRawKeySig(
          App_Calls().calcTransposedFromRawKeySig(t.keySignature, oldTransposition, true), -newTransposition, false));
    }
    // Stops one unit short of the record's length, leaving room for the zero.
    std::size_t i = 0;
    for (; name[i] && i + 1 < kTQInstrumentNameLength; ++i) t.instrumentName[i] = name[i];
    t.instrumentName[i] = 0;
  }
  Waveview_Calls().TQUpdateInstrumentNameWidth();
  return InstrumentNaming::kNamed;
}
