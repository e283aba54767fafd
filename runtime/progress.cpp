// progress.cpp - the installed progress dialog (see progress.h).
#include "runtime/progress.h"

namespace {
IProgressDialog g_hidden;
IProgressDialog* g_dialog = &g_hidden;
}  // namespace

void Progress_InstallDialog(IProgressDialog* dialog) { g_dialog = dialog ? dialog : &g_hidden; }

void OpenProgressDialog(const char16_t* title, ProgressNote note) { g_dialog->Open(title, note); }
void UpdateProgressDialog(int percent) { g_dialog->Update(percent); }
void CloseProgressDialog() { g_dialog->Close(); }
