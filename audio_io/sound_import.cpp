// AIFF and audio CD import (see sound_import.h).
#include "audio_io/sound_import.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/track.h>

#include <cmath>
#include <string>

#include "audio_io/wave_loader.h"
#include "platform/aiff_import.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/progress.h"
#include "runtime/text.h"

namespace {

// Must stay in falling order, because TQExportRateForSource takes the first rate that doesn't
// exceed the source.
constexpr double kStandardRates[] = {48000, 44100, 32000, 22254.54545, 22050, 16000, 11127.27273, 11025, 8000};
constexpr uint32_t kCDSectorBytes = 2352;  // audio sector
constexpr uint32_t kCDSectorsPerSecond = 75;
constexpr uint32_t kCDSectorsPerRead = 20;

std::u16string progressTitle(const char16_t* path) {
  char16_t start[256], end[256];
  Msgs_Lookup(kMsgProgressTitleStart, start, 256);
  Msgs_Lookup(kMsgProgressTitleEnd, end, 256);
  return std::u16string(start) + Str_LeafName(path) + end;
}

// The leaf name without its extension, made safe as one file name.
std::u16string safeStem(const char16_t* path) {
  // The name may end up beside a colon-separated folder, so separators and control characters
  // become underscores: "song: one.aiff" gives "song_ one". A dot in first place isn't taken as
  // the start of an extension.
  std::u16string leaf(Str_LeafName(path));
  const size_t dot = leaf.rfind(u'.');
  if (dot != std::u16string::npos && dot > 0) leaf.resize(dot);
  for (char16_t& c : leaf)
    if (c == u':' || c == u'/' || c == u'\\' || c < 0x20) c = u'_';
  if (leaf.empty() || leaf == u"." || leaf == u"..") leaf = u"import";
  return leaf;
}

// Tests by doing: any earlier file at the path is deleted and an empty one is left in its place.
// The close must succeed too, since a write error can surface there.
bool proveWritable(const char16_t* path) {
  if (File_Exists(path)) File_Delete(path);
  FILE* f = File_Open(path, kFileAccessWrite, false, 0);
  if (!f) return false;
  return File_Close(f) == nullptr;
}

// Writes the 44-byte PCM header in one pass, so the caller must know the data size beforehand.
void writeWaveHeader(FILE* f, uint32_t dataBytes, uint16_t channels, uint32_t rate, uint16_t bits) {
  File_WriteBytes(f, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
  File_Write32(f, dataBytes + 36);
  File_WriteBytes(f, "WAVEfmt ", 8);
  File_Write32(f, 16);
  File_Write16(f, 1);
  File_Write16(f, channels);
  File_Write32(f, rate);
  File_Write32(f, rate * channels * bits / 8);
  File_Write16(f, channels * bits / 8);
  File_Write16(f, bits);
  File_WriteBytes(f, "data", 4);
  File_Write32(f, dataBytes);
}

}  // namespace

// Picks the highest listed rate not above the source, cut to a whole number: 96000 gives 48000,
// 12000 gives 11127. Below 8000 the result is 0, which LoadAIFFFile treats as a refusal.
uint32_t TQExportRateForSource(double sourceRate) {
  // A damaged header's infinite rate has no sound to convert.
  if (!std::isfinite(sourceRate)) return 0;
  for (double rate : kStandardRates)
    if (rate <= sourceRate) return static_cast<uint32_t>(rate);
  return 0;
}

uint32_t TQExportBitsForSource(uint32_t sourceBits) { return sourceBits == 8 || sourceBits == 16 ? sourceBits : 16; }

// The buffer must hold kPathMax characters; a longer path is cut to leave room for the terminator.
// Sources with the same stem share one wave path, so a later import replaces the earlier wave.
void TQImportWavePath(char16_t* out, const char16_t* source) {
  char16_t folder[kPathMax];
  MakeMusicPagesFileName(folder, u"TDir");
  if (!File_Exists(folder)) File_NewDir(folder);
  const std::u16string path = std::u16string(folder) + u":" + safeStem(source) + u".wav";
  const size_t n = path.size() < kPathMax - 1 ? path.size() : kPathMax - 1;
  path.copy(out, n);
  out[n] = 0;
}

int LoadAIFFFile(const char16_t* path) {
  const std::u16string title = progressTitle(path);
  char16_t wavePath[kPathMax];
  TQImportWavePath(wavePath, path);
  if (!proveWritable(wavePath)) {
    Msgs_Report(0, kMsgImportFailed);
    return -1;
  }
  const std::string source = Filename_SemiPosixToPosix(path);
  SoundFileInfo info;
  int result = Sound_ReadInfo(source.c_str(), &info);
  const uint32_t rate = result == 0 ? TQExportRateForSource(info.sampleRate) : 0;
  // An unsupported rate fails like an unreadable file. This also guarantees a nonzero sample rate
  // for the division below.
  if (result == 0 && rate == 0) result = kSoundBadArgument;
  if (result != 0) {
    Msgs_Report(0, kMsgImportFailed);
    return result;
  }
  // Set only once the source is accepted, so a refused file leaves these values alone.
  g_TQOpenFileStartTime = 0.0f;
  g_TQOpenFileEndTime = -1.0f;
  // Whole seconds only: 100000 frames at 44100 Hz count as 2.
  g_TQOpenFileDuration = static_cast<float>(static_cast<uint64_t>(info.frames / info.sampleRate));

  // The wave is made and checked before the song is touched.
  Hourglass_On();
  OpenProgressDialog(title.c_str());
  UpdateProgressDialog(40);
  result = Sound_ExportWave(source.c_str(), Filename_SemiPosixToPosix(wavePath).c_str(),
                            TQExportBitsForSource(info.bitsPerChannel), rate, 0, info.frames);
  UpdateProgressDialog(100);
  Hourglass_Off();
  CloseProgressDialog();
  if (result != 0) {
    Msgs_Report(0, kMsgImportFailed);
    return result;
  }
  // A nonzero result is itself the message number to report.
  const short refusal = TQCheckWaveformFile(wavePath);
  if (refusal != 0) {
    Msgs_Report(0, refusal);
    return -1;
  }
  if (!LoadWaveformFilePre(true)) return -1;
  return LoadWaveformFile(wavePath) == 1 ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Audio CD

CCDManager::CCDManager(char drive) : device(-1), driveLetter(drive) {}

CCDManager::~CCDManager() { CloseDev(); }

// Closes any earlier handle first, so opening again doesn't leak it. If the table of contents
// can't be read, the handle stays open until CloseDev or the destructor.
bool CCDManager::OpenDev() {
  CloseDev();
  // Replaces libcdio's own log handler with an empty one, which silences its messages for the
  // whole process.
  cdio_log_set_handler([](cdio_log_level_t, const char*) {});
  CdIo_t* handle = cdio_open(nullptr, DRIVER_DEVICE);
  if (!handle) return false;
  cdio = handle;
  device = 0;
  return LoadTOC();
}

bool CCDManager::LoadTOC() {
  tracks.clear();
  auto* handle = static_cast<CdIo_t*>(cdio);
  if (!handle) return false;
  const track_t first = cdio_get_first_track_num(handle);
  const track_t count = cdio_get_num_tracks(handle);
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK) return false;
  for (track_t t = first; t < first + count; ++t) {
    // A data track is stored as zeros rather than skipped, so the tracks after it keep their
    // positions in the list. Its zero length later gets it refused.
    AUDIOCDTRACK entry{0, 0};
    if (cdio_get_track_format(handle, t) == TRACK_FORMAT_AUDIO) {
      entry.firstSector = static_cast<uint32_t>(cdio_get_track_lsn(handle, t));
      entry.sectorCount = cdio_get_track_sec_count(handle, t);
    }
    tracks.push_back(entry);
  }
  return !tracks.empty();
}

bool CCDManager::IsDevReady() const { return cdio != nullptr && !tracks.empty(); }

bool CCDManager::CloseDev() {
  if (cdio) cdio_destroy(static_cast<CdIo_t*>(cdio));
  cdio = nullptr;
  device = -1;
  return true;
}

void CCDManager::CDOpening_ErrorReport(int) { Error_Report(0, u"No audio CD is present."); }

// Tracks count from 1. The integer division drops part seconds, so 200 sectors last 2 seconds; an
// unknown or data track gives 0.
float CCDManager::GetTrackDuration(uint32_t track) const {
  if (track == 0 || track > tracks.size()) return 0.0f;
  return static_cast<float>(tracks[track - 1].sectorCount / kCDSectorsPerSecond);
}

// Bytes 1 to 3 are minutes, seconds and frames, and byte 0 is ignored. Disc addresses start 150
// sectors (2 seconds) before sector 0, so 2:30:05 gives 9000 + 2250 + 5 - 150 = 11105. The result
// is unsigned, so the address must be at least 0:02:00.
uint32_t CCDManager::AddressToSectors(const uint8_t address[4]) {
  return address[1] * 4500u + address[2] * 75u + address[3] - 150u;
}

bool CCDManager::LoadCDTracksToWavFile(uint32_t track, const char16_t* path, float start, float end) {
  auto* handle = static_cast<CdIo_t*>(cdio);
  if (!handle || track == 0 || track > tracks.size() || tracks[track - 1].sectorCount == 0) return false;
  const AUDIOCDTRACK& t = tracks[track - 1];
  // With 750 sectors, a start of 2.5 and an end of 100 give first 187 and last 7500, cut to 750.
  // Limiting last before first keeps the subtraction below from wrapping; a start past the end
  // yields a wave without samples.
  uint32_t first = start > 0 ? static_cast<uint32_t>(start * kCDSectorsPerSecond) : 0;
  uint32_t last = end > 0 ? static_cast<uint32_t>(end * kCDSectorsPerSecond) : t.sectorCount;
  if (last > t.sectorCount) last = t.sectorCount;
  if (first > last) first = last;
  FILE* f = File_Open(path, kFileAccessWrite, false, 0);
  if (!f) return false;
  const uint32_t bytes = (last - first) * kCDSectorBytes;
  writeWaveHeader(f, bytes, 2, 44100, 16);
  std::vector<uint8_t> buffer(kCDSectorsPerRead * kCDSectorBytes);
  bool ok = true;
  for (uint32_t s = first; s < last && ok; s += kCDSectorsPerRead) {
    const uint32_t n = last - s < kCDSectorsPerRead ? last - s : kCDSectorsPerRead;
    // A failed read skips the write, and either failure ends the loop.
    ok =
        cdio_read_audio_sectors(handle, buffer.data(), static_cast<lsn_t>(t.firstSector + s), n) == DRIVER_OP_SUCCESS &&
        File_WriteBytes(f, buffer.data(), static_cast<long>(n * kCDSectorBytes)) == nullptr;
  }
  // The close comes first in the condition so that the file is closed even after a failed copy.
  return File_Close(f) == nullptr && ok;
}

int LoadFileFromCD(const char16_t* path, float start, float end) {
  uint32_t track = 0;
  // Every digit in the leaf name joins the number, so "Track 01.cda" gives 1. A name without
  // digits gives 0, which the duration test below refuses.
  for (const char16_t* c = Str_LeafName(path); c && *c; ++c)
    if (*c >= u'0' && *c <= u'9') track = track * 10 + static_cast<uint32_t>(*c - u'0');
  CCDManager cd('D');
  if (!cd.OpenDev() || !cd.IsDevReady() || cd.GetTrackDuration(track) <= 0.0f) {
    cd.CDOpening_ErrorReport(-1);
    return -1;
  }
  g_TQOpenFileDuration = cd.GetTrackDuration(track);
  g_TQOpenFileStartTime = start > 0 ? start : 0.0f;
  g_TQOpenFileEndTime = end;
  char16_t wavePath[kPathMax];
  TQImportWavePath(wavePath, path);
  if (File_Exists(wavePath)) File_Delete(wavePath);
  const std::u16string title = progressTitle(path);
  Hourglass_On();
  OpenProgressDialog(title.c_str());
  // An end of zero or less reads to the end of the track.
  const bool made = cd.LoadCDTracksToWavFile(track, wavePath, g_TQOpenFileStartTime, end);
  Hourglass_Off();
  CloseProgressDialog();
  if (!made) {
    Msgs_Report(0, kMsgImportFailed);
    return -1;
  }
  if (!LoadWaveformFilePre(true)) return -1;
  return LoadWaveformFile(wavePath) == 1 ? 0 : -1;
}
