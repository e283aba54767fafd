// The score harness's own reader of a partwise MusicXML score, written
// from the format's definition: the notes of every part with their
// sounding keys (written pitch moved by the part's transposition), onsets
// and tied lengths in quarter notes, the measures of the first part with
// their starts, lengths and time signatures, the first time signature and
// the tempi printed. A small XML parser of its own goes with it. Used by
// bench/score_evaluation.cpp to compare the program's scores with the
// pieces they were made from (score_comparison.h).
#pragma once

#include <string>
#include <vector>

namespace bench {

// A note of the score: notes tied together are one.
struct ScoreNote {
  int part;
  int key;          // sounding MIDI key
  double onset;     // quarter notes from the start of the score
  double duration;  // quarter notes, ties included
  int measure;      // the index (in document order) of the measure it starts in
};

struct ScoreMeasure {
  std::string number;  // as written ("0", "1", "X1"...)
  double start;        // quarter notes from the start of the score
  double length;       // quarter notes its content takes
  int beats, beatType; // the time signature in force
  bool implicit;       // marked as not counting (a pickup)
};

struct ReadScore {
  int parts = 0;
  std::vector<ScoreMeasure> measures;  // of the first part
  std::vector<ScoreNote> notes;        // by onset, then key
  int beats = 0, beatType = 0;         // the first time signature; 0 when none
  std::vector<double> tempi;           // quarter notes a minute, in the order printed
  int graceNotes = 0, cueNotes = 0;    // left out of notes
};

// Reads MusicXML text; false, with the reason, when it is not a partwise
// score that can be read.
bool ParseMusicXml(const std::string& text, ReadScore* score, std::string* error);
// Reads a MusicXML file (at most 64 MB).
bool ReadMusicXmlFile(const std::string& path, ReadScore* score, std::string* error);

}  // namespace bench
