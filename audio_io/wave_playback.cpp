// Live playback of the resynthesised song (see wave_playback.h).
#include "audio_io/wave_playback.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "audio_io/playback.h"
#include "audio_io/playback_timebase.h"
#include "audio_io/song_render.h"
#include "audio_io/wave_filters.h"
#include "platform/audio_output.h"
#include "runtime/threads/threads.h"
#include "song/sample_blocks.h"

namespace {

// Turns a stretch of the song into 16-bit buffers and plays them through the sound output. The
// order is Open, then CreatePlaybackBuffer, which fills the buffers ahead of time, then Play. From
// there render, called by the output, copies queued buffers out and sends each finished one back
// through FillSndBuffer until the range ends and the queue drains. TQLivePlayingMutex covers
// filling and state changes and queueLock_ the queue; where both are held, TQLivePlayingMutex is
// taken first.
constexpr uint32_t kSmallRate = 8191;     // bytes a second below which buffers are 1024 bytes
constexpr uint32_t kSmallBuffer = 1024;
constexpr int kQueueBuffers = 3;
constexpr float kSampleScale = 1.0f / 32768.0f;

std::atomic<uint64_t> g_nextSerial{1};

}  // namespace

CWavePlayback::CWavePlayback() : serial_(g_nextSerial++) {}

CWavePlayback::~CWavePlayback() { Close(); }

bool CWavePlayback::Open(const tWAVEFORMATEX* waveFormat, float startTime, float endTime, bool selectedOnly,
                         bool currentTrackOnly) {
  selectedOnly_ = selectedOnly;
  currentTrackOnly_ = currentTrackOnly;
  // A negative start means block 0, and a negative end means the current track's block count as it
  // is now.
  startBlock_ = startTime >= 0 ? sampleBlockFromTime(startTime, 0) : 0;
  endBlock_ = endTime >= 0 ? sampleBlockFromTime(endTime, 0) : TQCurrentTrack().nSampleBlocks;
  if (waveFormat) format_ = *waveFormat;
  // A null waveFormat keeps format_, which is all zeros on a new player, so that call fails here.
  // The later divisions by the channel count rely on this check.
  if (format_.samplesPerSec == 0 || format_.channels == 0 || format_.bitsPerSample != 16) return false;
  opened_ = true;
  samplesPlayed_ = 0;
  return true;
}

