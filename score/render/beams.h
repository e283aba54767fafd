// Beams of the stave line being walked. A note record only says that it is
// beamed and whether it starts a new group; while the page walk draws a
// stave line every beamed chord leaves its stem in the beam store of its
// voice (chord_drawing.cpp, stems.cpp). When the group ends, drawlastbeams
// fits one straight line through the stem ends (getbestfitline), lengthens
// the stems to it, draws the primary, secondary and partial beams, and then
// the articulations that waited for the beam (DrawArticulation).
//
// The walk owns one BeamStores per call (PageWalkState::beams) and clears
// it at the start of every stave line. Document units, y upward (drawing
// form). Main thread only.
#pragma once

#include <cstdint>

inline constexpr int kBeamVoices = 8;                       // voices 0-3, and 4-7 for chords that take no time
inline constexpr int kBeamStoreCapacity = 1024;             // notes of one beam store
inline constexpr int kDeferredArticulationCapacity = 1024;  // waiting articulations of one store
inline constexpr int kArticulationSymbolCode = 256;         // codes at or above: one symbol, code / 256

// One beamed stem.
struct BeamNote {
  double x = 0;        // stem x
  double y = 0;        // nominal stem end, drawing form
  int32_t beams = 0;   // 5 - note value code: 1 for an eighth
  int32_t colour = 7;  // palette colour of the stem
  bool skip = false;   // in the fit, but no stem extension and no beam to its left
  bool stemDown = false;
};

struct BeamStore {
  BeamNote notes[kBeamStoreCapacity];
  int32_t count = 0;
  bool groupStart = false;  // the last note stored started a group
};

// An articulation on the stem side of a beamed chord, drawn with the beam.
struct DeferredArticulation {
  int32_t x = 0, y = 0;  // y in drawing form
  int32_t code = 0;      // as DrawArticulation takes it
};

struct DeferredArticulations {
  DeferredArticulation entries[kDeferredArticulationCapacity];
  int32_t count = 0;
};

// The beam stores and deferred articulations of the eight voices of one
// stave line.
struct BeamStores {
  BeamStore store[kBeamVoices];
  DeferredArticulations deferred[kBeamVoices];
  // Forgets everything stored (start of a stave line).
  void clear();
};

// Adds a stem to the store; false when the store is full (the chord then
// draws its own flags).
bool addBeamNote(BeamStore& store, const BeamNote& note, bool groupStart);
// Adds an articulation to wait for the beam; false when the list is full
// (the articulation is then not drawn).
bool addDeferredArticulation(DeferredArticulations& list, int x, int y, int code);

// Fits y = slope x + offset through n points (n at most
// kBeamStoreCapacity); steep allows twice the slope. True when the slope had
// to be limited or flattened.
bool getbestfitline(const double x[], const double y[], short n, double* slope, double* offset, bool steep);
// slope x + offset.
double yequals(int x, double slope, double offset);

// Draws the group held in store, with the articulations that waited for
// it, and empties both. table is the symbol colour map; beamColour the
// palette colour of the beams. originX and originY receive the window
// origin and play no part in the drawing.
void drawlastbeams(BeamStore& store, DeferredArticulations& deferred, const uint8_t* table, int beamColour, int originX,
                   int originY);

// Draws one deferred articulation at (x, y), drawing form, in colour;
// below chooses the downward form of fermata and marcato. Nothing while
// BlankDraw is set.
void DrawArticulation(int code, int x, int y, int colour, int below, const uint8_t* table);
