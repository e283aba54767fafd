// The NIFF export driver; see niff_export.h.
#include "FileExporting/Niff/niff_export.h"

#include <algorithm>
#include <exception>
#include <string>

#include "FileExporting/Niff/niff_api.h"
#include "FileExporting/instrument_abbreviation_cache.h"
#include "FileExporting/midi_programs.h"
#include "FileExporting/score_export.h"
#include "FileExporting/text_readers.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/save_file.h"
#include "runtime/text.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"

namespace {

// Exports the open score in two passes over the same index. The first collects strings in the
// order the second will need them: instrument names, then for each page its absolute text followed
// by the text of its staves. The setup section is written between the passes and gives the table
// its offsets; then the notation pass walks pages, systems and staves. SaveNIFFFile runs all this
// inside a file-replacing callback and turns the exceptions it catches into a failed save. Any
// change to the order of one pass must be matched in the other.
const CNiffWriterError kCheck(0, 0);
constexpr short kNiffExportFailedMessage = 761;
constexpr int kNiffFileType = 2822;

int MusicStaveCount() {
  // Loops over instruments start at 1, so a count of 1 is accepted and simply yields no parts.
  NIFF_ASSERT(openScan.numStaves >= 1 && openScan.numStaves <= kPageTableColumns, kCheck, nullptr);
  return openScan.numStaves;
}

bool HasMusic(const CQLReaderIndexer& index, int stave, int system) {
  // A total of 0/1 beats marks a stave without music in that system.
  return index.CountBeatsInSystem(stave, system) != CBeatCounter(0, 1);
}

}  // namespace

void AddToStringTable(CNiffStringTable& table, const char16_t* text, size_t maxUnits) {
  // Stops at the terminator or at maxUnits, whichever comes first; null text adds an empty string,
  // so the entry still takes its place in the table.
  size_t n = 0;
  while (text && n < maxUnits && text[n]) ++n;
  // One unit more than the text, for the terminator set below.
  auto* copy = new char16_t[n + 1];
  std::copy(text, text + n, copy);
  copy[n] = 0;
  table.Add(new CNiffString(copy, 0));
}

void AddInstrumentNamesToStringTable(CNiffStringTable& table) {
  const int staves = MusicStaveCount();
  for (int s = 1; s < staves; ++s) {
    // Name then abbreviation for each stave: OutputNiffSetupSection reads them back as pairs from
    // the front of the table, so nothing may be added before them.
    AddToStringTable(table, StaveInstrument[s], kInstrumentNameUnits);
    AddToStringTable(table, GetInstrumentAbbreviation(s), kInstrumentNameUnits);
  }
}

void PrepareToReadAbsoluteText(CQLReader& reader, const CQLReaderIndexer& index, int page,
                               const std::deque<CBarInfo>& bars) {
  reader.PreOutputNewStaff(bars);
  // Absolute text is read as stave 0, from the page's base entry; instruments start at stave 1.
  reader.SetFirstBlock(index.GetBaseStaffIndex(page), 0);
}

void PrepareToOutputNiffFile(CQLReaderIndexer& index, CNiffStringTable& table) {
  index.IndexWholeScore();
  AddInstrumentNamesToStringTable(table);
  const int staves = MusicStaveCount();
  CQLReaderStrings reader;
  int system = 0;
  for (int page = 0; page < index.GetPageCount(); ++page) {
    PrepareToReadAbsoluteText(reader, index, page, {});
    reader.PopulateStringTable(&table);
    const int systems = index.CountSystemsOnPage(page);
    // `system` runs on across pages, while `i` counts within one page.
    for (int i = 0; i < systems; ++i, ++system) {
      for (int s = 1; s < staves; ++s) {
        // Staves without music contribute no strings, matching the notation pass, which writes
        // empty bars for them.
        if (!HasMusic(index, s, system)) continue;
        const CStaffInfo* entry = index.FindEntry(system, s, -1);
        NIFF_ASSERT(entry != nullptr, kCheck, nullptr);
        reader.PreOutputNewStaff(entry->GetBarList());
        reader.SetFirstBlock(entry->GetScorePtr(), s);
        reader.PopulateStringTable(&table);
      }
    }
  }
}

void OutputNiffSetupSection(std::FILE* stream, CNiffStringTable& table) {
  NiffApi_WriteSetupSection(stream);
  table.PrepareToRead();
  const int staves = MusicStaveCount();
  // Part numbers start at 0 and staves at 1: three staves in the count give parts 0 and 1, for
  // staves 1 and 2.
  for (int i = 0; i + 1 < staves; ++i) {
    const CNiffString* name = table.GetNextString();
    const CNiffString* abbreviation = table.GetNextString();
    NIFF_ASSERT(name != nullptr && abbreviation != nullptr, kCheck, nullptr);
    signed char transposition = 0;
    getMIDIProgram(StaveInstrument[i + 1], &transposition, i + 1, nullptr, nullptr, nullptr);
    NiffApi_WritePartDescription(static_cast<short>(i), name->GetOffset(), abbreviation->GetOffset(), transposition);
  }
  // The position just past the name pairs is saved here and put back at the end, so later reading
  // goes on from the first string after them.
  CNiffStringListEntry* position = table.GetCurrentString();
  niffapiStringTable converted = table;
  NiffApi_WriteStringSection(converted);
  // Copies back the offsets found while `stbl` was written, so it must come before the converted
  // table is deleted.
  table.SetOffsets(converted);
  DeleteStringTable(&converted);
  table.SetCurrentString(position);
}

