// The rhythm stage's hand-overs with the song: the bar store's rebuild and
// removal, the removal of the cache of solved rhythms, and the barline search as
// the song's bar edits start it.
#include "rhythm/solver/cached_solutions.h"
#include "rhythm/solver/rhythm_storage.h"
#include "rhythm/stage/prediction.h"
#include "rhythm/stage/rhythm_stage.h"
#include "song/song_model.h"

void IRhythmStorage_Destroy() {
  NTLockGuard lock(TQRhythmMutex());
  IRhythmStorage::Destroy();
  TQNotationWrapper::Destroy();
  BarlinePredictionParameters::Destroy();
  // No bar length has been derived from the next song's performance yet.
  g_TQPerformedTempoCode = 0;
}

void CalculatedSolutions_Destroy() {
  NTLockGuard lock(TQRhythmMutex());
  CalculatedSolutions::Destroy();
}

void IRhythmStorage_CreateIntermediateFormatFromTQArray() {
  NTLockGuard lock(TQRhythmMutex());
  TQNotationWrapper::Instance()->SyncToTQ();
  IRhythmStorage::Instance()->CreateIntermediateFormatFromTQArray();
}

int TQRhythm_UpdateAllBarlines(int first, int fromNotes, uint32_t options) {
  if (TQNotesGroupsNoiseMutex) WaitForSingleObject(TQNotesGroupsNoiseMutex, kNTWaitForever);
  int result;
  {
    NTLockGuard lock(TQRhythmMutex());
    TQNotationWrapper::Instance()->SyncToTQ();
    result = TQRhythm_UpdateAllBarlines(static_cast<unsigned>(first < 0 ? 0 : first), static_cast<unsigned>(fromNotes),
                                        static_cast<unsigned>(options));
  }
  if (TQNotesGroupsNoiseMutex) ReleaseMutex(TQNotesGroupsNoiseMutex);
  return result;
}
