// Tests of the locks, semaphores, worker threads, clocks and heap calls.
#include "runtime/threads/threads.h"
#include "runtime/threads/heap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// A lock made by NTCreateMutex for one test, freed at its end (the
// program's own locks live for the whole run).
class TestLock {
 public:
  // The member initialiser makes lock null before this body runs, so NTCreateMutex is handed a
  // variable with a known value to fill in.
  TestLock() { NTCreateMutex(lock); }
  // No thread may hold or wait for the lock by now, since destroying a locked pthread mutex is
  // undefined. Tests therefore join or destroy their helper threads before this runs.
  ~TestLock() {
    pthread_mutex_destroy(lock);
    delete lock;
  }
  NTMutex* lock = nullptr;
};

// Holds a lock on another thread until told to let go.
class LockHolder {
 public:
  explicit LockHolder(NTMutex*& lock) : m_lock(lock) {
    // Started in the body rather than the initialiser list: m_held and m_release are declared
    // after m_thread, and the thread must not touch them before they are initialised.
    m_thread = std::thread([this] {
      WaitForSingleObject(m_lock, kNTWaitForever);
      m_held = true;
      while (!m_release) NTSleep(1);
      // The release has to happen on this thread, because a mutex is given back by the thread that
      // took it.
      ReleaseMutex(m_lock);
    });
    while (!m_held) NTSleep(1);
  }
  ~LockHolder() {
    // The flag must be set before the join; the other way round the thread would loop on m_release
    // for good and the join would not return.
    m_release = true;
    m_thread.join();
  }

 private:
  // A reference to the test's own variable, so that variable has to outlive the holder.
  NTMutex*& m_lock;
  std::thread m_thread;
  std::atomic<bool> m_held{false};
  std::atomic<bool> m_release{false};
};

TEST(Locks, BoundedWaitOnAFreeLockHoldsIt) {
  TestLock owned;
  NTMutex*& lock = owned.lock;
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(WaitForSingleObject(lock, 0), 0);
  EXPECT_EQ(ReleaseMutex(lock), 0);
}

TEST(Locks, BoundedWaitOnALockHeldElsewhereRunsOutWith258) {
  TestLock owned;
  NTMutex*& lock = owned.lock;
  // Declared after owned and so destroyed before it: the lock is released and the thread joined by
  // the time the mutex is destroyed.
  LockHolder holder(lock);

  // A timeout of 0 tries once and does not pause.
  std::int64_t start = NTTimeMS();
  EXPECT_EQ(WaitForSingleObject(lock, 0), kNTWaitTimeout);
  EXPECT_EQ(kNTWaitTimeout, 258);
  EXPECT_LT(NTTimeMS() - start, 100) << "no waiting for the holder";

  // A timeout of 25 waits about that long, then gives up.
  start = NTTimeMS();
  EXPECT_EQ(WaitForSingleObject(lock, 25), kNTWaitTimeout);
  // No upper bound is checked, since a loaded machine may return from the wait late.
  EXPECT_GE(NTTimeMS() - start, 25);
}

TEST(Locks, BoundedWaitGetsTheLockWhenTheHolderLetsGo) {
  TestLock owned;
  NTMutex*& lock = owned.lock;
  std::atomic<bool> held{false};
  std::thread holder([&] {
    WaitForSingleObject(lock, kNTWaitForever);
    held = true;
    // The hold of 30 ms is far below the 5000 ms limit of the wait, so a result of 0 there comes
    // from the release and not from a long timeout.
    NTSleep(30);
    ReleaseMutex(lock);
  });
  while (!held) NTSleep(1);
  EXPECT_EQ(WaitForSingleObject(lock, 5000), 0);
  ReleaseMutex(lock);
  holder.join();
}

TEST(Locks, TheHolderTakesItsLockAgainAndMustReleaseTwice) {
  TestLock owned;
  NTMutex*& lock = owned.lock;
  ASSERT_EQ(WaitForSingleObject(lock, kNTWaitForever), 0);
  // Together with the takes before and after it, this brings the main thread to three holds of the
  // same lock.
  EXPECT_EQ(WaitForSingleObject(lock, 0), 0);  // recursive: at once
  EXPECT_EQ(WaitForSingleObject(lock, 10), 0);

  // Starts at -1, which is neither 0 nor 258, so an attempt that stored nothing could not pass for
  // either result.
  std::atomic<long> otherResult{-1};
  // The attempt needs a second thread because the main thread, as holder, would get the lock again
  // at once. A successful attempt releases on that same thread, which leaves the lock free for
  // TestLock's destructor.
  auto tryElsewhere = [&] {
    std::thread other([&] {
      otherResult = WaitForSingleObject(lock, 0);
      if (otherResult == 0) ReleaseMutex(lock);
    });
    other.join();
    return otherResult.load();
  };
  ReleaseMutex(lock);
  // Three takes less two releases leaves one hold, so the other thread must still time out.
  ReleaseMutex(lock);
  EXPECT_EQ(tryElsewhere(), kNTWaitTimeout) << "still held once";
  ReleaseMutex(lock);
  EXPECT_EQ(tryElsewhere(), 0) << "released as often as taken";
}

