// Note search in the peak lists of the current track's frequency-table
// blocks. For each candidate pitch, lowest first, the search walks the
// blocks forward; wherever a peak of that pitch is live it measures how well
// every instrument's model of that pitch (spectrum/instrument_models.h), in
// up to six timbre variations, explains the harmonics that follow in the
// table (getNoteStrengths), scores the explanations (instrumentFitScore of
// spectrum/harmonic_analysis.h), appends the best as a note of the track,
// cuts its harmonics out of the table (spectrum/cut_away.h) and goes on
// after the note's end. tunewrightNotes (spectrum/note_detection.h) runs one
// or two passes of it.
#pragma once

#include <cstdint>

#include "spectrum/pitch_descriptors.h"

constexpr uint32_t kTQMaxNoteStrengths = 32;      // candidates per model and block
constexpr uint32_t kTQRecordedNotesOnSize = 128;  // entries of the recent-notes table
constexpr uint32_t kTQMaxBestChord = 12;

// One note of the recent-notes table; end time 0 marks a free entry.
struct TQ_RecordedNotesOn {
  TQ_Amplitude amplitude;
  float endTime;  // s
  uint8_t program;
  uint8_t midiPitch;
};

// The best explanation found so far in the current block.
struct TQBestChord {
  int32_t pitchOffset[kTQMaxBestChord];  // semitones above the instrument's lowest
  float variation[kTQMaxBestChord];      // timbre variation 0 .. 1
  float duration[kTQMaxBestChord];       // s
  int32_t count;
};
extern TQBestChord gTQBestChord;
extern float gTQBestChordScore;
extern uint32_t gTQBestChordAmplitudeUsed;
extern float gTQBestChordFeaturesScore;

// Fixed settings of the search.
constexpr bool TQCheckPitchDrop = true;
constexpr bool TQAllowGapsInHarmonics = false;
constexpr bool TQAllowOverlappingHarmonics = true;
constexpr bool TQUseLongestHarmonicsDuration = true;
constexpr float g_TQAllowedGapInNote = 0.1f;   // s
constexpr uint32_t g_TQGoodHarmonicPerc = 30;  // per cent of the loudest harmonic

// One search pass over the blocks from startBlock to the last analysed one:
// the track's notes go back to firstNewNote and the notes found are
// appended. The second pass tries only the instruments of the program that
// dominates the notes the first pass left.
void findNotesInFrequencyTable(uint32_t firstNewNote, uint32_t startBlock, bool secondPass);

// Candidate notes of the model `pitch` starting at or after block, written
// to strengths (room for kTQMaxNoteStrengths); 0 when the model is not
// present there.
uint32_t getNoteStrengths(uint32_t block, const TQ_Pitch& pitch, TQ_NoteStrength* strengths, uint8_t program,
                          uint8_t midiPitch);
// The largest number, over the first count strengths, of harmonics among
// the first nHarmonics that last at least a block.
uint32_t getHarmonicsInNoteStrength(const TQ_NoteStrength* strengths, uint32_t count, uint32_t nHarmonics);

void addNotePresence(TQ_RecordedNotesOn* table, float startTime, const TQ_Amplitude& amplitude, float endTime,
                     uint8_t program, uint8_t midiPitch);
// The program of the first note still sounding at time (255: none).
uint8_t noteOverlapMIDIVoice(const TQ_RecordedNotesOn* table, float time);
// The amplitude of the notes of a program and pitch still sounding at time.
TQ_Amplitude noteOverlapAmplitude(const TQ_RecordedNotesOn* table, float time, uint8_t program, uint8_t midiPitch);
// The sum of the amplitude bytes of all peaks of the blocks from block over
// the next `seconds`.
uint32_t getTotalAmplitude(uint32_t block, float seconds);
