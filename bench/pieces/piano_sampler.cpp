// The sampled piano (see piano_sampler.h).
#include "bench/pieces/piano_sampler.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace bench {

namespace {

// Plays notes from a folder of piano recordings and mixes them into 16-bit mono samples. Open must
// come first: it lists the recordings by the key and velocity layer in their file names, without
// decoding them. Render then picks the nearest recording for each note, has it decoded on first
// use, and adds it to a floating-point mix at the note's pitch, loudness and time. The whole mix
// is scaled to the asked peak at the end, so notes keep their loudness relative to each other, but
// not between separate renderings.
constexpr double kReleaseSeconds = 0.08;  // the fade's time constant after a note's end
// At 0.6 seconds the fade has run 7.5 time constants and is down to about 0.00055, so the cut to
// silence is slight.
constexpr double kReleaseLength = 0.6;    // seconds the fade lasts before silence
constexpr double kAttackThreshold = 0.01; // of the sample's peak: where its attack starts
constexpr int kLayers = 16;               // the velocity layers of the recordings
constexpr double kVelocityExponent = 1.6; // loudness against velocity within a layer

}  // namespace

// Takes names such as "F#4v12.ogg": F is 4 + 1 = 5 semitones above C, the sharp makes it 6, and
// octave 4 gives key 12 * 5 + 6 = 66, with layer 12. The outputs are written only when the entire
// name fits.
bool ParseSampleName(const std::string& name, int* key, int* layer) {
  static const int kSteps[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  size_t i = 0;
  // The shortest valid name, "A0v1.ogg", has 8 characters.
  if (name.size() < 8 || name[i] < 'A' || name[i] > 'G') return false;
  int pc = kSteps[name[i++] - 'A'];
  if (name[i] == '#') {
    ++pc;
    ++i;
  }
  if (i >= name.size() || name[i] < '0' || name[i] > '8') return false;
  const int octave = name[i++] - '0';
  if (i >= name.size() || name[i++] != 'v') return false;
  int v = 0;
  size_t digits = 0;
  // Three digits at most keep v from overflowing; a longer number leaves a digit before ".ogg" and
  // is refused.
  while (i < name.size() && name[i] >= '0' && name[i] <= '9' && digits < 3) {
    v = v * 10 + (name[i++] - '0');
    ++digits;
  }
  if (digits == 0 || name.substr(i) != ".ogg" || v < 1 || v > kLayers) return false;
  *key = 12 * (octave + 1) + pc;
  *layer = v;
  return true;
}

std::string PianoSampler::DefaultFolder() {
  // A variable that is set but empty counts as unset, here and below.
  if (const char* p = std::getenv("TW_BENCH_PIANO"); p && *p) return p;
  std::string cache;
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x)
    cache = x;
  else if (const char* h = std::getenv("HOME"); h && *h)
    cache = std::string(h) + "/.cache";
  else
    cache = "/tmp";
  return cache + "/tunewright-bench/salamander";
}

bool PianoSampler::Open(const std::string& folder, std::string& error) {
  recordings_.clear();
  std::error_code ec;
  // With an error code passed, a folder that cannot be opened yields no entries instead of an
  // exception, and ends in the same message as an empty one.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    Recording r;
    if (!ParseSampleName(entry.path().filename().string(), &r.key, &r.layer)) continue;
    r.path = entry.path().string();
    recordings_.push_back(std::move(r));
  }
  if (recordings_.empty()) {
    error = "no piano samples in " + folder + " (run bench/fetch-piano)";
    return false;
  }
  return true;
}

bool PianoSampler::Read(Recording& r, std::string& error) {
  // Decoded sound stays in the recording, so further notes that use it cost no file access.
  if (!r.mono.empty()) return true;
  SF_INFO info{};
  SNDFILE* file = sf_open(r.path.c_str(), SFM_READ, &info);
  if (!file) {
    error = "cannot read " + r.path + ": " + sf_strerror(nullptr);
    return false;
  }
  const int channels = std::max(1, info.channels);
  std::vector<float> frames(static_cast<size_t>(info.frames) * static_cast<size_t>(channels));
  const sf_count_t read = sf_readf_float(file, frames.data(), info.frames);
  sf_close(file);
  if (read <= 0) {
    error = "no sound in " + r.path;
    return false;
  }
  // Sized by the frames really read, which may be fewer than the file declares.
  std::vector<float> mono(static_cast<size_t>(read));
  float peak = 0;
  for (size_t i = 0; i < mono.size(); ++i) {
    float sum = 0;
    for (int c = 0; c < channels; ++c) sum += frames[i * static_cast<size_t>(channels) + static_cast<size_t>(c)];
    mono[i] = sum / static_cast<float>(channels);
    peak = std::max(peak, std::fabs(mono[i]));
  }
  // The recording from its attack on (less a millisecond), so that a note
  // sounds where it is placed.
  size_t first = 0;
  while (first < mono.size() && std::fabs(mono[first]) < kAttackThreshold * peak) ++first;
  // At 44100 Hz this steps back 44 frames; the minimum stops the unsigned index from wrapping
  // below 0. A silent recording has a threshold of 0 and is kept whole.
  first -= std::min(first, static_cast<size_t>(info.samplerate / 1000));
  r.mono.assign(mono.begin() + static_cast<std::ptrdiff_t>(first), mono.end());
  r.rate = info.samplerate;
  return true;
}

