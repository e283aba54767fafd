// model_calls.h - what the song model asks of the engine layers above it.
//
// The song model is the lowest layer of the audio engine: it cannot call the
// audio input or the analysis that build on it. The top of the engine
// installs an ISongModelCalls here at start-up (TQInstallEngineCalls in
// song/engine.h); until one is installed every call answers as for an idle
// engine.
#pragma once

class ISongModelCalls {
 public:
    virtual ~ISongModelCalls() = default;
    // A wave is being captured or loaded (the audio input's TQRecording).
    virtual bool Recording() { return false; }
};

// Installs the calls; null puts back the idle answers.
void SongModel_InstallCalls(ISongModelCalls* calls);
ISongModelCalls& SongModel_Calls();
