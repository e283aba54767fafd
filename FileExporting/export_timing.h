// The musical time of one stave while it is read for export. CQLTimingInfo
// knows where each of the four voices stands in the present bar, which time
// slice (common position at which something new starts) was reported last,
// whether a note still fits into its bar, and which time signature each bar
// of the staff segment has (a list of CBarInfo, one per bar, built by the
// export index). CQLPartTracker keeps the position of one voice.
//
// The export score reader owns one CQLTimingInfo and drives it record by
// record: AdvancePosition before a note or rest that starts a new time (or
// AlignVoiceWithLastTimeSlice for one sharing the previous one's time),
// OnOutputTimeSlice when the voice's position differs from the last slice,
// OnOutputNewChordOrRest with the note's logical duration (already scaled by
// its tuplet), OnEndOfBar at a barline. The MusicXML writer drives one
// directly and the bar padders read it to fill incomplete bars.
//
// Every position and duration is an exact CBeatCounter fraction of a whole
// note; voices are 0 to 3 and -1 means every voice. A voice outside -1..3
// is the export error (CNiffWriterError 0/0).
#pragma once

#include <deque>

#include "FileExporting/beat_counter.h"

// One voice: where its present time slice starts in the bar and the longest
// duration output there that has not yet been stepped over.
class CQLPartTracker {
 public:
  CQLPartTracker() = default;

  void Reset() {}
  // Puts the voice at p with nothing pending.
  void SetPos(const CBeatCounter& p);
  void ForgetLastNote();
  // Steps over the pending duration.
  void AdvancePosition();
  // A note or rest of duration d starts at the present position; the
  // longest one at a position decides where the voice goes next.
  void OnOutputNewChordOrRest(const CBeatCounter& d);
  // Moves the voice forward to p when it stands before it.
  void CatchUp(const CBeatCounter& p);

  const CBeatCounter& GetPosRelative() const { return m_position; }
  const CBeatCounter& GetLastNoteLogicalDuration() const { return m_pending; }
  // Where the voice's next note starts: position + pending.
  CBeatCounter GetCurrentPosition() const;

 private:
  CBeatCounter m_pending;
  CBeatCounter m_position;
};

// The time signature of one bar in a staff's bar list; 0/1 when the bar does
// not change it.
class CBarInfo {
 public:
  CBarInfo(const FileExporting::CTimeSig& timeSig) : m_timeSig(timeSig) {}
  CBarInfo(const CBarInfo&) = default;
  CBarInfo& operator=(const CBarInfo&) = default;

  const FileExporting::CTimeSig& GetTimeSig() const { return m_timeSig; }

 private:
  FileExporting::CTimeSig m_timeSig;
};

class CQLTimingInfo {
 public:
  static constexpr int kVoices = 4;
  static constexpr int kAllVoices = -1;

  CQLTimingInfo();
  CQLTimingInfo(const CQLTimingInfo&) = default;
  CQLTimingInfo& operator=(const CQLTimingInfo&) = default;

  // No slice reported, every voice at 0, bar 1, no voice output yet.
  void Reset();
  // Places the start of the present bar (from the staff's first bar) and
  // puts every voice at 0; the last slice becomes invalid.
  void SetPos(const CBeatCounter& absolute);
  void ResetPartCounters();
  void SetTimeSig(const FileExporting::CTimeSig& timeSig) { m_timeSig = timeSig; }
  const FileExporting::CTimeSig& GetTimeSig() const { return m_timeSig; }

  // Takes a copy of the staff segment's bar list and the first bar's time
  // signature from it.
  void StartNewStaff(const std::deque<CBarInfo>& bars);
  // The next bar's entry: its signature holds unless it is 0/1.
  void PopNextTimeSig();
  // Moves to the next bar: the absolute position grows by one bar, the
  // voices start again at 0 and the last slice is the bar's start.
  void OnEndOfBar();

  // Steps voice (or every voice for -1) over what it output, before a note
  // or rest that starts a new time (sync true) or before a clef, key, time
  // signature or bar end (voice -1, sync false).
  void AdvancePosition(int voice, bool sync);
  // For -1, every voice catches up with the one furthest on; a single voice
  // stays where it is.
  void SynchroniseParts(int voice);
  // A note sharing the time of the previous one starts at the last slice.
  void AlignVoiceWithLastTimeSlice(int voice);
  void OnOutputNewChordOrRest(int voice, const CBeatCounter& duration);
  // True when a note of this duration starting at the last slice ends
  // within the bar.
  bool CanOutputNoteOrRest(const CBeatCounter& duration) const;

  void OnOutputTimeSlice(const CBeatCounter& position) { m_lastTimeSlice = position; }
  const CBeatCounter& GetLastTimeSlice() const { return m_lastTimeSlice; }
  void InvalidateLastTimeSlice();
  bool IsLastTimeSliceValid() const;

  const CBeatCounter& GetPosRelative(int voice) const;
  // Position + pending of the last voice output (voice 0 when -1).
  CBeatCounter GetCurrentPosition() const;
  CBeatCounter GetCurrentPosition(int voice) const;
  const CBeatCounter& GetLastNoteLogicalDuration() const;
  int GetLastVoiceOutput() const { return m_lastVoiceOutput; }
  int GetCurrentBar() const { return m_currentBar; }
  const CBeatCounter& GetPosAbsolute() const { return m_absolutePosition; }

  // Whether the staff stopped inside a bar: a slice was reported, voice 0 or
  // 1 has moved past the bar's start, and musicRead (some music was read
  // since the staff began).
  bool IsMidBar(bool musicRead) const;

 private:
  const CQLPartTracker& tracker(int voice) const;
  void advanceAll();

  CBeatCounter m_absolutePosition;
  FileExporting::CTimeSig m_timeSig;
  CBeatCounter m_lastTimeSlice;
  CQLPartTracker m_voices[kVoices];
  int m_lastVoiceOutput = kAllVoices;
  int m_currentBar = 1;
  std::deque<CBarInfo> m_bars;
};
