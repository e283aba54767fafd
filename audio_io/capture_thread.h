// capture_thread.h - the capture write thread: it takes what the input
// callback left in the hand-over buffer (audio_io/capture_device.h), drops
// the count-in, cuts the data to whole sample blocks, feeds the input
// meter, appends the data to the current track's work wave with consistent
// header sizes after every write, and wakes the analysis thread, which
// reads the new samples from that file. The recording control
// (audio_io/capture.h) starts it and ends it through g_bRecording.
#pragma once

#include <cstdint>

#include "runtime/threads/threads.h"

extern NTThread* TQpWriteWaveFileDataThread;

// The thread's body (its argument is ignored).
void TQWriteWaveFileDataThread(void* unused);
// Makes the thread; it waits for the first device buffer (the callback
// resumes it).
void TQStartWriteThread();
void TQResumeWriteThread();
bool TQWriteThreadRunning();
// One write step: 0 when data were written or nothing whole was ready, 1
// when they were dropped or the capture stopped.
int TQRecordCapturedData();

// Free bytes below which a running recording stops (message 3332): the
// larger of this and the chunk being written.
constexpr int64_t kTQMinFreeDiscWhileRecording = 20971520;  // bytes (20 MiB)
// Bytes the hand-over buffer dropped in the running recording, because the
// write thread fell behind.
uint64_t TQCaptureDroppedBytes();
