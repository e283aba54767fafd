// The common steps of the builders of objects that belong to a note or a
// page (object_builders.cpp, tuplets.cpp, text_records.cpp): the edit
// templates, the misc template's header and text, the scan box of a new
// record, and its insertion beside the selection with the multiple
// selection kept in step. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace attaching {

// Makes block, a template of `kind`, the edit block.
void useTemplate(char* block, int kind);
// The misc template as a record of `subtype` with `data` after its length
// field (one byte up to score version 2, two from version 3).
void buildMisc(int subtype, const std::vector<uint8_t>& data);
// Text as a record holds it: 8-bit up to score version 2, 16-bit units low
// byte first from version 3.
std::vector<uint8_t> recordText(const std::u16string& text);
// mm0_1topix and mm0_5topix for the score's stave size.
void setConversionFactors();
// The scan box of the record about to be inserted (document units).
void setBox(int x1, int x2, int y1, int y2);
// Inserts record beside editrectn (the side is InsertBefore) with one undo
// step; the multiple selection follows and takes the new record in.
void insertAttached(char* record);
// A note record's duration in span units: 2^value, each dot adding half of
// the part before.
int noteDuration(const uint8_t* record);
// The first selected object's bytes; the edit block keeps the template.
std::vector<char> loadFirstSelected();

// Ends a builder of an attached object: with nothing selected the object
// waits to be placed; otherwise it is attached to the first selected note
// (or rest, unless noteOnly).
using Attach = void (*)(char*, char*);
void attachOrPlace(Attach attach, bool noteOnly);

}  // namespace attaching
