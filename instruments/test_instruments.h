// Fixtures of the instrument recognition tests: a one-track song of 10 ms
// blocks, notes whose groups carry a made spectrum, and timbre tables
// filled by hand.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "harmonics/test_groups.h"
#include "instruments/instrument_table.h"
#include "instruments/timbre.h"
#include "song/test_song.h"
#include "spectrum/analysis_modes.h"

class InstrumentTest : public SongEditTest {
 protected:
  void SetUp() override {
    SongEditTest::SetUp();
    g_TQCurrentTrack = 0;
    TQLoadInstrumentData(u"/nonexistent/none");  // the built-in table, no timbres
    g_TQMaxSimultaneousNotes = 1;
  }
  void TearDown() override {
    TQFreeInstrumentData();
    SongEditTest::TearDown();
  }

  // A group of n blocks from block `start` whose harmonic h has amplitude
  // spectrum[h] (stored units) at every block, at fundamental f.
  static HarmonicGroup* madeGroup(int32_t start, int32_t n, const std::vector<double>& spectrum, float f) {
    auto* g = static_cast<HarmonicGroup*>(std::calloc(1, sizeof(HarmonicGroup)));
    *g = makeTestGroup(start, n, static_cast<int>(spectrum.size()));
    for (int32_t b = 0; b < n; ++b) g->frequency[b] = f;
    for (size_t h = 0; h < spectrum.size(); ++h)
      for (int32_t b = start; b < start + n; ++b) amp(*g, static_cast<int>(h), b) = static_cast<uint16_t>(spectrum[h]);
    return g;
  }

  // A note over [start, end) s whose first pitch carries a made group.
  NotesFound& madeNote(float start, float end, const std::vector<double>& spectrum, float f) {
    NotesFound& n = addNote(start, end, f, false);
    n.pitch[0].midiPitch = getSemitoneFromFrequency(f, 440);
    const int32_t b0 = static_cast<int32_t>(std::lround(start / kBlock));
    const int32_t b1 = static_cast<int32_t>(std::lround(end / kBlock));
    n.pitch[0].harmonicGroup = madeGroup(b0, b1 - b0, spectrum, f);
    return n;
  }

  // Adds a timbre group description and one timbre of that spectrum.
  static void teach(uint16_t id, uint8_t pitch, const std::vector<double>& spectrum, uint8_t quality = 5) {
    auto* d = new TQTimbreGroupDesc{};
    d->pitch = pitch;
    d->instrumentId = id;
    d->quality = quality;
    const uint32_t index = g_TQnTimbreGroupDescs;
    g_TQTimbreGroupDescs[g_TQnTimbreGroupDescs++] = d;
    auto* t = new TQTimbreDesc{};
    t->nHarmonics = static_cast<uint8_t>(spectrum.size());
    for (size_t h = 0; h < spectrum.size(); ++h) t->amplitude[h] = static_cast<float>(spectrum[h]);
    t->groupDesc = index;
    g_TQTimbreDescs[g_TQnTimbreDescs++] = t;
  }
};

// Two clearly different spectra: a flute-like one falling fast, and a
// clarinet-like one of odd harmonics.
inline const std::vector<double> kFluteSpectrum = {4000, 1200, 300, 100, 40, 20};
inline const std::vector<double> kClarinetSpectrum = {3000, 150, 2200, 120, 1500, 100, 900, 80};
