// Tests of the system layout: its helpers, the pickup bar of the first
// system, tuplets, voices that sound together, events beside a tuplet,
// measuring against rendering, and the bar-level decisions: line ends, a bar
// wider than the line, whole-bar and multi-bar rests, the final barline and
// full object lists.
#include "score/generate/system_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "score/generate/layout_test_song.h"
#include "score/generate/score_symbols.h"
#include "score/generate/score_timing.h"

namespace {

constexpr unsigned kLayoutRegularFromNotes = kRhythmRegularBarlines | kRhythmScoreStartFromNotes;

// Pixels of the rendered page per layout millimetre.
double layoutScale() { return layoutPixelsPerMm() * 0.75 * g_staveHeight / 6.0; }

class SystemLayoutTest : public LayoutSongTest {
 protected:
  void TearDown() override {
    tunewrightTracks.track[0].commonTimeSymbol = 0;
    LayoutSongTest::TearDown();
  }

  // Starts the next system in empty lists, as the page pipeline does after
  // writing one.
  void clearLists() {
    lists_.nSymbols = lists_.nNotes = lists_.nSlurties = lists_.nTexts16 = lists_.nTexts256 = lists_.nFrames = 0;
  }
  std::vector<const symbol*> barlines() const {
    std::vector<const symbol*> out;
    for (int i = 0; i < lists_.nSymbols; ++i)
      if (lists_.symbols[i].type >= kSymBarline0 && lists_.symbols[i].type <= kSymBarline0 + 9)
        out.push_back(&lists_.symbols[i]);
    return out;
  }
  int16_t lineEndPixels(double width) const { return layoutXToPixels(&lists_.objects, renderedLeft() + width); }
};

TQNotationNoteDuration layoutPiece(int code, int stem = 0, int beam = 0) {
  TQNotationNoteDuration e = layoutEntry(code);
  e.stemDirection = static_cast<uint8_t>(stem);
  e.beamOrBars = beam;
  return e;
}

TEST(SystemLayoutHelpersTest, TimeSignatureWidthsAndPickupSignatures) {
  EXPECT_DOUBLE_EQ(timeSigWidth(4, 4, false), 6.0);
  EXPECT_DOUBLE_EQ(timeSigWidth(12, 8, false), 9.0);
  EXPECT_DOUBLE_EQ(timeSigWidth(12, 8, true), 8.0);
  const struct {
    int pickup, denominator, numerator, denominatorOut;
  } cases[] = {{256, 4, 1, 4}, {384, 8, 3, 8}, {512, 4, 2, 4}, {128, 4, 1, 8}, {768, 4, 3, 4}, {640, 8, 5, 8}};
  for (const auto& c : cases) {
    int n = 0, d = 0;
    calculateAnacrusis(1024, c.pickup, c.denominator, &n, &d);
    EXPECT_EQ(n, c.numerator) << c.pickup << " in /" << c.denominator;
    EXPECT_EQ(d, c.denominatorOut) << c.pickup << " in /" << c.denominator;
  }
}

// A 4/4 melody whose first bar opens with three quarters of rests: the
// printed 4/4, then a 1/4 that is not printed for the pickup bar, and after
// the first barline the real 4/4, not printed; the rests are not drawn.
TEST_F(SystemLayoutTest, APickupBarGetsItsOwnSignatureNotPrinted) {
  for (int style : {0, 1}) {
    SCOPED_TRACE(style ? "common-time style" : "figures");
    TearDown();
    SetUp();
    track().commonTimeSymbol = static_cast<uint8_t>(style);
    addNote(1.5f, 1.95f, 62);
    addRun(4, 2.0f, 0.5f, 0.45f, 64);
    addNote(4.0f, 5.9f, 67);
    TQRhythm_ProcessNewNotes(0u, kRhythmRegularBarlines);
    ASSERT_EQ(note(0).notation.restCount, 2) << "the stage writes the rests of the first bar";
    setStems();
    resetState();
    bool full = true;
    EXPECT_TRUE(layout(300, true, 1.0, nullptr, &full));
    EXPECT_FALSE(full);
    EXPECT_FALSE(layoutFlag_) << "the real signature was placed";
    std::vector<std::pair<int, int>> signature;  // type, value
    std::vector<int16_t> lefts;
    for (int i = 0; i < lists_.nSymbols; ++i) {
      const symbol& s = lists_.symbols[i];
      if (s.type >= kSymTimeDigit0 && s.type <= kSymCutTime) {
        signature.emplace_back(s.type, s.value);
        lefts.push_back(s.left);
      }
    }
    const int four = kSymTimeDigit0 + 4, one = kSymTimeDigit0 + 1, hidden = kTimeDigitHidden;
    const std::vector<std::pair<int, int>> expected =
        style ? std::vector<std::pair<int, int>>{{kSymCommonTime, 0},
                                                 {one, hidden},
                                                 {four, hidden},
                                                 {kSymCommonTime, hidden}}
              : std::vector<std::pair<int, int>>{{four, 0},      {four, 0},      {one, hidden},
                                                 {four, hidden}, {four, hidden}, {four, hidden}};
    EXPECT_EQ(signature, expected);
    const auto bars = barlines();
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_GE(lefts.back(), bars[0]->left) << "the real signature follows the first barline";
    EXPECT_LT(lefts.back(), bars[1]->left);
    EXPECT_TRUE(lists_.symbolsOf(kSymRest0 + 5).empty() && lists_.symbolsOf(kSymRest0 + 6).empty())
        << "the rests before the pickup are not drawn";
    EXPECT_EQ(lists_.nNotes, 6);
    EXPECT_GT(bars[0]->left, lists_.notes[0].left) << "the pickup bar holds the first note alone";
    EXPECT_LT(bars[0]->left, lists_.notes[1].left);
  }
}

// The same pickup in a line that holds the pickup bar alone: the system
// ends at the first barline, before the real signature could follow it, so
// the next system opens with it; without it the pickup's 1/4 would stand
// over the whole next bar, and an export reading the page would cut the bar
// to a quarter.
TEST_F(SystemLayoutTest, APickupBarAloneOnItsLineLeavesTheRealSignatureToOpenTheNext) {
  addNote(1.5f, 1.95f, 62);
  addRun(4, 2.0f, 0.5f, 0.45f, 64);
  addNote(4.0f, 5.9f, 67);
  TQRhythm_ProcessNewNotes(0u, kRhythmRegularBarlines);
  setStems();
  resetState();
  EXPECT_FALSE(layout(45, true));
  ASSERT_EQ(lists_.nNotes, 1) << "the first system holds the pickup bar alone";
  EXPECT_TRUE(layoutFlag_) << "the real signature is still to come";
  clearLists();
  EXPECT_TRUE(layout(300, true));
  EXPECT_FALSE(layoutFlag_) << "the real signature was placed";
  ASSERT_EQ(lists_.nNotes, 5);
  std::vector<const symbol*> hiddenFours;
  for (int i = 0; i < lists_.nSymbols; ++i)
    if (lists_.symbols[i].type == kSymTimeDigit0 + 4 && lists_.symbols[i].value == kTimeDigitHidden)
      hiddenFours.push_back(&lists_.symbols[i]);
  ASSERT_EQ(hiddenFours.size(), 2u) << "4/4, not printed";
  EXPECT_LT(hiddenFours[0]->left, lists_.notes[0].left) << "before the bar's first note";
}

// Three notes in the time of two: the first carries the tuplet, and the
// bar's barline follows the note that completes its 1024 beat units.
TEST_F(SystemLayoutTest, ATupletCountsAsTheTimeItFills) {
  const struct {
    const char* name;
    std::function<void()> song;
    int unitCode;
  } cases[] = {
      {"an eighth triplet and a dotted half, notated by the rhythm stage",
       [] {
         const float t = 0.5f / 3;
         addNote(0, t - 0.02f, 60);
         addNote(t, 2 * t - 0.02f, 62);
         addNote(2 * t, 0.5f - 0.02f, 64);
         addNote(0.5f, 1.98f, 65);
         addNote(2.0f, 3.98f, 67);
         for (float b : {2.0f, 4.0f}) track().barlineTime[track().nBarlines++] = b;
         TQRhythm_RecalculateRhythm(0.0f, kRhythmResetTempo);
         ASSERT_EQ(note(0).notation.notes[0].tupletActual, 3);
       },
       4},
      {"three unbeamed quarters in the time of two, and a half",
       [] {
         for (int k = 0; k < 3; ++k) {
           TQNotationNoteDuration q = layoutPiece(5);
           q.tupletNormal = 2;
           q.tupletActual = 3;
           q.tupletState = static_cast<uint8_t>(k == 0 ? kTQTupletStart : k == 1 ? kTQTupletInside : kTQTupletEnd);
           q.tupletUnitCode = 5;
           addScored(k / 3.0f, (k + 1) / 3.0f - 0.02f, static_cast<uint8_t>(60 + 2 * k), {q});
         }
         addScored(1.0f, 1.98f, 65, {layoutPiece(6)});
         addScored(2.0f, 3.98f, 67, {layoutPiece(7)});
       },
       5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.song();
    setStems();
    resetState();
    EXPECT_TRUE(layout(300, true));
    ASSERT_EQ(lists_.nNotes, 5);
    int marks = 0;
    for (int i = 0; i < lists_.nNotes; ++i)
      for (int a = 0; a < lists_.notes[i].nAttached; ++a)
        if (lists_.notes[i].attached[a].kind == 192) {
          ++marks;
          EXPECT_EQ(i, 0);
          EXPECT_EQ(lists_.notes[i].attached[a].ref, 2 + 3 * 256 + c.unitCode * 65536);
        }
    EXPECT_EQ(marks, 1);
    const auto bars = barlines();
    ASSERT_EQ(bars.size(), 2u) << "one barline and the final one";
    EXPECT_GT(bars[0]->left, lists_.notes[3].left);
    EXPECT_LT(bars[0]->left, lists_.notes[4].left);
  }
}

// A voice moving in sixteenths beside another voice's triplet: every event
// stands right of the events that sound before it, whichever voice holds
// them. The score's records follow the x of their objects, so an event of
// one voice laid out after a later one of the other would put its record out
// of time order and the exports would place it inside its voice's previous
// note.
TEST_F(SystemLayoutTest, EventsBesideATupletStandInTheOrderTheySound) {
  struct Event {
    int start;  // in 1/3072 of a whole note: a quarter is 768
    int voice;
    uint8_t pitch;
    TQNotationNoteDuration entry;
  };
  for (const int tupletVoice : {0, 1}) {
    SCOPED_TRACE(tupletVoice ? "the triplet in the lower voice" : "the triplet in the upper voice");
    TearDown();
    SetUp();
    useSlots({2});
    const int other = 1 - tupletVoice;
    auto pitch = [](int voice, int k) { return static_cast<uint8_t>(voice ? 55 + k : 76 + k); };
    std::vector<Event> events;
    for (int k = 0; k < 4; ++k) events.push_back({k * 192, other, pitch(other, k), layoutPiece(3)});
    for (int k = 0; k < 3; ++k) {
      TQNotationNoteDuration e = layoutPiece(4);
      e.tupletNormal = 2;
      e.tupletActual = 3;
      e.tupletState = static_cast<uint8_t>(k == 0 ? kTQTupletStart : k == 1 ? kTQTupletInside : kTQTupletEnd);
      e.tupletUnitCode = 4;
      events.push_back({k * 256, tupletVoice, pitch(tupletVoice, k), e});
    }
    for (int v : {0, 1}) events.push_back({768, v, pitch(v, 5), layoutEntry(6, 1)});
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.start < b.start; });
    const float secondsPerUnit = 0.5f / 768;  // a quarter lasts half a second
    for (const Event& e : events) {
      const float from = e.start * secondsPerUnit;
      addScored(from, e.start == 768 ? 1.98f : from + 0.05f, e.pitch, {e.entry}, {}, 0, static_cast<uint8_t>(e.voice));
    }
    setStems();
    resetState();
    EXPECT_TRUE(layout(300, true));
    ASSERT_EQ(lists_.nNotes, 9);
    // A voice's notes are placed in their own order: the k-th note object
    // of a voice is that voice's k-th event.
    std::vector<std::pair<int, int16_t>> placed;  // start, left
    int seen[2] = {};
    for (int i = 0; i < lists_.nNotes; ++i) {
      const int v = lists_.notes[i].voice;
      int k = 0;
      for (const Event& e : events)
        if (e.voice == v && k++ == seen[v]) placed.push_back({e.start, lists_.notes[i].left});
      ++seen[v];
    }
    ASSERT_EQ(placed.size(), 9u);
    for (const auto& a : placed)
      for (const auto& b : placed)
        if (a.first < b.first) {
          EXPECT_LT(a.second, b.second) << "start " << a.first << " against " << b.first;
        }
  }
}

