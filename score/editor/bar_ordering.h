// Tidying a bar after an edit: notes that sound with a rest are put in
// front of it, and the same-time flags that tie each note or rest to the
// one before it are derived again from the object boxes of the page. The
// record edits ask it for the bar of the selection, the page walk
// (through the renderer's installed calls) for every bar of the shown page.
// The channel has no time positions: what sounds together is told by the
// horizontal extent of each object's box alone.
#pragma once

#include <cstdint>
#include <span>

// Orders the notes and rests of the bar of the selection (editrectn) so
// that notes standing at the same time as a rest come first; true when a
// record moved. followPos, when given, and the positions of `multiple`
// (the multiple selection) are moved along like editrectn. Nothing
// happens when editrectn is -1.
bool updateNoteRestOrderingInBar(int* followPos, std::span<int16_t> multiple = {});
// Recomputes the same-time flags of the bar of the selection.
void updateSameTimeFlagsInBar();
// Runs both passes, and the reattachment of slurs, ties and texts, over
// every bar of the shown page that holds a note; writes the page and
// returns true when a record moved.
bool updateSameTimeFlagsInPage(std::span<int16_t> multiple = {});
