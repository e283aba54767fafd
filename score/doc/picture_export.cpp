// Picture, movie and sound exports (see picture_export.h).
#include "score/doc/picture_export.h"

#include <sndfile.h>

#include <cstdlib>
#include <string>

#include "FileExporting/score_export.h"
#include "audio_io/movie_export.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/graphics/sprites.h"
#include "runtime/save_file.h"
#include "runtime/text.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/save_commands.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_calls.h"
#include "score/doc/score_document.h"

// Writes the shown page's image or the score to a file and remembers the target path once that has
// worked. Images go from openScan straight to a sprite writer. Movie and sound exports first write
// a temporary MIDI file, which is then converted; for sound it is rendered to samples that
// WriteAIFFFile stores. Each export returns at its first failure, before the path is copied, so
// the remembered paths belong to exports that succeeded.
char16_t TIFFileChecked[kPathMax], QTMFileChecked[kPathMax], AIFFileChecked[kPathMax];
char16_t BmpFileChecked[kPathMax];

namespace {

constexpr short kMsgMovieMidi = 611;
constexpr short kMsgMovieFile = 612;
constexpr short kMsgMovieConvert = 613;
constexpr short kMsgSoundFailed = 1186;

bool Exists(const char16_t* path) {
  FILE* f = Uni_fopen(path, u"rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// The temporary MIDI file of an export, written for playback.
bool WriteTemporaryMIDI(const char16_t* name, char16_t* out) {
  MakeMusicPagesFileName(out, name);
  // Clearing a leftover from an earlier export means that the file SaveQTMFile looks for
  // afterwards can only come from this run.
  if (Exists(out)) Uni_remove(out);
  return Score_Calls().SaveMIDIFile(out, nullptr, nullptr, nullptr, true);
}

}  // namespace

bool SaveTIFFFile(const char16_t* path) {
  sprite_areainfo* image = openScan.altImage ? openScan.altImage : openScan.image;
  if (!image || !path) return false;
  // The sprite writers return null on success and otherwise an error whose text is shown.
  if (sp_error* e = Sprite_SaveTIFF(reinterpret_cast<sprite_area*>(image), path)) {
    Error_Report(0, e->errmess);
    return false;
  }
  Uni_strncpy(TIFFileChecked, path, kPathMax);
  Uni_strncpy(tiffPath, path, kPathMax);
  return true;
}

namespace {

// The page image (not its black-and-white form) written by a sprite
// writer; the path recorded as the BMP writers' when it was written.
bool SavePageImage(const char16_t* path, sp_error* (*write)(sprite_area*, const char16_t*)) {
  if (!openScan.image || !path) return false;
  if (sp_error* e = write(reinterpret_cast<sprite_area*>(openScan.image), path)) {
    Error_Report(0, e->errmess);
    return false;
  }
  Uni_strncpy(BmpFileChecked, path, kPathMax);
  Uni_strncpy(bmpPath, path, kPathMax);
  return true;
}

}  // namespace

bool SaveBMPFile(const char16_t* path) { return SavePageImage(path, Sprite_Save); }
bool SavePICTFile(const char16_t* path) { return SavePageImage(path, Sprite_SavePict); }

bool SaveQTMFile(const char16_t* path) {
  char16_t midi[kPathMax] = {};
  if (!WriteTemporaryMIDI(u"MIDI_QTM", midi)) return false;
  if (!Exists(midi)) {
    Msgs_Report(0, kMsgMovieMidi);
    return false;
  }
  // Noted before the file is made, so that a failed conversion deletes only a target this call
  // created and leaves an existing movie in place.
  const bool created = !Exists(path);
  if (created) {
    if (FILE* f = File_Open(path, kFileAccessWrite, true, 0)) {
      File_Close(f);
    } else {
      Msgs_Report(0, kMsgMovieFile);
      return false;
    }
  }
  if (!ConvertFileToMovieFile(midi, path)) {
    if (created) Uni_remove(path);  // no empty movie left behind
    Msgs_Report(0, kMsgMovieConvert);
    return false;
  }
  // An export: the score itself stays unsaved until a score document is.
  Uni_strncpy(QTMFileChecked, path, kPathMax);
  copyFilenameOnlyTo(qtmPath, path);
  return true;
}

bool SaveAIFFFile(const char16_t* path) {
  // The MIDI writer takes these settings from globals. They are put back straight after the write
  // and before its result is tested, so a failure does not leave the user's choices changed.
  const bool optimise = OptimiseMIDIForPlayback, oneVoice = OneVoicePerMIDITrack;
  OptimiseMIDIForPlayback = true;
  OneVoicePerMIDITrack = false;
  char16_t midi[kPathMax] = {};
  const bool written = WriteTemporaryMIDI(u"MIDI_AIFF", midi);
  OptimiseMIDIForPlayback = optimise;
  OneVoicePerMIDITrack = oneVoice;
  if (!written) return false;
  if (!ConvertMIDIToAIFF(midi, path)) return false;
  Uni_strncpy(AIFFileChecked, path, kPathMax);
  copyFilenameOnlyTo(aiffPath, path);
  return true;
}

bool ConvertMIDIToAIFF(const char16_t* midiPath, const char16_t* aiffPath) {
  int16_t* samples = nullptr;
  int64_t frames = 0;
  int rate = 0;
  // Rendering has to come first, as it supplies the samples, the frame count and the rate. The
  // samples are written as two channels, so one frame is a pair of values.
  bool ok =
      RenderMIDIFileToSamples(midiPath, &samples, &frames, &rate) && WriteAIFFFile(aiffPath, samples, frames, 2, rate);
  // The caller owns the rendered buffer. It starts as null, so freeing it is also right when
  // rendering produced none.
  std::free(samples);
  if (!ok) Msgs_Report(0, kMsgSoundFailed);
  return ok;
}

bool WriteAIFFFile(const char16_t* path, const int16_t* samples, int64_t frames, int channels, int rate) {
  // Null samples are accepted only with zero frames, which gives a sound file without any sound.
  if (!path || (!samples && frames > 0) || frames < 0 || channels < 1 || channels > 8 || rate < 1000 || rate > 384000)
    return false;
  // libsndfile writes through the temporary file's descriptor, which the
  // save closes after it: the target is replaced only by a whole file.
  return File_SaveReplacing(path,
                            [&](FILE* stream) {
                              SF_INFO info{};
                              info.samplerate = rate;
                              info.channels = channels;
                              info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
                              // SF_FALSE tells libsndfile to leave the descriptor open in
                              // sf_close, because it belongs to stream.
                              SNDFILE* f = sf_open_fd(::fileno(stream), SFM_WRITE, &info, SF_FALSE);
                              if (!f) return false;
                              const bool written = sf_writef_short(f, samples, frames) == frames;
                              // sf_close stands first so that the handle is released after a short
                              // write too; it returns 0 on success.
                              return sf_close(f) == 0 && written;
                            })
      .saved();
}
