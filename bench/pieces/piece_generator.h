// The pieces the evaluation programs play to the analysis: short pieces
// drawn from a seed (melodies, melodies over a chord accompaniment, chord
// pieces) as lists of MIDI notes, with what a harness needs to know of them:
// metre, tempo, pickup, each note's place in beats and in seconds, the
// barlines and the beats. The same seed gives the same piece everywhere
// (random.h). The sets of pieces and their timbres are in piece_sets.h; the
// renderings in piece_render.h; the Standard MIDI File in piece_midi.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

enum class Texture { Melody, MelodyOverChords, Chords };

// How chords are spread on an instrument.
enum class Voicing { Piano, Guitar, Strings };

// An instrument: its General MIDI program and the keys (sounding MIDI) a
// part for it keeps to.
struct Instrument {
  const char* name;
  int program;
  int low, high;
  Voicing voicing;
};

// The melody instruments, then the chord instruments, by name.
const std::vector<Instrument>& MelodyInstruments();
const std::vector<Instrument>& ChordInstruments();
// The instrument of that name in the melody or the chord list; nullptr
// when there is none.
enum class Role { Melody, Chords };
const Instrument* FindInstrument(const std::string& name, Role role);

// One note: its part (0 the melody or the chords, 1 the accompaniment),
// key, velocity, onset in quarter notes from the start of the music (the
// start of the pickup when there is one), its written value in quarter
// notes (notes tied together count as one) and how long it sounds.
struct PieceNote {
  int part;
  int key;
  int velocity;
  double beat;
  double value;
  double sounding;
};

struct Piece {
  uint64_t seed = 0;
  Texture texture = Texture::Melody;
  std::string lead;           // the melody's or the chords' instrument
  std::string accompaniment;  // the accompaniment's instrument, or empty
  int leadProgram = 0, accompanimentProgram = 0;
  int numerator = 4, denominator = 4;
  double tempo = 120;   // quarter notes a minute
  double pickup = 0;    // quarter notes before the first downbeat
  int bars = 8;         // full bars after the pickup
  double leadIn = 0.5;  // seconds of silence before the music
  std::vector<PieceNote> notes;  // by onset, then key

  double barQuarters() const { return numerator * 4.0 / denominator; }
  // 6/8, 9/8 and 12/8 count dotted quarter beats; the others their
  // denominator's note.
  bool compound() const { return denominator == 8 && numerator % 3 == 0 && numerator > 3; }
  double beatQuarters() const { return compound() ? 1.5 : 4.0 / denominator; }
  double secondsPerQuarter() const { return 60.0 / tempo; }
  // Where a place in quarter notes from the start of the music sounds.
  double secondsAt(double beat) const { return leadIn + beat * secondsPerQuarter(); }
  // The downbeat of full bar `bar` (0 the first after the pickup), in
  // quarter notes from the start of the music.
  double downbeat(int bar) const { return pickup + bar * barQuarters(); }
  // The downbeats of the full bars and the end of the last, in quarter
  // notes; the pickup's bar start is not among them.
  std::vector<double> barlines() const;
  // Every beat from the first downbeat to the end of the last bar (the end
  // included), in quarter notes.
  std::vector<double> beats() const;
  // The end of the last sounding note, in seconds.
  double endSeconds() const;
  bool hasChords() const { return texture != Texture::Melody; }
  // "4/4 q=96 pickup 1" and the like.
  std::string describe() const;
};

// The piece of a seed for that texture on the instrument (and, for a
// melody over chords, the accompaniment's instrument).
Piece GeneratePiece(uint64_t seed, Texture texture, const Instrument& lead, const Instrument* accompaniment);

}  // namespace bench
