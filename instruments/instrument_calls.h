// instrument_calls.h - what instrument recognition asks of the song's edit
// layer above it: the tracks of instruments (finding, making and moving
// selected notes to them). A note pitch's group (harmonics/note_cuts.h) and
// a note's removal (song/note_removal.h) lie below and are called directly.
// The song installs the calls at start-up (TQInstallAnalysisCalls); test
// programs answer with NullInstrumentCalls (instrument_calls_null.h).
#pragma once

#include <cstdint>

class IInstrumentCalls {
 public:
  virtual ~IInstrumentCalls() = default;
  // TQTrackWithInstrumentId: the track of an instrument, -1 none.
  virtual int TrackWithInstrumentId(uint16_t id) = 0;
  // TQCreateTrackForInstrument: a new track for an instrument after the
  // source track's pattern; its index, -1 when none was made.
  virtual int CreateTrackForInstrument(uint16_t id, uint32_t source) = 0;
  // moveSelectedNotesToTrack: moves (or copies) the selected notes.
  virtual bool MoveSelectedNotesToTrack(uint32_t target, bool copy, bool storeUndo) = 0;
};

// Installs the calls (see runtime/installed_calls.h).
void Instruments_InstallCalls(IInstrumentCalls* calls);
IInstrumentCalls& Instruments_Calls();
