// The three instrument files as outside input: what the writers write the
// readers read back, and damaged or hostile files are refused whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "instruments/instrument_definitions.h"
#include "instruments/instrument_group_store.h"
#include "instruments/instrument_table.h"
#include "instruments/test_instruments.h"
#include "platform/whole_file_test_support.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "spectrum/instrument_models.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector, so a missing file shows up as a failed
// comparison in the test.
Bytes fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Lowest byte first whatever the host's order, so 767 becomes FF 02 00 00.
void put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// Copies the bit pattern through memcpy, then writes it as a 32-bit value, lowest byte first.
void putF(Bytes& b, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  put32(b, v);
}
// A text has no length field; it ends with the units 13 and 10. "Piano" therefore takes 7 units,
// 14 bytes.
void putText(Bytes& b, const char16_t* text) {
  for (; *text; ++text) put16(b, *text);
  put16(b, 13);
  put16(b, 10);
}

// Gives each test a fresh data folder, and names files in it in two forms: path() for the
// program's own calls and posix() for the standard library.
class InstrumentFilesTest : public InstrumentTest {
 protected:
  void SetUp() override {
    InstrumentTest::SetUp();
    folder_ = useFreshDataFolder("instfiles");
  }
  // The tables and settings are globals, so what a test has loaded or switched on must be cleared
  // here before the next one starts. The base class comes last, in the reverse order of SetUp.
  void TearDown() override {
    eraseTQInstruments();
    deallocateInstrumentHarmonicGroupsMemory();
    g_TQNextUniqueInstrumentId = 0;
    g_TQAllowInstrumentTraining = false;
    InstrumentTest::TearDown();
  }
  std::u16string path(const char* name) const {
    char16_t out[kPathMax];
    Filename_PosixToSemiPosix((folder_ + "/" + name).c_str(), out, kPathMax);
    return out;
  }
  std::string posix(const char* name) const { return folder_ + "/" + name; }

  // An instrument data file of a version: the 512 empty description slots
  // but one, two timbre group descriptions and two timbres.
  static Bytes idatFile(uint32_t version, uint16_t firstId = 9) {
    Bytes b;
    put32(b, version);
    // Each id has a presence byte, and just id 3 is followed by a description.
    for (int id = 0; id < 512; ++id) {
      b.push_back(id == 3 ? 1 : 0);
      if (id != 3) continue;
      putText(b, u"Piano");
      b.push_back(21), b.push_back(108);
      for (int k = 0; k < 7 + 2; ++k) putF(b, 1.0f);
      put32(b, 0);
    }
    put32(b, 40), put32(b, 767);
    put32(b, 2);
    // The first id can be chosen by the test, because some ids are read back as another one: 2 as
    // 1 and 5 as 4.
    for (uint16_t id : {firstId, uint16_t{5}}) {
      b.push_back(72);
      put16(b, id);
      b.push_back(5);
      putText(b, u"Flute");
      putF(b, 1.5f);
      if (version <= 5) put32(b, 0);  // an empty group record
    }
    put32(b, 2);
    for (uint32_t g = 0; g < 2; ++g) {
      // Three harmonics with amplitudes 100, 50 and 33.3. The phases are written above version 3
      // and the inharmonicity from version 5, so a timbre takes 17 bytes in version 3 and 33 in
      // version 7.
      b.push_back(3);
      for (int h = 0; h < 3; ++h) {
        putF(b, 100.0f / (h + 1));
        if (version > 3) putF(b, 0.25f);
      }
      if (version >= 5) putF(b, 0.5f);
      // Timbre 0 belongs to group 0 and timbre 1 to group 1, which gives the index check a valid
      // case to be patched from.
      put32(b, g);
    }
    return b;
  }

  std::string folder_;
};

