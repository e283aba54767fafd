// The alert service: records every alert and answers it from the presenter
// or, headless, from the queue of answers (item 1 when it is empty).
#include "platform/alerts.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace {

// Keeps one process-wide record of alerts, queued answers and beeps, and decides who answers an
// alert. Alert_Run asks the installed presenter or, when there is none, takes the front of the
// queue, then adds the finished record to the history. Tickets let a queuer find its own answer
// again among the others. The functions share a single state and hold its mutex while they touch
// it.
struct QueuedAnswer {
  int ticket;
  int item;
};

// lock guards the other fields. nextTicket is not reset when the answers are cleared, so an old
// ticket cannot match a newer answer.
struct AlertState {
  std::mutex lock;
  AlertPresenter presenter;
  std::deque<QueuedAnswer> answers;
  int nextTicket = 1;
  std::vector<AlertRecord> history;
  int beeps = 0;
};

AlertState& State() {
  // Created on first use, which C++ makes thread-safe, so callers need no set-up call.
  static AlertState state;
  return state;
}

}  // namespace

int Alert_Run(AlertKind kind, int resourceId, const std::u16string& param0, const std::u16string& param1,
              const std::u16string& param2, const std::u16string& param3) {
  AlertRecord record;
  record.kind = kind;
  record.resourceId = resourceId;
  record.params[0] = param0;
  record.params[1] = param1;
  record.params[2] = param2;
  record.params[3] = param3;

  AlertState& state = State();
  AlertPresenter presenter;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    // Copied under the lock, so the call below still has a valid presenter if another thread
    // replaces the installed one meanwhile.
    presenter = state.presenter;
    if (!presenter) {
      record.answer = 1;
      if (!state.answers.empty()) {
        record.answer = state.answers.front().item;
        state.answers.pop_front();
      }
    }
  }
  // The presenter runs a modal loop: never under our lock.
  if (presenter) record.answer = presenter(record);

  // The record is added once the answer is known. An alert run from inside a presenter therefore
  // enters the history before the outer one.
  std::lock_guard<std::mutex> guard(state.lock);
  state.history.push_back(record);
  return record.answer;
}

void Alert_SetPresenter(AlertPresenter presenter) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().presenter = std::move(presenter);
}

int Alert_QueueAnswer(int item) {
  std::lock_guard<std::mutex> guard(State().lock);
  const int ticket = State().nextTicket++;
  State().answers.push_back(QueuedAnswer{ticket, item});
  return ticket;
}

bool Alert_AnswerPending(int ticket) {
  std::lock_guard<std::mutex> guard(State().lock);
  const auto& answers = State().answers;
  // False covers an answer taken, dropped or cleared as well as a ticket never issued.
  return std::any_of(answers.begin(), answers.end(), [ticket](const QueuedAnswer& a) { return a.ticket == ticket; });
}

bool Alert_DropAnswer(int ticket) {
  std::lock_guard<std::mutex> guard(State().lock);
  auto& answers = State().answers;
  const auto it =
      std::find_if(answers.begin(), answers.end(), [ticket](const QueuedAnswer& a) { return a.ticket == ticket; });
  if (it == answers.end()) return false;
  // Erasing from the middle leaves the other answers in their order.
  answers.erase(it);
  return true;
}

bool Alert_TakeQueuedAnswer(int* item) {
  std::lock_guard<std::mutex> guard(State().lock);
  auto& answers = State().answers;
  if (answers.empty()) return false;
  // A null item still uses up the answer; only its value is discarded.
  if (item) *item = answers.front().item;
  answers.pop_front();
  return true;
}

void Alert_ClearAnswers() {
  std::lock_guard<std::mutex> guard(State().lock);
  State().answers.clear();
}

std::vector<AlertRecord> Alert_History() {
  std::lock_guard<std::mutex> guard(State().lock);
  // Returns a copy made under the lock, so the caller can read it while further alerts are
  // recorded.
  return State().history;
}

void Alert_ClearHistory() {
  std::lock_guard<std::mutex> guard(State().lock);
  State().history.clear();
}

void Alert_Beep() {
  std::lock_guard<std::mutex> guard(State().lock);
  State().beeps++;
}

int Alert_BeepCount() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().beeps;
}