bool CWavePlayback::CreatePlaybackBuffer() {
  if (!opened_) return false;
  filling_ = true;
  const uint32_t frameBytes = format_.blockAlign ? format_.blockAlign : format_.channels * 2u;
  const double perSecond = static_cast<double>(frameBytes) * format_.samplesPerSec;
  // Converting a double beyond the range of uint32_t is undefined, so the rate is capped first.
  const uint32_t bytesPerSecond =
      perSecond <= 0 ? 0 : perSecond >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(perSecond);
  // For 44100 Hz mono, 88200 bytes a second give 11025 bytes, or 5512 whole frames before the
  // rounding to blocks. At 8192 bytes a second the shift gives 1024, so the two cases meet without
  // a jump.
  bufferBytes_ = bytesPerSecond <= kSmallRate ? kSmallBuffer : bytesPerSecond >> 3;
  uint32_t frames = bufferBytes_ / frameBytes;
  frames = playbackSampleFromSampleBlock(sampleBlockFromPlaybackSample(frames, 0), 0);
  bufferBytes_ = frames * frameBytes;
  if (bufferBytes_ == 0) return false;
  for (int i = 0; i < kQueueBuffers; ++i) {
    try {
      buffers_[i].assign(bufferBytes_ / 2, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    nBuffers_ = i + 1;
    FillSndBuffer(this, i);
    // FillSndBuffer clears filling_ once it reaches the end of the range, so a short range leaves
    // the remaining buffers unallocated.
    if (!filling_) break;
  }
  return true;
}

bool CWavePlayback::Play(bool start) {
  if (!opened_) return false;
  if (!start) return Stop();
  if (state_ == 1) return true;
  {
    // Set before the output starts, because render returns at once while running_ is false.
    std::lock_guard<std::mutex> hold(queueLock_);
    running_ = true;
    paused_ = false;
  }
  std::string error;
  if (!audio_output::Start([this](float* out, int frames) { render(out, frames); }, &error)) {
    std::lock_guard<std::mutex> hold(queueLock_);
    running_ = false;
    return false;
  }
  NTLockGuard lock(TQLivePlayingMutex);
  state_ = 1;
  return true;
}

bool CWavePlayback::Pause() {
  NTLockGuard lock(TQLivePlayingMutex);
  if (state_ == 2) return true;
  {
    std::lock_guard<std::mutex> hold(queueLock_);
    paused_ = true;
  }
  state_ = 2;
  filling_ = false;
  return true;
}

bool CWavePlayback::Stop() {
  {
    NTLockGuard lock(TQLivePlayingMutex);
    if (state_ == 3) return true;
    stopQueue(true);
    state_ = 3;
    filling_ = false;
  }
  // Called with the mutex released. The player may be deleted in there, so no member is touched
  // afterwards.
  StopWave();
  return true;
}

bool CWavePlayback::Close() {
  {
    NTLockGuard lock(TQLivePlayingMutex);
    filling_ = false;
    state_ = 3;
    std::lock_guard<std::mutex> hold(queueLock_);
    queued_.clear();
    running_ = false;
    endNoticed_ = true;  // a closed player reports no end
  }
  // Outside the lock: the output's thread may be waiting for it in a fill,
  // and stopping the output waits for that thread.
  if (opened_) audio_output::Stop();
  opened_ = false;
  return true;
}

// Compare the result with 1: the values for new, paused and stopped are nonzero too.
int8_t CWavePlayback::IsPlaying() const { return state_; }

void CWavePlayback::enqueue(int index, uint32_t bytes) {
  std::lock_guard<std::mutex> hold(queueLock_);
  filled_[index] = bytes;
  queued_.push_back(index);
}

// An immediate stop drops what is queued; otherwise render plays it out and notices the end
// itself.
void CWavePlayback::stopQueue(bool immediately) {
  std::lock_guard<std::mutex> hold(queueLock_);
  if (immediately) {
    queued_.clear();
    running_ = false;
  } else {
    draining_ = true;
  }
}

void CWavePlayback::FillSndBuffer(void* context, int index) {
  auto* p = static_cast<CWavePlayback*>(context);
  NTLockGuard lock(TQLivePlayingMutex);
  if (!p->filling_) return;
  const uint32_t channels = p->format_.channels;
  const uint32_t nFrames = p->bufferBytes_ / 2 / channels;
  // With blocks 100 to 120 and buffers of 8 blocks, successive fills cover 100-108, 108-116 and
  // 116-120, the last cut short by endBlock_.
  const uint32_t c = p->startBlock_ + sampleBlockFromPlaybackSample(p->samplesPlayed_, 0);
  const uint32_t e =
      std::min(p->endBlock_, p->startBlock_ + sampleBlockFromPlaybackSample(p->samplesPlayed_ + nFrames, 0));
  const uint32_t m = std::max(2u, sampleBlockFromPlaybackSample(TQFilterInputDataSize() / 4, 0));
  const uint32_t lo = c > m ? c - m : 0;
  const uint32_t hi = std::min(TQCurrentTrack().nSampleBlocks, e + m);
  uint32_t bytes = 0;
  if (c < e && hi > lo) {
    const uint32_t nRendered = playbackSampleFromSampleBlock(hi - lo, 0);
    // Index in the render of the first frame wanted: its distance into block c plus the margin
    // rendered before c. With c = 10 and m = 2, lo is 8 and two blocks of frames are skipped; near
    // the song's start the margin shrinks and the offset with it.
    const int64_t offset = static_cast<int64_t>(p->samplesPlayed_) -
                           playbackSampleFromSampleBlock(c - p->startBlock_, 0) + playbackSampleFromSampleBlock(c - lo, 0);
    const int32_t stride = playbackSampleFromHarmonicGroupSampleBlock(hi, lo, 1.0);
    std::vector<float> rendered;
    try {
      // Channels lie one after another, stride frames apart, while the output buffer interleaves
      // them.
      rendered.assign(static_cast<size_t>(channels) * std::max<uint32_t>(nRendered, static_cast<uint32_t>(std::max(0, stride))), 0.0f);
    } catch (const std::bad_alloc&) {
      return;
    }
    // A render already under way elsewhere leaves this buffer silent.
    if (WaitForSingleObject(TQFillingWaveBufferMutex, 0) == 0) {
      superimposeWaveWithSelectedTQNotes(
          rendered.data(), lo, hi, channels,
          {.selectedOnly = p->selectedOnly_, .live = true, .currentTrackOnly = p->currentTrackOnly_});
      ReleaseMutex(TQFillingWaveBufferMutex);
    }
    int16_t* out = p->buffers_[index].data();
    for (uint32_t ch = 0; ch < channels; ++ch)
      for (uint32_t i = 0; i < nFrames; ++i) {
        const int64_t source = offset + i;
        float v = 0;
        // The stride test keeps a read from running into the next channel's samples; frames
        // outside the render become zero.
        if (source >= 0 && source < nRendered && source < stride)
          v = std::clamp(rendered[static_cast<size_t>(ch) * stride + source], -32768.0f, 32767.0f);
        out[i * channels + ch] = static_cast<int16_t>(v);
      }
    // The last buffer is queued at full length too, even when e was cut to the end of the range.
    bytes = nFrames * 2 * channels;
  }
  if (bytes > 0) {
    // Counts frames queued, not heard, so it runs ahead of the sound by what is still waiting.
    p->samplesPlayed_ += nFrames;
    p->enqueue(index, bytes);
    if (e != p->endBlock_) return;
  }
  // The end of the range: what is queued still plays, then the queue stops.
  p->stopQueue(false);
  p->filling_ = false;
}

void CWavePlayback::AudioQueueListenerCallback(void* context) {
  auto* p = static_cast<CWavePlayback*>(context);
  {
    NTLockGuard lock(TQLivePlayingMutex);
    p->state_ = 3;
    p->filling_ = false;
  }
  // Called after the mutex is released, and names the player by serial instead of by pointer.
  TQLivePlaybackEnded(p->serial_);
}

// The output's thread: plays the queued buffers at the output's rate,
// refills each one played, and notices when a draining queue runs dry.
void CWavePlayback::render(float* interleaved, int frames) {
  const uint32_t channels = format_.channels;
  // Source frames per output frame. A song at half the output's rate gives 0.5, so each frame is
  // played twice; there is no interpolation.
  const double step = static_cast<double>(format_.samplesPerSec) / audio_output::kRate;
  std::vector<int> played;
  bool ended = false;
  {
    std::lock_guard<std::mutex> hold(queueLock_);
    if (!running_ || paused_) return;
    for (int f = 0; f < frames; ++f) {
      // An empty queue that is not draining only ends this call: running_ stays true, so playback
      // goes on when a refill arrives.
      if (queued_.empty()) {
        if (draining_ && !endNoticed_) {
          running_ = false;
          endNoticed_ = true;
          ended = true;
        }
        break;
      }
      const int b = queued_.front();
      const uint32_t have = filled_[b] / 2 / channels;
      const auto i = static_cast<uint32_t>(readPosition_);
      for (int c = 0; c < audio_output::kChannels; ++c) {
        // Output channels beyond the song's repeat its last one, so mono sounds on all of them.
        const uint32_t ch = std::min<uint32_t>(static_cast<uint32_t>(c), channels - 1);
        interleaved[f * audio_output::kChannels + c] = buffers_[b][i * channels + ch] * kSampleScale;
      }
      readPosition_ += step;
      if (readPosition_ >= have) {
        // Carries the fraction over: 99.75 + 0.5 in a buffer of 100 frames continues at 0.25 in
        // the next.
        readPosition_ -= have;
        queued_.pop_front();
        played.push_back(b);
      }
    }
  }
  // Refilled only after queueLock_ is released: FillSndBuffer takes TQLivePlayingMutex and then
  // queueLock_ again, so calling it under the lock would deadlock. These buffers have left the
  // queue, so nothing reads them meanwhile.
  for (int b : played) FillSndBuffer(this, b);
  if (ended) AudioQueueListenerCallback(this);
}
