// Worker threads, recursive locks, semaphores, sleeping and the clocks.
//
// Every worker thread of the program is an NTThread; every lock is a
// recursive mutex taken with WaitForSingleObject and given back with
// ReleaseMutex; hand-offs between threads are semaphore waits or polls with
// NTSleep. The names follow another platform's calls so that the callers read
// the same everywhere; underneath are std::thread, recursive POSIX mutexes
// and a one-slot semaphore.
//
// All clocks here derive from one 64-bit monotonic microsecond clock, so none
// of them wraps while the program runs (the centisecond and millisecond views
// are 64-bit counts).
#pragma once

#include <pthread.h>
#include <cstdint>

// ---------------------------------------------------------------------------
// Tasks

// A task identifier: a small number given to each thread the first time it
// asks; never 0 for a running thread.
using MPTaskID = std::uint64_t;

// The identifier of the calling thread.
MPTaskID MPCurrentTaskID();

// The main thread's identifier, recorded by a static initialiser before main
// runs (so before any other thread exists).
extern MPTaskID g_MainThreadID;

// True when called on the main thread.
bool NTIsMainThread();

// ---------------------------------------------------------------------------
// Recursive locks

// A lock is a variable holding a pointer to a recursive POSIX mutex (null
// until NTCreateMutex fills it): the holder may take it again and must
// release it as often.
using NTMutex = pthread_mutex_t;

// Wait without limit (milliseconds).
inline constexpr long kNTWaitForever = 0x7FFFFFFF;
// Result of a bounded wait that ran out.
inline constexpr long kNTWaitTimeout = 258;

// Allocates a lock into the variable (any earlier pointer there is
// overwritten, not freed: the program's locks live for the whole run).
void NTCreateMutex(NTMutex*& lock);

// Takes the lock. kNTWaitForever blocks until it is held and returns 0; any
// other timeout tries the lock every 10 ms until timeoutMs milliseconds have
// passed (0 or less: one try, no pause); 0 when held, kNTWaitTimeout (258)
// when it ran out. The thread that took the lock owns it and gives it back.
// A null lock variable returns kNTWaitTimeout.
long WaitForSingleObject(NTMutex*& lock, long timeoutMs);

// Releases the lock once; 0 (also when the variable is null).
long ReleaseMutex(NTMutex*& lock);

// Takes a lock for a scope: WaitForSingleObject(lock, kNTWaitForever) now and
// ReleaseMutex at the end of the scope.
class NTLockGuard {
 public:
  explicit NTLockGuard(NTMutex*& lock) : m_lock(lock) { WaitForSingleObject(m_lock, kNTWaitForever); }
  ~NTLockGuard() { ReleaseMutex(m_lock); }
  NTLockGuard(const NTLockGuard&) = delete;
  NTLockGuard& operator=(const NTLockGuard&) = delete;

 private:
  NTMutex*& m_lock;
};

// ---------------------------------------------------------------------------
// Semaphores (maximum 1: a signal given before the wait is remembered, a
// second signal before the wait is lost)

struct NTSemaphore;
using MPSemaphoreID = NTSemaphore*;

// Status of a semaphore wait that ran out.
inline constexpr long kMPTimeoutErr = -29278;

// Creates a semaphore with the given maximum (at least 1) and initial count.
MPSemaphoreID MPCreateSemaphore(unsigned maximum, unsigned initial);
// Adds one to the count unless it is at the maximum; 0.
long MPSignalSemaphore(MPSemaphoreID sem);
// Deletes the semaphore; 0.
long MPDeleteSemaphore(MPSemaphoreID sem);

// Waits for one signal: timeout kNTWaitForever waits without limit, otherwise
// for at most timeout milliseconds. 0 when signalled, kMPTimeoutErr when the
// time ran out or sem is null.
long WaitForSingleObject(MPSemaphoreID sem, long timeout);

// ---------------------------------------------------------------------------
// Worker threads

// A worker's body. It should begin by waiting on its semaphore (when it was
// given one) without limit; the thread ends when it returns.
using NTThreadProc = void (*)(void* param);

// Scheduling weights the callers pass; accepted and ignored here.
inline constexpr int kNTWeightWorker = 100;
inline constexpr int kNTWeightSliceFiller = 1000;
inline constexpr int kNTWeightMIDIPoll = 8000;

class NTThread {
 public:
  // Creates the semaphore into *semVar when semVar is given and holds none
  // (maximum 1, initial 0), starts fn(param) on a new thread and, unless
  // startSuspended is nonzero, signals the semaphore at once. The caller
  // keeps the object for the thread's life and deletes it afterwards.
  NTThread(NTThreadProc fn, void* param, MPSemaphoreID* semVar, unsigned startSuspended, int weight);
  // Deletes the semaphore (when set) and nulls the variable; the worker is
  // not stopped.
  ~NTThread();
  NTThread(const NTThread&) = delete;
  NTThread& operator=(const NTThread&) = delete;

  // The weight is ignored; 0.
  long SetThreadPriority(int weight);
  // Signals the thread's semaphore when there is a task, a semaphore
  // variable and a semaphore; 0.
  long ResumeThread();
  // A running thread cannot be stopped from outside safely on this
  // platform: returns kNTTerminateUnsupported when there is a task, 0 when
  // there is none. Workers end by returning.
  long TerminateThread();

  // The worker's task identifier, 0 when it could not be started.
  MPTaskID TaskID() const { return m_taskID; }

 private:
  MPTaskID m_taskID = 0;
  MPSemaphoreID* m_semVar = nullptr;
};

// Status of TerminateThread: the platform offers no forced stop.
inline constexpr long kNTTerminateUnsupported = -4;

// ---------------------------------------------------------------------------
// Sleeping, clocks and the system

// Blocks the calling thread for ms milliseconds.
void NTSleep(unsigned ms);

// The monotonic clock in microseconds since an arbitrary start; never wraps.
std::int64_t NTMicroseconds();
// Milliseconds of the monotonic clock.
std::int64_t NTTimeMS();
// Centiseconds of the monotonic clock (shell times).
std::int64_t Time_Monotonic();
// Milliseconds of the monotonic clock.
std::int64_t Time_MonotonicMS();

// Seconds since 1 January 1970 00:00 UTC, truncated toward zero.
std::int64_t _time64();
std::int64_t Time_DateInSeconds();

// The number of processors, at least 1.
int ProcessorsOnSystem();
// The processor cores the analysis spreads its workers over, at least 1:
// the hardware's count until the shell sets it at start-up (the tests and
// benchmarks set their own).
extern int g_NumberOfProcessorCores;
// Memory sizes are not measured: 0.
int MBRAMOnSystem();
int MBRAMFreeForProcess();