// The score's same-time marks are drawn from the objects' places: a head or
// rest of another voice within two thirds of a group's width after the
// group counts as sounding with it. Events of two voices at different times
// must stand beyond that reach. Voice 0: eighths and a quarter; voice 1:
// rests between its notes, the wider objects.
TEST_F(SystemLayoutTest, EventsOfTwoVoicesAtDifferentTimesStandApartFromEachOther) {
  useSlots({2});
  const float e = 0.25f;  // seconds of an eighth
  // Starts in eighths; voice 1's rests stand before its notes.
  struct Event {
    int start, voice;
    bool rest;
  };
  const std::vector<Event> events = {{0, 0, false}, {0, 1, true},  {1, 0, false}, {2, 0, false}, {2, 1, false},
                                     {3, 0, false}, {3, 1, true},  {4, 1, true},  {5, 0, false}, {6, 0, false},
                                     {6, 1, false}};
  addScored(0, e - 0.01f, 84, {layoutPiece(4)}, {}, 0, 0);
  addScored(e, 2 * e - 0.01f, 83, {layoutPiece(4)}, {}, 0, 0);
  addScored(2 * e, 3 * e - 0.01f, 84, {layoutPiece(4)}, {}, 0, 0);
  addScored(2 * e, 3 * e - 0.01f, 72, {layoutPiece(4)}, {layoutEntry(5)}, 0, 1);
  addScored(3 * e, 5 * e - 0.01f, 81, {layoutPiece(5)}, {}, 0, 0);
  addScored(5 * e, 6 * e - 0.01f, 81, {layoutPiece(4)}, {}, 0, 0);
  addScored(6 * e, 8 * e - 0.01f, 79, {layoutPiece(5)}, {}, 0, 0);
  addScored(6 * e, 8 * e - 0.01f, 67, {layoutPiece(5)}, {layoutEntry(4), layoutEntry(5)}, 0, 1);
  setStems();
  resetState();
  EXPECT_TRUE(layout(300, true));
  // Each object's start: the k-th note (rest) object of a voice is that
  // voice's k-th note (rest) event.
  std::map<int, std::pair<int, int>> spans;  // start: least left, greatest right
  auto take = [&](int voice, bool rest, int k, int16_t left, int16_t right) {
    for (const Event& ev : events)
      if (ev.voice == voice && ev.rest == rest && k-- == 0) {
        auto [it, fresh] = spans.try_emplace(ev.start, left, right);
        if (!fresh) it->second = {std::min<int>(it->second.first, left), std::max<int>(it->second.second, right)};
        return;
      }
    ADD_FAILURE() << "an object no event accounts for";
  };
  int notes[2] = {}, rests[2] = {};
  for (int i = 0; i < lists_.nNotes; ++i)
    take(lists_.notes[i].voice, false, notes[lists_.notes[i].voice]++, lists_.notes[i].left, lists_.notes[i].right);
  for (int i = 0; i < lists_.nSymbols; ++i) {
    const symbol& y = lists_.symbols[i];
    if (y.type >= kSymRest0 && y.type <= kSymRestLast) take(y.voice, true, rests[y.voice]++, y.left, y.right);
  }
  ASSERT_EQ(spans.size(), 7u);
  for (auto it = spans.begin(); std::next(it) != spans.end(); ++it) {
    const auto [left, right] = it->second;
    const int next = std::next(it)->second.first;
    EXPECT_GE(next, right + 2 * (right - left) / 3) << "after the events at eighth " << it->first;
  }
}

