// progress.h - the one progress dialog that every long operation drives:
// opened with a title, updated with a percentage, closed at the end. The
// dialogs install the window that shows it; until one is installed the
// calls show nothing. Like every dialog it is shown only from the main
// thread: the installed dialog ignores calls from other threads.
#pragma once

// What the dialog says besides the operation's title: nothing more, or
// that the score is being prepared (the score's exports, printing and page
// loading).
enum class ProgressNote { None, ScoreBeingPrepared };

class IProgressDialog {
 public:
  virtual ~IProgressDialog() = default;
  virtual void Open(const char16_t* title, ProgressNote note) { (void)title, (void)note; }
  virtual void Update(int percent) { (void)percent; }
  virtual void Close() {}
};

// Installs the dialog; null puts back the one that shows nothing.
void Progress_InstallDialog(IProgressDialog* dialog);

void OpenProgressDialog(const char16_t* title, ProgressNote note = ProgressNote::None);
void UpdateProgressDialog(int percent);
void CloseProgressDialog();
