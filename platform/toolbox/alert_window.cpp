// Alerts as toolbox windows (see alert_window.h).
#include "platform/toolbox/alert_window.h"

#include <future>
#include <memory>

#include "platform/toolbox/dialog.h"
#include "platform/toolbox/event_loop.h"
#include "platform/utf8.h"

namespace tb {

namespace {

int RunOnMain(const AlertRecord& alert) {
  ParamText(Utf8_FromUtf16(alert.params[0]), Utf8_FromUtf16(alert.params[1]), Utf8_FromUtf16(alert.params[2]),
            Utf8_FromUtf16(alert.params[3]));
  short id = alert.resourceId ? short(alert.resourceId) : kStandardNoteAlertId;
  int16_t item = Alert(id, nullptr);
  return item > 0 ? item : 1;
}

}  // namespace

int ShowAlertWindow(const AlertRecord& alert) {
  if (OnMainThread()) return RunOnMain(alert);
  if (alert.kind != AlertKind::Caution) return 1;  // dropped off the main thread
  auto answer = std::make_shared<std::promise<int>>();
  std::future<int> result = answer->get_future();
  AlertRecord copy = alert;
  RunOnMainThread([answer, copy] { answer->set_value(RunOnMain(copy)); });
  return result.get();
}

void InstallAlertWindowPresenter() { Alert_SetPresenter(ShowAlertWindow); }
void RemoveAlertWindowPresenter() { Alert_SetPresenter(nullptr); }

}  // namespace tb