// Two voices of one stave: notes that start together share an x unless
// their heads would collide.
TEST_F(SystemLayoutTest, VoicesThatSoundTogetherShareAnX) {
  const struct {
    const char* name;
    uint8_t upper, lower;  // pitches of voice 0 and voice 1
    int code;              // both notes' value
    double offset;         // mm voice 1 stands right of voice 0
  } cases[] = {
      {"two voices starting together", 76, 60, 5, 0.0},
      {"a second: the lower voice moves aside", 62, 60, 5, 2.55},
      {"a unison of whole notes: the higher voice number moves", 60, 60, 7, 2.9},
      {"a unison of quarters stays", 60, 60, 5, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    useSlots({2});
    const int n = c.code == 7 ? 1 : 4;
    for (int k = 0; k < n; ++k) {
      addScored(k * 0.5f, k * 0.5f + 0.45f, k ? 76 : c.upper, {layoutPiece(c.code, 0)}, {}, 0, 0);
      addScored(k * 0.5f, k * 0.5f + 0.45f, k ? 48 : c.lower, {layoutPiece(c.code, 1)}, {}, 0, 1);
    }
    resetState();
    EXPECT_TRUE(layout(300, true));
    ASSERT_EQ(lists_.nNotes, 2 * n);
    const ::note &upper = lists_.notes[0], &lower = lists_.notes[1];
    EXPECT_EQ(upper.voice, 0);
    EXPECT_EQ(lower.voice, 1);
    EXPECT_NEAR((lower.left - upper.left) / layoutScale(), c.offset, 0.1);
  }
}

// Two voices of one stave in a treble clef, both going down into the bass:
// the lower voice leaves the treble's lines on beat 2 while the upper one
// still holds its half note. The exports write a clef for every voice of
// the stave at one time, so the change to the bass clef waits for beat 3,
// where both voices strike; placed on beat 2 it would cut the held note.
TEST_F(SystemLayoutTest, AClefChangeWaitsForAStepEveryVoiceStrikesAt) {
  useSlots({2});
  const uint8_t upper[] = {69, 69, 55, 53, 52, 50, 48, 47};  // a half note, then quarters
  const uint8_t lower[] = {60, 52, 50, 48, 45, 43, 41, 40};
  for (int k = 0; k < 8; ++k) {
    const float at = k * 0.5f;
    if (k != 1) addScored(at, at + (k == 0 ? 0.95f : 0.45f), upper[k], {layoutPiece(k == 0 ? 6 : 5, 0)}, {}, 0, 0);
    addScored(at, at + 0.45f, lower[k], {layoutPiece(5, 1)}, {}, 0, 1);
  }
  resetState();
  EXPECT_TRUE(layout(300, true));
  int16_t secondBeat = 0, thirdBeat = 0;  // the lower voice's heads there
  int lowerSeen = 0;
  for (int i = 0; i < lists_.nNotes; ++i) {
    if (lists_.notes[i].voice != 1) continue;
    if (lowerSeen == 1) secondBeat = lists_.notes[i].left;
    if (lowerSeen == 2) thirdBeat = lists_.notes[i].left;
    ++lowerSeen;
  }
  ASSERT_GT(thirdBeat, secondBeat);
  int changes = 0;
  for (int i = 0; i < lists_.nSymbols; ++i) {
    const symbol& c = lists_.symbols[i];
    if (c.type < kSymClefFirst || c.type > kSymClefLast || c.left < lists_.notes[0].left) continue;
    ++changes;
    EXPECT_FALSE(c.left > lists_.notes[0].left && c.left <= secondBeat) << "a clef inside the held half note";
  }
  EXPECT_GE(changes, 1) << "the voices end in the bass";
}

// Chords with stems up and down at one position are voices 0 and 1 at one
// x; on two staves of a track the notes that start together share it too.
TEST_F(SystemLayoutTest, ChordsOfTwoVoicesAndTwoStavesStandTogether) {
  useSlots({2, 1});
  addScored(0, 1.9f, 76, {layoutPiece(7, 0)}, {}, 0, 0);
  addScored(0, 1.9f, 79, {layoutPiece(7, 0)}, {}, 0, 0, 0);
  addScored(0, 1.9f, 60, {layoutPiece(7, 1)}, {}, 0, 1);
  addScored(0, 1.9f, 64, {layoutPiece(7, 1)}, {}, 0, 1, 2);
  addScored(0, 1.9f, 43, {layoutPiece(7, 0)}, {}, 1, 0);
  resetState();
  EXPECT_TRUE(layout(300, true));
  ASSERT_EQ(lists_.nNotes, 5);
  const int voices[5] = {0, 0, 1, 1, 0}, staves[5] = {0, 0, 0, 0, 1};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(lists_.notes[i].voice, voices[i]) << i;
    EXPECT_EQ(lists_.notes[i].stemDown, voices[i]) << i;
    EXPECT_EQ(lists_.notes[i].staveIndex, staves[i]) << i;
    EXPECT_EQ(lists_.notes[i].left, lists_.notes[0].left) << i;
  }
}

