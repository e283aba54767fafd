// Stub of the instrument buttons (see score/render/instrument_buttons.h).
// The buttons are not built yet: there are none, and the counts stay 0.
// The issue that builds the staff brackets, names and instrument buttons
// deletes this file.
#include "score/render/instrument_buttons.h"

int32_t ninstbutts = 0;
int32_t oninstbutts = 0;
