// Tests of naming the current track's instrument: an unchanged name does
// nothing, a new one is stored (cut to the record) and widens the wave
// view's name column, and a locked key signature is carried over through the
// old and the new instrument's transpositions.
#include "song/instrument_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "song/app_calls.h"
#include "song/app_calls_null.h"
#include "song/song_test_support.h"
#include "song/waveview_calls.h"
#include "song/waveview_calls_null.h"

namespace {

// Counts the name-width updates.
class WidthRecorder : public NullWaveviewCalls {
 public:
  void TQUpdateInstrumentNameWidth() override { ++updates; }
  int updates = 0;
};

// Records each key transposition and answers key + 10 for each.
class KeyRecorder : public NullAppCalls {
 public:
  int calcTransposedFromRawKeySig(int key, int, bool invert) override {
    inverts.push_back(invert);
    return key + 10;
  }
  std::vector<bool> inverts;
};

class InstrumentNameTest : public SongTest {
 protected:
  void SetUp() override {
    SongTest::SetUp();
    TQAddTrack(0, {.keepFiles = true});
    g_TQCurrentTrack = 0;
    Waveview_InstallCalls(&width);
    App_InstallCalls(&keys);
  }
  void TearDown() override {
    Waveview_InstallCalls(nullptr);
    App_InstallCalls(nullptr);
    g_TQKeySigLocked = false;
    SongTest::TearDown();
  }
  static std::u16string nameOf(const TunewrightTrack& t) { return reinterpret_cast<const char16_t*>(t.instrumentName); }
  void setName(const std::u16string& name) {
    std::copy(name.c_str(), name.c_str() + name.size() + 1, TQCurrentTrack().instrumentName);
  }

  WidthRecorder width;
  KeyRecorder keys;
};

TEST_F(InstrumentNameTest, ANewNameIsStoredAndWidensTheColumnOnce) {
  struct Case {
    const char* what;
    const char16_t* before;
    const char16_t* name;  // null: keep the name
    InstrumentNaming answer;
    const char16_t* after;
    int widthUpdates;
  } cases[] = {
      {"the same name does nothing", u"Piano", u"Piano", InstrumentNaming::kUnchanged, u"Piano", 0},
      {"a new name", u"Piano", u"Violin", InstrumentNaming::kNamed, u"Violin", 1},
      {"no name keeps it but updates the column", u"Piano", nullptr, InstrumentNaming::kNamed, u"Piano", 1},
      {"a name where there was none", u"", u"Flute", InstrumentNaming::kNamed, u"Flute", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setName(c.before);
    width.updates = 0;
    EXPECT_EQ(nameTQCurrentTrackInstrument(reinterpret_cast<const uint16_t*>(c.name)), c.answer);
    EXPECT_EQ(nameOf(TQCurrentTrack()), c.after);
    EXPECT_EQ(width.updates, c.widthUpdates);
  }
}

TEST_F(InstrumentNameTest, ANameLongerThanTheRecordIsCutWithItsEnd) {
  const std::u16string longName(kTQInstrumentNameLength + 10, u'x');
  nameTQCurrentTrackInstrument(reinterpret_cast<const uint16_t*>(longName.c_str()));
  EXPECT_EQ(nameOf(TQCurrentTrack()), longName.substr(0, kTQInstrumentNameLength - 1));
}

TEST_F(InstrumentNameTest, ALockedKeyIsCarriedThroughBothTranspositions) {
  setName(u"Piano");
  TQCurrentTrack().keySignature = 2;
  nameTQCurrentTrackInstrument(reinterpret_cast<const uint16_t*>(u"Violin"));
  EXPECT_TRUE(keys.inverts.empty()) << "an unlocked key stays";
  EXPECT_EQ(TQCurrentTrack().keySignature, 2);

  g_TQKeySigLocked = true;
  nameTQCurrentTrackInstrument(reinterpret_cast<const uint16_t*>(u"Flute"));
  // Back from the old instrument's transposition, then into the new one's.
  EXPECT_EQ(keys.inverts, (std::vector<bool>{true, false}));
  EXPECT_EQ(TQCurrentTrack().keySignature, 22);
  keys.inverts.clear();
  nameTQCurrentTrackInstrument(reinterpret_cast<const uint16_t*>(u"Flute"));
  EXPECT_TRUE(keys.inverts.empty()) << "the same name moves nothing";
}

}  // namespace
