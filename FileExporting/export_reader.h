// The export score reader. The score keeps one channel of records per stave
// (score/doc/score_channels.h); CQLReader walks one stave segment of a
// channel record by record (from a start record to the end-of-staff marker
// that closes the stave's part of a system, or an end-of-page or
// end-of-score marker), decodes each record into a description
// (note_descriptions.h, text_descriptions.h), keeps the time of the four
// voices (export_timing.h) and reports what it reads through its virtual
// handlers. The base class gives every handler a default; the writers, the
// export index, the look-ahead readers and the text readers subclass it and
// override the few they need (an override normally calls the base first).
//
// Driving a staff: PreOutputNewStaff(bars), SetTimeSig(signature at the
// segment's start), SetPos(start position), SetFirstBlock(first record,
// stave), ReadScore(0).
//
// The walk never reads past the channel's used length: a record that would
// cross it, or a start outside the channel, is the export error
// (CNiffWriterError 0/0), as are a stave outside the open page's stave count
// and voices 0 and 1 standing apart when every voice is advanced. A note or
// rest that would overrun its bar is dropped together with the rest of that
// bar's notes, rests and groups; the bar's missing time is padded with rests
// at its end.
#pragma once

#include <cstdint>
#include <deque>

#include "FileExporting/Niff/symbol_manager.h"
#include "FileExporting/bar_padding.h"
#include "FileExporting/beat_counter.h"
#include "FileExporting/export_timing.h"
#include "FileExporting/note_descriptions.h"
#include "score/doc/ql_doc_interface.h"

class CNiffDescriptionText;
class CNiffEvent;
class CNiffEventOnReadStem;

// A place on the page in layout units (five to the millimetre).
struct PageOffset {
  int32_t x = 0;
  int32_t y = 0;
};

class CQLReader {
 public:
  CQLReader();
  CQLReader(const CQLReader& other) = default;
  CQLReader& operator=(const CQLReader&) = delete;
  virtual ~CQLReader() = default;

  void SetFirstBlock(const char* block, int stave);
  // The record walk; skip records at the start are stepped over unread.
  void ReadScore(int skip);
  void SetPos(const CBeatCounter& position) { m_timing.SetPos(position); }
  void SetTimeSig(const FileExporting::CTimeSig& timeSig) { m_timing.SetTimeSig(timeSig); }
  // Starts this reader inside a begun system of the stave, reading music,
  // where another reader stands with the timing; musicRead says whether any
  // music of the system was read before.
  struct MidSystemStart {
    bool musicRead = false;
  };
  void InheritTimingInfo(const CQLTimingInfo& timing, int stave, MidSystemStart start);
  // Takes over the other reader's symbols, timing, skip-music, music-read
  // and system-begun flags and stave.
  void InheritState(const CQLReader& other);

  bool IsFinished() const { return m_finished; }
  void SetIsFinished(bool finished) { m_finished = finished; }
  const char* GetCurrentBlock() const { return m_currentBlock; }
  bool AtStartOfSystem() const { return !m_systemBegun; }
  void OnReadAnyMusic() { m_musicRead = true; }
  bool IsTransposableStaff() const { return m_transposableStaff; }
  void SetTransposableStaffFlag(bool on) { m_transposableStaff = on; }
  int GetStave() const { return m_stave; }
  const CQLTimingInfo& GetTiming() const { return m_timing; }
  const CNiffSymbolManager& GetSymbolManager() const { return m_symbols; }

  // A same-time note joins the last time slice; any other starts a new one.
  void PreOutputStemOrRest(int voice, bool sameTime);
  // Counts a note or rest of that duration (scaled by the voice's open
  // tuplet) into the voice's time.
  void OnOutputNewChordOrRest(int voice, const CBeatCounter& duration);
  // A padding rest, reported like a rest of the score.
  void WritePaddingRest(const CNiffDescriptionRest& rest);
  CExportProgressIndication getProgress() const { return CExportProgressIndication(0, 0, m_stave, 0); }

  // Record readers, one per record kind and group or misc kind.
  void ReadBarline(const char* record);
  void ReadClef(const char* record);
  void ReadKeySig(const char* record);
  void ReadTimeSig(const char* record);
  void ReadChord(const char* record);
  void ReadRest(const char* record);
  void ReadHorGroup(const char* record);
  void ReadMisc(const char* record);
  // Reads the text from the record, reports it and deletes it.
  void ReadText(const char* record, CNiffDescriptionText* text);
  void ReadGuitarChord(const char* record);
  void ReadHairpin(const char* record, unsigned char direction);
  void ReadStaffPosition(const char* record);
  void ReadTie(const char* record);
  void ReadPedal(const char* record);
  void ReadOrnament(const char* record);

