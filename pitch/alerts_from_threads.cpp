// Stop alerts of the polyphonic detection, shown on the main thread.
#include "pitch/alerts_from_threads.h"

#include <string>

#include "platform/toolbox/event_loop.h"
#include "runtime/errors.h"
#include "runtime/threads/threads.h"

void TQReportOnMainThread(const char16_t* text) {
  if (NTIsMainThread()) {
    Error_Report(0, text);
    return;
  }
  const std::u16string message(text);
  tb::RunOnMainThread([message] { Error_Report(0, message.c_str()); });
}
