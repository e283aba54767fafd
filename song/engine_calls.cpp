// engine_calls.cpp - connects the lower layers of the audio engine to the
// layers above them (see TQInstallEngineCalls in song/engine.h). Each lower
// layer declares what it asks of the layers above it as an interface; the
// implementations here forward to the real entry points.
#include "song/engine.h"

#include "audio_io/wave_loader.h"
#include "rhythm/stage/rhythm_stage.h"
#include "song/model_calls.h"

namespace {

class ModelCalls final : public ISongModelCalls {
 public:
    bool Recording() override { return TQRecording(); }
    int AssignChords(uint32_t track, uint32_t first, bool notRecording, bool decide) override {
        return TQRhythm_AssignChords(track, first, notRecording, decide);
    }
    void CreateRhythmIntermediateFormat() override { IRhythmStorage_CreateIntermediateFormatFromTQArray(); }
    int ProcessNoteChange(float start, float end, uint32_t options) override {
        return TQRhythm_ProcessNoteChange(start, end, options);
    }
};

ModelCalls g_modelCalls;

}  // namespace

void TQInstallEngineCalls() {
    SongModel_InstallCalls(&g_modelCalls);
    TQInstallAnalysisCalls();
}