// No file is loaded, so what is counted here is the built-in table alone, with gaps such as id 2.
// Neither the default path (null) nor a named one may leave a file behind, which is why all three
// possible files are looked for.
TEST_F(InstrumentFilesTest, WithoutAnInstrumentDataFileTheBuiltInTableStands) {
  int present = 0;
  for (uint32_t id = 0; id < kTQMaxInstrumentIds; ++id) present += g_TQInstrumentDescs[id] != nullptr;
  EXPECT_EQ(present, 19);
  EXPECT_EQ(g_TQInstrumentDescs[2], nullptr);
  EXPECT_EQ(g_TQnTimbreGroupDescs, 0u);
  EXPECT_EQ(g_TQnTimbreDescs, 0u);
  EXPECT_EQ(std::u16string(TQInstrumentDescriptionName(6)), u"Dist. Guitar");
  EXPECT_EQ(g_TQInstrumentDescs[13]->flags, 0x41u);
  // Saving does nothing while training is off.
  TQSaveInstrumentData(nullptr);
  TQSaveInstrumentData(path("named").c_str());
  EXPECT_FALSE(std::filesystem::exists(posix("named.idat")));
  EXPECT_FALSE(std::filesystem::exists(Filename_SemiPosixToPosix(MusicPagesFilePath(u"idat").c_str())));
  EXPECT_FALSE(std::filesystem::exists(Filename_SemiPosixToPosix(MusicPagesFilePath(u"idat_training").c_str())));
}

TEST_F(InstrumentFilesTest, VersionsOfTheInstrumentDataFile) {
  ASSERT_TRUE(TQReadInstrumentDataBytes(idatFile(7, 2)));
  ASSERT_EQ(g_TQnTimbreGroupDescs, 2u);
  EXPECT_EQ(g_TQTimbreGroupDescs[0]->instrumentId, 1u);  // 2 read as 1
  EXPECT_EQ(g_TQTimbreGroupDescs[1]->instrumentId, 4u);  // 5 read as 4
  EXPECT_EQ(std::u16string(g_TQTimbreGroupDescs[0]->name), u"Flute");
  EXPECT_EQ(g_TQTimbreDescs[1]->phase[2], 0.25f);
  EXPECT_EQ(g_TQTimbreDescs[1]->inharmonicity, 0.5f);
  // The built-in table is not changed by the file's descriptions.
  EXPECT_EQ(g_TQInstrumentDescs[3]->maxAttack, 8.0f);

  // Version 3 holds neither phases nor inharmonicity; both must read as 0 and not keep the 0.25
  // and 0.5 of the file read before.
  ASSERT_TRUE(TQReadInstrumentDataBytes(idatFile(3)));
  EXPECT_EQ(g_TQnTimbreDescs, 2u);
  EXPECT_EQ(g_TQTimbreDescs[0]->amplitude[1], 50.0f);
  EXPECT_EQ(g_TQTimbreDescs[0]->phase[1], 0.0f);
  EXPECT_EQ(g_TQTimbreDescs[0]->inharmonicity, 0.0f);

  // A newer file is refused; the tables read before stay.
  EXPECT_FALSE(TQReadInstrumentDataBytes(idatFile(8)));
  EXPECT_EQ(g_TQnTimbreDescs, 2u);
}

TEST_F(InstrumentFilesTest, InstrumentDataWriterWritesWhatTheReaderReads) {
  teach(9, 72, kFluteSpectrum);
  teach(11, 60, kClarinetSpectrum, 3);
  // Values other than zero, so that a field the writer left out could not pass the comparison.
  g_TQTimbreDescs[1]->phase[2] = 1.25f;
  g_TQTimbreDescs[1]->inharmonicity = 0.125f;
  ASSERT_TRUE(TQWriteInstrumentDataFile(path("idat").c_str(), false));
  EXPECT_TRUE(HiddenFilesIn(std::filesystem::path(posix("idat")).parent_path()).empty()) << "no temporary file is left";
  // Emptied first, so that the values checked below must come from the file.
  TQFreeTimbreTables();
  ASSERT_TRUE(TQReadInstrumentDataBytes(fileBytes(posix("idat"))));
  ASSERT_EQ(g_TQnTimbreDescs, 2u);
  EXPECT_EQ(g_TQTimbreGroupDescs[1]->instrumentId, 11u);
  EXPECT_EQ(g_TQTimbreGroupDescs[1]->quality, 3);
  EXPECT_EQ(g_TQTimbreDescs[1]->nHarmonics, kClarinetSpectrum.size());
  EXPECT_EQ(g_TQTimbreDescs[1]->amplitude[4], 1500.0f);
  EXPECT_EQ(g_TQTimbreDescs[1]->phase[2], 1.25f);
  EXPECT_EQ(g_TQTimbreDescs[1]->inharmonicity, 0.125f);
  EXPECT_EQ(g_TQTimbreDescs[1]->groupDesc, 1u);
}