// The fitting measures a system, the rendering lays the same one out with
// objects: both leave the state alike, system after system.
TEST_F(SystemLayoutTest, MeasuringAndRenderingAdvanceTheStateAlike) {
  useSlots({2});
  for (int bar = 0; bar < 8; ++bar) {
    const float b = bar * 2.0f;
    for (int i = 0; i < 4; ++i) addNote(b + i * 0.5f, b + i * 0.5f + 0.45f, static_cast<uint8_t>(76 + (i + bar) % 5));
    for (int i = 0; i < 2; ++i) addNote(b + i * 1.0f, b + i * 1.0f + 0.95f, static_cast<uint8_t>(43 + (i % 2) * 5));
  }
  ASSERT_EQ(TQRhythm_ProcessNewNotes(0u, kLayoutRegularFromNotes), -1);
  ASSERT_GT(std::count_if(&note(0), &note(0) + count(), [](const NotesFound& n) { return n.voice == 1; }), 0)
      << "the bass is a second voice";
  setStems();
  resetState();
  auto measured = std::make_unique<LayoutVariables>();
  int systems = 0;
  for (bool end = false; !end && systems < 20; ++systems) {
    copyLayoutVariables(measured.get(), state_.get());
    bool measuredFlag = layoutFlag_;
    double measuredSlack = 0, renderedSlack = 0;
    short heights[kMaxStaveSlots], tops[kMaxStaveSlots];
    const bool measuredEnd = layoutSystem(measured.get(), skipped_, &measuredFlag, transpositions_, nullptr, nullptr,
                                          70, 1.2, heights, tops, &measuredSlack, false);
    clearLists();
    end = layout(70, true, 1.2, &renderedSlack);
    EXPECT_EQ(end, measuredEnd) << "system " << systems;
    EXPECT_EQ(compareNotes(measured.get(), state_.get()), 0) << "system " << systems;
    EXPECT_EQ(measured->currentBar, state_->currentBar) << "system " << systems;
    EXPECT_EQ(measuredFlag, layoutFlag_);
    EXPECT_NEAR(measuredSlack, renderedSlack, 1e-9) << "system " << systems;
    for (int v = 0; v < 2; ++v) {
      EXPECT_EQ(measured->barUnits[0][v], state_->barUnits[0][v]);
      EXPECT_NEAR(measured->voiceX[0][v] + renderedLeft(), state_->voiceX[0][v], 1e-9);
    }
    EXPECT_GT(lists_.nNotes, 0) << "every system places notes";
  }
  EXPECT_GE(systems, 3);
  EXPECT_EQ(state_->currentBar, 8);
}

