// capture_device.h - the audio input device as the track's work wave sees
// it: the format of its stream. Not built yet:
// audio_io/stub/capture_device.cpp answers that there is no device.
#pragma once

#include <cstdint>

// The input device's stream format; 0, or the device's error status.
int TQGetCaptureDeviceFormat(uint16_t* channels, uint16_t* bits, uint32_t* rate);
