// Voice assignment in a bar. When score generation writes a bar of a stave,
// its notes and rests carry provisional voices; setVoices gives each its
// voice, 0 or 1: first by rules on each position (stem directions, height
// on the stave, rests beside notes), then, when the voices do not fill the
// bar evenly, by a bounded depth-first search that moves whole beam groups
// and single notes between voice 0 and voice 1 and keeps the assignment
// whose voice times agree best. It works on the bar table (bar_table.h).
// The rhythm correction (rhythm_correction.h) runs the same assignment on
// each candidate rhythm it tries.
//
// The search keeps its state in the globals below: main thread only, one
// bar at a time.
#pragma once

#include "score/editor/core/bar_table.h"

// The search's level copies of the bar table and its counts, one per depth
// (kSearchTableLevels); allocated for one bar by the callers of
// setVoicesMeat and recurseVoices (VoiceSearchTables), null otherwise.
extern noterestid (*g_noterestid)[kBarPositions][kPositionEntries];
extern int (*g_nnri)[kBarPositions];
// Search calls made for the current bar.
extern int g_nRecursionCalls;
// The best table found so far, its counts and positions; its timing error
// (lower is better) and its tie-break value (higher is better).
extern BarTableRow* GVbestnri;
extern int* GVbestnnri;
extern int GVbesttotnri;
extern int GVbestscore;
extern int GVbestsecondscore;
// The bar's time signature: beats (-1 for none) and the beat unit as a
// value code.
extern int GVtsigtop, GVtsigbot;

// Allocates g_noterestid and g_nnri for the lifetime of the object when
// they are not allocated yet, and frees what it allocated.
class VoiceSearchTables {
 public:
  VoiceSearchTables();
  ~VoiceSearchTables();
  VoiceSearchTables(const VoiceSearchTables&) = delete;
  VoiceSearchTables& operator=(const VoiceSearchTables&) = delete;
  bool ok() const { return g_noterestid && g_nnri; }

 private:
  bool m_owner = false;
};

// Assigns the voices of the bar between byte offsets from and to of
// channel data; object is the number of the record at from in readScan's
// object table; tsigtop, tsigbot the time signature (-1 for none); stave
// the stave's channel. A bar that cannot be read into a table is left as
// it is.
void setVoices(char* data, int from, int to, int object, int tsigtop, int tsigbot, int stave);
// The assignment on a table already read; *positions grows when notes
// marked for splitting move to positions of their own.
void setVoicesMeat(BarTableRow table[], int counts[], int* positions, int tsigtop, int tsigbot, int stave);
// One step of the search, from position `from` at depth `depth`.
void recurseVoices(BarTableRow table[], int counts[], int positions, int from, int depth);
