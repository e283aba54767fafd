// The score window's context menus and the editor's menu commands (see
// score_menus.h).
#include "score/editor/score_menus.h"

#include <array>
#include <string>
#include <string_view>

#include "platform/toolbox/menu.h"
#include "runtime/not_available.h"
#include "score/editor/apply_edits.h"
#include "score/editor/editor_calls.h"
#include "score/editor/object_builders.h"
#include "score/editor/stave_moves.h"
#include "score/editor/text_records.h"

namespace {

// Commands of menu 209 and its submenus.
constexpr uint32_t kToggleNotesVisibility = 41;
constexpr uint32_t kKeysigDialog = 21004;  // Key Signature > Other…
constexpr uint32_t kClefDialog = 20903, kChordDiagram = 20904, kFingering = 20906;
constexpr uint32_t kTimesigDialog = 20910, kTupletDialog = 20911;
constexpr uint32_t kBarRest = 21301, kMultirestDialog = 21302;
constexpr uint32_t kFirstBarline = 21801, kLastBarline = 21808, kBarlineGap = 21805;
constexpr uint32_t kTempoText = 22803, kChordSymbol = 22807;
constexpr uint32_t kNotesToStaveAbove = 20301;  // selected notes drawn on the stave above
constexpr uint32_t kNotesToStaveBelow = 20302;

// Commands not offered in a context menu: dialogs and objects that need
// a selection of another kind.
constexpr std::array<uint32_t, 17> kDisabled = {20907, 20908, 21804, 22701, 22702, 22703, 22704, 22801, 22802,
                                                22804, 22805, 22806, 22809, 22810, 22811, 22812, 22813};

void openDialog(std::string_view opener) {
  if (!Editor_Calls().openScoreDialog(opener)) NotAvailable(std::string(opener));
}

}  // namespace

std::span<const uint32_t> contextMenuDisabledCommands() { return kDisabled; }

void popUpContextMenu(int16_t menu, int x, int y) {
  tb::MenuRef m = tb::GetMenu(menu);
  if (!m) return;
  const ScoreMenuChoice choice = Editor_Calls().popUpScoreMenu(m, x, y, kDisabled);
  tb::DisposeMenu(m);
  if (choice.command != 0 && !scoreMenuCommand(choice.command)) NotAvailable("command " + std::to_string(choice.command));
}

bool scoreMenuCommand(uint32_t command) {
  const int key = KeysigIndexOfCommand(static_cast<int>(command));
  if (key >= 0) {
    if (command / 100 == 211) CreateMajKeysig(key);
    else CreateMinKeysig(key);
    return true;
  }
  if (command >= kFirstBarline && command <= kLastBarline && command != kBarlineGap) {
    // Items 1 to 4 and 6 to 8 are the barline kinds 0 to 6.
    const int item = static_cast<int>(command - kFirstBarline) + 1;
    CreateBarline(item < 5 ? item - 1 : item - 2);
    return true;
  }
  switch (command) {
    case kToggleNotesVisibility: ToggleNotesVisibility(); return true;
    case kBarRest: CreateRest(1); return true;
    case kClefDialog: openDialog("OpenClefDlg"); return true;
    case kKeysigDialog: openDialog("OpenKeysigDlg"); return true;
    // A chord diagram, a fingering or a chord symbol goes on the selected
    // note or rest at once and opens its dialog; with nothing selected it
    // waits to be placed by a press.
    case kChordDiagram: CreateChordDiagram(); return true;
    case kFingering: CreateFingering(); return true;
    case kChordSymbol: CreateChordSymbol(); return true;
    case kTimesigDialog: openDialog("OpenTimesigDlg"); return true;
    case kTupletDialog: openDialog("OpenTupletDlg"); return true;
    case kMultirestDialog: openDialog("OpenMultirestDlg"); return true;
    case kTempoText: CreateStaffText(2); return true;
    case kNotesToStaveAbove: AdjustNotesStaff(-1); return true;
    case kNotesToStaveBelow: AdjustNotesStaff(1); return true;
    default: return false;
  }
}
