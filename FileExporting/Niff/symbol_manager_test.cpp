// Tests of the open NIFF symbols: a small walk sends the events a staff's
// reader and the NIFF writer send for chords, rests and bar ends, writes the
// stems, noteheads and rests to a real NIFF staff, and the staff is read
// back to see where each beam, tie, slur, tuplet and hairpin wrote its
// chunks, with which IDs and tags, and when each closed. Then the export
// errors, the numbering across staves and copies, and what the look-ahead
// handlers learn.
#include "FileExporting/Niff/symbol_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FileExporting/Niff/niff_test_staff.h"
#include "score/doc/score_records.h"
#include "score/doc/score_test_util.h"

namespace symbol_manager_test {

using niff_test::Node;
using niff_test::Tag;

// The look-ahead readers are not asked when a group is read without
// recursion; any address stands for the reader.
const CQLReader& AnyReader() {
  static char storage[16];
  return *reinterpret_cast<const CQLReader*>(storage);
}

// Builds a slur whose length is given in 128ths of a whole note, so 64 is the half-note slur of
// the scripts and 32 lasts a quarter. In each script below the slur writes its start on the first
// chord of its voice and its end on that voice's second event, whether that is a chord or a rest.
CNiffDescriptionSlur Slur(int extent128, int voice) {
  CNiffDescriptionSlur s;
  s.ReadFromQLDoc(rec(groupRecord(kGroupSlur, extent128, voice)), 1, AnyReader(), false, false);
  return s;
}

// Three eighths in the time of a quarter, bracketed: ratio 3/8, length 1/4.
// Read without recursion, its members are not counted (total parts 255).
CNiffDescriptionTuplet Triplet(int voice) {
  CNiffDescriptionTuplet t;
  bool valid = false;
  Bytes triplet = groupRecord(kGroupTuplet, 32, voice);
  // The writer works on the bytes of the record in place, so the fields must be set before
  // rec(triplet) is read. Lengths are in 128ths of a whole note: the unit 16 is an eighth and
  // three of them give 3/8, while the extent 32 gives the 1/4 they are played in.
  const GroupRecordWriter group(triplet.data());
  group.setTupletCount(3);
  group.setTupletBracket(true);
  group.setTupletUnit(16);
  t.ReadFromQLDoc(rec(triplet), 1, AnyReader(), &valid, false);
  EXPECT_TRUE(valid);
  return t;
}

// A crescendo lasting a whole note.
CNiffDescriptionHairpin Crescendo() {
  CNiffDescriptionHairpin h;
  h.ReadFromQLDoc(rec(hairpinRecord(
      kMiscCrescendo, {.offsetX = 10, .startHeight = 5, .length = 90, .endHeight = 5, .halfOpening = 1}, 5)));
  h.SetDirection(CNiffDescriptionHairpin::kCrescendo);
  return h;
}

const CBeatCounter kEighth(1, 8);
const CBeatCounter kQuarter(1, 4);

// One chord of a script. The scripts fill it with designated initializers, which C++ accepts only
// in the order of declaration, so moving a field breaks the calls that name it together with
// another one. The defaults make a plain quarter in voice 0 on step 0.
struct Chord {
  int voice = 0;
  std::vector<int8_t> keys = {0};
  CBeatCounter duration = kQuarter;
  uint8_t beamStart = 0;  // notes of the beam this chord starts
  bool beamed = false;
  bool tied = false;  // a tie record came before it: its notes start ties
  bool small = false;
  bool arrhythmic = false;
};

// The events of a staff walk in the order the reader and writer send them,
// with the stems, noteheads, rests and barlines written to the file.
struct Walk {
  // Held by reference: the manager must outlive the walk, and a second walk on a copied manager
  // moves only the copy.
  CNiffSymbolManager& symbols;

  // Goes before every chord, rest and bar end. A finished symbol can leave the active list at this
  // event alone, as the triplet case checks, while a symbol started just before it and still
  // without a node stays open.
  void record() { symbols.OnEvent(CNiffEventPreReadNewBlock()); }