// Every cut of a good file and every hostile count is refused whole.
TEST_F(InstrumentFilesTest, HostileInstrumentDataFiles) {
  const Bytes good = idatFile(7);
  // The made file has 698 bytes. Lengths 0 to 4 are tried one by one, then steps of 97 lead to
  // 586, and from there each length up to 697 is tried. The dense part falls on the groups and
  // timbres, while the long row of presence bytes is merely sampled.
  for (size_t n = 0; n < good.size(); n += (n < 4 || good.size() - n < 200) ? 1 : 97) {
    const Bytes cut(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_FALSE(TQReadInstrumentDataBytes(cut)) << n;
    EXPECT_EQ(g_TQnTimbreDescs, 0u);
  }
  // Returns a changed copy, so the cases do not affect each other.
  auto patched = [&](size_t at, uint32_t value) {
    Bytes b = good;
    std::memcpy(&b[at], &value, 4);
    return b;
  };
  // Offsets in the made file: the group count follows the version, the 512
  // present flags, the one description (text of 7 units, two notes, nine
  // floats, flags) and the group record format.
  const size_t groupCount = 4 + 512 + 14 + 2 + 36 + 4 + 8;
  ASSERT_EQ(good[groupCount], 2);
  // Found from the end of the file: two timbres of 33 bytes and the 4-byte count itself, so 698 -
  // 66 - 4 = 628.
  const size_t timbreCount = good.size() - 2 * (1 + 3 * 8 + 4 + 4) - 4;
  ASSERT_EQ(good[timbreCount], 2);
  // Some counts are too large in themselves, while 3 timbres is a modest number that the remaining
  // bytes cannot fill. Both kinds must be refused before anything is kept.
  const Bytes hostile[] = {
      patched(groupCount, 2049),
      patched(groupCount, 0xFFFFFFFF),
      patched(timbreCount, 16385),
      patched(timbreCount, 3),
      patched(timbreCount + 4 + 1 + 24 + 4, 7),  // a timbre's group index beyond the count
      [&] {
        Bytes b = good;
        b[timbreCount + 4] = 49;  // more harmonics than a timbre holds
        return b;
      }(),
      [&] {
        Bytes b = good;  // a text without its end
        b.resize(4 + 1);
        b[4] = 1;
        // The text starts right after the first presence byte and runs for 5000 units without its
        // end mark, so the reader has to stop by itself.
        for (int i = 0; i < 5000; ++i) put16(b, 'x');
        return b;
      }(),
  };
  for (size_t i = 0; i < std::size(hostile); ++i) {
    EXPECT_FALSE(TQReadInstrumentDataBytes(hostile[i])) << i;
    EXPECT_EQ(g_TQnTimbreGroupDescs, 0u) << i;
  }
  // A damaged file on disc leaves the built-in table and no timbres.
  {
    std::ofstream out(posix("bad.idat"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(hostile[0].data()), static_cast<long>(hostile[0].size()));
  }
  // The name is passed without its ending; the file written above is bad.idat.
  TQLoadInstrumentData(path("bad").c_str());
  EXPECT_EQ(g_TQnTimbreDescs, 0u);
  EXPECT_NE(g_TQInstrumentDescs[9], nullptr);
}

// A definitions file of one definition with one note.
Bytes definitionsFile(uint8_t lowest, uint8_t highest, uint8_t harmonics, uint8_t pitches = 1) {
  Bytes b;
  b.push_back(10);
  put32(b, 1);
  // The name area must be zeros, since the writer puts zeros there and the round trip compares
  // whole files.
  for (int u = 0; u < 96; ++u) put16(b, 0);
  b.push_back(40), b.push_back(2);
  for (float v : {0.5f, 0.0f, 0.0f, 442.0f}) putF(b, v);
  b.push_back(lowest), b.push_back(highest);
  // An int counter ends properly even when highest is 255. With lowest above highest no note is
  // written, which gives the inverted range of the hostile cases.
  for (int n = lowest; n <= highest; ++n) {
    b.push_back(pitches);
    for (int p = 0; p < pitches; ++p) {
      putF(b, 0.75f);
      put32(b, 1234);
      b.push_back(harmonics);
      for (int h = 0; h < harmonics; ++h) {
        putF(b, 440.0f * (h + 1)), putF(b, 440.0f * (h + 1));
        put32(b, 100), b.push_back(3), b.push_back(250), put16(b, 0);
        // The ten words after the first 16 bytes complete a record of 56 bytes. No value has bits
        // outside the reader's masks, for example 0xABC in 12 bits and 9 in 4 bits, so nothing is
        // lost and the written file can equal the read one.
        for (uint32_t v : {0x123456u, 7u, 0xABCu, 1u, 0x321u, 0u, 9u, 11u, 0x5Au, 13u}) put32(b, v);
      }
    }
  }
  return b;
}

TEST_F(InstrumentFilesTest, DefinitionsFileRoundTripAndShippedFile) {
  ASSERT_TRUE(TQReadInstrumentDefinitions(definitionsFile(60, 60, 2)));
  ASSERT_EQ(g_TQnInstruments, 1u);
  const TQInstrument& ins = TQInstruments[0];
  EXPECT_EQ(ins.program, 40);
  EXPECT_EQ(ins.tuning, 442.0f);
  ASSERT_EQ(ins.pitches[0].nPitches, 1);
  const TQ_Harmonic& h = *ins.pitches[0].pitch[0]->harmonics[1];
  EXPECT_EQ(h.frequency, 880.0f);
  EXPECT_EQ(h.onset, 0x123456u);
  // The packed word is 0x03211ABC: 0xABC in the low 12 bits, the flag 1 above them, 0x321 from bit
  // 16 and a flag of 0 at bit 28.
  EXPECT_EQ(h.modulation & 0xFFF, 0xABCu);
  EXPECT_EQ((h.modulation >> 16) & 0xFFF, 0x321u);
  EXPECT_EQ(h.tailAmplitude, 13u);
  ASSERT_TRUE(TQWriteInstrumentDefinitions(path("TQInst.dat").c_str()));
  const Bytes written = fileBytes(posix("TQInst.dat"));
  EXPECT_EQ(written, definitionsFile(60, 60, 2));  // 56-byte harmonic records, as read
  // The shipped file: marker 10 and no definitions.
  const Bytes shipped = fileBytes(std::string(std::getenv("TW_SOURCE_DIR")) + "/resources/Resources/TQInst.dat");
  EXPECT_EQ(shipped, (Bytes{10, 0, 0, 0, 0}));
  EXPECT_TRUE(TQReadInstrumentDefinitions(shipped));
  EXPECT_EQ(g_TQnInstruments, 0u);
}

TEST_F(InstrumentFilesTest, HostileDefinitionsFiles) {
  const Bytes good = definitionsFile(60, 61, 3);
  // At 573 bytes the file is short enough to try each cut. The first definition may parse whole
  // before the cut is met, and the table must still stay empty.
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_FALSE(TQReadInstrumentDefinitions(Bytes(good.begin(), good.begin() + static_cast<long>(n)))) << n;
    EXPECT_EQ(g_TQnInstruments, 0u);
  }
  Bytes tooMany = good;
  // The count follows the marker, lowest byte first, so 01 01 00 00 is 257, one more than the
  // table takes.
  tooMany[1] = 1, tooMany[2] = 1;  // 257 definitions
  Bytes wrongMarker = good;
  wrongMarker[0] = 9;
  // The last three break one rule each: a range with highest below lowest, 33 harmonics in a
  // pitch, and 3 pitches for a note.
  const Bytes hostile[] = {tooMany, wrongMarker, definitionsFile(61, 60, 1), definitionsFile(60, 60, 33),
                           definitionsFile(60, 60, 1, 3)};
  for (size_t i = 0; i < std::size(hostile); ++i) {
    EXPECT_FALSE(TQReadInstrumentDefinitions(hostile[i])) << i;
    EXPECT_EQ(g_TQnInstruments, 0u);
  }
}

// With no store on disc, loading gives no groups and saving still writes a file. Its 8 bytes are
// two 32-bit words, both zero here.
TEST_F(InstrumentFilesTest, GroupStoreFirstQuitWritesAnEmptyStore) {
  loadInstrumentHarmonicGroups();
  EXPECT_EQ(g_TQNInstrumentHarmonicGroups, 0u);
  ASSERT_TRUE(saveInstrumentHarmonicGroups());
  const Bytes written = fileBytes(Filename_SemiPosixToPosix(MusicPagesFilePath(u"Default.ihg").c_str()));
  EXPECT_EQ(written, Bytes(8, 0));
  deallocateInstrumentHarmonicGroupsMemory();
  EXPECT_EQ(g_TQInstrumentHarmonicGroup, nullptr);
}

TEST_F(InstrumentFilesTest, GroupStoreRoundTripAndHostileStores) {
  ASSERT_TRUE(allocateInstrumentHarmonicGroupsMemory(false));
  // Each group gets its own start block and amplitude, so a mix-up shows: group 2 must come back
  // with start block 20 and the value 102 there.
  for (int i = 0; i < 3; ++i) {
    g_TQInstrumentHarmonicGroup[i] = makeTestGroup(i * 10, 5, 2);
    amp(g_TQInstrumentHarmonicGroup[i], 0, i * 10) = static_cast<uint16_t>(100 + i);
  }
  g_TQNInstrumentHarmonicGroups = 3;
  g_TQNextUniqueInstrumentId = 77;
  ASSERT_TRUE(TQWriteInstrumentGroupStore(path("store.ihg").c_str()));
  // The made groups are pooled; the store's own are read with their
  // descriptions, in separate blocks.
  for (int i = 0; i < 3; ++i) freeHarmonicGroupMemory(&g_TQInstrumentHarmonicGroup[i], false);
  // The groups' memory has just been freed, so the count is cleared before the array itself is
  // released.
  g_TQNInstrumentHarmonicGroups = 0;
  deallocateInstrumentHarmonicGroupsMemory();
  const Bytes good = fileBytes(posix("store.ihg"));
  ASSERT_TRUE(TQReadInstrumentGroupStore(good));
  ASSERT_EQ(g_TQNInstrumentHarmonicGroups, 3u);
  EXPECT_EQ(g_TQNextUniqueInstrumentId, 77u);
  EXPECT_EQ(g_TQInstrumentHarmonicGroup[2].startBlock, 20);
  EXPECT_EQ(amp(g_TQInstrumentHarmonicGroup[2], 0, 20), 102);

  // The step grows with the length: each cut is tried up to 16 bytes, and at 160 the step is 11.
  // This keeps the run short but dense over the head of the file.
  for (size_t n = 0; n < good.size(); n += 1 + n / 16) {
    EXPECT_FALSE(TQReadInstrumentGroupStore(Bytes(good.begin(), good.begin() + static_cast<long>(n)))) << n;
    EXPECT_EQ(g_TQNInstrumentHarmonicGroups, 0u);
  }
  Bytes tooMany = good;
  const uint32_t count = 4097;
  // The group count is the second 32-bit word of the store, at byte 4.
  std::memcpy(&tooMany[4], &count, 4);
  EXPECT_FALSE(TQReadInstrumentGroupStore(tooMany));
}

TEST_F(InstrumentFilesTest, UnreadableStoreIsNotWrittenOverAtShutDown) {
  const std::string storeFile = Filename_SemiPosixToPosix(MusicPagesFilePath(u"Default.ihg").c_str());
  // The count word says 9 groups, but two bytes follow it, so the load must refuse the store.
  const Bytes damaged = {1, 0, 0, 0, 9, 0, 0, 0, 0xC0, 0x01};
  {
    std::ofstream out(storeFile, std::ios::binary);
    out.write(reinterpret_cast<const char*>(damaged.data()), static_cast<long>(damaged.size()));
  }
  loadInstrumentHarmonicGroups();
  EXPECT_EQ(g_TQNInstrumentHarmonicGroups, 0u);
  // The failed load must be remembered until the save. Otherwise the empty table would replace a
  // file that might still be rescued, so the bytes on disc are compared as well.
  EXPECT_FALSE(saveInstrumentHarmonicGroups());
  EXPECT_EQ(fileBytes(storeFile), damaged);
}

}  // namespace
