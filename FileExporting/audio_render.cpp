// The score's audio export renders the MIDI file that the score's MIDI
// writer made with the General MIDI synthesiser, off-line and as fast as
// it can (see score_export.h).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FileExporting/score_export.h"
#include "platform/midi_synth.h"
#include "runtime/paths.h"

namespace {

constexpr int kRenderRate = 44100;
// The last notes ring out this long after the file's end.
constexpr double kTailSeconds = 2.0;
// A score plays for less than this; a damaged file is cut off there.
constexpr double kLongestRender = 4.0 * 60.0 * 60.0;

}  // namespace

bool RenderMIDIFileToSamples(const char16_t* midiPath, int16_t** samples, int64_t* frames, int* rate) {
  if (!midiPath || !samples || !frames || !rate) return false;
  *samples = nullptr;
  *frames = 0;
  const std::string path = Filename_SemiPosixToPosix(midiPath);
  std::vector<int16_t> rendered;
  std::string error;  // the caller tells the user that no sound could be made
  if (path.empty() ||
      !midisynth::RenderFile(midisynth::kDefaultSoundFont, path, kRenderRate, kTailSeconds, kLongestRender, rendered,
                             error))
    return false;
  auto* out = static_cast<int16_t*>(std::malloc(std::max<size_t>(1, rendered.size()) * sizeof(int16_t)));
  if (!out) return false;
  if (!rendered.empty()) std::memcpy(out, rendered.data(), rendered.size() * sizeof(int16_t));
  *samples = out;
  *frames = static_cast<int64_t>(rendered.size() / 2);
  *rate = kRenderRate;
  return true;
}
