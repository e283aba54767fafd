// generate_calls.cpp - the installed calls of score generation (see
// generate_calls.h) and their answers without the score editor.
#include "score/generate/generate_calls.h"

#include "runtime/not_available.h"

// Without the editor a page keeps the borders it was laid out with.
void IGenerateCalls::setupPageBorders() {}

bool IGenerateCalls::getStaveBorders(readscanattr*, StaveBorders*) { return false; }

void IGenerateCalls::updateUndoBuffer() { NotAvailable("updateUndoBuffer"); }

void IGenerateCalls::clearAutoPageMarginsCurrentScore() { NotAvailable("clearAutoPageMarginsCurrentScore"); }

namespace {
IGenerateCalls g_withoutEditor;
IGenerateCalls* g_calls = &g_withoutEditor;
}  // namespace

void Generate_InstallCalls(IGenerateCalls* calls) { g_calls = calls ? calls : &g_withoutEditor; }
IGenerateCalls& Generate_Calls() { return *g_calls; }