// Four bars of quarters in a line that holds two: the system ends at the
// second barline, which moves to the line's end; as a start repeat it is
// written plain there and opens the next system.
TEST_F(SystemLayoutTest, ABarThatDoesNotFitEndsTheSystemAtTheBarlineBefore) {
  for (int k = 0; k < 16; ++k) addScored(k * 0.5f, k * 0.5f + 0.45f, 67, {layoutPiece(5)});
  resetState();
  state_->barlineType[1] = '2';
  EXPECT_FALSE(layout(80, true));
  EXPECT_EQ(state_->currentBar, 2);
  EXPECT_EQ(state_->noteIndex[0][0], 8u);
  EXPECT_EQ(lists_.nNotes, 8) << "the third bar's notes were taken back";
  auto bars = barlines();
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0]->type, kSymBarline0);
  EXPECT_EQ(bars[1]->type, kSymBarline0) << "the start repeat is written plain at the line's end";
  EXPECT_EQ(bars[1]->left, lineEndPixels(80));

  clearLists();
  EXPECT_TRUE(layout(80, true)) << "the last two bars fit the next system";
  bars = barlines();
  ASSERT_FALSE(bars.empty());
  EXPECT_EQ(bars[0]->type, kSymBarline0 + 2) << "the next system opens with the start repeat";
  EXPECT_LT(bars[0]->left, lists_.notes[0].left);
}

