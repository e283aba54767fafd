// The audio input device is not built yet (see audio_io/capture_device.h).
#include "audio_io/capture_device.h"

int TQGetCaptureDeviceFormat(uint16_t*, uint16_t*, uint32_t*) { return -1; }
