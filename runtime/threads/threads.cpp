// Worker threads, recursive locks, semaphores and clocks on std::thread,
// POSIX mutexes and std::chrono (see threads.h).
#include "runtime/threads/threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

namespace {

std::atomic<MPTaskID> g_nextTaskID{1};

// The calling thread's identifier; 0 until it is first asked for (or handed
// over by NTThread before the worker runs).
thread_local MPTaskID t_taskID = 0;

// Pause between the tries of a bounded wait on a lock held elsewhere (ms).
constexpr unsigned kBoundedWaitPollMs = 10;

}  // namespace

// ---------------------------------------------------------------------------
// Tasks

MPTaskID MPCurrentTaskID() {
  if (t_taskID == 0) t_taskID = g_nextTaskID.fetch_add(1);
  return t_taskID;
}

// Runs during static initialisation, before main and before any other thread.
MPTaskID g_MainThreadID = MPCurrentTaskID();

bool NTIsMainThread() { return MPCurrentTaskID() == g_MainThreadID; }

// ---------------------------------------------------------------------------
// Recursive locks

void NTCreateMutex(NTMutex*& lock) {
  auto* mutex = new NTMutex;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  lock = mutex;
}

long WaitForSingleObject(NTMutex*& lock, long timeoutMs) {
  if (lock == nullptr) return kNTWaitTimeout;
  if (timeoutMs == kNTWaitForever) return pthread_mutex_lock(lock);
  // A bounded wait tries the lock and, while it is held elsewhere, tries
  // again every 10 ms until the time is up. Only the try and the unlock
  // touch the mutex, so it is always owned by the thread that took it and
  // given back by that thread (a timed lock call is avoided: not every
  // tool that checks the ownership of locks follows it). The time is
  // measured on the monotonic clock, which a change of the wall clock
  // neither shortens nor stretches.
  const std::int64_t start = NTTimeMS();
  for (;;) {
    if (pthread_mutex_trylock(lock) == 0) return 0;
    if (NTTimeMS() - start >= timeoutMs) return kNTWaitTimeout;
    NTSleep(kBoundedWaitPollMs);
  }
}

long ReleaseMutex(NTMutex*& lock) {
  if (lock == nullptr) return 0;
  return pthread_mutex_unlock(lock);
}

// ---------------------------------------------------------------------------
// Semaphores

struct NTSemaphore {
  std::mutex mutex;
  std::condition_variable signalled;
  unsigned count = 0;
  unsigned maximum = 1;
};

MPSemaphoreID MPCreateSemaphore(unsigned maximum, unsigned initial) {
  auto* sem = new (std::nothrow) NTSemaphore;
  if (sem == nullptr) return nullptr;
  sem->maximum = maximum == 0 ? 1 : maximum;
  sem->count = initial > sem->maximum ? sem->maximum : initial;
  return sem;
}

long MPSignalSemaphore(MPSemaphoreID sem) {
  if (sem == nullptr) return kMPTimeoutErr;
  {
    std::lock_guard<std::mutex> hold(sem->mutex);
    if (sem->count < sem->maximum) ++sem->count;
  }
  sem->signalled.notify_one();
  return 0;
}

long MPDeleteSemaphore(MPSemaphoreID sem) {
  delete sem;
  return 0;
}

long WaitForSingleObject(MPSemaphoreID sem, long timeout) {
  if (sem == nullptr) return kMPTimeoutErr;
  std::unique_lock<std::mutex> hold(sem->mutex);
  if (timeout == kNTWaitForever) {
    sem->signalled.wait(hold, [sem] { return sem->count > 0; });
  } else {
    auto limit = std::chrono::milliseconds(timeout < 0 ? 0 : timeout);
    if (!sem->signalled.wait_for(hold, limit, [sem] { return sem->count > 0; })) return kMPTimeoutErr;
  }
  --sem->count;
  return 0;
}

// ---------------------------------------------------------------------------
// Worker threads

NTThread::NTThread(NTThreadProc fn, void* param, MPSemaphoreID* semVar, unsigned startSuspended, int weight)
    : m_semVar(semVar) {
  if (m_semVar != nullptr && *m_semVar == nullptr) *m_semVar = MPCreateSemaphore(1, 0);
  if (fn == nullptr) return;
  const MPTaskID id = g_nextTaskID.fetch_add(1);
  try {
    std::thread worker([fn, param, id] {
      t_taskID = id;
      fn(param);
    });
    worker.detach();
  } catch (const std::exception&) {
    return;  // no task: every later call does nothing
  }
  m_taskID = id;
  SetThreadPriority(weight);
  if (startSuspended == 0) ResumeThread();
}

NTThread::~NTThread() {
  if (m_semVar != nullptr && *m_semVar != nullptr) {
    MPDeleteSemaphore(*m_semVar);
    *m_semVar = nullptr;
  }
}

long NTThread::SetThreadPriority(int weight) {
  (void)weight;  // the host scheduler has no weights
  return 0;
}

long NTThread::ResumeThread() {
  if (m_taskID == 0 || m_semVar == nullptr || *m_semVar == nullptr) return 0;
  return MPSignalSemaphore(*m_semVar);
}

long NTThread::TerminateThread() { return m_taskID == 0 ? 0 : kNTTerminateUnsupported; }

// ---------------------------------------------------------------------------
// Sleeping, clocks and the system

void NTSleep(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::int64_t NTMicroseconds() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t NTTimeMS() { return NTMicroseconds() / 1000; }

std::int64_t Time_Monotonic() { return NTMicroseconds() / 10000; }

std::int64_t Time_MonotonicMS() { return NTMicroseconds() / 1000; }

std::int64_t _time64() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t Time_DateInSeconds() { return _time64(); }

int ProcessorsOnSystem() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

int g_NumberOfProcessorCores = ProcessorsOnSystem();

int MBRAMOnSystem() { return 0; }

int MBRAMFreeForProcess() { return 0; }