TEST(Locks, NullLockVariables) {
  NTMutex* lock = nullptr;
  EXPECT_EQ(ReleaseMutex(lock), 0);
  EXPECT_EQ(WaitForSingleObject(lock, 10), kNTWaitTimeout);
  NTLockGuard guard(lock);  // neither blocks nor crashes
}

TEST(Semaphores, ASignalBeforeTheWaitIsRememberedOnce) {
  // Maximum 1, initial count 0: the first wait finds nothing to take and times out at once.
  MPSemaphoreID sem = MPCreateSemaphore(1, 0);
  EXPECT_EQ(WaitForSingleObject(sem, 0), kMPTimeoutErr);
  MPSignalSemaphore(sem);
  MPSignalSemaphore(sem);  // the maximum is 1: this one is lost
  EXPECT_EQ(WaitForSingleObject(sem, 0), 0);
  // The wait before this used up the one stored signal. Had both signals been counted, this one
  // would succeed too.
  EXPECT_EQ(WaitForSingleObject(sem, 10), kMPTimeoutErr);
  MPDeleteSemaphore(sem);
  EXPECT_EQ(WaitForSingleObject(MPSemaphoreID{nullptr}, 0), kMPTimeoutErr);
}

// Shared between a test and its worker. The sem member points to the test's variable, not to a
// semaphore, because NTThread fills that variable in later. The onMain flag starts true so that a
// worker that never ran fails the check for false.
struct WorkerState {
  MPSemaphoreID* sem;
  std::atomic<bool> started{false};
  std::atomic<bool> done{false};
  std::atomic<bool> onMain{true};
  std::atomic<MPTaskID> task{0};
};

void worker(void* param) {
  auto* state = static_cast<WorkerState*>(param);
  // The tests never signal this semaphore themselves, so getting past the wait depends on NTThread
  // starting or resuming the worker.
  WaitForSingleObject(*state->sem, kNTWaitForever);
  state->started = true;
  state->onMain = NTIsMainThread();
  state->task = MPCurrentTaskID();
  // Set last: a test that sees done may read the other fields, which were stored before it.
  state->done = true;
}

void waitFor(const std::atomic<bool>& flag) {
  // Gives up after 5000 sleeps of 1 ms, so a worker that never finishes makes the test fail
  // instead of hang. Callers still have to check the result.
  for (int i = 0; i < 5000 && !flag; ++i) NTSleep(1);
}

TEST(Workers, ARunningThreadStartsAtOnceOffTheMainThread) {
  EXPECT_TRUE(NTIsMainThread());
  MPSemaphoreID sem = nullptr;
  WorkerState state;
  state.sem = &sem;
  auto* thread = new NTThread(worker, &state, &sem, 0, kNTWeightWorker);
  ASSERT_NE(sem, nullptr) << "the semaphore is created into the variable";
  ASSERT_NE(thread->TaskID(), 0u);
  waitFor(state.done);
  EXPECT_TRUE(state.started);
  EXPECT_FALSE(state.onMain);
  EXPECT_EQ(state.task.load(), thread->TaskID());
  // The thread is deleted while state and sem are still in scope, since it was given pointers to
  // both.
  delete thread;
  EXPECT_EQ(sem, nullptr) << "deleting the thread deletes its semaphore";
}

TEST(Workers, ASuspendedThreadWaitsForResume) {
  MPSemaphoreID sem = nullptr;
  WorkerState state;
  state.sem = &sem;
  auto* thread = new NTThread(worker, &state, &sem, 1, kNTWeightMIDIPoll);
  // Gives a thread that wrongly ignored the suspended start (the 1 above) time to show itself.
  NTSleep(30);
  EXPECT_FALSE(state.started);
  EXPECT_EQ(thread->ResumeThread(), 0);
  waitFor(state.done);
  EXPECT_TRUE(state.started);
  delete thread;
}

