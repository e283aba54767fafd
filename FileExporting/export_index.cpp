// The export index; see export_index.h.
#include "FileExporting/export_index.h"

#include "FileExporting/channel_walk.h"

using FileExporting::CTimeSig;

namespace {

// Reads the music staves one after another into a linked list with one entry per stave and system,
// then evens out the entries of each system so that its staves agree. During a read the handlers
// collect time signatures bar by bar, and the end of a system turns what was collected into an
// entry. After the last stave the corrections merge the signatures and recompute lengths and
// starts from them. The base stave comes last, because its page table is sized by the pages
// counted on the music staves.
const CNiffWriterError kCheck(0, 0);
const CTimeSig kNoChange(0, 1, false);
const CTimeSig kCommonTime(4, 4, false);

// Relies on 0/1 converting to false, which lets that value stand for a bar that sets no signature.
bool changes(const CTimeSig& timeSig) { return static_cast<bool>(timeSig); }

// The first record of a channel; the export error when the channel is
// missing or empty.
const char* firstRecordOf(int stave) {
  int32_t length = 0;
  const char* area = channel_walk::channelOf(stave, &length);
  NIFF_ASSERT(area && length > 0, kCheck, nullptr);
  return area;
}

}  // namespace

// ---- CStaffInfo ----

CStaffInfo::CStaffInfo(int page, int system, int stave, const CTimeSig& timeSig, const CBeatCounter& start,
                       int startBar, const CBeatCounter& length, int barCount, const PageOffset& offset,
                       const char* first, const std::deque<CBarInfo>& bars)
    : m_page(page),
      m_system(system),
      m_stave(stave),
      m_timeSig(timeSig),
      m_start(start),
      m_startBar(startBar),
      m_length(length),
      m_barCount(barCount),
      m_offset(offset),
      m_first(first),
      m_bars(bars) {}

void CStaffInfo::SetTimeSig(const CTimeSig& timeSig, const CBeatCounter& start) {
  m_timeSig = timeSig;
  m_start = start;
}

CTimeSig CStaffInfo::GetTimeSigAtBar(unsigned int bar) const {
  return bar < m_bars.size() ? m_bars[bar].GetTimeSig() : kNoChange;
}

bool CStaffInfo::IsEntryFor(int system, int stave, int page) const {
  return m_system == system && m_stave == stave && (page == -1 || m_page == page);
}

void CStaffInfo::IncreaseStartPos(const CBeatCounter& by, int bars) {
  m_start.Add(by);
  m_startBar += bars;
}

// ---- CQLReaderIndexer ----

CQLReaderIndexer::CQLReaderIndexer() : m_runningTimeSig(kCommonTime), m_pendingTimeSig(kNoChange) {}

CQLReaderIndexer::~CQLReaderIndexer() {
  // Unlinks the entries one by one, so a long list does not recurse.
  while (m_entries) m_entries = std::move(*m_entries->GetNextPtr());
}

int CQLReaderIndexer::staveCount() const { return channel_walk::staveCount(); }

void CQLReaderIndexer::IndexWholeScore() {
  IndexMainStaves();
  IndexBaseStaff();
}

void CQLReaderIndexer::IndexMainStaves() {
  for (int s = 1; s < staveCount(); ++s) {
    PreOutputNewStaff({});
    SetFirstBlock(firstRecordOf(s), s);
    m_indexStave = s;
    // Systems, pages and positions start afresh for each stave, so that entries of different
    // staves match by system number. The counts left by the last stave serve as the score's totals
    // afterwards.
    m_systemCounter = 0;
    m_pageCounter = 0;
    m_segmentStart = m_firstBlock;
    m_runningStart = CBeatCounter();
    m_startBar = 1;
    m_runningTimeSig = kCommonTime;
    m_pendingTimeSig = kNoChange;
    m_collectedBars.clear();
    ReadScore(0);
  }
  CorrectStartTimes();
}

void CQLReaderIndexer::IndexBaseStaff() {
  m_pageTableSize = m_pageCounter;
  // At least one slot is allocated even for a score without pages. The slots start out null, and a
  // page whose end is not met in channel 0 stays null.
  m_pageTable = std::make_unique<const char*[]>(static_cast<size_t>(m_pageTableSize > 0 ? m_pageTableSize : 1));
  CQLReaderIndexerBaseStaff base(m_pageTable.get(), m_pageTableSize);
  base.PreOutputNewStaff({});
  base.SetFirstBlock(firstRecordOf(0), 0);
  base.Start(firstRecordOf(0));
  base.ReadScore(0);
}

const char* CQLReaderIndexer::GetBaseStaffIndex(int page) const {
  NIFF_ASSERT(page >= 0 && page < m_pageTableSize, kCheck, nullptr);
  return m_pageTable[static_cast<size_t>(page)];
}

