// End to end: Insert > Text from the score window's context menu. The text
// is attached to the note that was right-clicked, and what the user types
// is stored visible - shown and printed - unless the dialog's Hidden box is
// ticked, which the user can tick and clear.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dialogs/object_dialogs.h"
#include "dialogs/text_edit_dialog.h"
#include "platform/toolbox/control.h"
#include "runtime/dialog_items.h"
#include "runtime/text.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/editor/text_records.h"
#include "shell/made_score_song.h"
#include "shell/score_window_test_support.h"
#include "shell/test_support.h"

namespace text_insert {

constexpr int kStaveChannel = 1;
constexpr int16_t kInsertMenuId = 209, kTextMenuId = 228;
constexpr int kTextRow = 8, kTempoRow = 2;                   // 0-based rows of "Text" in 209, "Tempo" in 228
constexpr int kMenuItemHeight = 20, kMenuTopInset = 2;        // the toolbox's menu rows
constexpr int16_t kTextItem = 4, kHiddenBox = 16;            // items of the text dialog

std::u16string RecordText(const std::vector<uint8_t>& r) {
  std::unique_ptr<char16_t[]> t(getTextEditBlockText(reinterpret_cast<const char*>(r.data()),
                                                     static_cast<int32_t>(r.size())));
  return t ? std::u16string(t.get()) : u"";
}

class TextInsert : public HeadlessShellTest {
 protected:
  void TearDown() override {
    CloseScoreObjectDialogs();
    HeadlessShellTest::TearDown();
  }
  void Run(const std::string& script) { ASSERT_EQ(RunScriptSteps(script, "text"), ""); }
  std::string At(ScreenSpot s) { return std::to_string(s.h) + " " + std::to_string(s.v); }

  // Right-clicks at the head of the note drawn at n, as a hand does
  // (moved there first), and chooses Insert > Text > Tempo.
  void InsertTempoAt(int n) {
    const ScreenSpot head = DrawnHead(n);
    tb::Rect insert{}, styles{};
    {
      OpenMenusSeen seen;
      Run("rightclick " + At(head) + "\nkey escape\nwait-idle 1\n");
      ASSERT_TRUE(seen.Shown(kInsertMenuId));
      insert = seen.Bounds(kInsertMenuId);
    }
    const ScreenSpot textRow{insert.left + 20, insert.top + kMenuTopInset + kTextRow * kMenuItemHeight + 10};
    {
      OpenMenusSeen seen;
      Run("rightclick " + At(head) + "\nmove " + At(textRow) + "\nwait 0.3\nkey escape\nwait-idle 1\n");
      ASSERT_TRUE(seen.Shown(kTextMenuId));
      styles = seen.Bounds(kTextMenuId);
    }
    const ScreenSpot tempoRow{styles.left + 20, styles.top + kMenuTopInset + kTempoRow * kMenuItemHeight + 10};
    Run("rightclick " + At(head) + "\nmove " + At(textRow) + "\nwait 0.3\nmove " + At(tempoRow) + "\nclick " +
        At(tempoRow) + "\nwait-idle 1\n");
  }

  // The note records of the stave in order, and the index of the note
  // record next to which each tempo text stands.
  struct Placement {
    std::u16string text;
    int note;  // the ordinal of the note record just before the text
  };
  std::vector<Placement> TempoTexts() {
    std::vector<Placement> out;
    int note = -1;
    for (const auto& r : ChannelRecords(kStaveChannel)) {
      if (recordKind(r.data()) == kBlockNote) ++note;
      if (recordKind(r.data()) == kBlockMisc && miscRecordType(r.data()) == kMiscTempo) out.push_back({RecordText(r), note});
    }
    return out;
  }
};

TEST_F(TextInsert, ATypedTextIsVisibleAndAttachedToTheNoteRightClicked) {
  ASSERT_TRUE(ShellStartUp());
  BuildMadeScoreSong();
  RunMakeScoreCommand();
  Run("wait-idle 1\n");
  const std::vector<Placement> made = TempoTexts();  // the score's own tempo mark

  // The pointer last rested over another note: the text goes to the one
  // right-clicked all the same.
  // Ticking Hidden hides a text (stored with its hidden mark, "~").
  const struct {
    int rested, clicked;
    const char* typed;
    bool hide;
    std::u16string stored;
  } cases[] = {{0, 5, "Allegro", false, u"Allegro"}, {9, 2, "Lento", false, u"Lento"}, {3, 12, "Presto", true, u"~Presto"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::vector<int> notes = DrawnOfKind(kStaveChannel, kBlockNote);  // texts before them move them on
    ASSERT_EQ(notes.size(), 16u);
    Run("move " + At(DrawnHead(notes[size_t(c.rested)])) + "\nwait-idle 1\n");
    ASSERT_NO_FATAL_FAILURE(InsertTempoAt(notes[size_t(c.clicked)]));
    ASSERT_NE(texteditDlg, nullptr);
    ControlRef hidden = GetDlgItem(texteditDlg, kHiddenBox);
    EXPECT_FALSE(IsDlgButtonChecked(texteditDlg, kHiddenBox)) << "a new text is not hidden";
    EXPECT_TRUE(tb::IsControlActive(hidden)) << "and the user can hide it";
    Run(std::string("type \"") + c.typed + "\"\n" + (c.hide ? "click-control \"Hidden\"\n" : "") +
        "key return\nwait-idle 1\n");
    ASSERT_EQ(texteditDlg, nullptr);
    bool found = false;
    for (const Placement& p : TempoTexts())
      if (p.text == c.stored) {
        found = true;
        EXPECT_EQ(p.note, c.clicked) << "attached to the note right-clicked";
      }
    EXPECT_TRUE(found) << "stored as typed, hidden only when ticked";
  }
  EXPECT_EQ(TempoTexts().size(), made.size() + 3);
  QuitWithoutSaving();
}

}  // namespace text_insert
