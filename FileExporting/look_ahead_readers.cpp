// The look-ahead questions, answered by the installed readers; see
// look_ahead_readers.h.
#include "FileExporting/look_ahead_readers.h"

namespace {

ILookAheadReaders s_none;
ILookAheadReaders* s_readers = &s_none;

}  // namespace

void LookAhead_InstallReaders(ILookAheadReaders* readers) { s_readers = readers ? readers : &s_none; }

int ReadAheadBeamLength(const CQLReader& reader, int stave, int voice) {
  return s_readers->BeamLength(reader, stave, voice);
}
int ReadAheadTupletLength(const CQLReader& reader, int stave, int voice) {
  return s_readers->TupletLength(reader, stave, voice);
}
CBeatCounter ReadAheadNextNoteDuration(const CQLReader& reader, int stave, int voice) {
  return s_readers->NextNoteDuration(reader, stave, voice);
}
bool ReadAheadSlurDuration(const CQLReader& reader, int stave, int voice, CBeatCounter* duration) {
  return s_readers->SlurDuration(reader, stave, voice, duration);
}
bool ReadAheadCanNoteBeTied(const CQLReader& reader, int stave, int8_t staffStep, int voice) {
  return s_readers->CanNoteBeTied(reader, stave, staffStep, voice);
}
