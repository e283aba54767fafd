// Stand-ins for the clef choice (see clef_choice.h) while it is being built:
// the clef in force is kept throughout, and two clefs are compared by where
// they place a pitch. The clef choice replaces this file.
#include "score/generate/clef_choice.h"
#include "score/generate/stub/editor_standins.h"

int compareClefPitch(Clef a, Clef b) {
  return calcRawLine(1, 0, b.kind, b.octave) - calcRawLine(1, 0, a.kind, a.octave);
}

Clef calcNextClef(ClefInfo& info, int, unsigned, unsigned, int8_t, unsigned) { return info.current; }
