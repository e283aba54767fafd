// instrument_calls.h - what instrument recognition asks of the song's edit
// layer above it: a new note pitch's harmonic group, and deleting a note.
// The song installs the calls at start-up (TQInstallAnalysisCalls); until
// then no group is made and no note deleted.
#pragma once

#include <cstdint>

struct NotesFound;

class IInstrumentCalls {
 public:
  virtual ~IInstrumentCalls() = default;
  // CreateHarmonicGroupForNotePitch: an empty harmonic group over the
  // pitch's time.
  virtual bool CreateHarmonicGroupForNotePitch(NotesFound* note, int pitch, uint8_t layers) {
    (void)note, (void)pitch, (void)layers;
    return false;
  }
  // TQDeleteNote: removes note i of the current track.
  virtual bool DeleteNote(uint32_t note, bool mergeOvertones) {
    (void)note, (void)mergeOvertones;
    return false;
  }
};

// Installs the calls; null puts back the answers above.
void Instruments_InstallCalls(IInstrumentCalls* calls);
IInstrumentCalls& Instruments_Calls();
