// generate_calls.cpp - the installed calls of score generation (see
// generate_calls.h) and their answers without the score editor.
#include "score/generate/generate_calls.h"

#include "runtime/not_available.h"

void IGenerateCalls::setupPageBorders() { NotAvailable("setupPageBorders"); }

bool IGenerateCalls::getStaveBorders(readscanattr*, StaveBorders*) {
  NotAvailable("getStaveBorders");
  return false;
}

void IGenerateCalls::updateUndoBuffer() { NotAvailable("updateUndoBuffer"); }

void IGenerateCalls::clearAutoPageMarginsCurrentScore() { NotAvailable("clearAutoPageMarginsCurrentScore"); }

namespace {
IGenerateCalls g_withoutEditor;
IGenerateCalls* g_calls = &g_withoutEditor;
}  // namespace

void Generate_InstallCalls(IGenerateCalls* calls) { g_calls = calls ? calls : &g_withoutEditor; }
IGenerateCalls& Generate_Calls() { return *g_calls; }