  // ---- Handlers ----
  virtual void PreOutputNewStaff(const std::deque<CBarInfo>& bars);
  virtual void PreReadNewBlock();
  virtual void OnEndOfBar(QLBarlineType type);
  virtual void WriteBarline(QLBarlineType) {}
  virtual void OnEndOfManuscript() { m_finished = true; }
  virtual void OnReadNotehead(const CNiffDescriptionChord& chord, int note);
  virtual void OnReadTuplet(const CNiffDescriptionTuplet& tuplet) { StartTuplet(tuplet); }
  virtual void OnReadSlur(const CNiffDescriptionSlur&) {}
  virtual void OnReadTie() {}
  virtual void OnReadOrnament(int) {}
  virtual void OnReadPedal(int) {}
  virtual void OnReadCodaSegno(int, const wchar_t*) {}
  virtual void OnReadBarlineEnding(unsigned int) {}
  virtual void OnReadHairpin(const CNiffDescriptionHairpin&) {}
  virtual void OnReadClef(unsigned char shape, signed char staffStep, unsigned char octave);
  virtual void OnReadKeySig(signed char key);
  virtual void OnReadTimeSig(const FileExporting::CTimeSig& timeSig, bool invisible);
  virtual void OnEndOfStaff() { m_finished = true; }
  virtual void OnEndOfPage() { m_finished = true; }
  virtual void OnReadChord(const CNiffDescriptionChord& chord);
  virtual void OnReadNoteStem(const CNiffDescriptionChord& chord);
  virtual void OnReadRest(const CNiffDescriptionRest& rest);
  virtual void OnReadText(const CNiffDescriptionText&) {}
  virtual void OnReadStaffPosition(const PageOffset*) {}
  // Steps voice (-1 every voice) on and reports a new time slice when the
  // voice's position differs from the last one.
  virtual void PreOutputNewChunk(int voice, bool sync);
  virtual void OutputNoteStem(const CNiffDescriptionChord& chord);
  virtual void OutputRest(const CNiffDescriptionRest& rest);
  virtual void OutputNotehead(const CNiffDescriptionChord&, int) {}
  virtual void OutputNewTimeSlice(const CBeatCounter& position) { m_timing.OnOutputTimeSlice(position); }
  virtual void NotifySymbolManager(const CNiffEvent& event);
  virtual void NotifySymbolManager(const CNiffEventOnReadStem& event);
  virtual void StartTuplet(const CNiffDescriptionTuplet& tuplet);
  virtual void StartSlur(const CNiffDescriptionSlur& slur);
  // Whether descriptions read by this reader may start look-ahead readers.
  virtual bool AllowRecursion() const { return false; }
  virtual long GetCurrentStringOffset() const { return 0; }
  virtual void ReadTuplet(const char* record);
  virtual void ReadSlur(const char* record);
  virtual void ReadGuitarChordSymbolInfo(const char* record);
  virtual void ReadGuitarChordGrid(const char* record);
  // Closes a bar left open at the end of a staff segment.
  virtual void AppendBarlineToStaff() { OnEndOfBar(0); }
  virtual bool IgnoreBadTiming() const { return false; }

 protected:
  // Bytes of the stave's channel from record to its used end; the export
  // error when record lies outside it.
  int64_t BytesLeftAt(const char* record) const;
  // The length of the record, which must end within the channel.
  int32_t RecordLength(const char* record) const;
  // Whether a note or rest of that duration still ends within its bar
  // (always, when bad timing is ignored).
  bool FitsInBar(int voice, bool sameTime, const CBeatCounter& duration) const;
  // Whether a note or rest of `voice` read now would start at its bar's start.
  bool StartsItsBar(int voice) const;

  CQLTimingInfo m_timing;
  const char* m_firstBlock = nullptr;
  const char* m_currentBlock = nullptr;
  bool m_finished = false;
  bool m_systemBegun = false;
  bool m_transposableStaff = false;
  CNiffSymbolManager m_symbols;
  int m_stave = 0;
  bool m_skipMusic = false;
  bool m_musicRead = false;
};

// The bar padder of the reader's own bar ends: its rests go back through
// the reader's WritePaddingRest, and none once the reader has finished.
class CBarPadderNiff : public CBarPadder {
 public:
  explicit CBarPadderNiff(CQLReader& reader) : m_reader(reader) {}
  void WritePaddingRest(CQLTimingInfo& timing, const CBeatCounter& duration, int voice) override;
  void PadFullBar(CQLTimingInfo& timing, const CBeatCounter& duration, int voice) override;

 private:
  CQLReader& m_reader;
};
