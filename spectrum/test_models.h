// Instrument models for the note-search tests: harmonic series of a few
// partials per semitone, held by the test and installed in TQInstruments.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "song/sample_blocks.h"
#include "spectrum/instrument_models.h"

class TestModels {
 public:
  ~TestModels() { g_TQnInstruments = 0; }

  // A model of the harmonics (frequency, weight); each lasts the whole note
  // with equal model amplitudes in its three phases.
  TQ_Pitch* Model(const std::vector<std::pair<float, uint32_t>>& partials, float nominal = 0) {
    auto& list = lists_.emplace_back();
    auto pitch = std::make_unique<TQ_Pitch>();
    for (const auto& [f, weight] : partials) {
      auto h = std::make_unique<TQ_Harmonic>();
      *h = {};
      h->frequency = f;
      h->nominalFrequency = f == partials.front().first && nominal > 0 ? nominal : f;
      h->amplitude = weight;
      h->startFraction = 0;
      h->endFraction = 255;
      h->attackAmplitude = h->middleAmplitude = h->tailAmplitude = weight;
      h->onset = (4u << 16) | (3u << 20);  // attack: a quarter of the note, at most 3 blocks
      h->middleShare = 8;
      list.push_back(h.get());
      harmonics_.push_back(std::move(h));
      pitch->totalAmplitude += weight;
    }
    pitch->nHarmonics = static_cast<uint8_t>(list.size());
    pitch->harmonics = list.data();
    pitches_.push_back(std::move(pitch));
    return pitches_.back().get();
  }

  // A harmonic series on a MIDI note: n partials, weights falling as 1/k.
  TQ_Pitch* Series(uint32_t midi, uint32_t n, uint32_t weight = 100) {
    const float f0 = getFrequencyFromSemitone(midi, 440.0f);
    std::vector<std::pair<float, uint32_t>> partials;
    for (uint32_t k = 1; k <= n; ++k) partials.push_back({f0 * k, weight / k});
    return Model(partials, f0);
  }

  // Adds an instrument with one model per semitone from lowest to highest.
  TQInstrument& Instrument(uint8_t program, uint8_t lowest, uint8_t highest, uint32_t partials = 3) {
    auto& semitones = semitones_.emplace_back(highest - lowest + 1);
    for (uint32_t s = lowest; s <= highest; ++s) {
      TQ_Pitches& p = semitones[s - lowest];
      p.nPitches = 1;
      p.pitch[0] = Series(s, partials);
      p.pitch[1] = nullptr;
    }
    TQInstrument& ins = TQInstruments[g_TQnInstruments++];
    ins = {};
    ins.program = program;
    ins.polyphony = 1;
    ins.leastAttackScore = -1000.0f;
    ins.tuning = 440.0f;
    ins.lowestPitch = lowest;
    ins.highestPitch = highest;
    ins.pitches = semitones.data();
    return ins;
  }

 private:
  std::vector<std::unique_ptr<TQ_Harmonic>> harmonics_;
  std::vector<std::vector<TQ_Harmonic*>> lists_;
  std::vector<std::unique_ptr<TQ_Pitch>> pitches_;
  std::vector<std::vector<TQ_Pitches>> semitones_;
};
