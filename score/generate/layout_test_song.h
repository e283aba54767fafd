// A small song for the layout's tests: notes of track 0 either notated by
// the rhythm stage or given their notation by the test (pieces and rests
// written out), the stave slots and voices of a system, a layout state with
// every voice's cursor at its first note, and page object lists with stave
// records to render into.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "rhythm/stage/stage_test_song.h"
#include "score/doc/page_state.h"
#include "score/doc/score_records.h"
#include "score/editor/core/page_objects.h"
#include "score/generate/layout_state.h"
#include "score/generate/layout_units.h"
#include "score/generate/system_layout.h"

// A duration entry: value code, dots.
inline TQNotationNoteDuration layoutEntry(int code, int dots = 0) {
  TQNotationNoteDuration e;
  e.valueCode = static_cast<uint8_t>(code);
  e.dots = static_cast<uint8_t>(dots);
  return e;
}

// A whole-bar rest entry of `bars` bars.
inline TQNotationNoteDuration layoutBarRest(int bars) {
  TQNotationNoteDuration e = layoutEntry(7);
  e.beamOrBars = bars;
  return e;
}

// The page object lists of one page, with room for their spare entries.
struct LayoutPageLists {
  std::vector<symbol> symbols = std::vector<symbol>(kMaxSymbols + kObjectSpare);
  std::vector<note> notes = std::vector<note>(kMaxNotes + kObjectSpare);
  std::vector<slurtie> slurties = std::vector<slurtie>(kMaxSlurties + kObjectSpare);
  std::vector<hairpin> hairpins = std::vector<hairpin>(kMaxHairpins + kObjectSpare);
  std::vector<text16> texts16 = std::vector<text16>(kMaxTexts16 + kObjectSpare);
  std::vector<text256> texts256 = std::vector<text256>(kMaxTexts256 + kObjectSpare);
  std::vector<guitarframe> frames = std::vector<guitarframe>(kMaxGuitarFrames + kObjectSpare);
  int32_t nSymbols = 0, nNotes = 0, nSlurties = 0, nHairpins = 0, nTexts16 = 0, nTexts256 = 0, nFrames = 0;
  stave staves[kPageStaves] = {};
  QuilloraObjects objects{};

  LayoutPageLists() {
    objects = QuilloraObjects{symbols.data(),  notes.data(),  slurties.data(), hairpins.data(), texts16.data(),
                              texts256.data(), frames.data(), &nSymbols,       &nNotes,         &nSlurties,
                              &nHairpins,      &nTexts16,     &nTexts256,      &nFrames,        staves};
    for (int s = 0; s < kPageStaves; ++s) {
      stave& st = staves[s];
      st.x1 = static_cast<int16_t>(mmToPixels(25.0));
      st.x2 = static_cast<int16_t>(mmToPixels(190.0));
      st.nlines = 5;
      st.lineGap = layoutPixelsPerMm() * g_staveHeight / 4;
      st.y1 = static_cast<int16_t>(400 + 300 * s);
      st.y2 = static_cast<int16_t>(st.y1 + 4 * st.lineGap);
    }
  }
  // Empties every list.
  void clear() { nSymbols = nNotes = nSlurties = nHairpins = nTexts16 = nTexts256 = nFrames = 0; }
  // The symbols of one type, in list order.
  std::vector<const symbol*> symbolsOf(uint16_t type) const {
    std::vector<const symbol*> out;
    for (int i = 0; i < nSymbols; ++i)
      if (symbols[i].type == type) out.push_back(&symbols[i]);
    return out;
  }
};

