// Live playback of the resynthesised song through the sound output
// (platform/audio_output.h). CWavePlayback keeps a queue of three buffers
// of about an eighth of a second of 16-bit samples at the playback rate;
// the output's thread plays them and, each time one has been played,
// renders the next stretch of the song into it (the blocks it covers plus
// the filter margin, superimposeWaveWithSelectedTQNotes). Once the last
// block has been queued the queue stops when what it holds has been
// played, and the end is noticed on the main thread, where StopWave
// deletes the player: a player is never deleted on its own thread. At
// most one player exists, g_TQLiveWavePlayer (audio_io/playback.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "song/song_model.h"

class CWavePlayback {
 public:
  CWavePlayback();
  virtual ~CWavePlayback();
  CWavePlayback(const CWavePlayback&) = delete;
  CWavePlayback& operator=(const CWavePlayback&) = delete;

  // Takes the range (seconds, -1: from block 0 / to the current track's
  // end) and the render's flags, and the sample format of the buffers.
  bool Open(const tWAVEFORMATEX* waveFormat, float startTime, float endTime, bool selectedOnly,
            bool currentTrackOnly);
  // Sizes the three buffers to whole sample blocks near 1/8 s and renders
  // them (fewer when the range fits in fewer). False without memory.
  bool CreatePlaybackBuffer();
  // Starts the output (true) or stops at once (false). False when the
  // output cannot be opened.
  bool Play(bool start);
  bool Pause();
  bool Stop();
  // Stops everything and drains the output; true.
  bool Close();
  // -1 new, 1 playing, 2 paused, 3 stopped.
  int8_t IsPlaying() const;

  // Renders and queues buffer `index` (the output's refill).
  static void FillSndBuffer(void* context, int index);
  // The output stopped running: marks the player stopped and hands the end
  // to the main thread.
  static void AudioQueueListenerCallback(void* context);

  uint32_t samplesPlayed() const { return samplesPlayed_; }
  uint32_t bufferBytes() const { return bufferBytes_; }
  int buffersAllocated() const { return nBuffers_; }
  uint32_t startBlock() const { return startBlock_; }
  uint32_t endBlock() const { return endBlock_; }
  // A number no other player of this run has.
  uint64_t serial() const { return serial_; }

 private:
  // The queue: buffers waiting to be played, in order, and the output's
  // read position in the first.
  void enqueue(int index, uint32_t bytes);
  void stopQueue(bool immediately);
  void render(float* interleaved, int frames);

  tWAVEFORMATEX format_{};
  bool opened_ = false;
  std::vector<int16_t> buffers_[3];
  uint32_t filled_[3] = {};  // bytes queued per buffer
  int nBuffers_ = 0;
  uint32_t samplesPlayed_ = 0;
  uint32_t bufferBytes_ = 0;
  bool selectedOnly_ = false;
  bool currentTrackOnly_ = false;
  uint32_t startBlock_ = 0;
  uint32_t endBlock_ = 0;
  bool filling_ = false;
  std::atomic<int8_t> state_{-1};
  uint64_t serial_ = 0;

  std::mutex queueLock_;  // guards the queue fields below
  std::deque<int> queued_;
  double readPosition_ = 0;  // frames into the first queued buffer
  bool running_ = false;
  bool paused_ = false;
  bool draining_ = false;  // stop once the queue is empty
  bool endNoticed_ = false;
};
