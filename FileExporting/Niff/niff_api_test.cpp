// Tests of the NIFF file layer: the bytes of a whole small file read back
// by an independent walker (big-endian sizes that add up, pad bytes, the
// chunk length table, `nnfo`, parts and strings), the fields and order of
// the notation chunks, the tags with their padding, and the alerts and
// results of failures.
#include "FileExporting/Niff/niff_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "FileExporting/Niff/niff_test_staff.h"
#include "FileExporting/Niff/niff_test_walker.h"
#include "platform/alerts.h"

namespace niff_api_test {

using niff_test::be16;
using niff_test::be32;
using niff_test::Node;
using niff_test::OneStaffFile;
using niff_test::Tag;
using Bytes = std::vector<uint8_t>;

// Checks the file layer by writing through its public calls and comparing the bytes that come out.
// Whole files go to a memory stream and are parsed back into a tree of nodes; single chunks and
// tags are wrapped in a one-staff file so that each case sees just its own output. Since pStore
// and the alert history are global, the fixture clears the alerts before a test and drops the
// storage after it. Failure cases look at return values and at the alerts recorded in the history.
class NiffApi : public ::testing::Test {
 protected:
  // Alert_History is shared by the whole program, so records from an earlier test would spoil the
  // checks that compare it.
  void SetUp() override {
    Alert_SetPresenter(nullptr);
    Alert_ClearAnswers();
    Alert_ClearHistory();
  }
  void TearDown() override {
    // A failed ASSERT leaves a test before NiffApi_EndNiffFile; without this its storage would
    // still be open in the next one.
    delete pStore;
    pStore = nullptr;
  }
};

TEST_F(NiffApi, AOneNoteFileReadsBackToItsEnd) {
  niff_test::MemoryStream out;
  NiffApi_WriteSetupSection(out.file);
  // The parts are written before the strings, so the offsets 0, 7 and 12 are worked out by hand
  // from the table below. Both parts share the abbreviation at 7.
  NiffApi_WritePartDescription(0, 0, 7, -2);
  NiffApi_WritePartDescription(1, 12, 7, 0);
  niffapiStringTable strings;
  // The zero offsets are placeholders that NiffApi_WriteStringSection fills in.
  strings.entries = {{0, "Violin"}, {0, "Vln."}, {0, "Flute"}};
  NiffApi_WriteStringSection(strings);
  NiffApi_BeginNewPage();
  // Must come straight after the page begins, while `pghd` is the last chunk; the same holds for
  // the staff's size below.
  NiffApi_WriteTagsSize(1050, 1485);
  NiffApi_BeginNewSystem();
  NiffApi_BeginNewStaff(1, 5, false);
  NiffApi_WriteTagsSize(900, 40);
  NiffApi_WriteClef(1, 2, 1);
  NiffApi_WriteBarline(RATIONAL{0, 1}, {.lines = 1});
  NiffApi_WriteEventTimeSlice(RATIONAL{0, 1});
  NiffApi_WriteNoteStem();
  NiffApi_WriteNotehead(2, RATIONAL{1, 4}, 4);
  NiffApi_EndStaff();
  NiffApi_EndSystem();
  NiffApi_EndPage();
  ASSERT_TRUE(NiffApi_EndNiffFile());
  EXPECT_EQ(pStore, nullptr);
  EXPECT_TRUE(Alert_History().empty());

  const Bytes b = out.bytes();
  ASSERT_GE(b.size(), 24u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFX");
  // The form's size leaves out its own 4-byte id and 4-byte size field, hence the 8.
  EXPECT_EQ(be32(b, 4), b.size() - 8) << "the form's size covers the rest of the file";
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "NIFFLIST");
  // Bytes 16 to 19 hold the size of the first list and are skipped by the comparison.
  EXPECT_EQ(std::string(b.begin() + 20, b.begin() + 28), "setpclt ") << "the list's size lies between";

  std::string error;
  const Node form = niff_test::readForm(b, error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(form.type, "NIFF");
  ASSERT_EQ(niff_test::idsOf(form), (std::vector<std::string>{"setp", "data"}));
  const Node& setup = form.children[0];
  ASSERT_EQ(niff_test::idsOf(setup), (std::vector<std::string>{"clt ", "nnfo", "prts", "stbl"}));

  const Node& clt = setup.children[0];
  // There are 84 entries of 8 bytes: a 4-character id, then a 32-bit length.
  ASSERT_EQ(clt.data.size(), 84u * 8);
  std::vector<std::string> ids;
  for (size_t i = 0; i < 84; ++i) ids.emplace_back(clt.data.begin() + 8 * i, clt.data.begin() + 8 * i + 4);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << "sorted in byte order";
  EXPECT_EQ(ids.front(), "IARL");
  EXPECT_EQ(ids.back(), "tupl");
  const auto length = [&](const std::string& id) {
    const size_t i = static_cast<size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
    // An id that is not in the table gives -99, so a missing entry cannot pass for one whose
    // length is -1.
    return i < ids.size() ? static_cast<int32_t>(be32(clt.data, 8 * i + 4)) : -99;
  };
  EXPECT_EQ(length("clt "), -1);
  // The same 14 that the `nnfo` fields add up to: 8 + 1 + 1 + 2 + 2.
  EXPECT_EQ(length("nnfo"), 14);
  EXPECT_EQ(length("part"), 14);
  // Four bytes of string offset, four of beat and two of rate.
  EXPECT_EQ(length("tmpo"), 10);
  EXPECT_EQ(length("ISRF"), -1);

  // 00 64 is 100 absolute units and FF FF is the -1 for MIDI clocks.
  EXPECT_EQ(setup.children[1].data, (Bytes{'6', 'b', 0, 0, 0, 0, 0, 0, 2, 1, 0x00, 0x64, 0xFF, 0xFF}));

  const Node& parts = setup.children[2];
  ASSERT_EQ(parts.children.size(), 2u);
  // Part 0, name at 0, abbreviation at 7, one staff, two FF bytes for no MIDI, and FE for the
  // transposition of -2.
  EXPECT_EQ(parts.children[0].data, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 1, 0xFF, 0xFF, 0xFE}));
  EXPECT_EQ(be16(parts.children[1].data, 0), 1);
  EXPECT_EQ(be32(parts.children[1].data, 2), 12u);