// A bar of sixteen sixteenths in a line too short for it: the system breaks
// inside the bar, before the step that overflowed, and the next goes on.
TEST_F(SystemLayoutTest, ABarWiderThanTheLineBreaksBeforeTheStepThatOverflowed) {
  for (int k = 0; k < 16; ++k) addScored(k * 0.125f, k * 0.125f + 0.1f, 67, {layoutPiece(3, 0, k % 4 ? 2 : 1)});
  addScored(2.0f, 3.9f, 67, {layoutPiece(7)});
  resetState();
  EXPECT_FALSE(layout(60, true));
  EXPECT_TRUE(barlines().empty());
  EXPECT_EQ(state_->currentBar, 0);
  const int placed = lists_.nNotes;
  ASSERT_GT(placed, 0);
  ASSERT_LT(placed, 16);
  EXPECT_EQ(state_->noteIndex[0][0], static_cast<unsigned>(placed));
  EXPECT_EQ(state_->barUnits[0][0], 64u * placed);
  for (int i = 0; i < placed; ++i) EXPECT_LT(lists_.notes[i].right, lineEndPixels(60));
  clearLists();
  layout(300, true);
  EXPECT_EQ(lists_.nNotes, 16 - placed + 1) << "the next system goes on from there";
  EXPECT_EQ(state_->currentBar, 2);
}

// Bars in which every voice rests join into one rest of several bars, as
// far as the barlines between them are plain.
TEST_F(SystemLayoutTest, BarsOfRestJoinIntoAMultiBarRest) {
  const struct {
    const char* name;
    int repeatAfterBar;  // 0: none
    std::vector<int> rests;
  } cases[] = {
      {"three bars of rest between plain barlines", 0, {3}},
      {"an end repeat after the second ends the rest there", 2, {2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    addScored(0, 1.9f, 67, {layoutPiece(7)});
    addScored(8.0f, 9.9f, 67, {layoutPiece(7)}, {layoutBarRest(3)});
    resetState();
    if (c.repeatAfterBar) state_->barlineType[c.repeatAfterBar] = '3';
    EXPECT_TRUE(layout(300, true));
    EXPECT_EQ(state_->currentBar, 5);
    const auto rests = lists_.symbolsOf(kSymBarRest);
    ASSERT_EQ(rests.size(), c.rests.size());
    for (size_t k = 0; k < rests.size(); ++k) EXPECT_EQ(rests[k]->value, c.rests[k]);
    if (c.repeatAfterBar == 0) {
      // w + 20 mm + w after the barline before, w the spacing of a whole rest.
      const auto bars = barlines();
      ASSERT_EQ(bars.size(), 3u);
      const double width = (bars[1]->left - bars[0]->right) / layoutScale();
      EXPECT_NEAR(width, 8 + 20 + 8 + 1, 0.2);
    }
  }
}

// One voice rests through a bar while the other has notes: the resting
// voice's whole-bar rest stands in the middle of the bar, unless it is the
// lower voice under a voice that has the notes.
TEST_F(SystemLayoutTest, AWholeBarRestOfOneVoiceIsCentredInItsBar) {
  for (int resting : {0, 1}) {
    SCOPED_TRACE(resting ? "voice 1 rests" : "voice 0 rests");
    TearDown();
    SetUp();
    useSlots({2});
    addScored(0, 1.9f, 76, {layoutPiece(7, 0)}, {}, 0, 0);
    addScored(0, 1.9f, 55, {layoutPiece(7, 1)}, {}, 0, 1);
    for (int k = 0; k < 4; ++k)
      addScored(2.0f + k * 0.5f, 2.45f + k * 0.5f, static_cast<uint8_t>(resting ? 76 : 55),
                {layoutPiece(5, 1 - resting)}, {}, 0, static_cast<uint8_t>(1 - resting));
    addScored(4.0f, 5.9f, 76, {layoutPiece(7, 0)}, {layoutBarRest(1)}, 0, static_cast<uint8_t>(resting));
    addScored(4.0f, 5.9f, 55, {layoutPiece(7, 1)}, {}, 0, static_cast<uint8_t>(1 - resting));
    resetState();
    EXPECT_TRUE(layout(300, true));
    const auto rests = lists_.symbolsOf(kSymBarRest);
    if (resting == 1) {
      EXPECT_TRUE(rests.empty()) << "the lower voice's rest under notes of voice 0 is not drawn";
      continue;
    }
    ASSERT_EQ(rests.size(), 1u);
    EXPECT_EQ(rests[0]->voice, 0);
    EXPECT_EQ(rests[0]->value, 1);
    const auto bars = barlines();
    ASSERT_EQ(bars.size(), 3u);
    const double start = bars[0]->right + layoutScale() * 1.0, end = bars[1]->left - layoutScale() * 1.0;
    const double centre = (rests[0]->left + rests[0]->right) / 2.0;
    EXPECT_NEAR(centre, (start + end - 3 * layoutScale()) / 2, 2.0);
  }
}

TEST_F(SystemLayoutTest, TheEndOfTheScoreGetsAFinalBarlineAtTheLineEnd) {
  for (int k = 0; k < 4; ++k) addScored(k * 0.5f, k * 0.5f + 0.45f, 67, {layoutPiece(5)});
  resetState();
  double slack = 0;
  EXPECT_TRUE(layout(150, true, 1.0, &slack));
  const auto bars = barlines();
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0]->type, kSymBarline0 + 7);
  EXPECT_EQ(bars[0]->left, lineEndPixels(150));
  EXPECT_EQ(state_->currentBar, 1);
  EXPECT_GT(slack, 100) << "the line end less the last x";
}

