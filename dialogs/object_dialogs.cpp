// The openers and closers of the object dialogs (see object_dialogs.h).
#include "dialogs/object_dialogs.h"

#include <utility>

#include "dialogs/bar_count_dialogs.h"
#include "dialogs/choice_dialogs.h"
#include "dialogs/chord_diagram_dialog.h"
#include "dialogs/find_replace_dialog.h"
#include "dialogs/fingering_dialog.h"
#include "dialogs/instrument_dialog.h"
#include "dialogs/rescore_dialog.h"
#include "dialogs/score_instrument_setup_dialog.h"
#include "dialogs/signature_dialogs.h"
#include "dialogs/text_edit_dialog.h"
#include "dialogs/transpose_dialog.h"
#include "dialogs/tuplet_dialog.h"
#include "platform/toolbox/dialog.h"

namespace {

// Opens score dialogs by name and sends close events to fixed groups of dialogs. A name is looked
// up in a table of functions, and the match is run. Closing works on pairs of a global dialog
// reference and that dialog's event procedure, so no record of what is open is kept here.
struct Opener {
  std::string_view name;
  void (*open)();
};
constexpr Opener kOpeners[] = {{"OpenClefDlg", OpenClefDlg},
                               {"OpenKeysigDlg", OpenKeysigDlg},
                               {"OpenTimesigDlg", OpenTimesigDlg},
                               {"OpenMultirestDlg", OpenMultirestDlg},
                               {"OpenTupletDlg", OpenTupletDlg},
                               {"OpenFingeringDlg", OpenFingeringDlg},
                               {"OpenChordDiagramDlg", OpenChordDiagramDlg},
                               {"OpenTextEditDlg", OpenTextEditDlg}};

using Open = std::pair<DialogRef*, tb::EventHandlerProcPtr>;

// Each pair carries the address of the dialog's global, so the reference is read only when its
// turn comes. Null references and dialogs that are no longer valid are skipped.
void SendClose(std::initializer_list<Open> dialogs) {
  for (const Open& d : dialogs)
    if (*d.first && tb::IsValidDialog(*d.first)) SendDialogEvent(*d.first, d.second, tb::kEventWindowClose);
}

}  // namespace

// The match is exact and case-sensitive. True means that an opener ran, not that its dialog
// appeared, since openers return nothing.
bool OpenScoreObjectDialog(std::string_view opener) {
  for (const Opener& o : kOpeners)
    if (o.name == opener) {
      o.open();
      return true;
    }
  return false;
}

// A dialog gets closed here only if its pair is listed; an entry in kOpeners does not add one.
void CloseScoreObjectDialogs() {
  SendClose({{&keysigDlg, KeysigDlgProc},
             {&timesigDlg, TimesigDlgProc},
             {&tupletDlg, TupletDlgProc},
             {&fingeringDlg, FingeringDlgProc},
             {&mrestDlg, MultirestDlgProc},
             {&rescoreDlg, RescoreDlgProc},
             {&chorddiagramDlg, ChordDiagramDlgProc},
             {&texteditDlg, TextEditDlgProc},
             {&findandreplaceDlg, FindAndReplaceDlgProc},
             {&instDlg, InstDlgProc},
             {&transposeDlg, TransposeDlgProc},
             {&instsetupDlg, InstSetupDlgProc}});
}

// Five of these globals are also in the score's list, so a shared dialog closes whichever side
// opened it.
void CloseSongObjectDialogs() {
  SendClose({{&timesigDlg, TimesigDlgProc},
             {&keysigDlg, KeysigDlgProc},
             {&tupletDlg, TupletDlgProc},
             {&addbarsDlg, AddBarsDlgProc},
             {&instDlg, InstDlgProc},
             {&transposeDlg, TransposeDlgProc}});
}
