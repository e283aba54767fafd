// progress.h - the one progress dialog that every long operation drives:
// opened with a title, updated with a percentage, closed at the end. The
// dialogs, above the runtime, install the window that shows it at start-up
// (InstallProgressDialog in dialogs/progress_dialog.h, from ShellStartUp);
// test programs get the null dialog, which shows nothing
// (progress_null.h). Like every dialog it is shown only from the main
// thread: the installed dialog ignores calls from other threads.
#pragma once

// What the dialog says besides the operation's title: nothing more, or
// that the score is being prepared (the score's exports, printing and page
// loading).
enum class ProgressNote { None, ScoreBeingPrepared };

class IProgressDialog {
 public:
  virtual ~IProgressDialog() = default;
  virtual void Open(const char16_t* title, ProgressNote note) = 0;
  virtual void Update(int percent) = 0;
  virtual void Close() = 0;
};

// Installs the dialog (see runtime/installed_calls.h); null puts back the
// null dialog of a test program, or leaves the program's slot empty.
void Progress_InstallDialog(IProgressDialog* dialog);

void OpenProgressDialog(const char16_t* title, ProgressNote note = ProgressNote::None);
void UpdateProgressDialog(int percent);
void CloseProgressDialog();
