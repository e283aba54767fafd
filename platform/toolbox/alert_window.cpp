// Alerts as toolbox windows (see alert_window.h).
#include "platform/toolbox/alert_window.h"

#include <future>
#include <memory>

#include "platform/toolbox/dialog.h"
#include "platform/toolbox/event_loop.h"

namespace tb {

namespace {

std::string Utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

int RunOnMain(const AlertRecord& alert) {
  ParamText(Utf8(alert.params[0]), Utf8(alert.params[1]), Utf8(alert.params[2]), Utf8(alert.params[3]));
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
