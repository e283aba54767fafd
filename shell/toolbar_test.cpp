// Tests of toolbar button placement and labels.
#include <gtest/gtest.h>

#include "platform/resources.h"
#include "shell/toolbar.h"

namespace {

TEST(Toolbar, PlacementAfterButtonsAndSeparators)
{
    Res_Load();
    OWNTB bar[kToolbarButtons];
    int n = 0;
    AddToOwnToolBar(bar, &n, 4, 22, 22, nullptr, u"", false, 1, 1);
    AddToOwnToolBar(bar, &n, 2, 0, 22, nullptr, u"", false, 0, 0);
    AddToOwnToolBar(bar, &n, 3, 22, 22, nullptr, u"", false, 1, 1);
    AddToOwnToolBar(bar, &n, 0, 10, 22, nullptr, u"Text", false, 0, 0);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(bar[0].x, 4);
    EXPECT_EQ(bar[0].width, 27) << "a positive width grows by 5";
    EXPECT_EQ(bar[0].height, 21);
    EXPECT_EQ(bar[0].y, 2);
    EXPECT_EQ(bar[1].x, 4 + 27 + 2 + 1);
    EXPECT_EQ(bar[1].state, 4) << "separator";
    EXPECT_EQ(bar[2].x, bar[1].x + 3 + 2) << "after a separator: gap plus 2";
    EXPECT_EQ(bar[2].state, 0);
    EXPECT_EQ(bar[3].state, 5) << "no group: text only";
}

TEST(Toolbar, LongLabelsAreCutToTheirField)
{
    OWNTB bar[kToolbarButtons];
    int n = 0;
    std::u16string longLabel(300, u'x');
    AddToOwnToolBar(bar, &n, 0, 10, 22, nullptr, longLabel.c_str(), false, 0, 0);
    EXPECT_EQ(std::u16string(bar[0].label), std::u16string(kToolbarLabelUnits - 1, u'x'));
    EXPECT_EQ(bar[0].tooltip, 0) << "the field after the label is untouched";
}

TEST(Toolbar, ButtonsByKeyTakeTheirCommandFromTheTable)
{
    Res_Load();
    OWNTB bar[kToolbarButtons];
    int n = 0;
    AddToOwnToolBarNew(bar, &n, 4, 27, 22, 0, true, 1, 1);
    AddToOwnToolBarNew(bar, &n, 0, 22, 22, 6, false, 1, 1);
    AddToOwnToolBarNew(bar, &n, 0, 22, 22, 99999, false, 1, 1);
    EXPECT_EQ(bar[0].command, 25101);
    EXPECT_EQ(bar[0].tooltip, 50212);
    EXPECT_EQ(std::u16string(bar[0].label), u"Open");
    EXPECT_GT(bar[0].width, 32) << "the label's width is added";
    EXPECT_EQ(bar[1].command, -1648999);
    EXPECT_EQ(bar[1].width, 27) << "no label, nothing added";
    EXPECT_EQ(bar[2].command, 0) << "a key not in the table";
}

TEST(Toolbar, ThirtyThirdButtonIsNotAppended)
{
    OWNTB bar[kToolbarButtons];
    int n = 0;
    for (int i = 0; i < kToolbarButtons + 3; ++i)
        AddToOwnToolBar(bar, &n, 0, 4, 22, nullptr, u"", false, 1, 1);
    EXPECT_EQ(n, kToolbarButtons);
}

}  // namespace
