// Reattaching slurs, pedal marks, ornaments, texts, fingerings and hairpins
// to the notes they are drawn at. Such records belong to the note they
// stand next to in the channel; after edits they drift away from it. The
// recalculation finds each one's nearest fitting note or rest by the
// page's object boxes, moves the record next to it and rewrites the fields
// that follow from the attachment (a slur's voice and span, a text's
// offset), keeping the drawn-object index, the boxes and the selection in
// step. The record edits, the bar passes of bar_ordering.h and the
// keyboard and keypad call it.
#pragma once

#include <cstdint>
#include <span>

// Recalculates the attachments of drawn stave `stave`, whose records live
// in `channel`. `multiple` (the multiple selection's positions) follows
// the moves. Nothing happens when either number is out of range or the
// stave has no drawn position of that channel; a drawn index that no
// longer matches the channel is emptied (ndrawndata 0) untouched.
void recalcSlursTiesText(int channel, int stave, std::span<int16_t> multiple = {});
