// MP3 export through LAME (see mp3_export.h).
#include "audio_io/mp3_export.h"

#include <lame/lame.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "audio_io/audio_io_calls.h"
#include "audio_io/mp3_import.h"
#include "audio_io/playback_timebase.h"
#include "audio_io/wave_file.h"
#include "audio_io/wave_loader.h"
#include "audio_io/work_waves.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/progress.h"
#include "runtime/save_file.h"
#include "runtime/text.h"
#include "song/sample_blocks.h"
#include "song/save_state.h"
#include "song/song_model.h"
#include "song/waveview_calls.h"

namespace {

// Makes MP3 files by reading PCM from a wave or AIFF file and feeding it to LAME. SaveAsMp3
// chooses the source by a track flag: the song's rendered playback wave, or an AIFF file in a
// temporary folder. In each case a CMp3Encoder is set up from the source's format, writes its
// header and then encodes, in that order, inside saveMp3, which replaces the target only on
// success. g_audioStart carries the position of the first audio frame from the header step to the
// end of the encoding.
constexpr int32_t kMinMp3Rate = 44100;  // Hz; slower input is resampled to it
constexpr short kMsgProgressStart = 605;
constexpr short kMsgProgressEnd = 606;

lame_global_flags* gf(void* encoder) { return static_cast<lame_global_flags*>(encoder); }

// Where the MP3 audio frames begin (after an ID3v2 tag), for the encoder's
// own information frame written at the end.
long g_audioStart = 0;

void progressWithMessage(short id) {
  char16_t title[256];
  Msgs_Lookup(id, title, 256);
  OpenProgressDialog(title);
}

// Reads big-endian numbers: the bytes 00 00 AC 44 give 44100. The first byte is widened to
// unsigned before its shift by 24, which could overflow a signed int.
uint32_t be32(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

}  // namespace

// Returns 0 for ready; SaveAsMp3 gives up on any other value.
int InitLameEncDLL() { return 0; }

// A dataEnd of -1 sets no limit, so samples are read to the end of the file. newerInterface at 1
// selects the ID3 header and EncodeToMp3_New.
CMp3Encoder::CMp3Encoder()
    : encoder(nullptr), sampleCount(0), sampleRate(0), channels(0), bits(0), newerInterface(1), dataEnd(-1) {}

CMp3Encoder::~CMp3Encoder() {
  if (encoder) lame_close(gf(encoder));
}

// Returns 0, or -1 for a bad format or a LAME failure. It may be called again, as an earlier
// encoder is closed first. The sample count is per channel and may be 0; b is merely stored.
int CMp3Encoder::EncoderInit(int32_t rate, int32_t ch, int32_t samples, int32_t b) {
  if (rate <= 0 || ch < 1 || ch > 2 || samples < 0) return -1;
  sampleRate = rate;
  channels = ch;
  sampleCount = samples;
  bits = b;
  if (encoder) lame_close(gf(encoder));
  encoder = lame_init();
  if (!encoder) return -1;
  lame_set_num_samples(gf(encoder), static_cast<unsigned long>(samples));
  lame_set_in_samplerate(gf(encoder), rate);
  lame_set_num_channels(gf(encoder), ch);
  lame_set_mode(gf(encoder), ch == 1 ? MONO : JOINT_STEREO);
  // Input at 22050 Hz comes out at 44100 Hz, while 48000 Hz stays as it is.
  lame_set_out_samplerate(gf(encoder), rate < kMinMp3Rate ? kMinMp3Rate : rate);
  if (newerInterface) {
    // Stops LAME from putting tags into the stream by itself: WriteMp3Header fetches the ID3v2 tag
    // and notes where it ends. This has to be set before lame_init_params, which fixes the
    // settings.
    lame_set_write_id3tag_automatic(gf(encoder), 0);
    id3tag_init(gf(encoder));
    id3tag_add_v2(gf(encoder));
  }
  return lame_init_params(gf(encoder)) < 0 ? -1 : 0;
}

// Takes the format from the playback wave's settings and the length from the selection, or from
// the whole track when no selection is to be saved.
int CMp3Encoder::SetgfFromWavData() {
  float start = 0.0f, end = 0.0f;
  bool ranged = g_TQSaveSelection && Waveview_Calls().TQGetSelectedObjectTimeRange(&start, &end) && start >= 0.0f;
  const TunewrightTrack& t = TQCurrentTrack();
  // A selection shorter than half a block counts as none, and the whole track is used.
  if (ranged && end - start < t.sampleBlockDuration / 2) ranged = false;
  const uint32_t total = sampleFromSampleBlock(t.nSampleBlocks);
  const tWAVEFORMATEX& f = g_TQPlaybackFreqWaveInfo;
  // Zero channels or bits are replaced by 1 and 16, which also keeps the division below from
  // dividing by zero.
  const uint64_t r = f.samplesPerSec, c = f.channels ? f.channels : 1, b = f.bitsPerSample ? f.bitsPerSample : 16;
  const uint64_t from = ranged ? std::min<uint64_t>(total, static_cast<uint64_t>(start * r)) : 0;
  const uint64_t to = ranged ? std::min<uint64_t>(total, static_cast<uint64_t>(end * r)) : total;
  // Frames per channel. For 1.0 to 3.0 s at 44100 Hz in 16-bit stereo, from is 44100 and to is
  // 132300, so 2 * (264600 - 88200) / (2 * 2) = 88200.
  const uint64_t count = c * (to * b / 8 - from * b / 8) / (c * ((b + 7) / 8));
  return EncoderInit(static_cast<int32_t>(r), static_cast<int32_t>(c), static_cast<int32_t>(count), 16);
}

// Walks the chunks, so COMM and SSND may come in either order, and sets up the encoder from them.
// On success the file is left at the first sample, ready for EncodeToMp3.
int CMp3Encoder::SetgfFromAiffFile(FILE* aiff) {
  uint8_t head[12];
  if (File_ReadBytes(aiff, head, 12) != 0 || std::memcmp(head, "FORM", 4) != 0 || std::memcmp(head + 8, "AIFF", 4) != 0)
    return -1;
  // The size in the FORM header leaves out its own first 8 bytes.
  const int64_t formEnd = 8 + static_cast<int64_t>(be32(head + 4));
  bool haveComm = false, haveData = false;
  int64_t dataPosition = -1;
  uint32_t frames = 0;
  uint16_t ch = 0, size = 0;
  double rate = 0.0;
  for (int64_t position = 12; position + 8 <= formEnd;) {
    uint8_t ck[8];
    if (File_Seek(aiff, static_cast<long>(position)) || File_ReadBytes(aiff, ck, 8) != 0) break;
    const uint32_t ckSize = be32(ck + 4);
    // The 18 bytes hold the channels (2), the frame count (4), the sample size (2) and the rate as
    // an 80-bit extended number (10).
    if (std::memcmp(ck, "COMM", 4) == 0 && ckSize >= 18) {
      uint8_t comm[18];
      if (File_ReadBytes(aiff, comm, 18) != 0) return -1;
      ch = be16(comm);
      frames = be32(comm + 2);
      size = be16(comm + 6);
      rate = extftodbl(comm + 8);
      haveComm = true;
    } else if (std::memcmp(ck, "SSND", 4) == 0 && ckSize >= 8) {
      uint8_t ssnd[8];
      if (File_ReadBytes(aiff, ssnd, 8) != 0) return -1;
      // Skips the 8-byte chunk header, the 8 bytes of offset and block size, and the offset
      // itself. An SSND chunk at 54 with offset 0 and size 408 has its samples from 70 up to 54 +
      // 8 + 408 = 470.
      dataPosition = position + 16 + be32(ssnd);
      dataEnd = position + 8 + ckSize;
      haveData = true;
    }
    // AIFF chunks are padded to an even length: one of size 25 takes 8 + 25 + 1 = 34 bytes.
    position += 8 + static_cast<int64_t>(ckSize) + (ckSize & 1);
  }
  // Sound data may be absent only when the frame count is 0. Channel counts other than 1 and 2 are
  // turned down by EncoderInit.
  if (!haveComm || (!haveData && frames != 0) || rate < 1.0 || rate > 1e6) return -1;
  if (EncoderInit(static_cast<int32_t>(rate + 0.5), ch, static_cast<int32_t>(frames), size) != 0) return -1;
  if (dataPosition >= 0 && File_Seek(aiff, static_cast<long>(dataPosition))) return -1;
  return 0;
}

// Belongs between EncoderInit and EncodeToMp3, as the latter needs the g_audioStart set here.
int CMp3Encoder::WriteMp3Header(FILE* out) {
  g_audioStart = File_ReturnPos(out);
  if (!newerInterface || !encoder) return 0;
  std::vector<unsigned char> buffer(kMp3OutputBytes);
  const size_t n = lame_get_id3v2_tag(gf(encoder), buffer.data(), buffer.size());
  // For a buffer that is too small LAME returns the size needed and writes nothing, so a larger n
  // means there is no tag to write.
  if (n > 0 && n <= buffer.size()) File_WriteBytes(out, buffer.data(), static_cast<long>(n));
  g_audioStart = File_ReturnPos(out);
  return 0;
}

// Returns the number of frames read, 0 at the end and -1 for an unsupported format. Samples of
// every width are shifted up to the full range of a 32-bit int, which lame_encode_buffer_int
// expects.
int CMp3Encoder::readPcmSamples(int* left, int* right, int32_t b, FILE* in, int32_t bigEndian) {
  if (channels > 2 || channels < 1 || (b != 8 && b != 16 && b != 24 && b != 32)) return -1;
  const int bytes = b / 8;
  int64_t frames = kMp3FramesPerRead;
  // Keeps chunks that follow the samples from being encoded as sound.
  if (dataEnd >= 0) {
    const int64_t left_ = (dataEnd - File_ReturnPos(in)) / (bytes * channels);
    if (left_ < frames) frames = left_ < 0 ? 0 : left_;
  }
  std::vector<uint8_t> raw(static_cast<size_t>(frames) * bytes * channels);
  // File_ReadBytes returns the number of bytes it did not read, so a short read at the end still
  // yields its frames. The division below drops an incomplete last frame.
  const long got = static_cast<long>(raw.size()) - File_ReadBytes(in, raw.data(), static_cast<long>(raw.size()));
  const int n = static_cast<int>(got / (bytes * channels));
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < channels; ++c) {
      const uint8_t* s = &raw[(static_cast<size_t>(i) * channels + c) * bytes];
      uint32_t v = 0;
      if (b == 8) {
        // Wave bytes are unsigned, AIFF bytes signed.
        v = bigEndian ? static_cast<uint32_t>(s[0]) << 24 : static_cast<uint32_t>(s[0] ^ 0x80) << 24;
      } else {
        // Puts the bytes together from the most significant down: the little-endian pair 34 12
        // becomes 0x12 << 24 | 0x34 << 16 = 0x12340000.
        for (int k = 0; k < bytes; ++k) {
          const uint32_t byte = bigEndian ? s[k] : s[bytes - 1 - k];
          v |= byte << (24 - 8 * k);
        }
      }
      (c == 0 ? left : right)[i] = static_cast<int>(v);
    }
  // Clears a full read's worth whatever n is, so right needs room for kMp3FramesPerRead values.
  if (channels == 1) std::memset(right, 0, sizeof(int) * kMp3FramesPerRead);
  return n;
}

