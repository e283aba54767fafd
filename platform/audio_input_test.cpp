// The sound input stand-in: no device says so, and the in-memory device
// delivers its buffer in whole device buffers, then silence, and reports
// its loss once.
#include "platform/audio_input.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Exercises the sound input through its public calls without real hardware, using the empty source
// or the in-memory device. The callbacks run on the delivery thread, so what they record is held
// in atomics or under a mutex, and waitFor polls it from the test's thread. Source and stream are
// shared by the whole process, so TearDown stops any capture and puts the system source back for
// the next test.
class AudioInputTest : public ::testing::Test {
 protected:
  void TearDown() override {
    audio_input::Stop();
    audio_input::UseSource(audio_input::Source::kSystem);
  }
};

// Polls every 2 ms and gives up after 20 s, so a capture that never delivers fails the test rather
// than hanging it.
bool waitFor(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST_F(AudioInputTest, WithoutADeviceNothingIsListedAndStartSaysWhy) {
  audio_input::UseSource(audio_input::Source::kNone);
  std::string error;
  EXPECT_TRUE(audio_input::Devices(&error).empty());
  EXPECT_EQ(error, "there is no sound input device");
  error.clear();
  // The capture function must be non-empty here: Start checks it before the source and would give
  // a different error.
  EXPECT_FALSE(audio_input::Start("", {}, [](const int16_t*, uint32_t) {}, nullptr, &error));
  EXPECT_EQ(error, "there is no sound input device");
  EXPECT_FALSE(audio_input::Running());
}

TEST_F(AudioInputTest, MemoryDeviceDeliversItsSamplesInWholeBuffersThenSilence) {
  audio_input::MemoryDevice device;
  for (int i = 0; i < 1000; ++i) device.samples.push_back(static_cast<int16_t>(i + 1));
  device.speed = 50;
  audio_input::SetMemoryDevice(device);
  audio_input::UseSource(audio_input::Source::kMemory);

  const std::vector<audio_input::Device> devices = audio_input::Devices(nullptr);
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].minBufferFrames, 64u);
  EXPECT_EQ(devices[0].maxBufferFrames, 8192u);

  std::mutex lock;
  std::vector<int16_t> got;
  std::vector<uint32_t> sizes;
  std::string error;
  ASSERT_TRUE(audio_input::Start(
      "memory", {22050, 1, 256},
      [&](const int16_t* s, uint32_t frames) {
        std::lock_guard<std::mutex> hold(lock);
        got.insert(got.end(), s, s + frames);
        sizes.push_back(frames);
      },
      nullptr, &error))
      << error;
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard<std::mutex> hold(lock);
    // Six buffers of 256: three full ones (768), a fourth with the last 232 samples and 24 zeros,
    // then two of silence.
    return got.size() >= 1536;
  }));
  // Joins the delivery thread, so got and sizes can be read below without the mutex.
  audio_input::Stop();
  for (uint32_t n : sizes) EXPECT_EQ(n, 256u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(got[static_cast<size_t>(i)], i + 1) << i;
  for (size_t i = 1000; i < 1536; ++i) ASSERT_EQ(got[i], 0) << i;
}

TEST_F(AudioInputTest, MemoryDeviceRefusesARateItDoesNotList) {
  audio_input::MemoryDevice device;
  device.rates = {44100};
  audio_input::SetMemoryDevice(device);
  audio_input::UseSource(audio_input::Source::kMemory);
  std::string error;
  EXPECT_FALSE(audio_input::Start("memory", {22050, 1, 256}, [](const int16_t*, uint32_t) {}, nullptr, &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(AudioInputTest, ALostDeviceIsReportedOnceAndDeliversNoMore) {
  audio_input::MemoryDevice device;
  device.speed = 50;
  audio_input::SetMemoryDevice(device);
  audio_input::UseSource(audio_input::Source::kMemory);
  std::atomic<int> lost{0};
  std::atomic<uint64_t> frames{0};
  ASSERT_TRUE(audio_input::Start(
      "memory", {22050, 1, 128}, [&](const int16_t*, uint32_t n) { frames += n; }, [&] { ++lost; }, nullptr));
  ASSERT_TRUE(waitFor([&] { return frames > 0; }));
  audio_input::LoseMemoryDevice();
  ASSERT_TRUE(waitFor([&] { return lost > 0; }));
  // The notice runs on the delivery thread just before it returns, so the count is already final.
  // At 128 / 22050 / 50, about 0.12 ms a buffer, a thread still running would add some 250 buffers
  // in the 30 ms below.
  const uint64_t atLoss = frames;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(frames, atLoss);
  audio_input::Stop();
  EXPECT_EQ(lost, 1);
}

}  // namespace
