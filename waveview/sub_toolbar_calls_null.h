// sub_toolbar_calls_null.h - NullSubToolbarCalls: the sub-toolbars' calls as
// a program without the shell's command table answers them: no key has a
// command or an icon and a click does nothing, for test programs.
// sub_toolbar_calls_null.cpp installs one in every test program that links
// the wave view; a test derives from it to change some answers.
#pragma once

#include "waveview/sub_toolbar.h"

class NullSubToolbarCalls : public ITQSubToolbarCalls {
 public:
  bool FindCommand(uint32_t, tb::PicHandle*, uint32_t*, uint32_t*) override { return false; }
  void SendCommand(uint32_t) override {}
  void GeneralButtonCommand(uint32_t) override {}
  tb::PicHandle PlayIcon(int) override { return nullptr; }
};

// Installs the calls that TQInstallSubToolbarCalls(nullptr) puts back.
void TQInstallNullSubToolbarCalls(ITQSubToolbarCalls* calls);
