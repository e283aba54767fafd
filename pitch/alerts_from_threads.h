// alerts_from_threads.h - how the polyphonic detection shows a stop alert:
// on the main thread, since the analysis and fill threads may never touch
// the user interface.
#pragma once

// Shows Error_Report(0, text) now on the main thread, or hands it to the
// main thread's event loop from any other.
void TQReportOnMainThread(const char16_t* text);