int CMp3Encoder::EncodeToMp3(FILE* in, FILE* out, int32_t b, int32_t bigEndian) {
  // The old way takes 16-bit samples in the machine's byte order and ignores bigEndian; the new
  // one handles 8 to 32 bits in either order.
  return newerInterface ? EncodeToMp3_New(in, out, b, bigEndian) : EncodeToMp3_Old(in, out, b, bigEndian);
}

int CMp3Encoder::EncodeToMp3_New(FILE* in, FILE* out, int32_t b, int32_t bigEndian) {
  if (!encoder) return -1;
  std::vector<int> left(kMp3FramesPerRead), right(kMp3FramesPerRead);
  std::vector<unsigned char> mp3(kMp3OutputBytes);
  int64_t done = 0;
  for (;;) {
    const int n = readPcmSamples(left.data(), right.data(), b, in, bigEndian);
    if (n < 0) return -1;
    if (n == 0) break;
    const int bytes =
        lame_encode_buffer_int(gf(encoder), left.data(), right.data(), n, mp3.data(), static_cast<int>(mp3.size()));
    // LAME holds samples back until a frame is full, so 0 bytes is a normal result and just a
    // negative one is an error.
    if (bytes < 0 || File_WriteBytes(out, mp3.data(), bytes)) return -1;
    done += n;
    // A sample count of 0 would divide by zero, so no progress is shown then.
    if (sampleCount > 0) UpdateProgressDialog(static_cast<int>(done * 100 / sampleCount));
  }
  // Drains the samples LAME still holds; without this the end of the sound would be missing.
  const int bytes = lame_encode_flush(gf(encoder), mp3.data(), static_cast<int>(mp3.size()));
  if (bytes < 0 || File_WriteBytes(out, mp3.data(), bytes)) return -1;
  // The encoder's information frame (delay and padding) replaces the
  // placeholder it wrote first, so that decoders drop the padding.
  const size_t tag = lame_get_lametag_frame(gf(encoder), mp3.data(), mp3.size());
  if (tag > 0 && tag <= mp3.size()) {
    // The end is remembered and returned to, so that the file position is not left in the middle
    // of the written frames.
    const long end = File_ReturnPos(out);
    if (File_Seek(out, g_audioStart) || File_WriteBytes(out, mp3.data(), static_cast<long>(tag)) || File_Seek(out, end))
      return -1;
  }
  return 0;
}

