// waveview_calls.h - what the audio engine asks of the wave view, the
// window that shows and edits the song. The wave view builds on the whole
// engine, so the engine reaches it through this interface, which the wave
// view installs when it is built. Until then every call does what the song
// needs without a window: nothing is drawn, and the display modes are only
// recorded.
#pragma once

#include <cstdint>

class IWaveviewCalls {
 public:
    virtual ~IWaveviewCalls() = default;
    // Shows the song's name and saved mark in the window's title
    // (setWaveviewTitle).
    virtual void SetWaveviewTitle() {}
};

// Installs the calls; null puts back the windowless answers.
void Waveview_InstallCalls(IWaveviewCalls* calls);
IWaveviewCalls& Waveview_Calls();
