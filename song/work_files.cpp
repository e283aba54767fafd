// work_files.cpp - names of the per-track work files and the current track's
// FT window (see song/work_files.h).

#include "song/work_files.h"

#include <cstdlib>

#include "runtime/errors.h"
#include "runtime/paths.h"
#include "song/seams.h"

uint32_t g_TQMaxFreqBlocksInMem = 0;

void TQConstructBufferFilename(char16_t* name, std::size_t capacity, uint32_t number,
                               const char16_t* extension, uint8_t suffix) {
    if (!name || capacity == 0) return;
    char16_t text[kTQWorkFileNameSize + 8];
    std::size_t n = 0;
    static const char16_t kHex[] = u"0123456789abcdef";
    if (number >= 0x10000) {
        for (int i = 0; i < 4; ++i) text[n++] = u'f';
    } else {
        for (int shift = 12; shift >= 0; shift -= 4) text[n++] = kHex[(number >> shift) & 0xF];
    }
    text[n++] = u'.';
    for (const char16_t* e = extension; e && *e && n < kTQWorkFileNameSize; ++e) text[n++] = *e;
    if (suffix != 0) {
        char16_t digits[4];
        int d = 0;
        for (unsigned v = suffix; v != 0; v /= 10) digits[d++] = static_cast<char16_t>(u'0' + v % 10);
        while (d > 0) text[n++] = digits[--d];
    }
    const std::size_t len = n < capacity - 1 ? n : capacity - 1;
    for (std::size_t i = 0; i < len; ++i) name[i] = text[i];
    name[len] = 0;
}

void TQMakeWorkFilePath(char16_t* path, uint32_t number, const char16_t* extension, uint8_t suffix) {
    char16_t name[kTQWorkFileNameSize];
    TQConstructBufferFilename(name, kTQWorkFileNameSize, number, extension, suffix);
    MakeMusicPagesFileName(path, name);
}

int TQOpenFTDataForTunewrightTrack(uint32_t track) {
    if (track >= kTQMaxTracks) return 1;
    TunewrightTrack& t = tunewrightTracks.track[track];
    t.ftFirstBlockInMem = 0;
    t.ftEndBlockInMem = 0;
    t.ftLoudest = nullptr;
    t.ftOriginalLoudest = nullptr;
    t.ftDetected = nullptr;
    const double d = TQCurrentTrack().sampleBlockDuration;
    g_TQMaxFreqBlocksInMem = d > 0.0 ? static_cast<uint32_t>(g_TQMaxFreqBlocksBufferDuration / d) : 0;
    if ((t.flags & kTQTrackNoHiresTable) && g_TQPlaybackMode == 2) setPlaybackMode(1, false);
    TQSetupTrackForRecording();
    return 1;
}

int TQCloseFTDataForTunewrightTrack(bool freeMemory) {
    TunewrightTrack& t = TQCurrentTrack();
    t.ftFirstBlockInMem = 0;
    t.ftEndBlockInMem = 0;
    if (freeMemory) {
        std::free(t.ftLoudest);
        std::free(t.ftOriginalLoudest);
        std::free(t.ftDetected);
        t.ftLoudest = nullptr;
        t.ftOriginalLoudest = nullptr;
        t.ftDetected = nullptr;
    }
    return 1;
}
