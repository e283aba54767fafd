// The rhythm stage's answers to the song model's calls that are made under
// the song's own names (song/seams.h): the bar store's rebuild and removal,
// and the barline search as the song's bar edits start it.
#include "rhythm/solver/rhythm_storage.h"
#include "rhythm/stage/prediction.h"
#include "rhythm/stage/rhythm_stage.h"
#include "song/seams.h"
#include "song/song_model.h"

void IRhythmStorage_Destroy() {
  NTLockGuard lock(TQRhythmMutex());
  IRhythmStorage::Destroy();
  TQNotationWrapper::Destroy();
  BarlinePredictionParameters::Destroy();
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
    result = TQRhythm_UpdateAllBarlines(static_cast<unsigned>(first < 0 ? 0 : first),
                                        static_cast<unsigned>(fromNotes), static_cast<unsigned>(options));
  }
  if (TQNotesGroupsNoiseMutex) ReleaseMutex(TQNotesGroupsNoiseMutex);
  return result;
}