  const Node& stbl = setup.children[3];
  // The explicit length 18 (7 + 5 + 6) keeps the embedded zeros, which would otherwise end the
  // literal at "Violin".
  EXPECT_EQ(std::string(stbl.data.begin(), stbl.data.end()), std::string("Violin\0Vln.\0Flute\0", 18));
  EXPECT_EQ(strings.entries[0].offset, 0);
  EXPECT_EQ(strings.entries[1].offset, 7);
  EXPECT_EQ(strings.entries[2].offset, 12);

  const Node& data = form.children[1];
  ASSERT_EQ(niff_test::idsOf(data), (std::vector<std::string>{"page"}));
  const Node& page = data.children[0];
  ASSERT_EQ(niff_test::idsOf(page), (std::vector<std::string>{"pghd", "syst"}));
  std::vector<Tag> tags;
  // `pghd` has no fields of its own, so its tags start at position 0 of its data.
  ASSERT_TRUE(niff_test::tagsOf(page.children[0], 0, tags));
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[0].id, kNiffTagWidth);
  EXPECT_EQ(be16(tags[0].data, 0), 1050);
  EXPECT_EQ(tags[1].id, kNiffTagHeight);
  EXPECT_EQ(be16(tags[1].data, 0), 1485);
  const Node& system = page.children[1];
  ASSERT_EQ(niff_test::idsOf(system), (std::vector<std::string>{"syhd", "staf"}));
  const Node& staff = system.children[1];
  // The first `tmsl` comes from the barline's measure start, the second from the event time-slice.
  EXPECT_EQ(niff_test::idsOf(staff),
            (std::vector<std::string>{"sthd", "clef", "barl", "tmsl", "tmsl", "stem", "note"}));
  tags.clear();
  ASSERT_TRUE(niff_test::tagsOf(staff.children[0], 0, tags));
  // Two tags come from NiffApi_BeginNewStaff and two from NiffApi_WriteTagsSize, in call order.
  ASSERT_EQ(tags.size(), 4u);
  EXPECT_EQ(tags[0].id, kNiffTagPartID);
  EXPECT_EQ(be16(tags[0].data, 0), 1);
  EXPECT_EQ(tags[1].id, kNiffTagNumberOfStaffLines);
  EXPECT_EQ(tags[1].data, Bytes{5});
  EXPECT_EQ(tags[2].id, kNiffTagWidth);
  EXPECT_EQ(tags[3].id, kNiffTagHeight);
  EXPECT_EQ(staff.children[6].data, (Bytes{2, 4, 0, 1, 0, 4})) << "shape, step, then the duration";
}

