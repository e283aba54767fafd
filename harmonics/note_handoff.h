// The hand-off of the notes that group creation (harmonics/group_creation.h)
// adds while a wave is loaded or captured. The loaders reset it at the start
// of an analysis; the analysis thread calls it after each read and once at
// the end. At most every two seconds of newly analysed sound, and at the
// end, the new notes' instrument characteristics are updated; at the end of
// a rip-cut monophonic analysis the rhythm stage (rhythm/stage/) finds the
// barlines; a MIDI-driver or plug-in host receives the notes from the first
// one not yet handed on. The updates hold TQProcessingNotesMutex, the lock
// under which group creation adds notes.
#pragma once

#include <cstdint>

constexpr double kTQScoreUpdateInterval = 2.0;        // s of new sound between updates
constexpr float kTQAnalysisSensitivity = 0.65f;       // share of the sensitivity scale
constexpr float kTQRipCutAnalysisSensitivity = 0.5f;  // the same in the rip-cut mode

extern uint32_t g_TQNumBlocksAtLastScoreUpdate;  // analysed blocks at the last update

// reset: start an analysis (bookkeeping and sensitivity). Otherwise hand on
// what is new; final at the end of the analysis. Returns 0 when less than
// two seconds of new sound came since the last update (nothing changes),
// else 1.
int updateTQScoreWithNewNotes(bool final, bool reset);
