// The cutting block: the score editor's own clipboard of score records
// (never the system pasteboard). Copy fills it from the selection, Cut
// fills it and deletes the selection, and Paste writes its one record over
// the selected object or arms its records for placing at the next press in
// the score window (placing.h). compatibleObjects says which record may
// take the place of which; the placing press, the adjust click and the
// object builders ask it too. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int kCuttingBlockEntries = 1024;  // records the cutting block holds

struct CuttingBlockOffset {
  int32_t x, y;
};

// Each entry a copy of one record, exactly as long as the record.
extern std::vector<char> cuttingBlock[kCuttingBlockEntries];
extern int32_t nCuttingBlockEntries;
// Per entry its offset from the top-left of the copied selection, in the
// document units of the drawn-object index, and the drawn position it was
// copied from.
extern CuttingBlockOffset cuttingBlockRelPos[kCuttingBlockEntries];
extern int16_t cuttingBlockOrigBlockN[kCuttingBlockEntries];

// Whether a misc subtype is a text of the page (title, composer, lyricist,
// copyright, general text, page number, subtitle), placed by its x and y
// on the page rather than beside a note.
bool pageTextSubtype(int subtype);

// Whether record a may take the place of (or be pasted onto) record b.
bool compatibleObjects(const char* a, const char* b);

// Copies the selection into the cutting block: the selected record (a
// chord with only its selected notes), or the notes and rests of a
// multiple selection that lie on the stave of its first object, each with
// its offset. With nothing selected the cutting block keeps what it holds.
void fillCuttingBlock();
// Pastes the cutting block: its one record over the selected object (or
// attached to the selected note or rest), or, with several records,
// nothing selected or the copied object itself selected, armed for
// placing at the next press.
void pasteCuttingBlock();

// Copies entry i into the record template of its kind and makes that the
// edit block; false (nothing changed) for an entry that is not there or
// does not fit its template.
bool loadCuttingBlockEntry(int i);