// With no parts, strings or pages, the lists and the `stbl` chunk still have to be present and
// well formed.
TEST_F(NiffApi, AScoreWithoutPagesHasItsSetupAndAnEmptyDataList) {
  niff_test::MemoryStream out;
  NiffApi_WriteSetupSection(out.file);
  niffapiStringTable none;
  NiffApi_WriteStringSection(none);
  ASSERT_TRUE(NiffApi_EndNiffFile());
  std::string error;
  const Node form = niff_test::readForm(out.bytes(), error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(niff_test::idsOf(form), (std::vector<std::string>{"setp", "data"}));
  EXPECT_TRUE(form.children[1].children.empty());
  // Index 3 is `stbl`, which follows `clt `, `nnfo` and `prts`.
  EXPECT_TRUE(form.children[0].children[3].data.empty()) << "an empty stbl";
}

TEST_F(NiffApi, NotationChunksHoldTheirFieldsInFileOrder) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    bool (*write)();
    std::string id;
    Bytes data;
  };
  const Case cases[] = {
      {"clef", [] { return NiffApi_WriteClef(3, -2, 2); }, "clef", {3, 0xFE, 2}},
      {"common time",
       [] {
         return NiffApi_WriteTimeSig(RATIONAL{-1, -1});
       },
       "time",
       {0xFF, 0xFF}},
      {"6/8",
       [] {
         return NiffApi_WriteTimeSig(RATIONAL{6, 8});
       },
       "time",
       {6, 8}},
      {"key of three flats", [] { return NiffApi_WriteKeySig(-3); }, "keys", {0xFD}},
      {"event time-slice",
       [] {
         return NiffApi_WriteEventTimeSlice(RATIONAL{3, 8});
       },
       "tmsl",
       {2, 0, 3, 0, 8}},
      {"rest on step 0",
       [] {
         return NiffApi_WriteRest(5, RATIONAL{1, 2});
       },
       "rest",
       {5, 0, 0, 1, 0, 2}},
      {"accidental", [] { return NiffApi_WriteAccidental(3); }, "acdl", {3}},
      {"augmentation dot", [] { return NiffApi_WriteAugmentationDot(); }, "augd", {}},
      {"articulation", [] { return NiffApi_WriteArticulationMark(0x0102); }, "artc", {1, 2}},
      {"fret 5 on string 3", [] { return NiffApi_WriteTabFretNumber(5, 3); }, "gttb", {5, 6}},
      {"beam", [] { return NiffApi_WriteBeam(0, 2); }, "beam", {0, 2}},
      {"tie", [] { return NiffApi_WriteTie(); }, "tie ", {}},
      {"slur", [] { return NiffApi_WriteSlur(); }, "slur", {}},
      {"tuplet", [] { return NiffApi_WriteTuplet(); }, "tupl", {}},
      {"hairpin", [] { return NiffApi_WriteHairpin(2); }, "hrpn", {2}},
      {"text", [] { return NiffApi_WriteText(0x01020304); }, "text", {1, 2, 3, 4}},
      {"lyric of verse 2", [] { return NiffApi_WriteLyric(9, 2); }, "lyrc", {0, 0, 0, 9, 2}},
      {"dynamic", [] { return NiffApi_WriteDynamic(8); }, "dynm", {8}},
      {"chord symbol", [] { return NiffApi_WriteGuitarChordSymbol(300); }, "chrd", {0, 0, 1, 44}},
      {"guitar grid", [] { return NiffApi_WriteGuitarGrid(6, 6, 21); }, "gtgr", {6, 6, 0, 0, 0, 21}},
  };
  for (const Case& c : cases) {
    bool written = false;
    // Each case gets a file of its own, so exactly one chunk is expected after the staff header.
    OneStaffFile file([&] { written = c.write(); });
    EXPECT_TRUE(written) << c.what;
    const std::vector<Node> chunks = file.chunks();
    // An ASSERT, because the lines below index the first chunk.
    ASSERT_EQ(chunks.size(), 1u) << c.what;
    EXPECT_EQ(chunks[0].id, c.id) << c.what;
    EXPECT_EQ(chunks[0].data, c.data) << c.what;
  }
}

