// The note notation block: the written form of one note as the rhythm
// transcription chose it. Every note record of the song (NotesFound) carries
// one TQNoteNotation; the transcription writes it, the song model copies,
// stores and clears it with the note, and the wave view's notation display,
// score generation and the MIDI export read it.
//
// A block lists the tied pieces that spell the note (a note crossing beat
// groupings or barlines becomes several pieces) and, separately, the rests
// that stand in the note's voice immediately before it.
#pragma once

#include <cstdint>

// Room in one block: tied pieces of the note, rests before it.
constexpr int kTQNotationMaxPieces = 64;
constexpr int kTQNotationMaxRests = 16;

// Beat units of a whole note; a value code c lasts 8 << c beat units.
constexpr int kTQWholeNoteBeatUnits = 1024;

// Value codes: 0 = 128th note .. 7 = whole note.
enum TQNoteValueCode : std::uint8_t {
  kTQValue128th = 0,
  kTQValue64th = 1,
  kTQValue32nd = 2,
  kTQValue16th = 3,
  kTQValueEighth = 4,
  kTQValueQuarter = 5,
  kTQValueHalf = 6,
  kTQValueWhole = 7,
};

// Beam states of a note piece (beamOrBars).
constexpr std::int32_t kTQBeamNone = 0;
constexpr std::int32_t kTQBeamStart = 1;
constexpr std::int32_t kTQBeamMiddle = 2;
constexpr std::int32_t kTQBeamEnd = 3;

// Tuplet states (tupletState).
constexpr std::uint8_t kTQTupletStart = 0;  // starts a tuplet, or no tuplet
constexpr std::uint8_t kTQTupletInside = 1;
constexpr std::uint8_t kTQTupletEnd = 2;

// Stem direction of a freshly made note-value pattern, before the notation
// display lays out its beam group and writes 0 or 1.
constexpr std::uint8_t kTQStemUnset = 2;

// Rest count of a chord member that is not the chord's base.
constexpr std::int32_t kTQRestCountChordMember = -1;

// One piece of a note, or one rest.
struct TQNotationNoteDuration {
  std::uint8_t valueCode = 0;   // 0 = 128th .. 7 = whole
  std::uint8_t dots = 0;        // 0..3 augmentation dots
  std::uint32_t barIndex = 0;   // barline number of the bar it stands in
  std::int32_t beamOrBars = 0;  // piece: beam state; rest: 0 or whole bars
  std::uint8_t stemDirection = 0;
  std::uint8_t tupletNormal = 1;  // equal to tupletActual outside tuplets
  std::uint8_t tupletActual = 1;
  std::uint8_t tupletState = 0;              // kTQTupletStart / Inside / End
  std::uint8_t tupletUnitCode = 0;           // value code of one normal note; 0 outside
  unsigned char* attachedRecords = nullptr;  // score records, not owned
  std::uint32_t attachedLength = 0;          // bytes at attachedRecords
};

// The notation block of one note.
struct TQNoteNotation {
  TQNotationNoteDuration notes[kTQNotationMaxPieces];
  std::int32_t noteCount = 0;  // valid pieces; -1 is read as an empty list
  TQNotationNoteDuration rests[kTQNotationMaxRests];
  std::int32_t restCount = 0;  // valid rests; -1 marks a non-base chord member
};

// Duration of one entry in beat units (whole note = 1024), as every reader
// computes it: a tuplet piece is its value scaled by the ratio (dots ignored),
// any other entry its value plus its dots. A whole-bar rest (beamOrBars > 0)
// lasts whole bars of the track's time signature; this gives only its value.
inline int TQNotation_EntryBeatUnits(const TQNotationNoteDuration& e) {
  const int value = 8 << (e.valueCode & 7);
  if (e.tupletNormal != e.tupletActual && e.tupletActual != 0) return value * e.tupletNormal / e.tupletActual;
  int total = value;
  for (int k = 1; k <= e.dots && k <= 3; ++k) total += value >> k;
  return total;
}

// Beat units of a whole tuplet, taken at the piece that ends it.
inline int TQNotation_TupletBeatUnits(const TQNotationNoteDuration& e) {
  return (8 << (e.tupletUnitCode & 7)) * e.tupletNormal;
}
