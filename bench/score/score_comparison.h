// How a score the program made (read by musicxml_reader.h) compares with
// the piece it was made from, in beats, as a musician reads it.
//
// Bars are aligned by their order: with a pickup, the score's first measure
// is the pickup's bar, whether it is written short (numbered 0 or 1, marked
// implicit or not) or as a whole bar with rests before the pickup, and
// places in it count back from its end, as in a whole bar; without a
// pickup the first measure is the piece's first bar.
//
//  - strict: a note is right when a note of the score has its key, lies in
//    the same bar and starts within an eighth of a beat of it in that bar
//    (the beat: the time signature's note, a dotted quarter in 6/8); one to
//    one, nearest first. F1 over the piece's and the score's notes.
//  - scaled: the same on places counted from the first downbeat, allowing
//    the score to have every length doubled or halved (a tempo read twice or
//    half as fast) and shifted by whole beats (up to two bars either way):
//    the best such reading, with its scale and shift.
//  - durations: of the notes right, those whose written length (ties
//    included) is the piece's written value within an eighth of a beat, or,
//    for a note played short (for less than 3/4 of its value, staccato),
//    its sounding length to the nearest sixteenth (a rest written after it).
//  - the first tempo printed, within 4 % of the piece's, or of twice or
//    half of it; the first time signature.
#pragma once

#include <string>
#include <vector>

#include "bench/pieces/piece_generator.h"
#include "bench/score/musicxml_reader.h"

namespace bench {

struct ScoreComparison {
  int pieceNotes = 0, scoreNotes = 0;
  int strictRight = 0, strictDurationsRight = 0;
  int scaledRight = 0, scaledDurationsRight = 0;
  double scale = 1;     // the scaled reading's: score lengths over the piece's
  int shiftBeats = 0;   // the scaled reading's shift, in the piece's beats
  double tempo = 0;     // printed, quarter notes a minute; 0 when none
  bool tempoRight = false, tempoRightUpToOctave = false;
  bool timeSignatureRight = false;
  std::string timeSignature;  // as written, "3/4"; empty when none
  // The notes not right in the strict reading, "key@bar:place" (bars by
  // order from 0, places in quarter notes): the piece's missed and the
  // score's extra.
  std::vector<std::string> missed, extra;

  double strictF1() const { return F1(strictRight); }
  double scaledF1() const { return F1(scaledRight); }
  double F1(int right) const {
    return pieceNotes + scoreNotes > 0 ? 2.0 * right / (pieceNotes + scoreNotes) : 0.0;
  }
};

ScoreComparison CompareScore(const Piece& piece, const ReadScore& score);

}  // namespace bench
