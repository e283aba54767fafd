// The find and replace dialog's style menus as the score editor's search
// reads them: each entry of the menu (any style, the page styles, the
// styles of texts attached to a note) names the kind of text its string
// stands for.
#include <gtest/gtest.h>

#include "dialogs/find_replace_dialog.h"
#include "score/editor/text_records.h"

namespace {

TEST(FindReplaceStyles, EachMenuEntrySearchesTheKindItNames) {
  // The menu: any style, an empty item, title, subtitle, composer,
  // lyricist, copyright, page text, an empty item, dynamic, technique,
  // tempo, lyric, rehearsal mark, text, repeat instruction, coda or fine,
  // ending numbers.
  const int kinds[] = {-1, -1, 5, 25, 6, 7, 8, 17, -1, 21, 22, 23, 1, 4, 0, 9, 10, 12};
  for (int position = 0; position < 18; ++position) {
    const int searched = FindStyleKind(position);
    if (kinds[position] < 0) {
      EXPECT_EQ(searched, 0) << "position " << position << " takes any text";
    } else {
      ASSERT_GE(searched, 2) << position;
      EXPECT_EQ(TextComboItem(static_cast<unsigned>(searched - 2)), kinds[position]) << "position " << position;
    }
  }
  EXPECT_EQ(FindStyleKind(18), 0);
  EXPECT_EQ(FindStyleKind(-1), 0);
}

}  // namespace
