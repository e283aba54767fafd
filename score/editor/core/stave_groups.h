// Small operations that score generation uses while it lays out and writes
// a page: finding a stave within its system, the small shift distances of
// a stave, the time signature in force at a system, the same-time marks of
// rests, the tidying of the channels before a page is written, operations
// on the page's object lists (page_objects.h), the progress of a page being
// read, and the test that flags a page with too many badly timed bars.
// Plain functions over the score's channels and page states
// (score/doc/score_channels.h, page_state.h); main thread only.
#pragma once

#include <cstdint>

#include "score/doc/page_state.h"
#include "score/doc/stave_geometry.h"
#include "score/editor/core/page_objects.h"

// Small horizontal shifts of the current stave (setSlightShift): about 4 %
// of its height and about 2 %, each at least 1, and 4 % (or 3 %) unrounded.
extern int SlightShift;
extern int smSlightShift;
extern float flSlightShift;

// Progress of the page being read: blocks shown out of ngreyblocks.
extern int greyblockn;
extern int ngreyblocks;

// The score is being read back from the audio half's own format: rests keep
// their voices when their same-time marks are set.
extern bool g_FromTunewrightFormat;

// The class and kind of the reading-progress event posted to the main queue
// for the application's event handler.
inline constexpr uint32_t kReaderEventClass = 0x54526472;  // 'TRdr'
inline constexpr uint32_t kReaderEventProgress = 3;

// Index of the stave whose number within the system that starts at first
// is number + 1; -1 when the system ends before it.
int getStavefromGroup(const stave* staves, int count, int first, int number);
// Staves of the system that starts at first; of them, those of kind 0 or 2.
int numStavesinGroup(const stave* staves, int count, int first);
int numNormalStavesinGroup(const stave* staves, int count, int first);
// Sets SlightShift, smSlightShift and flSlightShift for a stave.
void setSlightShift(const stave* staves, int index);
// The time signature in force at the start of a system (counted from 0 by
// end-of-system markers), from the stave channels of page (the twin
// channels of the page being generated when generated is set); false when
// there is none.
bool calcStaveTimeSig(int system, int& beats, int& unit, int& barLength, const readscanattr* page, bool generated);
// Marks the rests that sound with a note or an earlier rest of their stave
// and starts them just after the latest of those.
void setSymbolSameTimeFlags(symbol* symbols, int* nSymbols, note* notes, int* nNotes);
// Before a page is written: room for 128 more bytes in each stave channel,
// a final end-of-score marker taken off, and each channel's end recorded
// as where page NumPages starts. False when memory runs out.
bool SetStaveInfo();
// Removes stave index from the array.
void removeStave(stave* staves, int* count, int index);
// Objects of a kind: 1 symbols, 2 to 5 notes, 6 heads; 0 for other kinds.
int getNumofObjects(const note* notes, const int* nNotes, const int* nSymbols, int kind);
// The stave (staveIndex) of object index of a kind; for kind 6 the note
// holding head index, counted through the first nNotes notes. 0 for other
// kinds or a head past the last.
int getStaveNum(const note* notes, const symbol* symbols, int kind, int index, int nNotes);
// True when the staves of the two objects differ by at most 1.
bool compatibleStaves(const note* notes, const symbol* symbols, int kind1, int index1, int kind2, int index2,
                      int nNotes);
// Removes object *index of a kind from the lists: a note (2), a head (6) or
// a symbol (1); a clef takes the key signatures that follow it on its stave
// along, keeping *index, *index2 and the counts given in step.
void removeObject(note* notes, int* nNotes, symbol* symbols, int* nSymbols, int kind, int* index, int kind2,
                  int* index2, int* count1, int* count2);
// Progress of a page being read, in per cent (-1: one block more).
void updateGreyBlocks(int percent);
// The same for the last stage of reading, which fills the blocks above
// g_HNPSLRemovalTimePerc per cent (page_reading_control.h).
void updateGreyBlocks_HNP(int percent);
// True, with the page's stored image flagged, when 30 % or more of the
// bars of the page being read have bad timing.
bool isExcessiveErrors();
