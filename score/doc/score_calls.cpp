// score_calls.cpp - the installed calls of the score document (see
// score_calls.h).
#include "score/doc/score_calls.h"

#include "runtime/not_available.h"

namespace {
IScoreCalls g_alone;
IScoreCalls* g_calls = &g_alone;
}  // namespace

void IScoreCalls::instAbbr(const char16_t*, char16_t* out, int size) {
  if (size > 0) out[0] = 0;
}

bool IScoreCalls::SaveMIDIFile(const char16_t*, const int32_t*, const int32_t*, const uint8_t*, bool) {
  NotAvailable("SaveMIDIFile");
  return false;
}

bool IScoreCalls::SaveMusicXMLFile(const char16_t*) {
  NotAvailable("SaveMusicXMLFile");
  return false;
}

bool IScoreCalls::SaveNIFFFile(const char16_t*) {
  NotAvailable("SaveNIFFFile");
  return false;
}

void Score_InstallCalls(IScoreCalls* calls) { g_calls = calls ? calls : &g_alone; }
IScoreCalls& Score_Calls() { return *g_calls; }
