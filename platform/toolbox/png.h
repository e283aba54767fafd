// Writes a port, or a rectangle of it, as an 8-bit RGB PNG file (the
// screenshots of the scripted tests). The file is written to a temporary
// name beside the target and renamed into place, so a failed write leaves
// no partial file.
#pragma once

#include <string>

#include "platform/toolbox/port.h"

namespace tb {

// area is in the port's local coordinates (null: the whole port). Returns
// false, with a reason in *error when given, if the file cannot be written.
bool WritePortPNG(GrafPtr port, const std::string& path, const Rect* area = nullptr, std::string* error = nullptr);

}  // namespace tb
