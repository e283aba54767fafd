// The keypad's edits of the selected note, rest or group record: its value,
// dots, articulations, grace and head, accidentals, beaming and stem are
// rebuilt from the keypad's function flags (or the pressed key's own
// attribute is toggled), notes and rests are converted into each other,
// and a tie in front of a note is added or removed. When the keypad's voice
// moves some notes of a chord, the chord is split first; a note in a new
// voice is joined with the notes of that voice and value at its time.
// The visibility command hides or shows the selected rests. Main thread
// only.
#pragma once

// -1 after an edit took out an entry of the multiple selection that stood
// before the edited one (the walk over the selection steps back); the
// walker resets it to 0.
extern int MultSelAdjustment;

// Loads drawn position n into the edit block as the selection, as a press
// on it would (selrectn is put back afterwards); false when n holds no
// record.
bool loadDrawnObject(int position);

// How the keypad is applied. amend: the record exists and is replaced
// (false: a new record is inserted). applyVoice gives it the keypad's
// voice. toggle: the key toggles its own attribute (each object of a
// multiple selection); otherwise the record's attributes are rebuilt from
// every flag.
struct KeypadEditOptions {
  bool amend = false;
  bool applyVoice = false;
  bool toggle = false;
};
// Applies the keypad to the edit block (the selection editrectn). function:
// the pressed key's function number, -1 for all flags, -2 for a voice key.
void applyEditing(int function, KeypadEditOptions options);
// Splits the selected notes of the chord in the edit block from the
// others: the unselected ones are inserted as a chord of their own after
// it, and the edit block keeps the selected ones with the keypad voice's
// stem, for the caller to store.
void handleNoteVoiceChange_NoteSplitting();
// Joins the note record editrectn with the note records at its time that
// match it in voice, value, grace and cross-stave field.
void handleNoteVoiceChange_NoteJoining();

// Toggles the hidden flag of the normal rest at a drawn position; false
// (nothing changed) for anything else.
bool ToggleNoteVisibility(int position);
// Toggles the hidden flag of every selected rest.
void ToggleNotesVisibility();
