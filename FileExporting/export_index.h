// The export index: the shape of the score that both export writers need
// before they write it. CQLReaderIndexer reads every music stave's channel
// once with the export score reader and keeps one CStaffInfo per stave per
// system: where the segment starts in the channel and in the score, its
// time signature, length, bars and the time signature set in each bar.
// Time-signature changes written on any stave of a system then apply to all
// of its staves, and every system's length and start are worked out again
// from them. CQLReaderIndexerBaseStaff finds where each page begins in the
// base stave (channel 0), which carries the page structure.
//
// Staves are channels: 0 the base stave, music staves 1 to n-1 for the open
// page's stave count n. Systems are numbered from 0 through the whole score,
// pages from 0. A stave segment that holds no music keeps length 0, which
// marks it empty to the writers.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "FileExporting/export_reader.h"

class CStaffInfo {
 public:
  CStaffInfo(int page, int system, int stave, const FileExporting::CTimeSig& timeSig, const CBeatCounter& start,
             int startBar, const CBeatCounter& length, int barCount, const PageOffset& offset, const char* first,
             const std::deque<CBarInfo>& bars);

  const FileExporting::CTimeSig& GetTimeSig() const { return m_timeSig; }
  const CBeatCounter& GetStartPos() const { return m_start; }
  int GetStartBar() const { return m_startBar; }
  const PageOffset& GetOffset() const { return m_offset; }
  const char* GetScorePtr() const { return m_first; }
  const CBeatCounter& GetLength() const { return m_length; }
  int GetBarCount() const { return m_barCount; }
  const std::deque<CBarInfo>& GetBarList() const { return m_bars; }
  int GetBarListLength() const { return static_cast<int>(m_bars.size()); }
  int GetPage() const { return m_page; }
  int GetSystem() const { return m_system; }
  int GetStave() const { return m_stave; }
  CStaffInfo* GetNext() const { return m_next.get(); }
  std::unique_ptr<CStaffInfo>* GetNextPtr() { return &m_next; }

  void SetLength(const CBeatCounter& length) { m_length = length; }
  void SetBarCount(int bars) { m_barCount = bars; }
  void SetBarList(const std::deque<CBarInfo>& bars) { m_bars = bars; }
  void SetTimeSig(const FileExporting::CTimeSig& timeSig, const CBeatCounter& start);
  // The signature set in the 0-based bar; 0/1 when none or beyond the list.
  FileExporting::CTimeSig GetTimeSigAtBar(unsigned int bar) const;
  // Same system and stave, and the same page unless page is -1.
  bool IsEntryFor(int system, int stave, int page) const;
  void IncreaseStartPos(const CBeatCounter& by, int bars);

 private:
  int m_page;
  int m_system;
  int m_stave;
  FileExporting::CTimeSig m_timeSig;
  CBeatCounter m_start;
  int m_startBar;
  CBeatCounter m_length;
  int m_barCount;
  PageOffset m_offset;
  const char* m_first;
  std::deque<CBarInfo> m_bars;
  std::unique_ptr<CStaffInfo> m_next;
};

class CQLReaderIndexer : public CQLReader {
 public:
  CQLReaderIndexer();
  ~CQLReaderIndexer() override;

  // Indexes the music staves, then the pages of the base stave.
  void IndexWholeScore();
  void IndexMainStaves();
  void IndexBaseStaff();

  int GetPageCount() const { return m_pageCounter; }
  int GetSystemCount() const { return m_systemCounter; }
  // The first record of the page in channel 0; the export error for a page
  // not counted.
  const char* GetBaseStaffIndex(int page) const;
  CStaffInfo* FindEntry(int system, int stave, int page = -1) const;
  void AddEntry(CStaffInfo* entry);
  // The segment's length and bar count; the export error without an entry.
  CBeatCounter CountBeatsInSystem(int stave, int system) const;
  int CountBarsInSystem(int stave, int system) const;
  // The bars of the score: per system those of its longest stave.
  int CountBarsInScore() const { return m_barCount; }
  int CountSystemsOnPage(int page) const;
  // The first stave's entry whose segment in the system is not empty.
  CStaffInfo* GetFirstStaffInSystem(int system) const;
  CBeatCounter FindLongestStaffOnSystem(int system, int* bars) const;
  FileExporting::CTimeSig InferTimeSigAtStart(int system) const;
  void SetLengthAcrossAllStaves(int system, const CBeatCounter& length, int bars);
  void SetTimeSigAcrossAllStaves(int system, const FileExporting::CTimeSig& timeSig, const CBeatCounter& start);
  // Gives every stave of the system the bars' time signatures of all.
  void CorrelateTimeSigChanges(int system);
  void CorrectStartTimes();
  // The record after this one, stepping over an end-of-page marker.
  const char* GetFirstBlockOfNewSection(const char* record) const;

  void OnEndOfBar(QLBarlineType type) override;
  void OnEndOfManuscript() override { m_finished = true; }
  void OnReadTimeSig(const FileExporting::CTimeSig& timeSig, bool invisible) override;
  void OnEndOfStaff() override;
  void OnEndOfPage() override { ++m_pageCounter; }
  void OnReadStaffPosition(const PageOffset* offset) override;

 private:
  int staveCount() const;

  std::unique_ptr<CStaffInfo> m_entries;
  std::unique_ptr<CStaffInfo>* m_lastLink = &m_entries;
  std::unique_ptr<const char*[]> m_pageTable;
  int m_pageTableSize = 0;
  const char* m_segmentStart = nullptr;
  CBeatCounter m_runningStart;
  FileExporting::CTimeSig m_runningTimeSig;
  FileExporting::CTimeSig m_pendingTimeSig;
  std::deque<CBarInfo> m_collectedBars;
  int m_pageCounter = 0;
  int m_systemCounter = 0;
  int m_indexStave = 0;
  int m_startBar = 1;
  PageOffset m_lastOffset;
  int m_barCount = 0;
};

// Reads channel 0 and notes where each page starts in it.
class CQLReaderIndexerBaseStaff : public CQLReader {
 public:
  CQLReaderIndexerBaseStaff(const char** pageTable, int slots) : m_pageTable(pageTable), m_slots(slots) {}
  void OnEndOfManuscript() override { m_finished = true; }
  void OnEndOfStaff() override {}
  void OnEndOfPage() override;
  void Start(const char* first) { m_pageStart = first; }

 private:
  const char** m_pageTable;
  int m_slots;
  int m_pageCounter = 0;
  const char* m_pageStart = nullptr;
};
