// Transfers to the notation programs (see transfers.h).
#include "score/doc/transfers.h"

#include "runtime/errors.h"
#include "runtime/notation_programs.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"

namespace {

// The messages of one target program.
struct TransferMessages {
  short notFound;     // no program to start; says where the file is
  short noMemory;     // the start failed for lack of memory
  short startFailed;  // the start failed otherwise
};
constexpr TransferMessages kOrvandelMessages{573, 574, 575};
constexpr TransferMessages kV4Messages{734, 735, 736};
// The name of the transfer copy of a score that has none yet.
constexpr short kStrUntitledScore = 577;

void Send(unsigned target, const TransferMessages& messages) {
  if (NumPages < 1) return;
  char16_t path[kPathMax] = {};
  MakeMusicPagesFileName(path, u"Transfers");
  if (!File_Exists(path)) File_NewDir(path);
  char16_t name[kPathMax] = {};
  Uni_strncpy(name, Str_LeafName(manscrptPath), kPathMax);
  if (!name[0]) Msgs_Lookup(kStrUntitledScore, name, kPathMax);
  Uni_strncat(path, u":", kPathMax);
  Uni_strncat(path, name, kPathMax);
  if (!createTransferFile(path, target)) return;  // the writer has reported
  switch (LaunchNotationProgram(target, path)) {
    case LaunchResult::Started: break;
    case LaunchResult::NotInstalled: Msgs_Report(0, messages.notFound, path); break;
    case LaunchResult::NoMemory: Msgs_Report(0, messages.noMemory); break;
    case LaunchResult::Failed: Msgs_Report(0, messages.startFailed); break;
  }
}

}  // namespace

bool createTransferFile(const char16_t* path, unsigned target) {
  // The writer replaces an earlier transfer of the same name only once the
  // new copy is complete, so a failed write keeps the earlier one.
  return SaveManscrptFile(path, {}, target, 1);
}

void SendToOrvandel() { Send(kTransferOrvandel, kOrvandelMessages); }
void SendToV4() { Send(kTransferV4, kV4Messages); }