// Velocity 96 asks for layer 96 * 16 / 127, about 12.1, so layer 12 if it was recorded. Null comes
// back only when there are no recordings.
PianoSampler::Recording* PianoSampler::Nearest(int key, int velocity) {
  // The layer nearest the velocity among the layers recorded, then the
  // recorded key nearest the note in it (the lower one when two are as near).
  const double wanted = velocity * kLayers / 127.0;
  int layer = -1;
  for (const Recording& r : recordings_)
    if (layer < 0 || std::fabs(r.layer - wanted) < std::fabs(layer - wanted)) layer = r.layer;
  Recording* best = nullptr;
  for (Recording& r : recordings_) {
    if (r.layer != layer) continue;
    const int d = std::abs(r.key - key), bestD = best ? std::abs(best->key - key) : 1000;
    if (!best || d < bestD || (d == bestD && r.key < best->key)) best = &r;
  }
  return best;
}

bool PianoSampler::Render(const std::vector<SampledNote>& notes, uint32_t rate, double seconds, double peak,
                          std::vector<int16_t>& out, std::string& error) {
  out.clear();
  const size_t total = static_cast<size_t>(seconds * rate);
  std::vector<float> mix(total, 0.0f);
  for (const SampledNote& n : notes) {
    Recording* r = Nearest(n.key, n.velocity);
    if (!r) {
      error = "no piano sample for key " + std::to_string(n.key);
      return false;
    }
    if (!Read(*r, error)) return false;
    // Cubic (Catmull-Rom) reading of the recording at the note's pitch.
    const double step = r->rate / rate * std::pow(2.0, (n.key - r->key) / 12.0);
    const double layerVelocity = r->layer * 127.0 / kLayers;
    // Evens out the step between layers: layer 12 stands for velocity 95.25, so a note of 96 is
    // raised by about 1.3 percent.
    const float gain = static_cast<float>(std::pow(n.velocity / layerVelocity, kVelocityExponent));
    const size_t start = static_cast<size_t>(std::max(0.0, n.start) * rate);
    const double length = std::max(0.0, n.end - n.start);
    const std::vector<float>& s = r->mono;
    // Reads outside the recording give silence; the first frame needs this, as it asks for index
    // -1.
    const auto at = [&s](long i) { return i >= 0 && i < static_cast<long>(s.size()) ? s[static_cast<size_t>(i)] : 0.0f; };
    for (size_t i = 0; start + i < total; ++i) {
      const double t = static_cast<double>(i) / rate;
      double envelope = 1.0;
      if (t > length) {
        if (t - length > kReleaseLength) break;
        envelope = std::exp(-(t - length) / kReleaseSeconds);
      }
      // With equal rates and a note one semitone above its recording, step is about 1.0595 and
      // frame 1000 reads position 1059.46.
      const double position = i * step;
      const long k = static_cast<long>(position);
      // A recording that runs out ends the note early, even before its release.
      if (k + 2 >= static_cast<long>(s.size())) break;
      const float f = static_cast<float>(position - k);
      const float p0 = at(k - 1), p1 = at(k), p2 = at(k + 1), p3 = at(k + 2);
      // The curve passes through the samples themselves: f = 0 gives p1, and f near 1 approaches
      // p2.
      const float v = p1 + 0.5f * f * (p2 - p0 + f * (2 * p0 - 5 * p1 + 4 * p2 - p3 + f * (3 * (p1 - p2) + p3 - p0)));
      mix[start + i] += gain * static_cast<float>(envelope) * v;
    }
  }
  float loudest = 0;
  for (const float v : mix) loudest = std::max(loudest, std::fabs(v));
  // A peak of 0.5 puts the loudest sample near 16383. A silent mix gets scale 0, which avoids
  // dividing by zero.
  const float scale = loudest > 0 ? static_cast<float>(peak) * 32767.0f / loudest : 0.0f;
  out.resize(total);
  for (size_t i = 0; i < total; ++i)
    out[i] = static_cast<int16_t>(std::clamp(std::lround(mix[i] * scale), -32768L, 32767L));
  return true;
}

}  // namespace bench
