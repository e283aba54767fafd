// A small sampler over recorded piano notes, the held-out set's grand
// piano: the Salamander Grand Piano samples (CC-BY, Alexander Holm), OGG
// Vorbis files named like "C4v10.ogg" or "D#3v10.ogg" (key, octave,
// velocity layer of 16) that bench/fetch-piano puts in a cache folder
// outside the repository. Each note plays the recorded key nearest to it in
// the velocity layer nearest to its velocity, resampled to its pitch and
// scaled to its velocity, and fades out after its end as a damper would
// stop the string. Files are read with libsndfile when a note first needs
// them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// A note for the sampler: key, velocity (1-127), and its span in seconds.
struct SampledNote {
  int key;
  int velocity;
  double start, end;
};

class PianoSampler {
 public:
  // Finds the sample files of the folder; false, with the reason, when it
  // has none.
  bool Open(const std::string& folder, std::string& error);
  // Renders the notes into `seconds` of mono samples at `rate`, peaking at
  // `peak` of full scale; false, with the reason, when a sample cannot be
  // read.
  bool Render(const std::vector<SampledNote>& notes, uint32_t rate, double seconds, double peak,
              std::vector<int16_t>& out, std::string& error);

  // The cache folder of the samples: TW_BENCH_PIANO, or
  // $XDG_CACHE_HOME (~/.cache) /tunewright-bench/salamander.
  static std::string DefaultFolder();

 private:
  struct Recording {
    std::string path;
    int key = 0, layer = 0;
    double rate = 0;
    std::vector<float> mono;  // read on first use, from the attack on
  };
  bool Read(Recording& r, std::string& error);
  Recording* Nearest(int key, int velocity);

  std::vector<Recording> recordings_;
};

// The key of a sample file's name ("A0v10.ogg" is 21, layer 10); false
// when the name is not one of a sample.
bool ParseSampleName(const std::string& name, int* key, int* layer);

}  // namespace bench
