// MP3 import through mpg123 (see mp3_import.h).
#include "audio_io/mp3_import.h"

#include <mpg123.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio_io/sound_import.h"
#include "audio_io/wave_loader.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/progress.h"
#include "runtime/text.h"

namespace {

// Turns an MP3, or a share of its bytes, into a temporary 16-bit wave and hands that to the wave
// loader. One decoder handle serves two passes: GetMp3Info opens the file by path to learn its
// rate and duration and closes it, then LoadMp3FromFile reopens the handle as a feed and pushes in
// bytes it reads itself. Mp3ByteSpan joins the passes, since it needs the duration from the first
// to choose the bytes for the second. The song is touched only after the finished wave has been
// closed and checked.
constexpr long kInputPiece = 16384;     // MP3 bytes fed at a time
constexpr size_t kOutputPiece = 32768;  // decoded bytes asked for at a time
// The total that writeHeader writes: 12 bytes of RIFF and WAVE tags, 26 for the fmt chunk with its
// 18-byte body, and 8 of data chunk header.
constexpr uint32_t kHeaderBytes = 46;

std::u16string progressTitle(const char16_t* path) {
  char16_t start[256], end[256];
  Msgs_Lookup(kMsgProgressTitleStart, start, 256);
  Msgs_Lookup(kMsgProgressTitleEnd, end, 256);
  return std::u16string(start) + Str_LeafName(path) + end;
}

// Only signed 16-bit output, at every rate the decoder offers.
void force16Bit(mpg123_handle* h) {
  // A new handle accepts other encodings too, so the list is emptied before the 16-bit entries are
  // added.
  mpg123_format_none(h);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i) mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
}

// Fills in the header space once the sample count is known. fileLength includes the header and
// must be at least 46, or the data size wraps: 1046 gives a RIFF size of 1038 and a data size of
// 1000.
void writeHeader(FILE* out, uint32_t fileLength, uint16_t channels, uint32_t rate) {
  File_Seek(out, 0);
  File_WriteBytes(out, "RIFF", 4);
  File_Write32(out, fileLength - 8);
  File_WriteBytes(out, "WAVEfmt ", 8);
  File_Write32(out, 18);
  File_Write16(out, 1);
  File_Write16(out, channels);
  File_Write32(out, rate);
  File_Write32(out, rate * channels * 2);
  File_Write16(out, channels * 2);
  File_Write16(out, 16);
  File_Write16(out, 0);
  File_WriteBytes(out, "data", 4);
  File_Write32(out, fileLength - kHeaderBytes);
}

}  // namespace

int InitMpgDLL() { return 0; }

// The mantissa holds its leading 1 explicitly in bit 63, hence the extra 63 taken from the
// exponent. Bytes 40 0E AC 44 followed by zeros give exponent 16398, so the mantissa is scaled by
// 2 to the power of -48 and the result is 44100.
double extftodbl(const uint8_t v[10]) {
  const int exponent = ((v[0] & 0x7F) << 8) | v[1];
  uint64_t mantissa = 0;
  for (int i = 2; i < 10; ++i) mantissa = (mantissa << 8) | v[i];
  if (exponent == 0 && mantissa == 0) return 0.0;
  const double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return (v[0] & 0x80) ? -value : value;
}

// Only counts samples and touches no buffer: 4096 bytes at 16 bits give 2048, whatever the channel
// count. Widths below 8 answer 0, which also avoids dividing by zero.
int32_t CopySamples(uint8_t*, int32_t, int32_t bytes, int32_t bits, int32_t) {
  return bits >= 8 ? bytes / (bits / 8) : 0;
}

void Mp3Opening_ErrorReport(void* handle, int code) {
  if (code == -2) {
    char16_t text[512];
    UniLoadString(hInst, kMsgMp3DecodeFailed, text, 256);
    std::u16string message(text);
    // The decoder's reason when it has one; a file it read without an
    // error but found no sound in gets ours instead of "No error".
    const int error = handle ? mpg123_errcode(static_cast<mpg123_handle*>(handle)) : MPG123_OK;
    if (error != MPG123_OK) {
      const char* reason = mpg123_plain_strerror(error);
      // Going through unsigned char keeps bytes above 127 from being sign-extended into wrong
      // UTF-16 units.
      for (const char* c = reason; c && *c; ++c) message.push_back(static_cast<unsigned char>(*c));
    } else {
      UniLoadString(hInst, kMsgMp3NoSound, text, 256);
      message += text;
    }
    Error_Report(0, message.c_str());
  } else if (code == -3) {
    Msgs_Report(0, kMsgMp3DecoderMissing);
  }
}