TEST(Workers, AThreadWithoutASemaphoreVariableRuns) {
  // Static because the lambda is passed as a plain procedure and so cannot capture a local.
  static std::atomic<bool> ran{false};
  auto* thread = new NTThread([](void*) { ran = true; }, nullptr, nullptr, 0, kNTWeightSliceFiller);
  waitFor(ran);
  EXPECT_TRUE(ran);
  EXPECT_EQ(thread->ResumeThread(), 0);
  delete thread;
}

TEST(Clocks, DeriveFromOneMonotonicClockAndDoNotWrap) {
  // The same clock in three units: each reading lies between the
  // microsecond readings taken before and after it, however long a loaded
  // machine keeps the test waiting in between.
  const std::int64_t us = NTMicroseconds();
  const std::int64_t cs = Time_Monotonic();
  const std::int64_t ms = Time_MonotonicMS();
  const std::int64_t msLater = NTTimeMS();
  const std::int64_t usAfter = NTMicroseconds();
  // Division rounds down, which keeps the order of the readings: 1234567 microseconds give 123
  // hundredths and 1234 ms, and a later reading cannot give less.
  EXPECT_GE(cs, us / 10000);
  EXPECT_LE(cs, usAfter / 10000);
  EXPECT_GE(ms, us / 1000);
  EXPECT_LE(ms, msLater);
  EXPECT_LE(msLater, usAfter / 1000);
  // The values are wider than the 32 bits of microseconds that used to wrap
  // every 71 minutes 35 seconds: a reading past that point still grows.
  static_assert(sizeof(Time_Monotonic()) == 8 && sizeof(Time_MonotonicMS()) == 8 && sizeof(NTTimeMS()) == 8);

  const std::int64_t before = Time_MonotonicMS();
  NTSleep(20);
  EXPECT_GE(Time_MonotonicMS() - before, 20);
}

TEST(Clocks, DateAndProcessors) {
  EXPECT_GT(_time64(), 1600000000);  // after September 2020
  EXPECT_EQ(Time_DateInSeconds() / 10, _time64() / 10);
  EXPECT_GE(ProcessorsOnSystem(), 1);
  EXPECT_EQ(MBRAMOnSystem(), 0);
  EXPECT_EQ(MBRAMFreeForProcess(), 0);
}

TEST(Heap, ZeroFillOnlyWithFlagsExactly8) {
  HANDLE heap = GetProcessHeap();
  EXPECT_EQ(heap, nullptr);
  auto* zeroed = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 16));
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(HeapSize(heap, 0, zeroed), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(zeroed[i], 0) << i;
  EXPECT_EQ(HeapFree(heap, 0, zeroed), 1);
  EXPECT_EQ(HeapFree(heap, 0, nullptr), 1);
}

TEST(Heap, ReAllocKeepsTheContentsAndTheNewSize) {
  auto* p = static_cast<char*>(HeapAlloc(nullptr, 0, 10));
  std::memcpy(p, "0123456789", 10);
  p = static_cast<char*>(HeapReAlloc(nullptr, 0, p, 100000));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(HeapSize(nullptr, 0, p), 100000u);
  EXPECT_EQ(std::memcmp(p, "0123456789", 10), 0);
  p = static_cast<char*>(HeapReAlloc(nullptr, 0, p, 4));
  EXPECT_EQ(HeapSize(nullptr, 0, p), 4u);
  EXPECT_EQ(std::memcmp(p, "0123", 4), 0);
  // An impossible size answers null and leaves the block intact.
  EXPECT_EQ(HeapReAlloc(nullptr, 0, p, static_cast<std::size_t>(-1)), nullptr);
  // The failed call's result was not assigned to p, so p still names the old block, which has to
  // be freed here.
  EXPECT_EQ(std::memcmp(p, "0123", 4), 0);
  HeapFree(nullptr, 0, p);
  EXPECT_EQ(HeapAlloc(nullptr, 0, static_cast<std::size_t>(-1)), nullptr);
}

TEST(Heap, BlockMoveOverlapsAndIgnoresNonPositiveLengths) {
  char text[] = "abcdef";
  // Source and target share two bytes. A plain forward byte copy would read bytes it had already
  // overwritten and give "ababab".
  BlockMove(text, text + 2, 4);
  EXPECT_STREQ(text, "ababcd");
  BlockMove(text + 3, text, 0);
  // Taken as an unsigned size, -5 would become an enormous length, hence the check that nothing
  // moves.
  BlockMove(text + 3, text, -5);
  EXPECT_STREQ(text, "ababcd");
}

}  // namespace
