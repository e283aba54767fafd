// Small makers of harmonic group slices for the tests of this folder.
#pragma once

#include <cstring>

#include "harmonics/slice_records.h"

// A harmonic slice of fundamental f whose partials 1 .. n carry the given
// amplitudes (harmonic numbers 1 .. n, no offsets), with a micro id.
inline HarmonicGroupSlice makeTestSlice(float f, std::initializer_list<float> amplitudes, int32_t microId = -1) {
  HarmonicGroupSlice s;
  std::memset(static_cast<void*>(&s), 0, sizeof s);
  s.fundamental = f;
  s.flags = kTQSliceFromAnalysis;
  s.microId = microId;
  s.amplitudeRow = -1;
  for (auto& c : s.candidates) c.id = kTQSliceNoInstrument;
  for (float a : amplitudes) {
    TQSlicePartial& p = s.partials[s.nHarmonics];
    p.amplitude = a;
    p.harmonicNumber = static_cast<uint8_t>(s.nHarmonics + 1);
    ++s.nHarmonics;
  }
  return s;
}
