// Import of sound that is not a RIFF WAVE: AIFF files (and whatever else
// libsndfile reads) and audio CD tracks. Each source becomes a wave in the
// folder "TDir" of the shared data folder, which is then loaded like any
// wave (audio_io/wave_loader.h). The source is checked before the song is
// touched; a refusal or a failed conversion leaves the song as it was.
//
// The temporary wave's name is the source's leaf name without extension,
// with every ":" and "/" replaced so that the name stays one file inside
// "TDir".
#pragma once

#include <cstdint>
#include <vector>

constexpr short kMsgImportFailed = 1722;
constexpr short kMsgProgressTitleStart = 605;
constexpr short kMsgProgressTitleEnd = 606;

// 0 on success, -1 when the load was refused or the files cannot be made,
// another negative code from the conversion.
int LoadAIFFFile(const char16_t* path);

// The wave rate the conversion chooses for a source rate: the highest of the
// standard rates that does not exceed it, 0 below 8000 Hz and for a rate
// that is not a finite number.
uint32_t TQExportRateForSource(double sourceRate);
// The wave sample size the conversion chooses: 8 and 16 kept, others 16.
uint32_t TQExportBitsForSource(uint32_t sourceBits);

// The temporary wave path in "TDir" for a source (the folder is created).
void TQImportWavePath(char16_t* out, const char16_t* source);

// Audio CD: the track number is taken from the digits of the path's leaf
// name. 0 on success, -1 when no audio CD can be read or the load failed.
int LoadFileFromCD(const char16_t* path, float start, float end);

struct AUDIOCDTRACK {
  uint32_t firstSector;
  uint32_t sectorCount;  // 75 sectors a second
};

// The audio CD drive: libcdio when a drive with an audio CD can be read.
class CCDManager {
 public:
  explicit CCDManager(char drive);
  ~CCDManager();
  CCDManager(const CCDManager&) = delete;
  CCDManager& operator=(const CCDManager&) = delete;

  bool OpenDev();
  bool LoadTOC();
  bool IsDevReady() const;
  bool CloseDev();
  void CDOpening_ErrorReport(int code);
  float GetTrackDuration(uint32_t track) const;
  // Writes a track (or its start .. end seconds) as a 16-bit stereo
  // 44.1 kHz wave; true on success.
  bool LoadCDTracksToWavFile(uint32_t track, const char16_t* path, float start, float end);
  static uint32_t AddressToSectors(const uint8_t address[4]);

  int32_t device;  // -1 when closed
  char driveLetter;
  std::vector<AUDIOCDTRACK> tracks;

 private:
  void* cdio = nullptr;  // the libcdio handle
};
