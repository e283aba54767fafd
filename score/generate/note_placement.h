// Note placement of score generation: one notated piece of a track note,
// with the other pitches of its chord, placed at the voice's x. It decides
// the head width, makes room for chord seconds, dots, flags and ties, builds
// one note head per pitch with its accidental, articulations, ties and slur
// ends when the layout renders, and moves the voice's x on by the note's
// spacing. The system layout calls it once per note piece and step; a
// measuring call computes the same positions, widths and headrooms and
// builds nothing.
#pragma once

#include <cstdint>

#include "score/editor/core/page_objects.h"
#include "score/generate/clef_choice.h"

// The piece placed: piece `pieceIndex` of note `noteIndex` of `track`.
struct PlacedPiece {
  int track;
  unsigned noteIndex;
  unsigned pieceIndex;
};

// An accidental table's entry for a line whose alteration the bar's readers
// may see differently (after a clef inside the bar): its next head shows
// its accidental whatever it is.
inline constexpr short kAlterationInDoubt = 99;

// The stave slot the piece goes on, as the layout stands there.
struct PlacementStave {
  stave* record;
  int slot;
  // The alterations in force by line (32 lines), or kAlterationInDoubt;
  // takes those written. A piece tied from the one before shows no sign
  // and writes none: its alteration is its tie's.
  short* accidentals;
  Clef clef;
  int key;
  signed char transposition;
  bool tablature;
};

// The voice's running place, read and moved on by each piece.
struct VoicePlace {
  double* x;             // in: where the head may stand; out: where the voice's next head may
  double* rightEdge;     // out: where the ink placed ends
  double previousHeads;  // the right end of the heads of the layout's previous step (a head keeps 2 mm from it)
  double* stepHeads;     // the same for this step, raised
  short* headroomAbove;  // pixels, grown
  short* headroomBelow;
};

// The voice's open slurs and ties: its tables of the layout.
struct VoiceOpenMarks {
  uint8_t* slurOpen;
  uint32_t* slurUnits;
  int32_t* slurFirstNote;
  int32_t* slurAttachment;
  uint32_t* tieOpen;
  int32_t* tieFirstNote;
};

// A measuring pass computes positions, widths and headrooms and builds
// nothing; the rendering pass builds the objects too.
enum class PlacementPass { Measure, Render };

// Places the piece on the stave at the voice's place, its spacing scaled by
// factor, on a line that ends at lineEnd. Returns 1, or 0 when a list was
// full and the chord could not be built whole (positions are computed all
// the same).
int addQuilloraNote(QuilloraObjects* objects, const PlacementStave& where, const PlacedPiece& placed,
                    const VoicePlace& place, const VoiceOpenMarks& marks, double factor, double lineEnd,
                    PlacementPass pass);

// Whether the track note's current piece is a grace note: only a rescored
// score has them, marked in the note record kept with the piece.
bool isGraceNote(unsigned track, unsigned noteIndex, unsigned pieceIndex);

// The room in mm that the accidentals of the chord of a note piece need
// before its heads, given the alterations in force on each line (the
// accidental table); 0 when no head needs a sign.
double chordAccidentalWidth(unsigned track, unsigned noteIndex, unsigned pieceIndex, const short* accidentals,
                            Clef clef, int key, signed char transposition);
// The stave line of the first head of a note piece (its first pitch, or the
// kept note record on a rescore).
int firstHeadLine(unsigned track, unsigned noteIndex, unsigned pieceIndex, Clef clef, int key,
                  signed char transposition);
