// Stub of editing in the wave view (see waveview/waveview_editing.h). The
// wave view's clicks are not built yet: a click is not used.
// The issue that builds the wave view's editing deletes this file.
#include "waveview/waveview_editing.h"

bool editWaveview(event_pollblock*) { return false; }