TEST_F(NiffApi, BarlinesComeWithTheirRepeatsAndTheMeasureStart) {
  struct Case {
    const char* what;
    NiffBarlineForm form;
    std::vector<std::string> chunks;
    std::vector<int> barlineTypes;
  };
  // The expected types use 1 for a thin line and 2 for a thick one. A start repeat is thick, thin,
  // then `rept`; an end repeat is the mirror image.
  const Case cases[] = {
      {"a plain barline", {.lines = 1}, {"barl", "tmsl"}, {1}},
      {"a start repeat",
       {.repeatAfter = true, .firstThick = true, .lines = 2},
       {"barl", "barl", "rept", "tmsl"},
       {2, 1}},
      {"an end repeat",
       {.repeatBefore = true, .laterThick = true, .lines = 2},
       {"rept", "barl", "barl", "tmsl"},
       {1, 2}},
      {"no barline", {.lines = 0}, {"tmsl"}, {}},
  };
  for (const Case& c : cases) {
    OneStaffFile file([&] { EXPECT_TRUE(NiffApi_WriteBarline(RATIONAL{3, 4}, c.form)); });
    std::vector<std::string> ids;
    std::vector<int> types;
    for (const Node& n : file.chunks()) {
      ids.push_back(n.id);
      if (n.id == "barl") {
        types.push_back(n.data.at(0));
        // The type byte is compared with itself here, so this checks the three fixed bytes after
        // it; the types are compared as a list below.
        EXPECT_EQ(n.data, (Bytes{n.data[0], 1, 0, 1})) << c.what;
      }
      if (n.id == "rept") {
        EXPECT_EQ(n.data, (Bytes{0, 10, 0})) << c.what;
      }
      if (n.id == "tmsl") {
        // The leading 1 marks a measure start, and 3/4 follows as two 16-bit numbers.
        EXPECT_EQ(n.data, (Bytes{1, 0, 3, 0, 4})) << c.what << ": measure start";
      }
    }
    EXPECT_EQ(ids, c.chunks) << c.what;
    EXPECT_EQ(types, c.barlineTypes) << c.what;
  }
}

TEST_F(NiffApi, TagsCarryTheirSizesAndPadOddData) {
  struct Case {
    const char* what;
    bool (*write)();
    std::vector<Tag> tags;
  };
  const Case cases[] = {
      {"voice -1 writes nothing", [] { return NiffApi_WriteTagVoiceID(-1); }, {}},
      {"voice 2", [] { return NiffApi_WriteTagVoiceID(2); }, {{47, {0, 2}}}},
      {"stem down", [] { return NiffApi_WriteTagStemDirection(true); }, {{22, {0, 2, 0}}}},
      {"stem up", [] { return NiffApi_WriteTagStemDirection(false); }, {{22, {0, 1, 0}}}},
      {"grace note", [] { return NiffApi_WriteTagGraceNote(); }, {{14, {0, 0, 0, 1}}}},
      {"small size", [] { return NiffApi_WriteTagSmallSize(); }, {{38, {}}}},
      {"invisible", [] { return NiffApi_WriteTagInvisible(); }, {{19, {}}}},
      {"tie direction", [] { return NiffApi_WriteTagTieDirection(2); }, {{44, {2}}}},
      {"tuplet 3/8 : 1/4",
       [] {
         return NiffApi_WriteTagTupletDescription(RATIONAL{3, 8}, RATIONAL{1, 4}, 1);
       },
       {{45, {0, 3, 0, 8, 0, 1, 0, 4, 1}}}},
      {"id alone", [] { return NiffApi_WriteTagMultiNodeSymbolTags(3, 0); }, {{18, {0, 3}}}},
      {"id and nodes", [] { return NiffApi_WriteTagMultiNodeSymbolTags(3, 2); }, {{18, {0, 3}}, {28, {0, 2}}}},
      {"anchor", [] { return NiffApi_WriteTagAnchorOverride("tmsl"); }, {{3, {'t', 'm', 's', 'l'}}}},
      {"placement", [] { return NiffApi_WriteTagAbsPlacement(-15, 300); }, {{1, {0xFF, 0xF1, 1, 44}}}},
      {"tablature staff", [] { return NIFFApi_WriteTagTabStaff(); }, {{16, {}}}},
  };
  for (const Case& c : cases) {
    bool written = false;
    OneStaffFile file([&] {
      // A tag needs a chunk to belong to. `stem` has no data, so all that the chunk ends up
      // holding comes from the tag under test.
      NiffApi_WriteNoteStem();
      written = c.write();
    });
    EXPECT_TRUE(written) << c.what;
    const std::vector<Node> chunks = file.chunks();
    // Tags lie inside the stem's data, so they add no chunk to the staff.
    ASSERT_EQ(chunks.size(), 1u) << c.what;
    std::vector<Tag> tags;
    ASSERT_TRUE(niff_test::tagsOf(chunks[0], 0, tags)) << c.what;
    // Stops before the loop if the counts differ, since the loop indexes both lists together.
    ASSERT_EQ(tags.size(), c.tags.size()) << c.what;
    for (size_t i = 0; i < tags.size(); ++i) {
      EXPECT_EQ(tags[i].id, c.tags[i].id) << c.what;
      EXPECT_EQ(tags[i].data, c.tags[i].data) << c.what;
    }
  }
}