  // Sends one chord in the order the symbols depend on: record, stem read, beam start, stem
  // written, stem output, then the same read, write and output steps for each note. A symbol
  // learns of its node at the read event and adds its chunk at the output event, so the chunk
  // lands right behind the stem or note it belongs to.
  void chord(const Chord& c) {
    record();
    const CNiffEventOnReadStem read(c.voice, c.duration,
                                    {.beamed = c.beamed || c.beamStart > 0,
                                     .startOfBeam = c.beamStart > 0,
                                     .notesInBeam = c.beamStart,
                                     .arrhythmic = c.arrhythmic});
    symbols.OnEvent(read);
    // Comes after the read event, which thus reaches only the symbols already open. By now a
    // completed beam of the same voice has closed; otherwise this start would be the export error.
    // It must also come before the output event, where the new beam writes its first chunk.
    if (read.IsStartOfBeam()) symbols.StartBeam(read.GetVoiceID(), read.GetNumNotesInBeam());
    NiffApi_WriteNoteStem();
    symbols.OnEvent(CNiffEventOnOutputStem(c.voice, read.IsBeamed(), c.arrhythmic));
    for (int8_t key : c.keys) {
      // The tie has to exist before the note's read event, since that event makes the note its
      // first node. Without it, writing the tie at the output event is an error, as a case of the
      // next test shows.
      if (c.tied) symbols.StartTie(c.voice, key);
      // The key serves as both pitch arguments here and as the written step below, so the "note4"
      // of an expected list is the key 4 of its script.
      symbols.OnEvent(CNiffEventOnReadNotehead(c.voice, key, key, c.small, c.arrhythmic));
      NiffApi_WriteNotehead(5, static_cast<RATIONAL>(c.duration), key);
      symbols.OnEvent(CNiffEventOnOutputNotehead(c.voice, key, key, c.small));
    }
  }
  void rest(int voice, const CBeatCounter& duration) {
    record();
    symbols.OnEvent(CNiffEventOnReadRest(voice, duration));
    // The rest is written before its output event, so a slur or tuplet with a node on the rest
    // appears behind "rest" in the lists.
    NiffApi_WriteRest(4, static_cast<RATIONAL>(duration));
    symbols.OnEvent(CNiffEventOnOutputRest(voice));
  }
  void barEnd() {
    record();
    // Sent before the barline is written. Open tuplets are dropped at this event, while ties and
    // slurs stay open across it.
    symbols.OnEvent(CNiffEventOnEndOfBar());
    NiffApi_WriteBarline(RATIONAL{0, 1}, {.lines = 1});
  }
  void eighths(int n, int voice = 0) {
    for (int i = 0; i < n; ++i) chord({.voice = voice, .duration = kEighth});
  }
};

// A staff's chunks in short: "stem", "note4" (its step), "rest", "|" for a
// barline; a symbol's chunk with its fields and tags, as in
// "beam(0,2) id0 n3", "tie dir2 id0 n2", "tupl 3/8:1/4 g7 id0 n255"; tags in
// the order written.
std::vector<std::string> Rendered(const std::vector<Node>& chunks) {
  std::vector<std::string> out;
  for (const Node& c : chunks) {
    // Number of data bytes in front of the tags: two for a beam, one for a hairpin, none for a
    // tie, slur or tuplet. With a wrong count the tags would be read from the wrong offset.
    size_t fixed = 0;
    std::string s;
    if (c.id == "stem" || c.id == "rest") {
      s = c.id;
    } else if (c.id == "note") {
      // The step is a signed byte; without the cast, -2 would print as 254.
      s = "note" + std::to_string(static_cast<int8_t>(c.data.at(1)));
    } else if (c.id == "barl") {
      s = "|";
    } else if (c.id == "tmsl") {
      // Time slices are left out, so the expected lists hold only what the scripts write and what
      // the symbols add.
      continue;
    } else if (c.id == "beam") {
      s = "beam(" + std::to_string(c.data.at(0)) + "," + std::to_string(c.data.at(1)) + ")";
      fixed = 2;
    } else if (c.id == "hrpn") {
      s = "hrpn" + std::to_string(c.data.at(0));
      fixed = 1;
    } else {
      s = c.id == "tie " ? "tie" : c.id;
    }
    if (c.id == "beam" || c.id == "hrpn" || c.id == "tie " || c.id == "slur" || c.id == "tupl") {
      std::vector<Tag> tags;
      EXPECT_TRUE(niff_test::tagsOf(c, fixed, tags)) << c.id;
      for (const Tag& t : tags) {
        // Tags are appended in file order, so the expected strings check their order as well. The
        // tuplet tag holds four big-endian 16-bit numbers and a byte: 3, 8, 1, 4 and 7 print as
        // "3/8:1/4 g7". A tag not named here prints as "tag" with its number and so makes the
        // comparison fail instead of passing unseen.
        if (t.id == kNiffTagID)
          s += " id" + std::to_string(niff_test::be16(t.data, 0));
        else if (t.id == kNiffTagNumberOfNodes)
          s += " n" + std::to_string(niff_test::be16(t.data, 0));
        else if (t.id == kNiffTagTieDirection)
          s += " dir" + std::to_string(t.data.at(0));
        else if (t.id == kNiffTagTupletDescription)
          s += " " + std::to_string(niff_test::be16(t.data, 0)) + "/" + std::to_string(niff_test::be16(t.data, 2)) +
               ":" + std::to_string(niff_test::be16(t.data, 4)) + "/" + std::to_string(niff_test::be16(t.data, 6)) +
               " g" + std::to_string(t.data.at(8));
        else
          s += " tag" + std::to_string(t.id);
      }
    }
    out.push_back(s);
  }
  return out;
}

std::string Str(const CBeatCounter& c) {
  return std::to_string(c.GetNumerator()) + "/" + std::to_string(c.GetDenominator());
}

// Sets the score version that the record readers depend on, and removes the global store after
// each test so that none sees the staff of the one before. The last test relies on this when it
// expects that no store exists.
class NiffSymbols : public ::testing::Test {
 protected:
  void SetUp() override { CurrentScoreVersion = 5; }
  void TearDown() override {
    delete pStore;
    pStore = nullptr;
  }
};

using Strings = std::vector<std::string>;

// Runs each script on a fresh manager and a fresh staff, then compares the whole chunk list and
// the number of symbols still active.
TEST_F(NiffSymbols, EachSymbolWritesItsChunkAtItsNodesAndCloses) {
  struct Case {
    const char* name;
    std::function<void(CNiffSymbolManager&, Walk&)> script;
    Strings chunks;
    // Symbols still in the active list after the last event. A count of 1 often means that the
    // last node is written but no later event has closed the symbol yet.
    int openAtEnd;
  };
  const Case cases[] = {
      {"a beam over three eighths, closed by the stem after it",
       [](CNiffSymbolManager&, Walk& w) {
         // The two numbers of a beam chunk count its notes before and after the current one: three
         // notes give (0,2), (1,1) and (2,0). Only the first chunk carries the number of notes,
         // here n3.
         w.chord({.duration = kEighth, .beamStart = 3});
         w.chord({.duration = kEighth, .beamed = true});
         w.chord({.duration = kEighth, .beamed = true});
         w.chord({});
       },
       {"stem", "beam(0,2) id0 n3", "note0", "stem", "beam(1,1) id0", "note0", "stem", "beam(2,0) id0", "note0", "stem",
        "note0"},
       0},
      {"a beam's last note is waiting for the next stem",
       [](CNiffSymbolManager&, Walk& w) {
         w.chord({.duration = kEighth, .beamStart = 2});
         w.chord({.duration = kEighth, .beamed = true});
       },
       {"stem", "beam(0,1) id0 n2", "note0", "stem", "beam(1,0) id0", "note0"},
       1},
      {"a grace note under a beam is passed over",
       [](CNiffSymbolManager&, Walk& w) {
         w.chord({.duration = kEighth, .beamStart = 2});
         // The arrhythmic flag is what lets this unbeamed stem pass: an ordinary unbeamed stem
         // inside a beam is an export error. It is not counted either, so the beam goes from (0,1)
         // straight to (1,0).
         w.chord({.duration = CBeatCounter(), .arrhythmic = true});
         w.chord({.duration = kEighth, .beamed = true});
         w.chord({});
       },
       {"stem", "beam(0,1) id0 n2", "note0", "stem", "note0", "stem", "beam(1,0) id0", "note0", "stem", "note0"},
       0},
      {"two beams in a row, a slur between them",
       [](CNiffSymbolManager& m, Walk& w) {
         w.chord({.duration = kEighth, .beamStart = 2});
         w.chord({.duration = kEighth, .beamed = true});
         // The slur starts between this record and the one the next chord sends, and must survive
         // the second with no node yet. Having started before the second beam, it also writes
         // ahead of that beam on their shared stem.
         w.record();
         m.StartSlur(Slur(16, 0));
         w.chord({.duration = kEighth, .beamStart = 2});
         w.chord({.duration = kEighth, .beamed = true});
         w.chord({});
       },
       {"stem", "beam(0,1) id0 n2", "note0", "stem", "beam(1,0) id0", "note0", "stem", "slur dir1 id0 n2",
        "beam(0,1) id1 n2", "note0", "stem", "slur id0", "beam(1,0) id1", "note0", "stem", "note0"},
       0},
      {"ties on both notes of a chord, one continued in the next chord",
       [](CNiffSymbolManager&, Walk& w) {
         // Each note starts a tie of its own, numbered in note order: key 4 gets id0 and key 0
         // gets id1. Both announce n2 at once, though only key 4 returns in the next chord; the
         // third chord closes both.
         w.chord({.keys = {4, 0}, .tied = true});
         w.chord({.keys = {4, 2}});
         w.chord({.keys = {4}});
       },
       {"stem", "note4", "tie dir2 id0 n2", "note0", "tie dir2 id1 n2", "stem", "note4", "tie id0", "note2", "stem",
        "note4"},
       0},
      {"a tie across a bar end",
       [](CNiffSymbolManager&, Walk& w) {
         w.chord({.keys = {3}, .tied = true});
         w.barEnd();
         w.chord({.keys = {3}});
       },
       {"stem", "note3", "tie dir2 id0 n2", "|", "stem", "note3", "tie id0"},
       1},
      {"a tie whose next chord lacks its note ends with one node at the following stem",
       [](CNiffSymbolManager& m, Walk& w) {
         w.chord({.keys = {3}, .tied = true});
         w.chord({.keys = {5}});
         // The chord without the note does not close the tie yet; the next one does, before its
         // own key 3 could be taken for the second node.
         EXPECT_EQ(m.GetActiveSymbols().GetCount(), 1);
         w.chord({.keys = {3}});
       },
       {"stem", "note3", "tie dir2 id0 n2", "stem", "note5", "stem", "note3"},
       0},
      {"a tie followed by a rest ends there",
       [](CNiffSymbolManager&, Walk& w) {
         w.chord({.keys = {3}, .tied = true});
         w.rest(0, kQuarter);
         w.chord({.keys = {3}});
       },
       {"stem", "note3", "tie dir2 id0 n2", "rest", "stem", "note3"},
       0},
      {"a tie waits for its voice: another voice's chord between is no end",
       [](CNiffSymbolManager&, Walk& w) {
         w.chord({.keys = {3}, .tied = true});
         // Unlike a rest or a chord in voice 0, this chord leaves the tie open, as events of
         // another voice do not count for it.
         w.chord({.voice = 1, .keys = {-2}});
         w.chord({.keys = {3}});
       },
       {"stem", "note3", "tie dir2 id0 n2", "stem", "note-2", "stem", "note3", "tie id0"},
       1},
      {"a tie's second note in a small chord writes no tie there",
       [](CNiffSymbolManager&, Walk& w) {
         w.chord({.keys = {3}, .tied = true});
         w.chord({.keys = {3}, .small = true});
       },
       {"stem", "note3", "tie dir2 id0 n2", "stem", "note3"},
       1},
      {"a half-note slur over quarters and a rest: first and second note",
       [](CNiffSymbolManager& m, Walk& w) {
         m.StartSlur(Slur(64, 0));
         w.chord({});
         w.rest(0, kQuarter);
         w.chord({});
       },
       {"stem", "slur dir1 id0 n2", "note0", "rest", "slur id0", "stem", "note0"},
       0},
      {"a slur across a bar end, on its own voice",
       [](CNiffSymbolManager& m, Walk& w) {
         // The voice 0 chord is passed over and the bar end does not drop the slur, so its second
         // node is the voice 1 chord after the barline. It stays open at the end because no later
         // record follows.
         m.StartSlur(Slur(64, 1));
         w.chord({.voice = 1});
         w.chord({});
         w.barEnd();
         w.chord({.voice = 1});
       },
       {"stem", "slur dir1 id0 n2", "note0", "stem", "note0", "|", "stem", "slur id0", "note0"},
       1},
      {"a whole-note crescendo over four quarters: first and fourth note",
       [](CNiffSymbolManager& m, Walk& w) {
         // Four quarters fill the whole note, 4 x 1/4 = 1, so the second node is the fourth chord.
         // The fifth is there to close the hairpin.
         m.StartHairpin(Crescendo());
         for (int i = 0; i < 5; ++i) w.chord({});
       },
       {"stem", "hrpn2 dir1 id0 n2", "note0", "stem", "note0", "stem", "note0", "stem", "hrpn2 id0", "note0", "stem",
        "note0"},
       0},
      {"a triplet of eighths: tupl on each, the first with its ratio",
       [](CNiffSymbolManager& m, Walk& w) {
         w.record();
         m.StartTuplet(Triplet(0), nullptr);
         w.eighths(3);
         // After three eighths the triplet has reached its 3/8, so this record closes it before
         // any new stem is read and the fourth eighth gets no tupl chunk.
         w.record();
         EXPECT_EQ(m.GetActiveSymbols().GetCount(), 0) << "closed at the record after the third";
         w.eighths(1);
       },
       {"stem", "tupl 3/8:1/4 g7 id0 n255", "note0", "stem", "tupl id0", "note0", "stem", "tupl id0", "note0", "stem",
        "note0"},
       0},
      {"a triplet with a rest for a member",
       [](CNiffSymbolManager& m, Walk& w) {
         m.StartTuplet(Triplet(2), nullptr);
         w.chord({.voice = 2, .duration = kEighth});
         w.rest(2, kEighth);
         w.chord({.voice = 2, .duration = kEighth});
         w.chord({.voice = 2, .duration = kEighth});
       },
       {"stem", "tupl 3/8:1/4 g7 id0 n255", "note0", "rest", "tupl id0", "stem", "tupl id0", "note0", "stem", "note0"},
       0},
      {"a tuplet still open at a bar end is dropped",
       [](CNiffSymbolManager& m, Walk& w) {
         m.StartTuplet(Triplet(0), nullptr);
         // Two eighths make 2/8 of the 3/8, so the triplet is still open when the bar ends. The
         // eighth after the barline is not taken as its third member.
         w.eighths(2);
         w.barEnd();
         w.eighths(1);
       },
       {"stem", "tupl 3/8:1/4 g7 id0 n255", "note0", "stem", "tupl id0", "note0", "|", "stem", "note0"},
       0},
      {"a beamed triplet under a slur: the symbols of a stem in the order started",
       [](CNiffSymbolManager& m, Walk& w) {
         m.StartSlur(Slur(32, 0));
         m.StartTuplet(Triplet(0), nullptr);
         // The beam can start only inside the chord, after the stem is read, so it comes last of
         // the three on each stem. All three have id0 because each type numbers on its own.
         w.chord({.duration = kEighth, .beamStart = 3});
         w.chord({.duration = kEighth, .beamed = true});
         w.chord({.duration = kEighth, .beamed = true});
         w.chord({});
       },
       {"stem", "slur dir1 id0 n2", "tupl 3/8:1/4 g7 id0 n255", "beam(0,2) id0 n3", "note0", "stem", "slur id0",
        "tupl id0", "beam(1,1) id0", "note0", "stem", "tupl id0", "beam(2,0) id0", "note0", "stem", "note0"},
       0},
      {"overlapping slurs and beams in two voices keep apart",
       [](CNiffSymbolManager& m, Walk& w) {
         m.StartSlur(Slur(32, 0));
         m.StartSlur(Slur(32, 1));
         w.chord({.duration = kEighth, .beamStart = 2});
         // An unbeamed stem in voice 1 is no error while voice 0 has a beam open: the check looks
         // at the stem's own voice.
         w.chord({.voice = 1, .duration = kQuarter});
         w.chord({.duration = kEighth, .beamed = true});
         w.chord({.voice = 1, .duration = kQuarter});
         w.chord({});
       },
       {"stem", "slur dir1 id0 n2", "beam(0,1) id0 n2", "note0", "stem", "slur dir1 id1 n2", "note0", "stem",
        "slur id0", "beam(1,0) id0", "note0", "stem", "slur id1", "note0", "stem", "note0"},
       0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CNiffSymbolManager symbols;
    Walk walk{symbols};
    // The script must run inside the staff file, since its write calls need an open staff. The
    // manager is declared outside it, so the active count can still be read after the file is
    // done.
    niff_test::OneStaffFile file([&] { k.script(symbols, walk); });
    EXPECT_EQ(Rendered(file.chunks()), k.chunks);
    EXPECT_EQ(symbols.GetActiveSymbols().GetCount(), k.openAtEnd);
  }
}

TEST_F(NiffSymbols, MisplacedSymbolsAreTheExportErrorAndEventsWithoutSymbolsAreIgnored) {
  struct Case {
    const char* name;
    std::function<void(CNiffSymbolManager&, Walk&)> script;
    // The pairs tell the causes apart: 1, 1 for a beam of fewer than two notes, 0, 0 for a symbol
    // started or written where it does not fit.
    int errorClass, errorReason;  // -1: no error
  };
  const Case cases[] = {
      {"a beam of one note", [](CNiffSymbolManager& m, Walk&) { m.StartBeam(0, 1); }, 1, 1},
      {"a beam of no notes", [](CNiffSymbolManager& m, Walk&) { m.StartBeam(0, 0); }, 1, 1},
      {"a beam started while the voice has one",
       [](CNiffSymbolManager& m, Walk&) {
         m.StartBeam(1, 2);
         m.StartBeam(1, 3);
       },
       0, 0},
      {"beams in two voices at once",
       [](CNiffSymbolManager& m, Walk&) {
         m.StartBeam(0, 2);
         m.StartBeam(1, 3);
       },
       -1, -1},
      {"an unbeamed stem inside a beam",
       [](CNiffSymbolManager&, Walk& w) {
         w.chord({.duration = kEighth, .beamStart = 3});
         w.chord({.duration = kEighth});
       },
       0, 0},
      {"a beam written on an unbeamed stem",
       [](CNiffSymbolManager& m, Walk&) {
         m.StartBeam(0, 2);
         // No stem was read for this beam; the output event alone, unbeamed in the beam's voice,
         // raises the error.
         m.OnEvent(CNiffEventOnOutputStem(0, false, false));
       },
       0, 0},
      {"a tie written on a note never read",
       [](CNiffSymbolManager& m, Walk&) {
         m.StartTie(0, 4);
         m.OnEvent(CNiffEventOnOutputNotehead(0, 4, 4, false));
       },
       0, 0},
      {"a tie's note read as a grace note is not its node",
       [](CNiffSymbolManager& m, Walk&) {
         m.StartTie(0, 4);
         // The last argument marks the note as arrhythmic, so the tie takes no node from it and
         // the output event finds nothing to write, just as if no note had been read.
         m.OnEvent(CNiffEventOnReadNotehead(0, 4, 4, true, true));
         m.OnEvent(CNiffEventOnOutputNotehead(0, 4, 4, false));
       },
       0, 0},
      {"output events, bar ends and records with nothing open",
       [](CNiffSymbolManager&, Walk& w) {
         // This stem claims to be beamed, but no beam is open in its voice, so there is nothing to
         // write and no error.
         w.chord({.duration = kEighth, .beamed = true});
         w.rest(1, kQuarter);
         w.barEnd();
       },
       -1, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CNiffSymbolManager symbols;
    Walk walk{symbols};
    int errorClass = -1, errorReason = -1;
    niff_test::OneStaffFile file([&] {
      // Caught inside the script, so the exception does not pass through the staff file and the
      // two values stay -1 when nothing was thrown.
      try {
        k.script(symbols, walk);
      } catch (const CNiffWriterError& e) {
        errorClass = e.GetClass();
        errorReason = e.GetReason();
      }
    });
    EXPECT_EQ(errorClass, k.errorClass);
    EXPECT_EQ(errorReason, k.errorReason);
  }
  CNiffSymbolManager symbols;
  // Valid types run from 0 to kNiffSymbolTypes - 1; the two calls try the values just outside each
  // end.
  EXPECT_THROW(symbols.AllocateNewSymbolID(kNiffSymbolTypes), CNiffWriterError);
  EXPECT_THROW(symbols.AllocateNewSymbolID(-1), CNiffWriterError);
}

TEST_F(NiffSymbols, IdsArePerTypeAndUniqueThroughTheExport) {
  // Declared before the manager, so it is destroyed after it: the tie's state keeps a pointer to
  // this handler and calls it when dropped.
  CNiffNodeCounter tieWatch;
  CNiffSymbolManager symbols;
  // First staff: two beams, a tie left open at its end.
  EXPECT_EQ(symbols.StartBeam(0, 2)->GetSymbolID(), 0);
  EXPECT_EQ(symbols.StartBeam(1, 2)->GetSymbolID(), 1);
  EXPECT_EQ(symbols.StartTie(0, 3)->GetSymbolID(), 0);
  symbols.StartTie(0, 5)->RegisterEventHandler(&tieWatch);
  EXPECT_EQ(symbols.StartSlur(Slur(32, 0))->GetSymbolID(), 0);
  EXPECT_EQ(symbols.StartTuplet(Triplet(0), nullptr)->GetSymbolID(), 0);
  EXPECT_EQ(symbols.StartHairpin(Crescendo())->GetSymbolID(), 0);
  EXPECT_TRUE(symbols.IsBeamActive(1));
  EXPECT_FALSE(symbols.IsBeamActive(2));
  EXPECT_THROW(symbols.StartBeam(1, 1), CNiffWriterError);

  // A new staff drops what is open and numbers on; a failed start took no ID.
  symbols.PreOutputNewStaff();
  EXPECT_EQ(symbols.GetActiveSymbols().GetCount(), 0);
  EXPECT_TRUE(tieWatch.IsFinished()) << "dropping a state expires its handler";
  EXPECT_FALSE(symbols.IsBeamActive(1));
  EXPECT_EQ(symbols.StartBeam(1, 3)->GetSymbolID(), 2) << "the third beam of the export";
  EXPECT_EQ(symbols.StartTie(0, 3)->GetSymbolID(), 2);
  // Takes slur ID 1 without starting a slur, so the next slur gets 2 and the active count does not
  // grow.
  EXPECT_EQ(symbols.AllocateNewSymbolID(kNiffSymbolSlur), 1);
  EXPECT_EQ(symbols.StartSlur(Slur(32, 0))->GetSymbolID(), 2);

  // A copy numbers on its own: the original keeps its next IDs.
  {
    CNiffSymbolManager copy(symbols);
    // The three are the beam in voice 1, the tie and the slur started since the new staff.
    EXPECT_EQ(copy.GetActiveSymbols().GetCount(), 3);
    EXPECT_TRUE(copy.IsBeamActive(1));
    EXPECT_EQ(copy.StartBeam(0, 2)->GetSymbolID(), 3);
    EXPECT_EQ(copy.StartSlur(Slur(32, 0))->GetSymbolID(), 3);
    // Drops the active symbols but keeps the numbering: voice 1 is free for a new beam, which gets
    // 4 after the copy's 3.
    copy.ResetSymbolList();
    EXPECT_EQ(copy.StartBeam(1, 2)->GetSymbolID(), 4);
  }
  EXPECT_EQ(symbols.GetActiveSymbols().GetCount(), 3) << "the copy's states were its own";
  // The original hands out 3 as well, although the copy has used 3 and 4. With the slur below, it
  // now has five active symbols.
  EXPECT_EQ(symbols.StartBeam(0, 2)->GetSymbolID(), 3);
  EXPECT_EQ(symbols.StartSlur(Slur(32, 0))->GetSymbolID(), 3);

  CNiffSymbolManager assigned;
  assigned = symbols;
  EXPECT_EQ(assigned.GetActiveSymbols().GetCount(), 5);
  assigned.Reset();
  EXPECT_EQ(assigned.GetActiveSymbols().GetCount(), 0);
  EXPECT_EQ(assigned.StartBeam(0, 2)->GetSymbolID(), 0) << "a reset numbers from 0 again";
  EXPECT_EQ(symbols.GetActiveSymbols().GetCount(), 5);
}

TEST_F(NiffSymbols, CopiedStatesFollowTheWalkOnTheirOwn) {
  // A copy of a manager in the middle of a beam and a tie goes on from where
  // the original was; the original does not move while the copy walks.
  CNiffNodeCounter counter;  // outlives the manager whose beam it watches
  CNiffSymbolManager symbols;
  Walk walk{symbols};
  niff_test::OneStaffFile file([&] {
    walk.chord({.keys = {2}, .duration = kEighth, .beamStart = 3, .tied = true});
    // The first active symbol is the beam, as the chord starts its beam before the ties of its
    // notes. The handler is registered before the copy is made, so the checks below show that
    // copying a state does not share its handler.
    symbols.GetActiveSymbols().GetFirst()->GetState()->RegisterEventHandler(&counter);
    CNiffSymbolManager copy(symbols);
    Walk ahead{copy};
    ahead.chord({.keys = {2}, .duration = kEighth, .beamed = true});
    ahead.chord({.keys = {7}, .duration = kEighth, .beamed = true});
    // Closes the copy's beam, which has its three notes, and its tie, which found key 2 again in
    // the second chord.
    ahead.chord({});
    EXPECT_EQ(copy.GetActiveSymbols().GetCount(), 0);
    EXPECT_EQ(counter.GetNodeCount(), 0) << "the copy's beam uses its own handler";
    EXPECT_FALSE(counter.IsFinished());
    EXPECT_EQ(symbols.GetActiveSymbols().GetCount(), 2);
    const CNiffSymbolState* beam = symbols.GetActiveSymbols().GetFirst()->GetState();
    EXPECT_EQ(beam->GetType(), kNiffSymbolBeam);
    // Still 0 although the beam's first chunk is already in the file; the three chords of the copy
    // have not moved it.
    EXPECT_EQ(beam->GetNodesDone(), 0);
  });
  const Strings chunks = Rendered(file.chunks());
  // The original's chunks, then the copy's, which continue the same symbols.
  EXPECT_EQ(chunks, (Strings{"stem", "beam(0,2) id0 n3", "note2", "tie dir2 id0 n2", "stem", "beam(1,1) id0", "note2",
                             "tie id0", "stem", "beam(2,0) id0", "note7", "stem", "note0"}));
  // The copy is gone by now, with its beam completed, and still the original's handler has not
  // been told of an end.
  EXPECT_FALSE(counter.IsFinished());
}

TEST_F(NiffSymbols, TupletRatioAndWhatTheLookAheadHandlersLearn) {
  CNiffNodeCounter members;
  CNiffSymbolMeasure slurLength;
  CNiffSymbolManager symbols;
  Walk walk{symbols};
  EXPECT_EQ(Str(symbols.GetActiveTupletTransformationRatio(0)), "1/1");
  // The handler is passed with the start here, while the slur's is registered afterwards; both are
  // told of their symbol in the same way.
  CNiffSymbolStateTuplet* tuplet = symbols.StartTuplet(Triplet(0), &members);
  symbols.StartSlur(Slur(64, 1))->RegisterEventHandler(&slurLength);
  // The time taken divided by the written time: 1/4 : 3/8 = 2/3.
  EXPECT_EQ(Str(tuplet->GetTransformationRatio()), "2/3");
  EXPECT_EQ(Str(symbols.GetActiveTupletTransformationRatio(0)), "2/3");
  EXPECT_EQ(Str(symbols.GetActiveTupletTransformationRatio(-1)), "2/3") << "no voice is voice 0";
  EXPECT_EQ(Str(symbols.GetActiveTupletTransformationRatio(1)), "1/1");

  // A look-ahead sends only read events: nothing is written, and the
  // handlers learn the tuplet's members and the slur's end points.
  auto readChord = [&](int voice, const CBeatCounter& d) {
    walk.record();
    symbols.OnEvent(CNiffEventOnReadStem(voice, d, {}));  // unbeamed, in time
  };
  // The tuplet counts only the three eighths of voice 0, and the slur only the quarter of voice 1,
  // so its length stays 1/4 through the eighths that follow.
  readChord(0, kEighth);
  readChord(1, kQuarter);
  readChord(0, kEighth);
  readChord(0, kEighth);
  EXPECT_EQ(Str(slurLength.GetSymbolLength()), "1/4");
  // Adds the slur's second end point: 1/4 + 1/8 = 3/8.
  readChord(1, CBeatCounter(1, 8));
  EXPECT_EQ(Str(slurLength.GetSymbolLength()), "3/8");
  // Closes the triplet, whose three members are in, and its voice returns to 1/1. The slur stays
  // open, as its 3/8 is still short of the half note it lasts.
  walk.record();
  EXPECT_TRUE(members.IsFinished());
  EXPECT_EQ(members.GetNodeCount(), 3);
  EXPECT_EQ(Str(symbols.GetActiveTupletTransformationRatio(0)), "1/1");
  // Takes voice 1 to 5/8, past the half note. The measured length keeps its 3/8, and the next
  // record closes the slur and finishes its handler.
  readChord(1, kQuarter);
  EXPECT_EQ(Str(slurLength.GetSymbolLength()), "3/8") << "past its end the slur has no more end points";
  EXPECT_FALSE(slurLength.IsFinished());
  walk.record();
  EXPECT_TRUE(slurLength.IsFinished());
  EXPECT_EQ(pStore, nullptr);
}

}  // namespace symbol_manager_test
