// Building new score objects from the values a dialog, a menu command or
// the keyboard gives. A stand-alone object (clef, key, time signature,
// barline, multirest) replaces a compatible selected object or waits to be
// placed by the next press (executeObjectEdit). An object that belongs to
// a note (symbol, fingering, chord, hairpin, slur, ending) is inserted
// beside the first selected note or rest at once by its attaching
// operation, or waits to be placed when nothing is selected; the placing
// press calls the same attaching operations. Main thread only.
#pragma once

// ---- Stand-alone objects ----
// The clef dialog's row 0 to 16.
void CreateClef(int row);
// 0 to 14: seven flats up to seven sharps; negative does nothing.
void CreateKeysig(int index);
void CreateMajKeysig(int index);
void CreateMinKeysig(int index);
// The key index of a command of the key submenus; -1 for another command.
int KeysigIndexOfCommand(int command);
// beatType: 7 - log2 of the denominator.
void CreateTimesig(int numerator, int beatType, bool symbol, bool hidden);
// 0 normal, 1 double, 2 final, 4 start repeat, 5 end repeat, 6 both;
// 3 only makes the barline template the edit block.
void CreateBarline(int type);
// A multirest of 1 to 1023 bars in the keypad's voice.
void CreateRest(int bars);
// Replaces the selected object by the one in the edit block when they are
// compatible (or the object's own dialog is open), else arms it.
void executeObjectEdit();

// ---- Objects attached to a note ----
// The symbol dialog's codes: 208, 209 pedal marks, 211 to 215 ornaments,
// 224 "To Coda", 225 "D.S. al coda".
void CreateSymbol(int code);
void CreateFingering();
void CreateChordSymbol();
void CreateChordDiagram();
// 0 crescendo, 1 diminuendo, 2 slur up, 3 slur down, 4 first ending.
void CreateLine(int kind);

// The attaching operations: each inserts the record beside the selected
// object editrectn (nothing without one) and keeps the multiple selection
// in step. selected: the selected object's bytes.
void AddFingeringToNote(char* record);
void AddSymbolToNote(char* record, char* selected);
void AddChordDiagramToNote(char* record);
void AddLineToNote(char* record);
void AddSlurToNote(char* record, char* selected);