class LayoutSongTest : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    g_Rescoring = false;
    g_staveHeight = 6.0;
    readScan.dpi = 300;
    CurrentScoreVersion = 5;
    g_TQTempo = 120;
    useSlots({1});
    state_ = std::make_unique<LayoutVariables>();
    lists_.clear();
  }

  // Track 0's staves take the slots, each with its number of voices.
  static void useSlots(std::initializer_list<int> voicesPerSlot) {
    g_numStavesPerSystem = 0;
    g_numTotalVoices = 0;
    g_staveNumForTrack[0] = 0;
    for (int v : voicesPerSlot) {
      g_trackForStaveNum[g_numStavesPerSystem] = 0;
      g_numVoices[g_numStavesPerSystem++] = static_cast<uint8_t>(v);
      g_numTotalVoices += v;
    }
    track().nStaves = static_cast<uint8_t>(g_numStavesPerSystem);
  }

  // A note with the notation the test gives: its pieces and the rests
  // before it; alone in its chord unless chordOf names the chord's first
  // note.
  static NotesFound& addScored(float start, float end, uint8_t pitch,
                               std::initializer_list<TQNotationNoteDuration> pieces,
                               std::initializer_list<TQNotationNoteDuration> rests = {}, uint8_t stave = 0,
                               uint8_t voice = 0, int chordOf = -1) {
    NotesFound& n = addNote(start, end, pitch);
    n.stave = stave;
    n.voice = voice;
    n.chordBaseNote = static_cast<float>(chordOf >= 0 ? chordOf : static_cast<int>(count() - 1));
    n.notation.noteCount = 0;
    for (const TQNotationNoteDuration& p : pieces) n.notation.notes[n.notation.noteCount++] = p;
    n.notation.restCount = chordOf >= 0 ? kTQRestCountChordMember : 0;
    for (const TQNotationNoteDuration& r : rests) n.notation.rests[n.notation.restCount++] = r;
    return n;
  }

  // Every note piece's stem: up in voice 0, down in voice 1 (as the wave
  // view's notation sets them before a score is made).
  static void setStems() {
    for (unsigned i = 0; i < count(); ++i)
      for (int k = 0; k < note(i).notation.noteCount; ++k)
        note(i).notation.notes[k].stemDirection = note(i).voice == 1 ? 1 : 0;
  }

  // A fresh layout state: every voice at its first note, the track's key
  // and time signature, treble clefs, plain barlines.
  void resetState() {
    std::memset(state_.get(), 0, sizeof(LayoutVariables));
    std::memset(skipped_, 0, sizeof skipped_);
    LayoutVariables& s = *state_;
    for (unsigned slot = 0; slot < g_numStavesPerSystem; ++slot)
      for (int v = 0; v < kSlotVoices; ++v) {
        unsigned i = 0;
        while (i < count() &&
               (note(i).stave != slot || note(i).voice != v || note(i).notation.restCount == kTQRestCountChordMember))
          ++i;
        s.noteIndex[slot][v] = skipped_[slot][v] = i;
      }
    for (int t = 0; t < kLayoutTracks; ++t) s.staveLines[t] = 5;
    for (int b = 0; b < kBarlineTypes; ++b) s.barlineType[b] = kNormalBarline;
    for (int slot = 0; slot < kMaxStaveSlots; ++slot) {
      s.staveClef[slot] = ClefInfo{{2, 0}, {2, 0}, {8, 0}};
      s.keySig[slot] = track().keySignature;
    }
    s.timeSigNum = track().timeSigNumerator;
    s.timeSigDen = track().timeSigDenominator;
    s.notLastAttempt = 1;
    layoutFlag_ = false;
  }

  // Lays out one system of the given width; true at the end of the score.
  bool layout(double width, bool render, double factor = 1.0, double* slack = nullptr, bool* full = nullptr) {
    short heights[kMaxStaveSlots], tops[kMaxStaveSlots];
    double s = 0;
    const bool end =
        layoutSystem(state_.get(), skipped_, &layoutFlag_, transpositions_, render ? &lists_.objects : nullptr,
                     render ? lists_.staves : nullptr, width, factor, heights, tops, slack ? slack : &s, render, full);
    return end;
  }

  // The left edge of the rendered system, mm.
  double renderedLeft() const { return lists_.staves[0].x1 / layoutPixelsPerMm(); }

  std::unique_ptr<LayoutVariables> state_;
  unsigned skipped_[kMaxStaveSlots][kSlotVoices] = {};
  signed char transpositions_[kLayoutTracks] = {};
  bool layoutFlag_ = false;
  LayoutPageLists lists_;
};
