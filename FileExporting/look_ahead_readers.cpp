// The look-ahead questions, answered by the installed readers; see
// look_ahead_readers.h.
#include "FileExporting/look_ahead_readers.h"

#include "FileExporting/look_ahead_readers_null.h"
#include "runtime/installed_calls.h"

namespace {
// constinit guarantees initialisation before any dynamic initialiser runs, so the null readers can
// be installed from another file's static initialiser before main.
constinit InstalledCalls<ILookAheadReaders> g_readers("ILookAheadReaders");
}  // namespace

void LookAhead_InstallReaders(ILookAheadReaders* readers) { g_readers.Install(readers); }
// Sets the fallback that a later LookAhead_InstallReaders(nullptr) returns to; passing null here
// leaves no fallback.
void LookAhead_InstallNullReaders(ILookAheadReaders* readers) { g_readers.InstallBase(readers); }

int ReadAheadBeamLength(const CQLReader& reader, int stave, int voice) {
  // Get() looks up the readers at each question, so a newly installed set answers from the next
  // call on.
  return g_readers.Get().BeamLength(reader, stave, voice);
}
int ReadAheadTupletLength(const CQLReader& reader, int stave, int voice) {
  return g_readers.Get().TupletLength(reader, stave, voice);
}
CBeatCounter ReadAheadNextNoteDuration(const CQLReader& reader, int stave, int voice) {
  return g_readers.Get().NextNoteDuration(reader, stave, voice);
}
bool ReadAheadSlurDuration(const CQLReader& reader, int stave, int voice, CBeatCounter* duration) {
  return g_readers.Get().SlurDuration(reader, stave, voice, duration);
}
bool ReadAheadCanNoteBeTied(const CQLReader& reader, int stave, int8_t staffStep, int voice) {
  return g_readers.Get().CanNoteBeTied(reader, stave, staffStep, voice);
}
