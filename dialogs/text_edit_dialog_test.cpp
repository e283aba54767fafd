// The text dialog's tables and texts: the style menu's positions of every
// text kind, a stored text turned into the field's text and back (flags,
// note-symbol names, the 160-unit limit), the insertion of a name at the
// field's selection, and the playback sentence of each kind of text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileExporting/midi_programs.h"
#include "dialogs/text_edit_dialog.h"
#include "platform/resources.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/window.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "score/doc/score_records.h"
#include "score/doc/score_test_util.h"
#include "score/editor/keypad_objects.h"
#include "score/editor/selection.h"
#include "score/editor/text_records.h"

namespace {

// Checks the text dialog from its tables up to the open window. Most tests call one conversion
// directly and compare its result; the insertion test needs a real edit control, because the
// selection is read from it. Expected sentences are put together from the same message table the
// program uses, so they follow its wording and test the choice of message and number. The last
// test puts a record in the editor's global edit block, opens the dialog on it, reads its items
// and closes it with a window event.
std::u16string Msg(short id) {
  char16_t text[256] = {};
  Msgs_Lookup(id, text, 256);
  return text;
}

class TextEditDialogTest : public ::testing::Test {
 protected:
  // Symbol names and sentences come from the resources, so a failed load ends the test here and
  // not in a string of misleading mismatches.
  void SetUp() override {
    tb::SetHeadless(true);
    ASSERT_TRUE(Res_Load());
  }
  static std::u16string Effect(bool relative, int kind, const std::u16string& text) {
    char16_t out[kMaxMIDIEffectUnits] = {};
    EXPECT_TRUE(getMIDIEffect(relative, kind, text.c_str(), out));
    return out;
  }
};

TEST_F(TextEditDialogTest, EveryMenuPositionGivesBackItsKind) {
  // A round trip through both tables: a position is turned into its kind and must come back. Nine
  // note-attached and six page positions cover the menu without its empty item.
  for (unsigned position = 0; position < 9; ++position)
    EXPECT_EQ(TextStyleItem(static_cast<unsigned char>(TextComboItem(true, position))), static_cast<int>(position));
  for (unsigned position = 0; position < 6; ++position)
    EXPECT_EQ(TextStyleItem(static_cast<unsigned char>(TextComboItem(false, position))), static_cast<int>(position));
  // Kinds outside the menu open at the first item of their group.
  for (unsigned char kind : {2, 3, 20, 14, 31}) EXPECT_EQ(TextStyleItem(kind), 0) << int(kind);
}

TEST_F(TextEditDialogTest, AStoredTextShowsItsFlagsAndSymbolNames) {
  TextFlags flags;
  // Code 8 is passed over, 13 sets bold and 17 underline, and the "A" ends the leading codes.
  // Codes 4 and 1 further on are spelled out as names, and the last "~" comes too late to hide the
  // text.
  const std::u16string stored = std::u16string(u"\x08\x0D\x11") + u"Andante " + char16_t(4) + u" = 60\x01~";
  EXPECT_EQ(EditableText(stored.c_str(), &flags), u"Andante <quarter> = 60<thirty-second>");
  EXPECT_TRUE(flags.bold);
  EXPECT_FALSE(flags.italic) << "15 is not among the leading codes";
  EXPECT_TRUE(flags.underline);
  EXPECT_FALSE(flags.hidden) << "a \"~\" that does not lead is dropped, not read";

  // The flags must be reset by hand, since EditableText leaves a flag that is already set.
  flags = {};
  // The literal is split after \x0F because the "d" of "dolce" is a hex digit and would be taken
  // into the escape. 7F and 9F are the two ends of the removed range 127 to 159.
  EXPECT_EQ(EditableText(u"~\x0F" u"dolce\x7F\x9F", &flags), u"dolce");
  EXPECT_TRUE(flags.italic);
  EXPECT_TRUE(flags.hidden);
  EXPECT_EQ(EditableText(nullptr, &flags), u"");
}

TEST_F(TextEditDialogTest, TheStoredTextLeadsWithItsFlagsAndTakesSymbolCodes) {
  EXPECT_EQ(StorableText(u"Allegro", {.bold = true, .italic = true, .underline = true, .hidden = true}),
            u"~\x0D\x0F\x11" u"Allegro");
  EXPECT_EQ(StorableText(u"Allegro", {.bold = true, .hidden = true}), u"~\x0D" u"Allegro");
  // The name matches in capitals too and shrinks to the single code 3.
  EXPECT_EQ(StorableText(u"<EIGHTH> = 96", {}), std::u16string(1, 3) + u" = 96");
  // Codes 4 and 7 replace the two names, while "<nothing>" is no symbol name and stays as typed.
  const std::u16string dotted = std::u16string(1, 4) + std::u16string(1, 7) + u"=60 <nothing>";
  EXPECT_EQ(StorableText(u"<quarter><dot>=60 <nothing>", {}), dotted);
  // 200 units with the hidden flag: 160 in all.
  const std::u16string text = StorableText(std::u16string(200, u'x'), {.hidden = true});
  EXPECT_EQ(text.size(), 160u);
  EXPECT_EQ(text[0], u'~');
  // The cut comes first: a name cut through stays as typed.
  const std::u16string cut = StorableText(std::u16string(155, u'x') + u"<quarter>", {});
  // 155 units and the nine of "<quarter>" make 164, so the last four, "ter>", are lost and the
  // rest no longer matches a name.
  EXPECT_EQ(cut, std::u16string(155, u'x') + u"<quar");
}

TEST_F(TextEditDialogTest, ANameGoesInAtTheFieldsSelection) {
  tb::WindowRef w = nullptr;
  ASSERT_EQ(tb::CreateNewWindow(tb::kDocumentWindowClass, 0, tb::MakeRect(100, 100, 400, 200), &w), tb::noErr);
  ControlRef field = nullptr;
  ASSERT_EQ(tb::CreateEditTextControl(w, tb::Rect{10, 10, 30, 290}, "", false, nullptr, &field), tb::noErr);
  struct Case {
    int16_t start, end;
    std::u16string expected;
  };
  const Case cases[] = {
      {2, 4, u"ab<half>ef"},   // the selection replaced
      {2, 2, u"ab<half>cdef"},  // inserted at the caret
      {6, 6, u"abcdef<half>"},  // appended at the end
  };
  for (const Case& c : cases) {
    // The control and the buffer get the same text: the function takes the selection from the
    // control but the characters from the buffer.
    SetControlText(field, u"abcdef");
    tb::ControlEditTextSelectionRec selection{c.start, c.end};
    tb::SetControlData(field, 0, tb::kControlEditTextSelectionTag, sizeof selection, &selection);
    char16_t text[kMaxFieldTextUnits + 1] = u"abcdef";
    EXPECT_EQ(InsertStringToEditBox(u"<half>", 6, text, 6, field), 0);
    EXPECT_EQ(std::u16string(text), c.expected) << c.start << "-" << c.end;
  }
  // The result stops at 512 units.
  char16_t text[kMaxFieldTextUnits + 1] = {};
  // 510 units and the six of "<half>" would make 516, so only "<h" of the name fits.
  std::fill_n(text, 510, u'y');
  SetControlText(field, text);
  tb::ControlEditTextSelectionRec end{510, 510};
  tb::SetControlData(field, 0, tb::kControlEditTextSelectionTag, sizeof end, &end);
  EXPECT_EQ(InsertStringToEditBox(u"<half>", 6, text, 510, field), 0);
  EXPECT_EQ(Uni_strlen(text), 512u);
  EXPECT_EQ(InsertStringToEditBox(u"<half>", 6, text, 6, nullptr), -1) << "no field, no selection";
  tb::DisposeWindow(w);
}

TEST_F(TextEditDialogTest, ThePlaybackSentenceSaysWhatEachTextDoes) {
  struct Case {
    bool relative;
    int kind;
    std::u16string text, expected;
  };
  // The same word can give different sentences: "Allegro" sets a tempo as kind 23 but is merely
  // shown as kind 0, and "mf" has a volume as kind 21 but no playback as kind 2.
  const Case cases[] = {
      {true, 23, u"Allegro", Msg(586) + u"120" + Msg(587)},
      {true, 23, u"<quarter> = 96", Msg(586) + u"96" + Msg(587)},
      {true, 23, u"<half> = 60", Msg(586) + u"60" + Msg(1306)},
      {true, 23, u"<eighth> = 132", Msg(586) + u"132" + Msg(1305)},
      {true, 23, u"<quarter><dot> = 60", Msg(586) + u"60" + Msg(1308)},
      {true, 23, u"Meno mosso", Msg(597) + u"90" + Msg(596)},
      {true, 23, u"With feeling", Msg(588)},
      {true, 21, u"mf", Msg(595) + u"66" + Msg(596)},
      {true, 21, u"cresc.", Msg(593) + u"10" + Msg(596)},
      {true, 21, u"dim.", Msg(594) + u"10" + Msg(596)},
      {true, 21, u"sf", Msg(584)},
      {true, 21, u"stacc.", Msg(592) + u"50" + Msg(596)},
      {true, 21, u"arco", Msg(600)},
      {true, 21, u"pizz.", Msg(585) + getMIDIString(46)},
      {true, 21, u"espressivo", Msg(589)},
      {true, 1, u"la", Msg(590)},
      {true, 9, u"D.S. al Coda", Msg(1220)},
      {true, 9, u"to Coda", Msg(1218)},
      {true, 10, u"", Msg(1221)},
      {true, 10, u"CODA", Msg(1222)},
      {true, 10, u"Fine", Msg(1251)},
      {true, 10, u"D.C. al Fine", Msg(1223)},
      {true, 10, u"Segno", Msg(1224)},
      {true, 12, u"1., 2. and 4.", Msg(1219) + u"1" + Msg(624) + u"2" + Msg(624) + u"4"},
      {true, 0, u"Allegro", Msg(589)},
      {true, 4, u"A", Msg(589)},
      {true, 22, u"pizz.", Msg(589)},
      {true, 2, u"mf", Msg(588)},
      {false, 5, u"Sonata", Msg(599)},
      {false, 6, u"Anon.", Msg(598)},
      {false, 7, u"", Msg(598)},
      {false, 17, u"", Msg(598)},
      {false, 25, u"", Msg(598)},
      {false, 8, u"(c) 2026", Msg(591)},
      {false, 20, u"3", Msg(588)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Effect(c.relative, c.kind, c.text), c.expected) << Uni_ToUTF8(c.text) << " kind " << c.kind;
  // If the lookups gave empty strings, many of the comparisons above would hold between two empty
  // texts; this catches that.
  EXPECT_NE(Msg(586), u"") << "the messages are there";
}

// A text record of kind in a 16-bit score, placed at 0, 0 (an ending over
// no bars), with room after it.
std::vector<char> TextRecord(int kind, const std::u16string& text) {
  const unsigned version = kFirstUnicodeScoreVersion;
  // Page texts, endings and other note-attached texts each have their own record builder, so the
  // kind decides which one is called.
  const bool page = !RelativeText(static_cast<unsigned char>(kind));
  const Bytes bytes = page                  ? absoluteText(kind, 0, 0, text, version)
                      : kind == kMiscEnding ? endingRecord(0, 0, 0, text, version)
                                            : relativeText(kind, 0, 0, text, version);
  std::vector<char> r(bytes.begin(), bytes.end());
  r.resize(r.size() + 64, 0);
  return r;
}

TEST_F(TextEditDialogTest, TheDialogOpensAtItsTextsStyleWithTheFlagsAndThePlaybackSentence) {
  // The score version is global, so it is saved here and put back at the end for the tests that
  // follow.
  const uint8_t version = CurrentScoreVersion;
  CurrentScoreVersion = 4;
  struct Case {
    int kind;
    std::u16string stored, shown;
    int menu;
    std::u16string sentence;
    bool bold, hidden;
  };
  // The menu column is the control's value, counted from 1: 3 is the third note-attached style,
  // and 11 the first page style after the empty item.
  const Case cases[] = {
      {5, u"Sonata", u"Sonata", 11, Msg(599), false, false},
      {20, u"3", u"3", 11, Msg(599), false, false},  // a page number opens as a title
      {2, u"mf", u"mf", 1, Msg(595) + u"66" + Msg(596), false, false},  // a kind-2 text as a dynamic
      {23, u"\x0D" u"Allegro", u"Allegro", 3, Msg(586) + u"120" + Msg(587), true, false},
      {23, u"~\x0D" u"Allegro", u"Allegro", 3, Msg(586) + u"120" + Msg(587), true, true},  // hidden
      {12, u"1., 3." + std::u16string(1, 3), u"1., 3." + Msg(1296), 9, Msg(1219) + u"1" + Msg(624) + u"3", false,
       false},
  };
  for (const Case& c : cases) {
    std::vector<char> record = TextRecord(c.kind, c.stored);
    // The edit block points into this vector, which therefore has to live until the dialog is
    // closed at the end of the pass.
    editBlock = record.data();
    // The dialog opens as for an existing text, not for one being placed.
    placeobject = false;
    OpenTextEditDlg();
    ASSERT_NE(texteditDlg, nullptr) << c.kind;
    // Plain item numbers are used because the dialog's named constants are private to its own
    // source: 3 style, 4 field, 6 sentence, 13 to 16 flags.
    EXPECT_EQ(tb::GetControl32BitValue(GetDlgItem(texteditDlg, 3)), c.menu) << c.kind;
    char16_t text[600] = {};
    UniGetDlgItemText(texteditDlg, 4, text, 600);
    EXPECT_EQ(std::u16string(text), c.shown) << c.kind;
    UniGetDlgItemText(texteditDlg, 6, text, 600);
    EXPECT_EQ(std::u16string(text), c.sentence) << c.kind;
    EXPECT_EQ(IsDlgButtonChecked(texteditDlg, 13), c.bold) << c.kind;
    EXPECT_EQ(IsDlgButtonChecked(texteditDlg, 16), c.hidden) << "hidden only when the text is";
    EXPECT_FALSE(tb::IsControlActive(GetDlgItem(texteditDlg, 3))) << "the style is shown, not chosen";
    for (int item : {13, 14, 15, 16})
      EXPECT_TRUE(tb::IsControlActive(GetDlgItem(texteditDlg, item))) << c.kind << ": the user sets flag " << item;
    // Each pass must end with the dialog closed, or the next OpenTextEditDlg would just bring this
    // one forward with the old record's text.
    SendDialogEvent(texteditDlg, TextEditDlgProc, tb::kEventWindowClose);
    EXPECT_EQ(texteditDlg, nullptr) << "the close box closes it";
  }
  // The last record is gone by now, so the global must not go on pointing at it.
  editBlock = nullptr;
  CurrentScoreVersion = version;
}

}  // namespace