TEST_F(NiffApi, AOneByteTagIsFollowedByAPadByteItsSizeDoesNotCount) {
  OneStaffFile file([] {
    NiffApi_WriteTie();
    NiffApi_WriteTagTieDirection(2);
  });
  const std::vector<Node> chunks = file.chunks();
  ASSERT_EQ(chunks.size(), 1u);
  // Tag id 44, size 1, the direction 2, then the pad byte.
  EXPECT_EQ(chunks[0].data, (Bytes{44, 1, 2, 0}));
}

TEST_F(NiffApi, AChunkOfOddSizeIsPaddedInTheFile) {
  OneStaffFile file([] {
    NiffApi_WriteKeySig(2);
    NiffApi_WriteDynamic(6);
  });
  // keys: id, size 1, the code, a pad byte; the next chunk starts after it.
  const Bytes keys{'k', 'e', 'y', 's', 0, 0, 0, 1, 2, 0, 'd', 'y', 'n', 'm', 0, 0, 0, 1, 6, 0};
  // Searches the raw file, where the pad byte and the start of the next chunk can be seen side by
  // side.
  EXPECT_NE(std::search(file.bytes.begin(), file.bytes.end(), keys.begin(), keys.end()), file.bytes.end());
}

TEST_F(NiffApi, StructuralFailuresAreShownAndTheRestGoesOn) {
  // Nothing open: every step fails, the structural ones say so.
  NiffApi_BeginNewPage();
  EXPECT_FALSE(NiffApi_WriteClef(1, 2, 0));
  EXPECT_FALSE(NiffApi_WriteTagVoiceID(1));
  // Voice -1 returns before the storage is looked at, so it succeeds here while voice 1 fails.
  EXPECT_TRUE(NiffApi_WriteTagVoiceID(-1)) << "nothing to write";
  EXPECT_FALSE(NiffApi_EndNiffFile());
  std::vector<std::u16string> shown;
  for (const AlertRecord& a : Alert_History()) shown.push_back(a.params[0]);
  // Both alerts come from NiffApi_BeginNewPage; the clef, the tag and the end of the file report
  // through their return values.
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"NIFFIOStartPage() failed", u"NIFFIOchunkPageHeader() failed"}));

  // A tag before any chunk of the file has no chunk to go to.
  niff_test::MemoryStream out;
  NiffApi_WriteSetupSection(out.file);
  // Leaves just the alert of the next call to be counted.
  Alert_ClearHistory();
  // At this point `setp` and `prts` are open and no page is, so closing one has to fail.
  NiffApi_EndPage();
  ASSERT_EQ(Alert_History().size(), 1u);
  EXPECT_EQ(Alert_History()[0].params[0], u"NIFFIOEndPage() failed");
  niffapiStringTable none;
  NiffApi_WriteStringSection(none);
  // The refused page end must not have damaged the open lists: the file still finishes.
  EXPECT_TRUE(NiffApi_EndNiffFile());
}

TEST_F(NiffApi, AFileThatCannotBeWrittenIsReported) {
  // On Linux this device opens normally but fails writes as if the disk were full; where it does
  // not exist the test is skipped.
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (!full) GTEST_SKIP() << "no /dev/full";
  NiffApi_WriteSetupSection(full);
  niffapiStringTable none;
  NiffApi_WriteStringSection(none);
  EXPECT_FALSE(NiffApi_EndNiffFile());
  // The storage is deleted even when the write fails.
  EXPECT_EQ(pStore, nullptr);
  // NiffApi_EndNiffFile leaves the stream open, so the test closes it.
  std::fclose(full);
}

}  // namespace niff_api_test
