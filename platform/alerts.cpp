// The alert service: records every alert and answers it from the presenter
// or, headless, from the queue of answers (item 1 when it is empty).
#include "platform/alerts.h"

#include <deque>
#include <mutex>

namespace {

struct AlertState {
  std::mutex lock;
  AlertPresenter presenter;
  std::deque<int> answers;
  std::vector<AlertRecord> history;
  int beeps = 0;
};

AlertState& State() {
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
    presenter = state.presenter;
    if (!presenter) {
      record.answer = 1;
      if (!state.answers.empty()) {
        record.answer = state.answers.front();
        state.answers.pop_front();
      }
    }
  }
  // The presenter runs a modal loop: never under our lock.
  if (presenter) record.answer = presenter(record);

  std::lock_guard<std::mutex> guard(state.lock);
  state.history.push_back(record);
  return record.answer;
}

void Alert_SetPresenter(AlertPresenter presenter) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().presenter = std::move(presenter);
}

void Alert_QueueAnswer(int item) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().answers.push_back(item);
}

void Alert_ClearAnswers() {
  std::lock_guard<std::mutex> guard(State().lock);
  State().answers.clear();
}

std::vector<AlertRecord> Alert_History() {
  std::lock_guard<std::mutex> guard(State().lock);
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