CStaffInfo* CQLReaderIndexer::FindEntry(int system, int stave, int page) const {
  // Entries are searched in the order they were added, and the first match wins. The list keeps
  // ownership of the result.
  for (CStaffInfo* e = m_entries.get(); e; e = e->GetNext())
    if (e->IsEntryFor(system, stave, page)) return e;
  return nullptr;
}

void CQLReaderIndexer::AddEntry(CStaffInfo* entry) {
  *m_lastLink = std::unique_ptr<CStaffInfo>(entry);
  // The last link is the empty next pointer of the newest entry, so appending needs no walk. The
  // list owns the entry from here on, so it must come from new.
  m_lastLink = entry->GetNextPtr();
}

CBeatCounter CQLReaderIndexer::CountBeatsInSystem(int stave, int system) const {
  const CStaffInfo* e = FindEntry(system, stave);
  NIFF_ASSERT(e != nullptr, kCheck, nullptr);
  return e->GetLength();
}

int CQLReaderIndexer::CountBarsInSystem(int stave, int system) const {
  const CStaffInfo* e = FindEntry(system, stave);
  NIFF_ASSERT(e != nullptr, kCheck, nullptr);
  return e->GetBarCount();
}

int CQLReaderIndexer::CountSystemsOnPage(int page) const {
  int n = 0;
  for (const CStaffInfo* e = m_entries.get(); e; e = e->GetNext())
    if (e->GetStave() == 1 && e->GetPage() == page) ++n;
  return n;
}

CStaffInfo* CQLReaderIndexer::GetFirstStaffInSystem(int system) const {
  for (int s = 1; s < staveCount(); ++s) {
    CStaffInfo* e = FindEntry(system, s);
    if (e && static_cast<bool>(e->GetLength())) return e;
  }
  return nullptr;
}

CBeatCounter CQLReaderIndexer::FindLongestStaffOnSystem(int system, int* bars) const {
  CBeatCounter longest;
  *bars = 0;
  for (int s = 1; s < staveCount(); ++s) {
    const CStaffInfo* e = FindEntry(system, s);
    // Only a strictly longer stave replaces the current one, so equal lengths keep the first. A
    // longer stave with fewer bars than the one before it raises the export error. If all staves
    // are empty, both length and bar count stay 0.
    if (!e || !(e->GetLength() > longest)) continue;
    NIFF_ASSERT(e->GetBarCount() >= *bars, kCheck, nullptr);
    longest = e->GetLength();
    *bars = e->GetBarCount();
  }
  return longest;
}

CTimeSig CQLReaderIndexer::InferTimeSigAtStart(int system) const {
  for (int s = 1; s < staveCount(); ++s) {
    // For system 0 this looks for system -1, which has no entry, so the result is 4/4.
    const CStaffInfo* e = FindEntry(system - 1, s);
    if (e && e->GetLength() > CBeatCounter()) return e->GetTimeSig();
  }
  return kCommonTime;
}

void CQLReaderIndexer::SetLengthAcrossAllStaves(int system, const CBeatCounter& length, int bars) {
  for (int s = 1; s < staveCount(); ++s) {
    CStaffInfo* e = FindEntry(system, s);
    // Empty segments are skipped because their zero length is what marks them as empty.
    if (!e || !static_cast<bool>(e->GetLength())) continue;
    e->SetLength(length);
    e->SetBarCount(bars);
  }
}

void CQLReaderIndexer::SetTimeSigAcrossAllStaves(int system, const CTimeSig& timeSig, const CBeatCounter& start) {
  for (int s = 1; s < staveCount(); ++s)
    if (CStaffInfo* e = FindEntry(system, s)) e->SetTimeSig(timeSig, start);
}

void CQLReaderIndexer::CorrelateTimeSigChanges(int system) {
  size_t m = 0;
  for (int s = 1; s < staveCount(); ++s)
    if (const CStaffInfo* e = FindEntry(system, s); e && e->GetBarList().size() > m) m = e->GetBarList().size();
  // The merged list is as long as the longest one; shorter lists read as no change beyond their
  // end. If stave 1 sets 3/4 in bar 0 and stave 2 sets 2/4 in bar 2 of four bars, all staves get
  // 3/4, none, 2/4, none. When two staves set the same bar, the higher stave number wins.
  std::deque<CBarInfo> bars(m, CBarInfo(kNoChange));
  for (int s = 1; s < staveCount(); ++s) {
    const CStaffInfo* e = FindEntry(system, s);
    if (!e) continue;
    for (size_t b = 0; b < m; ++b) {
      const CTimeSig t = e->GetTimeSigAtBar(static_cast<unsigned>(b));
      if (changes(t)) bars[b] = CBarInfo(t);
    }
  }
  for (int s = 1; s < staveCount(); ++s)
    if (CStaffInfo* e = FindEntry(system, s)) e->SetBarList(bars);
}

