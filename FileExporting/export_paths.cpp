// The files Save writes again, one per export format; see score_export.h.
#include "FileExporting/score_export.h"

char16_t MidFileChecked[kPathMax], XMLFileChecked[kPathMax], NIFFileChecked[kPathMax];