// A list that fills up while the system is rendered refuses further objects
// and the layout says so instead of writing past the list.
TEST_F(SystemLayoutTest, AFullObjectListIsReportedNotOverrun) {
  for (int k = 0; k < 8; ++k) addScored(k * 0.5f, k * 0.5f + 0.45f, 67, {layoutPiece(5)});
  const struct {
    const char* name;
    int32_t* count;
    int32_t start, limit;
  } cases[] = {
      {"symbols", &lists_.nSymbols, kMaxSymbols - 3, kMaxSymbols},
      {"notes", &lists_.nNotes, kMaxNotes - 2, kMaxNotes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clearLists();
    resetState();
    *c.count = c.start;
    bool full = false;
    layout(300, true, 1.0, nullptr, &full);
    EXPECT_TRUE(full);
    EXPECT_LE(*c.count, c.limit);
  }
  clearLists();
  resetState();
  bool full = true;
  layout(300, true, 1.0, nullptr, &full);
  EXPECT_FALSE(full) << "with room the same system is whole";
}

// A sharp carried by a note tied across the barline holds until the tied
// note ends: its second piece gets no sign, the next F sharp gets one again.
TEST_F(SystemLayoutTest, AccidentalsEndWithANoteTiedAcrossTheBarline) {
  for (int k = 0; k < 3; ++k) addScored(k * 0.5f, k * 0.5f + 0.45f, 67, {layoutPiece(5)});
  addScored(1.5f, 2.45f, 66, {layoutPiece(5), layoutPiece(5)});  // F sharp, tied over the barline
  for (int k = 0; k < 3; ++k) addScored(2.5f + k * 0.5f, 2.95f + k * 0.5f, 66, {layoutPiece(5)});
  resetState();
  EXPECT_TRUE(layout(300, true));
  ASSERT_EQ(lists_.nNotes, 8);
  auto sharp = [&](int i) {
    for (int a = 0; a < lists_.notes[i].nAttached; ++a)
      if (lists_.notes[i].attached[a].kind == 129) return true;
    return false;
  };
  EXPECT_TRUE(sharp(3)) << "the tied note's first piece";
  EXPECT_FALSE(sharp(4)) << "its second piece, after the barline";
  EXPECT_TRUE(sharp(5)) << "the next F sharp of the new bar";
  EXPECT_FALSE(sharp(6));
}

// The accidentals a note head shows, as attachment kinds (128 a natural,
// 129 a sharp, 130 a flat).
std::vector<int> signsOf(const note& n) {
  std::vector<int> out;
  for (int a = 0; a < n.nAttached; ++a)
    if (n.attached[a].kind >= 128 && n.attached[a].kind <= 134) out.push_back(n.attached[a].kind);
  return out;
}

// A note of the upper voice tied over the barline keeps its sharp for
// itself only: the lower voice's notes in the new bar, struck while the tie
// still sounds, follow the new bar's accidentals, as every reader of the
// bar takes them.
TEST_F(SystemLayoutTest, ANoteTiedOverTheBarlineCarriesItsAccidentalForItselfOnly) {
  useSlots({2});
  for (int k = 0; k < 3; ++k) addScored(k * 0.5f, k * 0.5f + 0.45f, 72, {layoutPiece(5)}, {}, 0, 0);
  // F sharp, tied over the barline in three quarters
  addScored(1.5f, 2.95f, 66, {layoutPiece(5), layoutPiece(5), layoutPiece(5)}, {}, 0, 0);
  addScored(3.0f, 3.95f, 72, {layoutPiece(6)}, {}, 0, 0);
  const uint8_t lower[] = {61, 57, 57, 54, 61, 54, 61, 57};  // C sharp, A, F sharp, each bar
  for (int k = 0; k < 8; ++k) addScored(k * 0.5f, k * 0.5f + 0.45f, lower[k], {layoutPiece(5, 1)}, {}, 0, 1);
  setStems();
  resetState();
  EXPECT_TRUE(layout(300, true));
  std::vector<const ::note*> upper, below;
  for (int i = 0; i < lists_.nNotes; ++i) (lists_.notes[i].voice == 0 ? upper : below).push_back(&lists_.notes[i]);
  ASSERT_EQ(upper.size(), 7u);
  ASSERT_EQ(below.size(), 8u);
  EXPECT_EQ(signsOf(*upper[3]), std::vector<int>{129}) << "the tied note's first piece";
  EXPECT_EQ(signsOf(*upper[4]), std::vector<int>{}) << "its pieces after the barline";
  EXPECT_EQ(signsOf(*upper[5]), std::vector<int>{});
  EXPECT_EQ(signsOf(*below[4]), std::vector<int>{129}) << "C sharp struck under the tie in the new bar";
  EXPECT_EQ(signsOf(*below[5]), std::vector<int>{129}) << "F sharp an octave below the tied note";
  EXPECT_EQ(signsOf(*below[6]), std::vector<int>{}) << "C sharp again in that bar";
}

// A clef inside a bar does not end the bar's accidentals: an F natural after
// an F sharp and a clef shows its natural, since the bar's F sharp still
// holds for every reader that keeps the bar's accidentals by pitch.
TEST_F(SystemLayoutTest, AnAccidentalBeforeAClefInTheBarStillCountsAfterIt) {
  const uint8_t pitches[] = {66, 40, 38, 65};  // F sharp 4, low E and D, F 4
  for (int k = 0; k < 4; ++k) addScored(k * 0.5f, k * 0.5f + 0.45f, pitches[k], {layoutPiece(5)});
  resetState();
  EXPECT_TRUE(layout(300, true));
  ASSERT_EQ(lists_.nNotes, 4);
  int clefs = 0;
  for (int i = 0; i < lists_.nSymbols; ++i)
    if (lists_.symbols[i].type >= kSymClefFirst && lists_.symbols[i].type <= kSymClefLast &&
        lists_.symbols[i].left > lists_.notes[0].left)
      ++clefs;
  ASSERT_GE(clefs, 1) << "the low notes take a clef of their own";
  EXPECT_EQ(signsOf(lists_.notes[0]), std::vector<int>{129});
  EXPECT_EQ(signsOf(lists_.notes[3]), std::vector<int>{128}) << "F natural after the clef";
}

// Rescoring: the key and time signatures the old score had at a note are
// placed again where that note starts, and the new time sets the bars.
TEST_F(SystemLayoutTest, ARescoredScoreReplaysItsKeptKeyAndTimeChanges) {
  std::vector<unsigned char> kept = {2 | 8 | (2 << 4), (3 << 3) | 3, 5};  // two sharps; 3/4
  for (int k = 0; k < 4; ++k) addScored(k * 0.5f, k * 0.5f + 0.45f, 67, {layoutPiece(5)});
  for (int k = 0; k < 6; ++k) {
    TQNotationNoteDuration q = layoutPiece(5);
    if (k == 0) {
      q.attachedRecords = kept.data();
      q.attachedLength = static_cast<uint32_t>(kept.size());
    }
    addScored(2.0f + k * 0.5f, 2.45f + k * 0.5f, 66, {q});
  }
  resetState();
  g_Rescoring = true;
  EXPECT_TRUE(layout(300, true));
  g_Rescoring = false;
  EXPECT_EQ(state_->keySig[0], 2);
  EXPECT_EQ(state_->timeSigNum, 3);
  EXPECT_EQ(state_->timeSigDen, 4);
  const auto keys = lists_.symbolsOf(kSymKeySharps);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0]->value, 2);
  const auto bars = barlines();
  ASSERT_EQ(bars.size(), 3u) << "a bar of 4/4, then two of 3/4";
  EXPECT_GT(keys[0]->left, bars[0]->left);
  EXPECT_EQ(lists_.symbolsOf(kSymTimeDigit0 + 3).size(), 1u);
  EXPECT_GT(bars[1]->left, lists_.notes[6].left);
  EXPECT_LT(bars[1]->left, lists_.notes[7].left);
  for (int i = 4; i < 10; ++i) EXPECT_EQ(lists_.notes[i].nAttached, 0) << "F sharp is in the new key";
}

