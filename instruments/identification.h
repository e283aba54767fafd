// identification.h - which instrument played a harmonic group, and the
// identification of every note of the current track on worker threads
// (TQCalculateInstrumentIdsForNotes, declared in instruments/instrument_data.h).
//
// A group's score for an instrument is its timbre likeness averaged over
// 25 ms windows, lowered for every measured attribute (attack, vibrato,
// pitch and timbre variability, duration) outside the instrument's limits.
// Groups are measured in place and only read; the candidates are written
// under TQNotesGroupsNoiseMutex, which the caller of the track's
// identification must not hold.
#pragma once

#include <atomic>
#include <cstdint>

#include "instruments/instrument_data.h"
#include "runtime/threads/threads.h"
#include "song/harmonic_group.h"

constexpr uint32_t kTQMaxCalcInstIdsThreads = 16;

struct TQCalcInstIdsThreadInfo {
  uint32_t firstNote;
  uint32_t endNote;  // exclusive
  uint32_t unused;
  uint32_t slot;
};

// The workers of the running identification pass: the count, one thread
// object per worker (owned and deleted by the master once the worker has
// finished), and each worker's finished mark, set after its last write.
extern uint32_t g_TQnCalcInstIdsThreads;
extern NTThread* g_TQpCalcInstIdsThread[kTQMaxCalcInstIdsThreads];
extern std::atomic<bool> g_TQCalcInstIdsThreadDone[kTQMaxCalcInstIdsThreads];
extern TQCalcInstIdsThreadInfo g_TQCalcInstIdsThreadInfo[kTQMaxCalcInstIdsThreads];
extern MPSemaphoreID g_TQCalcInstIdsThreadSemaphore[kTQMaxCalcInstIdsThreads];

// Writes the group's 8 candidates. testDesc -1 identifies; 0 or more leaves
// that timbre group description out (the self test).
void TQCalculateInstrumentIdsForGroup(HarmonicGroup* group, int testDesc);
// The same into out, without touching the group; false when no window of
// the group gave a timbre description (out[0] is then empty, the rest
// unchanged).
bool TQIdentifyGroupCandidates(const HarmonicGroup* group, int testDesc, HarmonicGroupInstrumentCandidate out[8]);
float TQCalcGroupAttack(const HarmonicGroup* group);
float TQCalcGroupVibrato(const HarmonicGroup* group);
float TQCalcGroupPitchVariability(const HarmonicGroup* group);
float TQCalcGroupTimbreVariability(const HarmonicGroup* group);
const char16_t* TQCreateGroupInstrumentAttributeString(const HarmonicGroup* group);

// The instrument that sounds like id (1-2, 4-5, 7-8, 13-14), else 0.
uint16_t TQAmbiguousInstrumentId(uint16_t id);
// Up to 8 best ids of score (ties to the lower id, none below 0.1); both
// arrays (512 entries) are consumed.
void TQFillInstrumentCandidatesWithTopScorers(HarmonicGroupInstrumentCandidate out[8], float score[512],
                                              float quality[512]);
// The worker body; info is a TQCalcInstIdsThreadInfo.
void TQCalcInstIdsThread(void* info);
// Workers of a pass over n notes with cores processors.
uint32_t TQCalcInstIdsWorkerCount(uint32_t nNotes, int cores);
