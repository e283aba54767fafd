// generate_calls_null.h - NullGenerateCalls: score generation's calls as a
// program without the score editor answers them: a page keeps the borders it
// was laid out with, its stave borders are not known, and there is no undo
// ring or automatic margin to change, for test programs.
// generate_calls_null.cpp installs one in every test program that links
// score generation; a test derives from it to change some answers.
#pragma once

#include "runtime/not_available.h"
#include "score/generate/generate_calls.h"

class NullGenerateCalls : public IGenerateCalls {
 public:
  void setupPageBorders() override {}
  bool getStaveBorders(readscanattr*, StaveBorders*) override { return false; }
  void updateUndoBuffer() override { NotAvailable("updateUndoBuffer"); }
  void clearAutoPageMarginsCurrentScore() override { NotAvailable("clearAutoPageMarginsCurrentScore"); }
};

// Installs the calls that Generate_InstallCalls(nullptr) puts back.
void Generate_InstallNullCalls(IGenerateCalls* calls);