// The stave bands: on the last attempt every stave gets the standard room;
// otherwise what its notes reach, and a system of several staves more room
// at its ends.
TEST_F(SystemLayoutTest, StavesGetTheRoomTheirNotesReach) {
  useSlots({1, 1});
  addScored(0, 1.9f, 96, {layoutPiece(7)}, {}, 0, 0);  // C7: line 31, far above the treble stave
  addScored(0, 1.9f, 60, {layoutPiece(7)}, {}, 1, 0);
  const int h = mmToPixels(6.0), room = mmToPixels(0.66 * 6.0), ends = mmToPixels(0.75 * 6.0);
  for (int last : {1, 0}) {
    SCOPED_TRACE(last ? "the last attempt" : "an earlier attempt");
    resetState();
    state_->notLastAttempt = static_cast<uint8_t>(1 - last);
    short heights[kMaxStaveSlots], tops[kMaxStaveSlots];
    double slack = 0;
    layoutSystem(state_.get(), skipped_, &layoutFlag_, transpositions_, nullptr, nullptr, 200, 1.0, heights, tops,
                 &slack, false);
    if (last) {
      EXPECT_EQ(tops[0], room + ends);
      EXPECT_EQ(heights[0], h + 2 * room + ends);
      EXPECT_EQ(tops[1], room);
      EXPECT_EQ(heights[1], h + 2 * room + ends);
    } else {
      const int gap = mmToPixels(1.5);
      EXPECT_EQ(tops[0], static_cast<short>(12 * gap / 2.0) + ends) << "a head twelve half gaps above the top line";
      EXPECT_EQ(tops[1], room);
      EXPECT_EQ(heights[1], h + 2 * room + ends);
    }
  }
}

}  // namespace
