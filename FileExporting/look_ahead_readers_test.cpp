// The look-ahead questions reach the installed readers; a program in which
// the export installed none stops at the first question, naming the
// readers' interface.
#include "FileExporting/look_ahead_readers.h"

#include <gtest/gtest.h>

#include "FileExporting/export_reader.h"
#include "FileExporting/look_ahead_readers_null.h"

namespace {

struct FixedReaders : NullLookAheadReaders {
  int BeamLength(const CQLReader&, int, int) override { return 3; }
  bool CanNoteBeTied(const CQLReader&, int, int8_t, int) override { return true; }
};

TEST(LookAheadReaders, QuestionsReachTheInstalledReadersUntilNullPutsTheNullOnesBack) {
  const CQLReader reader;
  FixedReaders fixed;
  LookAhead_InstallReaders(&fixed);
  EXPECT_EQ(ReadAheadBeamLength(reader, 1, 0), 3);
  EXPECT_TRUE(ReadAheadCanNoteBeTied(reader, 1, 4, 0));
  LookAhead_InstallReaders(nullptr);
  EXPECT_EQ(ReadAheadBeamLength(reader, 1, 0), 0);
  EXPECT_FALSE(ReadAheadCanNoteBeTied(reader, 1, 4, 0));
  CBeatCounter duration;
  EXPECT_FALSE(ReadAheadSlurDuration(reader, 1, 0, &duration));
}

TEST(LookAheadReadersDeathTest, AProgramWithoutTheReadersStopsNamingTheInterface) {
  EXPECT_DEATH(
      {
        LookAhead_InstallNullReaders(nullptr);  // as in the program before start-up
        const CQLReader reader;
        ReadAheadCanNoteBeTied(reader, 1, 4, 0);
      },
      "ILookAheadReaders was called before the layer above installed it");
}

}  // namespace