int CMp3Encoder::EncodeToMp3_Old(FILE* in, FILE* out, int32_t b, int32_t) {
  if (!encoder || b != 16 || channels < 1 || channels > 2) return -1;
  // Room for two channels even with mono input, because the interleaved call reads pairs. A mono
  // frame is sent with 0 on the right.
  std::vector<short> pcm(static_cast<size_t>(kMp3FramesPerRead) * 2);
  std::vector<short> raw(static_cast<size_t>(kMp3FramesPerRead) * channels);
  std::vector<unsigned char> mp3(kMp3OutputBytes);
  int64_t done = 0;
  for (;;) {
    const long want = static_cast<long>(raw.size() * 2);
    const long got = want - File_ReadBytes(in, raw.data(), want);
    const int n = static_cast<int>(got / (2 * channels));
    if (n <= 0) break;
    for (int i = 0; i < n; ++i) {
      pcm[2 * i] = raw[static_cast<size_t>(i) * channels];
      pcm[2 * i + 1] = channels == 2 ? raw[static_cast<size_t>(i) * 2 + 1] : 0;
    }
    const int bytes =
        lame_encode_buffer_interleaved(gf(encoder), pcm.data(), n, mp3.data(), static_cast<int>(mp3.size()));
    if (bytes < 0 || File_WriteBytes(out, mp3.data(), bytes)) return -1;
    done += n;
    if (sampleCount > 0) UpdateProgressDialog(static_cast<int>(done * 100 / sampleCount));
  }
  const int bytes = lame_encode_flush(gf(encoder), mp3.data(), static_cast<int>(mp3.size()));
  return bytes < 0 || File_WriteBytes(out, mp3.data(), bytes) ? -1 : 0;
}