void ReadCompositionHeader(CQLLayoutInfo& layout) {
  layout.SetPageSize({openScan.pageWidth, openScan.pageHeight});
  layout.SetStaffSize({StaveWidth, StaveSize});
}

void NiffWriteNormalStaff(CQLReaderWriter& writer, CQLReaderIndexer&, int, int stave, const char* firstRecord,
                          CStaffInfo* entry) {
  writer.PreOutputNewStaff(entry->GetBarList());
  writer.SetTimeSig(entry->GetTimeSig());
  writer.SetPos(entry->GetStartPos());
  writer.SetFirstBlock(firstRecord, stave);
  writer.WriteStaffToNiffFile();
}

void NiffWriteEmptyBars(CQLReaderWriter& writer, CQLReaderIndexer& index, int system, int stave,
                        const char* firstRecord, CStaffInfo* entry) {
  writer.PreOutputNewStaff(entry->GetBarList());
  writer.SetTimeSig(entry->GetTimeSig());
  writer.SetPos(entry->GetStartPos());
  writer.SetFirstBlock(firstRecord, stave);
  int bars = 0;
  // Fills `bars` from the system's longest staff, so an empty staff gets as many bars as that one.
  index.FindLongestStaffOnSystem(system, &bars);
  writer.WriteEmptyBars(bars);
}

void OutputNiffNotation(CQLReaderIndexer& index, CNiffStringTable& table) {
  CQLReaderWriter writer;
  CQLLayoutInfo layout;
  ReadCompositionHeader(layout);
  writer.SetLayoutInfo(&layout);
  writer.SetStringTable(&table);
  const int staves = MusicStaveCount();
  int system = 0;
  for (int page = 0; page < index.GetPageCount(); ++page) {
    writer.BeginNewPage();
    bool textsPending = true;
    PageOffset lastStaff;
    const int systems = index.CountSystemsOnPage(page);
    for (int i = 0; i < systems; ++i, ++system) {
      const CStaffInfo* first = index.GetFirstStaffInSystem(system);
      // Skips the system's output, but the loop header still advances `system`, which keeps the
      // numbering in step with the index.
      if (!first) continue;
      writer.BeginNewSystem(first->GetOffset());
      for (int s = 1; s < staves; ++s) {
        CStaffInfo* entry = index.FindEntry(system, s, -1);
        NIFF_ASSERT(entry != nullptr, kCheck, nullptr);
        const bool small = SmallStave[s] != 0;
        if (HasMusic(index, s, system)) {
          // s - 1 is the part number used for this stave in the setup section.
          writer.BeginNewStaff(entry->GetOffset(), s - 1, small);
          lastStaff = entry->GetOffset();
          // The page's absolute text goes into the first staff with music, ahead of that staff's
          // own content, just as the strings were collected.
          if (textsPending) {
            PrepareToReadAbsoluteText(writer, index, page, entry->GetBarList());
            writer.WriteStaffToNiffFile();
            textsPending = false;
          }
          // Points the writer at the staff's own records again after the absolute text may have
          // moved it.
          NiffWriteNormalStaff(writer, index, system, s, entry->GetScorePtr(), entry);
        } else {
          // An empty staff has no position of its own to use, so it takes that of the last staff
          // with music on this page.
          writer.BeginNewStaff(lastStaff, s - 1, small);
          NiffWriteEmptyBars(writer, index, system, s, entry->GetScorePtr(), entry);
        }
        NiffApi_EndStaff();
      }
      NiffApi_EndSystem();
    }
    NiffApi_EndPage();
  }
}

bool SaveNIFFFile(const char16_t* path) {
  if (!path || !*path) return false;
  // The callback's result tells the save routine whether a complete file was produced.
  const FileSaveResult saved = File_SaveReplacing(path, [](std::FILE* stream) {
    bool written = false;
    try {
      CQLReaderIndexer index;
      CNiffStringTable table;
      PrepareToOutputNiffFile(index, table);
      OutputNiffSetupSection(stream, table);
      OutputNiffNotation(index, table);
      written = NiffApi_EndNiffFile();
    } catch (const CNiffWriterError&) {
      written = false;
    } catch (const std::exception&) {
      written = false;
    }
    // Needed after an exception, when pStore is still set; after a normal end it is already null
    // and nothing happens.
    NiffApi_AbandonNiffFile();
    return written;
  });
  if (!saved.saved()) {
    File_ReportSaveFailure(kNiffExportFailedMessage, path, saved);
    return false;
  }
  // The file type and the remembered paths are updated after a successful save, so a failed export
  // leaves them as they were.
  File_SetType(path, kNiffFileType);
  Uni_strncpy(NIFFileChecked, path, kPathMax);
  copyFilenameOnlyTo(niffPath, path);
  return true;
}
