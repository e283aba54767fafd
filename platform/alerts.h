// The alert service: modal stop, caution and note alerts.
//
// Stands in for the Dialog Manager's StopAlert / CautionAlert /
// StandardAlert. Every alert is recorded (kind, resource number, its four
// parameter texts, the answer) and answered. Headless (no presenter), the
// answer is taken from a queue of answers that a test or a scripted event
// source fills, or item 1 (the default button) when the queue is empty;
// nothing ever waits. The toolbox installs a presenter with
// Alert_SetPresenter to show alerts modally on screen; the presenter does the
// on-screen steps around the alert: abandon a window drag in progress, bring
// the program to the front, deactivate the front window, set the arrow
// cursor, run the alert with the modal event filter, reactivate the window.
//
// Which thread may show which alert is decided by the callers
// (runtime/errors.h); this service is safe to call from any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

enum class AlertKind { Stop, Caution, Note };

struct AlertRecord {
  AlertKind kind = AlertKind::Stop;
  int resourceId = 0;        // 129, 130, 132, or 0 for the standard note alert
  std::u16string params[4];  // parameter texts ^0 to ^3
  int answer = 0;            // the item chosen
};

// Shows an alert and returns the item chosen (1-based).
using AlertPresenter = std::function<int(const AlertRecord& alert)>;

// Shows (or, headless, answers) an alert; returns the item chosen.
int Alert_Run(AlertKind kind, int resourceId, const std::u16string& param0, const std::u16string& param1 = u"",
              const std::u16string& param2 = u"", const std::u16string& param3 = u"");
// Installs the presenter; an empty one goes back to headless answers.
void Alert_SetPresenter(AlertPresenter presenter);

// Headless answers: queued items are used in order, then item 1. Each
// queued answer has a ticket: its queuer can ask whether an alert took it
// yet, and drop it when none came (so that it never answers a later,
// unrelated question).
int Alert_QueueAnswer(int item);
bool Alert_AnswerPending(int ticket);
// False when the answer was already taken (or never queued).
bool Alert_DropAnswer(int ticket);
// The oldest queued answer, taken from the queue; false when it is empty.
// A presenter that answers on its own (the headless one) asks this first.
bool Alert_TakeQueuedAnswer(int* item);
void Alert_ClearAnswers();

// Every alert run so far, oldest first, and forgetting them.
std::vector<AlertRecord> Alert_History();
void Alert_ClearHistory();

// The system beep; headless, it is only counted.
void Alert_Beep();
int Alert_BeepCount();