namespace {

// Encodes into mp3Path through the one whole-or-nothing save: encode gets
// the open temporary file and returns 0 when every frame was written. Any
// failure keeps the file that was there and is reported once, with the
// path and the system's reason; the result is 0 or -1.
int saveMp3(const char16_t* mp3Path, const std::function<int(FILE*)>& encode) {
  const FileSaveResult saved = File_SaveReplacing(mp3Path, [&](FILE* out) { return encode(out) == 0; });
  if (saved.saved()) return 0;
  File_ReportSaveFailure(kMsgSoundSaveFailed, mp3Path, saved);
  return -1;
}

}  // namespace

// Opens the wave twice: first as a wave file for its format and the place of its samples, then as
// a plain file to read them from there.
int SaveAsMp3FromWavFile(const char16_t* wavePath, const char16_t* mp3Path) {
  progressWithMessage(kMsgMp3ExportProgress);
  const int result = saveMp3(mp3Path, [wavePath](FILE* out) {
    tWAVEIOCB wave;
    if (wioFileOpen(&wave, wavePath, 0) != 0) return -1;
    // Copied out before the close, so that nothing is read through wave afterwards.
    const tWAVEFORMATEX f = *wave.format;
    const uint32_t dataOffset = wave.dataOffset, dataBytes = wave.dataBytes;
    wioFileClose(&wave);
    // Only integer PCM can be handed to the encoder as it is read here.
    if (f.formatTag != kWaveFormatPCM || f.channels == 0 || f.bitsPerSample == 0) return -1;
    // Frames, not bytes: 400 bytes of 16-bit stereo give 3200 / 32 = 100. The product is 64 bits
    // wide, as the size in bits can exceed 32.
    const uint64_t count = static_cast<uint64_t>(dataBytes) * 8 / (f.channels * f.bitsPerSample);
    CMp3Encoder encoder;
    if (encoder.EncoderInit(static_cast<int32_t>(f.samplesPerSec), f.channels, static_cast<int32_t>(count),
                            f.bitsPerSample) != 0)
      return -1;
    encoder.WriteMp3Header(out);
    FILE* in = File_Open(wavePath, kFileAccessRead, false, 0);
    int encoded = -1;
    if (in && !File_Seek(in, static_cast<long>(dataOffset))) {
      encoder.dataEnd = static_cast<int64_t>(dataOffset) + dataBytes;
      encoded = encoder.EncodeToMp3(in, out, f.bitsPerSample, 0);
    }
    if (in) File_Close(in);
    return encoded;
  });
  CloseProgressDialog();
  return result;
}

