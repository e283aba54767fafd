// The record button's label follows the recording's states on the main
// toolbar only; a button already showing the asked label is left alone.
#include "shell/record_button.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/test_support.h"

namespace {

class RecordButtonTest : public HeadlessShellTest {};

int recordButtonIndex() {
  for (int i = 0; i < mainTBn; ++i)
    if (mainTB[i].key == 4096) return i;
  return -1;
}

TEST_F(RecordButtonTest, TheLabelFollowsCountInCaptureFinishAndIdle) {
  ASSERT_TRUE(ShellStartUp());
  const int b = recordButtonIndex();
  ASSERT_GE(b, 0);
  EXPECT_EQ(std::u16string(mainTB[b].label), u"Record");
  struct Step {
    int state;
    const char16_t* label;
  } steps[] = {{1, u"Count-in"}, {2, u"Stop"}, {3, u"Finishing"}, {0, u"Record"}};
  for (const Step& s : steps) {
    updateRecordButton(mainTB, s.state);
    EXPECT_EQ(std::u16string(mainTB[b].label), s.label) << s.state;
  }
  // Asked again for the label it shows: nothing matches, nothing changes.
  updateRecordButton(mainTB, 0);
  EXPECT_EQ(std::u16string(mainTB[b].label), u"Record");
  // Other toolbars are not the record button's.
  OWNTB other[1];
  std::u16string(u"Record").copy(other[0].label, 6);
  updateRecordButton(other, 2);
  EXPECT_EQ(std::u16string(other[0].label), u"Record");
  updateRecordButton(mainTB, 7);
  EXPECT_EQ(std::u16string(mainTB[b].label), u"Record");
  ShellShutDown();
}

}  // namespace
