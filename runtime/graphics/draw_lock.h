// Drawing from worker threads: every drawing entry point of this layer
// holds GlobalDCMutex while it draws when it runs on a thread other than
// the main one (the lock is recursive, so a worker that already holds it
// simply takes it again). The main thread draws without it, as before.
#pragma once

#include "runtime/graphics/colours.h"

class GFX_DrawLock {
 public:
  GFX_DrawLock() : held_(!NTIsMainThread() && GlobalDCMutex) {
    if (held_) WaitForSingleObject(GlobalDCMutex, kNTWaitForever);
  }
  ~GFX_DrawLock() {
    if (held_) ReleaseMutex(GlobalDCMutex);
  }
  GFX_DrawLock(const GFX_DrawLock&) = delete;
  GFX_DrawLock& operator=(const GFX_DrawLock&) = delete;

 private:
  bool held_;
};
