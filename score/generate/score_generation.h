// The score generation driver: makeQuillora turns the song's tracks, after
// the rhythm stage has given them barlines and notation, into a laid-out
// score of pages of systems of staves in the score's channels. It checks
// that a score can be made, closes the current score, maps the tracks'
// staves and voices onto the stave slots of a system, adds filler notes so
// that every voice reaches the last barline, and lays out page after page
// (page_choice.h) until every note is placed. When the notes do not fit it
// deletes what it made and tries again with a smaller stave, five attempts
// in all; when none fits, no score is made and the user is told. Finally
// it removes the filler notes, applies the page borders and shows page 1.
//
// Callers: the make-score command of the shell, the audio side's direct
// save and send (through App_Calls, song/app_calls.h), and rescoring
// (rescoring.h). Main thread only; it is not re-entered.
#pragma once

#include "score/generate/layout_state.h"

// Makes a score from the song's tracks. quiet leaves the saved mark, undo
// ring, backup and display alone; pageSize (inches, null for the default
// page, which also says that no rescore is under way) with portrait sets
// the page; staveTypes, barlineTypes (2048 bar codes) and oldPage carry a
// rescored score's stave settings, barlines and page texts, else null.
// True when a score was made.
bool makeQuillora(bool quiet, const ReScorePageSize* pageSize, bool portrait, RSStaveTypes* staveTypes,
                  int* barlineTypes, AbsolutePageData* oldPage);

// Shows page 1 of the new score in the score window.
void displayResults();