// Assumes bytes are spread evenly over time, so the cut is approximate when the bit rate varies.
// For 4,000,000 bytes lasting 200 seconds, 50 to 100 seconds gives bytes 1,000,000 to 2,000,000.
void Mp3ByteSpan(float start, float end, float duration, int64_t length, int64_t* from, int64_t* to) {
  *from = 0;
  *to = length;
  // The duration comes from the file: without one the whole file is read,
  // and each offset is kept to the file before it converts.
  if (!(duration > 0.0f) || length <= 0) return;
  auto offset = [&](float seconds) {
    const double at = static_cast<double>(seconds) / duration * static_cast<double>(length);
    return at >= static_cast<double>(length) ? length : static_cast<int64_t>(at);
  };
  // A start at or past the duration is ignored, and reading then begins at byte 0.
  if (start > 0 && start < duration) *from = offset(start);
  if (end > 0) *to = offset(end);
  // An end before the start leaves an empty span; LoadMp3FromFile then decodes nothing and reports
  // -2.
  if (*to < *from) *to = *from;
}

int GetMp3Info(void* handle, const char* posixPath, MP3INFO* info) {
  auto* h = static_cast<mpg123_handle*>(handle);
  *info = MP3INFO{0.0f, 0, 16, 0, 0, 0, 0};
  if (mpg123_open(h, posixPath) != MPG123_OK) return -2;
  int result = -2;
  mpg123_seek_frame(h, 0, SEEK_SET);
  unsigned char* audio = nullptr;
  size_t bytes = 0;
  off_t frame = 0;
  int status;
  // Frames are decoded until the decoder announces the format; an error or the end of the stream
  // also stops the loop and leaves the result at -2.
  do status = mpg123_decode_frame(h, &frame, &audio, &bytes);
  while (status == MPG123_OK);
  if (status == MPG123_NEW_FORMAT) {
    long rate = 0;
    int channels = 0, encoding = 0;
    mpg123_getformat(h, &rate, &channels, &encoding);
    info->sampleRate = static_cast<int32_t>(rate);
    info->channels = channels;
    mpg123_frameinfo fi{};
    if (mpg123_info(h, &fi) == MPG123_OK && fi.mode == MPG123_M_MONO) {
      info->monoField1 = fi.layer;
      info->monoField2 = fi.bitrate;
    }
    const off_t length = mpg123_length(h);
    // The length is in samples per channel, so 441000 at 44100 Hz is 10 seconds. An unknown length
    // gives 0, which makes Mp3ByteSpan take the whole file.
    info->duration = rate > 0 && length > 0 ? static_cast<float>(length) / rate : 0.0f;
    result = rate > 0 ? 0 : -2;
  }
  mpg123_close(h);
  return result;
}

int GetMp3FileInfo(FILE* file, void* handle, MP3INFO* info) {
  auto* h = static_cast<mpg123_handle*>(handle);
  *info = MP3INFO{0.0f, 0, 16, 0, 0, 0, 0};
  info->fileLength = File_ReadExtent(file);
  if (mpg123_open_feed(h) != MPG123_OK) return 254;
  std::vector<unsigned char> input(kInputPiece);
  // File_ReadBytes answers the bytes it did not read, so the difference is what arrived; a file
  // shorter than the piece is fine.
  const long got = kInputPiece - File_ReadBytes(file, input.data(), kInputPiece);
  std::vector<unsigned char> output(kOutputPiece);
  size_t done = 0;
  int result = 254;
  if (mpg123_decode(h, input.data(), static_cast<size_t>(got), output.data(), output.size(), &done) ==
      MPG123_NEW_FORMAT) {
    long rate = 0;
    int channels = 0, encoding = 0;
    mpg123_getformat(h, &rate, &channels, &encoding);
    info->sampleRate = static_cast<int32_t>(rate);
    info->channels = channels;
    const off_t length = mpg123_length(h);
    info->duration = rate > 0 && length > 0 ? static_cast<float>(length) / rate : 0.0f;
    result = 0;
  }
  mpg123_close(h);
  // Rewinds so that the caller can read the file from its beginning.
  File_Seek(file, 0);
  return result;
}