void CQLReaderIndexer::CorrectStartTimes() {
  // The bars are counted from the lengths as read, so this has to come before the loop below
  // overwrites them.
  m_barCount = 0;
  for (int i = 0; i < m_systemCounter; ++i) {
    int bars = 0;
    FindLongestStaffOnSystem(i, &bars);
    m_barCount += bars;
  }
  for (int i = 0; i < m_systemCounter; ++i) CorrelateTimeSigChanges(i);
  CTimeSig running = kCommonTime;
  CBeatCounter start;
  for (int i = 0; i < m_systemCounter; ++i) {
    // Stave 1 can speak for the system, since the merge above gave all its staves the same bar
    // list.
    const CStaffInfo* first = FindEntry(i, 1);
    NIFF_ASSERT(first != nullptr, kCheck, nullptr);
    const std::deque<CBarInfo> bars = first->GetBarList();
    CTimeSig atStart = running;
    if (!bars.empty() && changes(bars.front().GetTimeSig())) atStart = bars.front().GetTimeSig();
    CBeatCounter length;
    for (const CBarInfo& bar : bars) {
      if (changes(bar.GetTimeSig())) running = bar.GetTimeSig();
      // Lengths are nominal: each bar counts in full under the signature in force, whatever notes
      // it holds. With 4/4 running and bars of no change and 3/4, the system lasts 7/4, is entered
      // as 4/4, and the next one starts 7/4 later in 3/4.
      length.Add(CBeatCounter(running.GetNumerator(), running.GetDenominator()));
    }
    SetLengthAcrossAllStaves(i, length, static_cast<int>(bars.size()));
    SetTimeSigAcrossAllStaves(i, atStart, start);
    start.Add(length);
  }
}

const char* CQLReaderIndexer::GetFirstBlockOfNewSection(const char* record) const {
  const char* next = record + RecordLength(record);
  int32_t length = 0;
  const char* area = channel_walk::channelOf(m_stave, &length);
  // The bound is checked before the type is read, because the record may be the last of its
  // channel; the result can then be the channel's end.
  if (next < area + length && QLDocInterface::ReadBlockType(next) == kBlockBarline &&
      QLDocInterface::ReadBarlineType(next) == kQLEndOfPage)
    next += RecordLength(next);
  return next;
}

void CQLReaderIndexer::OnReadTimeSig(const CTimeSig& timeSig, bool invisible) {
  // The change is held until the bar ends, so it is filed under the bar it was read in. A second
  // change in the same bar replaces the first.
  m_pendingTimeSig = timeSig;
  CQLReader::OnReadTimeSig(timeSig, invisible);
}

void CQLReaderIndexer::OnEndOfBar(QLBarlineType type) {
  m_collectedBars.emplace_back(m_pendingTimeSig);
  m_pendingTimeSig = kNoChange;
  CQLReader::OnEndOfBar(type);
}

void CQLReaderIndexer::OnReadStaffPosition(const PageOffset* offset) { m_lastOffset = *offset; }

void CQLReaderIndexer::OnEndOfStaff() {
  // Positions and bar numbers run on through the whole stave, so a segment is the difference to
  // where it began: from bar 5 to bar 9 makes 4 bars. A system without music ends where it began
  // and gets length 0.
  const CBeatCounter end = m_timing.GetPosAbsolute();
  AddEntry(new CStaffInfo(m_pageCounter, m_systemCounter, m_indexStave, m_runningTimeSig, m_runningStart, m_startBar,
                          end - m_runningStart, m_timing.GetCurrentBar() - m_startBar, m_lastOffset, m_segmentStart,
                          m_collectedBars));
  m_runningStart = end;
  ++m_systemCounter;
  m_startBar = m_timing.GetCurrentBar();
  m_segmentStart = GetFirstBlockOfNewSection(m_currentBlock);
  // Updated only after the entry is made, so each entry carries the signature in force at its
  // start. A pending change is not cleared here; one read after the last barline goes to the first
  // bar of the next system.
  m_runningTimeSig = m_timing.GetTimeSig();
  m_collectedBars.clear();
}

// ---- CQLReaderIndexerBaseStaff ----

void CQLReaderIndexerBaseStaff::OnEndOfPage() {
  // More pages in the base stave than on the music staves would write past the table.
  NIFF_ASSERT(m_pageCounter < m_slots, kCheck, nullptr);
  // A page is entered when its end marker is read, using the start noted earlier: the one given to
  // Start for page 0, and the record after the previous marker for later pages.
  m_pageTable[m_pageCounter++] = m_pageStart;
  m_pageStart = m_currentBlock + RecordLength(m_currentBlock);
}
