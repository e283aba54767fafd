// Alerts as toolbox windows (see alert_window.h).
#include "platform/toolbox/alert_window.h"

#include <cstdio>
#include <future>
#include <memory>

#include "platform/toolbox/dialog.h"
#include "platform/toolbox/event_loop.h"
#include "platform/utf8.h"

namespace tb {

namespace {

// Turns an alert record into a toolbox alert and gives back the number of the item chosen. On the
// main thread the alert runs directly; a caution alert from a worker is queued for the main thread
// while the worker waits, so the main thread must keep running its event loop. Without a display,
// a queued or default answer is taken and printed instead. The install functions choose which of
// the two the alert service calls.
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
  // Shared ownership keeps the promise alive for the queued closure and lets that closure be
  // copied.
  auto answer = std::make_shared<std::promise<int>>();
  std::future<int> result = answer->get_future();
  AlertRecord copy = alert;
  RunOnMainThread([answer, copy] { answer->set_value(RunOnMain(copy)); });
  return result.get();
}

std::string DescribeAlert(const AlertRecord& alert, int answer) {
  std::array<std::string, 4> params;
  for (int i = 0; i < 4; ++i) params[size_t(i)] = Utf8_FromUtf16(alert.params[i]);
  std::string text = params[0];
  std::vector<std::string> buttons;
  const short id = alert.resourceId ? short(alert.resourceId) : kStandardNoteAlertId;
  // Falls back to the first parameter when the resource gives no text.
  if (!AlertContents(id, params, &text, &buttons) || text.empty()) text = params[0];
  std::string line = "Tunewright: alert: " + text + " (answered " + std::to_string(answer);
  // Answers count from 1 and the button list from 0.
  if (answer >= 1 && size_t(answer) <= buttons.size() && !buttons[size_t(answer - 1)].empty())
    line += ", \"" + buttons[size_t(answer - 1)] + "\"";
  return line + ")";
}

int AnswerHeadless(const AlertRecord& alert) {
  int answer = 1;
  Alert_TakeQueuedAnswer(&answer);
  std::fprintf(stderr, "%s\n", DescribeAlert(alert, answer).c_str());
  return answer;
}

void InstallAlertWindowPresenter() { Alert_SetPresenter(ShowAlertWindow); }
void InstallHeadlessAlertPresenter() { Alert_SetPresenter(AnswerHeadless); }
void RemoveAlertWindowPresenter() { Alert_SetPresenter(nullptr); }

}  // namespace tb
