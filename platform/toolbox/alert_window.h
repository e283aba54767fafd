// Shows the alert service's alerts (platform/alerts.h) as toolbox alert
// windows: stop alert 129 and 132, caution alert 130 and the standard note
// alert 128, with the alert's texts as ^0 to ^3. Installed by the presenter
// when there is a display; headless, the alert service answers on its own.
//
// Alerts run on the main thread: a stop or note alert asked for on another
// thread is dropped (answer 1); a caution alert is handed to the main
// thread and its answer waited for.
#pragma once

#include <string>

#include "platform/alerts.h"

namespace tb {

constexpr short kStandardNoteAlertId = 128;

// Runs one alert as a window; answers the item chosen.
int ShowAlertWindow(const AlertRecord& alert);
void InstallAlertWindowPresenter();
void RemoveAlertWindowPresenter();

// Headless, nobody sees an alert: it is answered from the alert service's
// queue (item 1, the default button, when nothing is queued), and its text
// and the answer are printed on the standard error, as
//   Tunewright: alert: The file could not be played. (answered 1, "OK")
// The toolbox installs this presenter when it starts without a display.
std::string DescribeAlert(const AlertRecord& alert, int answer);
void InstallHeadlessAlertPresenter();

}  // namespace tb