int SaveTQMp3FromAiff(const char16_t* aiffPath, const char16_t* mp3Path) {
  progressWithMessage(kMsgMp3ExportProgress);
  const int result = saveMp3(mp3Path, [aiffPath](FILE* out) {
    FILE* in = File_Open(aiffPath, kFileAccessRead, false, 0);
    if (!in) return -1;
    CMp3Encoder encoder;
    int encoded = -1;
    if (encoder.SetgfFromAiffFile(in) == 0) {
      encoder.WriteMp3Header(out);
      // The 1 marks the samples as big-endian, as AIFF stores them.
      encoded = encoder.EncodeToMp3(in, out, encoder.bits, 1);
    }
    File_Close(in);
    return encoded;
  });
  CloseProgressDialog();
  return result;
}

int SaveFromWaveData(const char16_t* mp3Path) {
  // The song's playback wave is rendered into "TEMP.fw" first.
  if (!AudioIo_Calls().SaveWaveFile(nullptr)) {
    File_ReportSaveFailure(kMsgSoundSaveFailed, mp3Path, FileSaveResult{FileSaveFailure::WriterFailed, 0});
    return -1;
  }
  const int result = saveMp3(mp3Path, [](FILE* out) {
    CMp3Encoder encoder;
    if (encoder.SetgfFromWavData() != 0) return -1;
    encoder.WriteMp3Header(out);
    // Held until encoding is over, so that other users of this lock cannot change the work wave
    // while it is read.
    NTLockGuard hold(TQAccessWaveFileMutex);
    char16_t temp[kPathMax];
    TQWorkWavePath(temp, true, 0);
    // Paired with encodeTQWaveFile below. The early return above comes before this call, and
    // failures after it still reach the second one, so the work wave is always put back.
    unencodeTQWaveFile(true);
    int encoded = -1;
    tWAVEIOCB wave;
    if (wioFileOpen(&wave, temp, 0) == 0) {
      const uint32_t dataOffset = wave.dataOffset, dataBytes = wave.dataBytes;
      // The width comes from the file itself, since SetgfFromWavData sets up the encoder with a
      // fixed 16.
      const uint16_t b = wave.format->bitsPerSample;
      wioFileClose(&wave);
      FILE* in = File_Open(temp, kFileAccessRead, false, 0);
      if (in && !File_Seek(in, static_cast<long>(dataOffset))) {
        encoder.dataEnd = static_cast<int64_t>(dataOffset) + dataBytes;
        progressWithMessage(kMsgMp3ExportProgress);
        encoded = encoder.EncodeToMp3(in, out, b, 0);
      }
      if (in) File_Close(in);
    }
    encodeTQWaveFile(true);
    return encoded;
  });
  CloseProgressDialog();
  return result;
}

// Returns 0 or -1. Failures are reported on the way, so the caller has no need to report them
// again.
int SaveAsMp3(const char16_t* mp3Path) {
  // The chosen file is only ever replaced whole: nothing deletes it first.
  if (InitLameEncDLL() != 0) {
    File_ReportSaveFailure(kMsgSoundSaveFailed, mp3Path, FileSaveResult{FileSaveFailure::WriterFailed, 0});
    return -1;
  }
  if (!(TQCurrentTrack().flags & kTQTrackNoHiresTable)) return SaveFromWaveData(mp3Path);

  // A live-driver track: its MIDI movie's sound, through an AIFF file.
  char16_t start[256], end[256];
  Msgs_Lookup(kMsgProgressStart, start, 256);
  Msgs_Lookup(kMsgProgressEnd, end, 256);
  const std::u16string title = std::u16string(start) + Str_LeafName(mp3Path) + end;
  OpenProgressDialog(title.c_str());
  char16_t folder[kPathMax], aiff[kPathMax], movie[kPathMax];
  MakeMusicPagesFileName(folder, u"TDir");
  if (!File_Exists(folder)) File_NewDir(folder);
  MakeMusicPagesFileName(aiff, u"TDir:tempmid.aiff");
  MakeMusicPagesFileName(movie, u"TDir:tempmid.mov");
  // Files left from an earlier export are removed, so that an old AIFF cannot pass for the new
  // one.
  for (const char16_t* p : {aiff, movie})
    if (File_Exists(p)) File_Delete(p);
  const bool saved = AudioIo_Calls().SaveQTMScoreFile(movie);
  CloseProgressDialog();
  if (!saved) {
    File_ReportSaveFailure(kMsgSoundSaveFailed, mp3Path, FileSaveResult{FileSaveFailure::WriterFailed, 0});
    return -1;
  }
  return SaveTQMp3FromAiff(aiff, mp3Path);
}