int LoadMp3FromFile(const char16_t* path, float start, float end) {
  const std::string posix = Filename_SemiPosixToPosix(path);
  if (InitMpgDLL() != 0 || mpg123_init() != MPG123_OK) {
    Mp3Opening_ErrorReport(nullptr, -3);
    return -3;
  }
  int error = 0;
  mpg123_handle* h = mpg123_new(nullptr, &error);
  if (!h) {
    Mp3Opening_ErrorReport(nullptr, -2);
    mpg123_exit();
    return -2;
  }
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  // Must precede the first opening, because the format is settled from the handle's list of
  // accepted ones.
  force16Bit(h);
  MP3INFO info;
  int result = GetMp3Info(h, posix.c_str(), &info);
  FILE* mp3 = nullptr;
  FILE* out = nullptr;
  char16_t wavePath[kPathMax] = {};
  const std::u16string title = progressTitle(path);
  bool dialog = false;
  do {
    if (result != 0) break;
    mp3 = File_Open(path, kFileAccessRead, false, 0);
    if (!mp3) {
      result = -1;
      break;
    }
    const int64_t length = File_ReadExtent(mp3);
    g_TQOpenFileStartTime = start > 0 ? start : 0.0f;
    g_TQOpenFileDuration = info.duration;
    g_TQOpenFileEndTime = end;
    int64_t from = 0, to = length;
    Mp3ByteSpan(start, end, info.duration, length, &from, &to);

    Hourglass_On();
    OpenProgressDialog(title.c_str());
    dialog = true;
    TQImportWavePath(wavePath, path);
    if (File_Exists(wavePath)) File_Delete(wavePath);
    out = File_Open(wavePath, kFileAccessWrite, false, 0);
    if (!out) {
      result = -1;
      break;
    }
    // Reserves the header's place with zeros; the sizes are known only after decoding, when
    // writeHeader overwrites them.
    const uint8_t zeros[kHeaderBytes] = {};
    File_WriteBytes(out, zeros, kHeaderBytes);
    if (mpg123_open_feed(h) != MPG123_OK) {
      result = -2;
      break;
    }
    // The offset may fall inside a frame; the decoder looks for the next frame header by itself.
    File_Seek(mp3, static_cast<long>(from));
    std::vector<unsigned char> input(kInputPiece);
    std::vector<unsigned char> output(kOutputPiece);
    long rate = 0;
    int channels = 0;
    uint64_t written = 0;
    int64_t consumed = 0;
    // Takes a (new) output format: the first fixes the wave's; a change
    // later cannot be held in one wave.
    auto takeFormat = [&]() {
      long r = 0;
      int c = 0, e = 0;
      mpg123_getformat(h, &r, &c, &e);
      if (e != MPG123_ENC_SIGNED_16) return false;
      // A rate of 0 means no format has been taken yet. After 44100 Hz stereo, a switch to 48000
      // Hz answers false and ends the import with -2.
      if (rate == 0) {
        rate = r;
        channels = c;
        return true;
      }
      return r == rate && c == channels;
    };
    while (result == 0 && consumed < to - from) {
      const long want = static_cast<long>(std::min<int64_t>(kInputPiece, to - from - consumed));
      const long got = want - File_ReadBytes(mp3, input.data(), want);
      if (got <= 0) break;
      consumed += got;
      size_t done = 0;
      int status = mpg123_decode(h, input.data(), static_cast<size_t>(got), output.data(), output.size(), &done);
      // One piece of input can decode to more than the output buffer holds, so the decoder is
      // called again without input until it asks for more.
      for (;;) {
        // The format may have been settled already by the first
        // look at the file, in which case no new-format signal comes.
        if ((status == MPG123_NEW_FORMAT || (rate == 0 && done > 0)) && !takeFormat()) {
          result = -2;
          break;
        }
        if (status == MPG123_ERR) {
          result = -2;
          break;
        }
        if (done) {
          if (File_WriteBytes(out, output.data(), static_cast<long>(done))) {
            result = -1;
            break;
          }
          written += done;
        }
        if (status == MPG123_NEED_MORE || status == MPG123_DONE) break;
        status = mpg123_decode(h, nullptr, 0, output.data(), output.size(), &done);
      }
      UpdateProgressDialog(static_cast<int>(consumed * 100 / std::max<int64_t>(1, to - from)));
    }
    if (result != 0) break;
    // Wave sizes are 32-bit fields, so a decoded file that would pass 4 GB is refused, as is one
    // without sound.
    if (rate == 0 || written == 0 || written + kHeaderBytes > 0xFFFFFFFFull) {
      result = -2;
      break;
    }
    writeHeader(out, static_cast<uint32_t>(written + kHeaderBytes), static_cast<uint16_t>(channels == 2 ? 2 : 1),
                static_cast<uint32_t>(rate));
  } while (false);
  // Closing can fail while writing out buffered data, which spoils the wave; an earlier failure
  // keeps its own code.
  if (out && File_Close(out) != nullptr && result == 0) result = -1;
  if (mp3) File_Close(mp3);
  // Has to come before the handle is deleted, since the reason is read from it.
  if (result == -2) Mp3Opening_ErrorReport(h, -2);
  mpg123_close(h);
  mpg123_delete(h);
  mpg123_exit();
  // Set only once the dialog and wait cursor are up, so failures before that point do not take
  // down what was never shown.
  if (dialog) {
    Hourglass_Off();
    CloseProgressDialog();
  }
  if (result == -1) Msgs_Report(0, kMsgImportFailed);
  if (result != 0) return result;
  // The decoded wave is checked before the song is replaced.
  const short refusal = TQCheckWaveformFile(wavePath);
  if (refusal != 0) {
    Msgs_Report(0, refusal);
    return -1;
  }
  if (!LoadWaveformFilePre(true)) return 0;
  LoadWaveformFile(wavePath);
  return 0;
}
