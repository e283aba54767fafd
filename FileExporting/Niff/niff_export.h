// The NIFF export driver: SaveNIFFFile (declared in score_export.h) writes
// the score in memory as a NIFF 6b file. It indexes the score
// (export_index.h), gathers every text of the file into the string table in
// the order the writer will meet them, writes the setup section (a part for
// each music stave, the string table) and then the data section page by
// page, system by system and staff by staff with the notation writer
// (niff_writer.h). Channel 0's texts of a page (title, composer, page
// number) go into the page's first written staff.
//
// The file is saved whole or not at all (runtime/save_file.h); a failed
// export shows message 761 once, with the path and the system's reason,
// leaves no file of its own and keeps an older file at the target. A written file becomes the one
// Save writes again (NIFFileChecked, niffPath); the score's saved state is
// not touched.
#pragma once

#include <cstdio>
#include <deque>

#include "FileExporting/Niff/niff_strings.h"
#include "FileExporting/Niff/niff_writer.h"
#include "FileExporting/export_index.h"

// Indexes the score and fills the table with every string of the file.
void PrepareToOutputNiffFile(CQLReaderIndexer& index, CNiffStringTable& table);
// Each music stave's instrument name, then its abbreviation.
void AddInstrumentNamesToStringTable(CNiffStringTable& table);
void AddToStringTable(CNiffStringTable& table, const char16_t* text, size_t maxUnits);
// Prepares reader to read the page's channel 0 texts.
void PrepareToReadAbsoluteText(CQLReader& reader, const CQLReaderIndexer& index, int page,
                               const std::deque<CBarInfo>& bars);
// The parts and the string table; the table's read position ends at the
// first string after the instrument names.
void OutputNiffSetupSection(std::FILE* stream, CNiffStringTable& table);
void OutputNiffNotation(CQLReaderIndexer& index, CNiffStringTable& table);
void NiffWriteNormalStaff(CQLReaderWriter& writer, CQLReaderIndexer& index, int system, int stave,
                          const char* firstRecord, CStaffInfo* entry);
// A staff without music in the system: padding rests and barlines for as
// many bars as the system's longest staff has.
void NiffWriteEmptyBars(CQLReaderWriter& writer, CQLReaderIndexer& index, int system, int stave,
                        const char* firstRecord, CStaffInfo* entry);
void ReadCompositionHeader(CQLLayoutInfo& layout);
