// The instrument models that note detection matches peaks against: per
// instrument its MIDI program, polyphony, least attack score, tuning and one
// or two timbre models per semitone. The table is the note detection's; it
// starts empty, and instrument recognition fills it when it loads the
// instruments ("TQInst.dat", instruments/instrument_definitions.cpp).
#pragma once

#include <cstdint>

struct TQ_Harmonic {
  float frequency;         // Hz
  float nominalFrequency;  // Hz
  uint32_t amplitude;      // weight within the model
  uint8_t startFraction;   // 255ths of the note
  uint8_t endFraction;
  uint32_t onset;  // attack descriptors, 4 bits each (see note search)
  uint32_t attackAmplitude;
  uint32_t modulation;   // amplitude and frequency modulation, 4 bits each
  uint32_t middleShare;  // bits 0-3
  uint32_t middleAmplitude;
  uint32_t unused;
  uint32_t tailAmplitude;
};

struct TQ_Pitch {
  float first;              // blended like the rest; meaning fixed by the instrument data
  uint32_t totalAmplitude;  // sum of the harmonics' amplitudes
  uint8_t nHarmonics;
  TQ_Harmonic** harmonics;
};

struct TQ_Pitches {
  uint8_t nPitches;  // 1 or 2
  TQ_Pitch* pitch[2];
};

struct TQInstrument {
  uint8_t program;    // General MIDI program
  uint8_t polyphony;  // simultaneous notes it can play
  float leastAttackScore;
  float tuning;  // Hz of the model's A
  uint8_t lowestPitch, highestPitch;
  TQ_Pitches* pitches;  // one per semitone from lowest to highest
};

constexpr uint32_t kTQMaxInstruments = 256;
extern TQInstrument TQInstruments[kTQMaxInstruments];
extern uint32_t g_TQnInstruments;

// The MIDI program of an instrument index, 255 when there is no such entry.
uint8_t TQInstrumentProgram(int32_t instrument);
// The polyphony of an instrument index, 255 when there is no such entry.
uint8_t TQInstrumentPolyphony(int32_t instrument);
