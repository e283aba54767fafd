// note_learning.h - building instrument definitions (the note models of
// spectrum/instrument_models.h that "TQInst.dat" stores) from recorded
// sample files: the sample file's name carries the instrument's names, its
// tuning and the notes it plays; the sounding runs of the current track's
// frequency-table blocks are the notes, and each run's steady strong
// frequencies become the note's harmonics with their attack, sustain and
// decay. Nothing in the program calls these, and the shipped file holds no
// definitions: the runs are read from the table of each block's loudest
// peaks, which only the monophonic analysis makes, and the wave analysis
// keeps harmonic groups instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct TQ_Pitch;

constexpr float kTQDefaultTuning = 440.0f;
constexpr int kTQMaxLearntRuns = 128;
constexpr int kTQMaxNotesInChord = 12;

// One sounding run of frequency-table blocks [first, end).
struct TQNoteRun {
  uint32_t first;
  uint32_t end;
};

// The next underscore-separated field of a name from `at` (moved past it);
// false when there is none left.
bool getWaveFilenameEntry(const std::u16string& name, size_t& at, std::u16string& field);
// A sample file's name (no folder, no extension) as
// name1_name2_name3_tuning_lowest_highest[_count]: the tuning in Hz (440
// when the field is empty or not a number), the lowest and highest notes as
// pitch names and a count of 0 or 1 (0 when absent). False, with a message,
// when there are too few or too many fields or a pitch cannot be read.
bool parseInstrumentFilename(const char16_t* path, std::u16string& name1, std::u16string& name2,
                             std::u16string& name3, float& tuning, uint8_t& lowest, uint8_t& highest, int& count);
// The same with one pitch: name1_name2_name3_tuning_pitch[_count].
bool parseInstrumentFilenameSP(const char16_t* path, std::u16string& name1, std::u16string& name2,
                               std::u16string& name3, float& tuning, uint8_t& pitch, int& count);
// The MIDI note of a pitch name: its first letter A to G, a "#" or a "b"
// after it, and the first digit 0 to 8 as the octave (octave 4 when there
// is no digit and strict is false). 0, with a message, when it cannot be
// read.
uint8_t convertPitchToSemitones(const std::u16string& text, bool strict);
// The sounding runs of the current track's frequency-table blocks in
// memory: at most max (128) runs, each loud enough and longer than 0.08 s.
int findNotes(TQNoteRun* runs, int max = kTQMaxLearntRuns);
// Fills a note model from one run: its duration and a harmonic for each
// steady strong frequency. False, with a message, when the run has more
// harmonics or passing frequencies than a model can keep.
bool AnalyseNote(const TQNoteRun& run, TQ_Pitch* pitch, float tuning);
// The frequency of the MIDI note 0 .. 127 nearest f for an A of `tuning`.
float closestSemitonalFrequency(float f, float tuning);
// The most notes a General MIDI program sounds together.
uint8_t getMaxNotesInChord(uint8_t program);
