// The score symbols of score generation: the builders that place everything
// that is not a note head (barlines, clefs, key and time signatures, rests
// and whole-bar rests) and the objects a rescored score kept with a note or
// rest (texts, lyrics, dynamics, fingerings, chord diagrams, hairpins,
// slurs, pedal marks and ornaments). Each builder advances the voice's x and
// right edge (mm) by the symbol's width and, when the layout renders,
// appends objects to the page lists; the widths are the same whether it
// renders or only measures. A builder returns 1, or 0 when its list is full:
// then nothing is built and x is left before the symbol.
#pragma once

#include <cstdint>

#include "rhythm/solver/note_notation.h"
#include "score/editor/core/page_objects.h"
#include "score/generate/clef_choice.h"

// Width in mm of a barline of a type (its character code, '0' plain).
double barlineWidth(int type);
// Width in mm of a key signature (sharps positive, flats negative).
double keySigWidth(int key);
// Width in mm of a printed time signature with the room after it, 1 mm less
// for one that is not printed.
double timeSigWidth(int numerator, int denominator, bool notPrinted);

int addQuilloraBarline(QuilloraObjects* objects, int stave, double* x, double* rightEdge, int type, bool render);
// A clef at the start of a system takes its full width; a change inside a
// system is small and may move back into free space.
int addQuilloraClef(QuilloraObjects* objects, int stave, double* x, double* rightEdge, Clef clef, bool systemStart,
                    bool render);
int addQuilloraKeySig(QuilloraObjects* objects, int stave, double* x, double* rightEdge, int key, bool render);
// A printed signature takes room; one that is not printed stays in the
// score without being printed, its glyphs 3 mm (wideGap) or 1 mm before x,
// and takes none. render: build the symbols, not only measure them.
struct TimeSigOptions {
  bool notPrinted = false;
  bool wideGap = false;
  bool render = false;
};
// `style` asks for the common- or cut-time sign.
int addQuilloraTimeSig(QuilloraObjects* objects, int stave, double* x, double* rightEdge, int numerator,
                       int denominator, int style, TimeSigOptions options);
// lastInVoice: the voice's last rest, which leaves N_ENDOFVOICEPADDING
// after it. render: build the symbol, not only measure it.
struct RestOptions {
  bool lastInVoice = false;
  bool render = false;
};
// A timed rest (bars 0) or a whole-bar rest of `bars` bars (entry may then
// be null). The rest keeps N_HEADGAP from the previous step's heads and
// raises stepHeads; its kept records grow the headrooms (pixels).
int addQuilloraRest(QuilloraObjects* objects, stave* staveRecord, int stave, unsigned char voice, double* x,
                    double* rightEdge, double previousHeads, double* stepHeads, short* headroomAbove,
                    short* headroomBelow, const TQNotationNoteDuration* entry, unsigned bars, double factor,
                    double lineEnd, RestOptions options);
// The objects kept with a rescored entry. With null attachments it only
// measures: top and bottom are then the object's extents above and below
// the stave (pixels) and the headrooms grow. Otherwise it builds them onto
// the object (top, bottom, left its pixel box), opening slurs in the voice's
// open-slur tables when they are given. Returns 0 when a list it needed was
// full.
int addQuilloraAttachedObjects(QuilloraObjects* objects, const stave* staveRecord, const TQNotationNoteDuration* entry,
                               appenditure* attachments, int16_t* nAttached, uint8_t* slurOpen, uint32_t* slurUnits,
                               int32_t* slurFirstNote, int32_t* slurAttachment, short top, short bottom, short left,
                               double lineEnd, short* headroomAbove, short* headroomBelow);

// Units of an entry's value and dots (tuplets left aside): what the open
// slurs of a voice count down.
unsigned plainUnits(const TQNotationNoteDuration* entry);
// Line gap in pixels of a stave record: its own gap, or its height over
// its line spaces when it has more than one line.
int16_t staveGapPixels(const stave* s);
// The tuplet attachment of the first entry of a tuplet: normal count, actual
// count x 256, value code of its unit x 65536; -1 when the entry is not the
// first of a tuplet.
int32_t tupletMarkRef(const TQNotationNoteDuration* entry);
