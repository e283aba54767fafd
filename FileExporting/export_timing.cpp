// The time of the four voices and the bars of one stave during an export;
// see export_timing.h.
#include "FileExporting/export_timing.h"

namespace {

// Keeps exact bar-relative positions for four voices, each as a start plus the longest duration
// output there but not yet stepped over. For each note the caller advances or aligns the voice,
// reports a slice if its position is new, asks whether the note fits, then outputs it. Fit and
// alignment both work from the last reported slice, so it must be up to date before either. A bar
// end adds the bar's length to the absolute position and returns the voices to 0.
const CNiffWriterError kCheck(0, 0);

const CBeatCounter kZero;
// Lies before any bar start, so even a first slice at 0 differs from it and gets reported.
const CBeatCounter kInvalidSlice(-1, 1);

// Runs before the voice is used as an array index; allowAll also lets -1 through.
void checkVoice(int voice, bool allowAll) {
  NIFF_ASSERT((allowAll && voice == CQLTimingInfo::kAllVoices) || (voice >= 0 && voice < CQLTimingInfo::kVoices),
              kCheck, nullptr);
}

}  // namespace

// ---- CQLPartTracker ----

void CQLPartTracker::SetPos(const CBeatCounter& p) {
  m_position = p;
  ForgetLastNote();
}

void CQLPartTracker::ForgetLastNote() { m_pending = kZero; }

void CQLPartTracker::AdvancePosition() {
  m_position.Add(m_pending);
  ForgetLastNote();
}

void CQLPartTracker::OnOutputNewChordOrRest(const CBeatCounter& d) {
  // An eighth, a half and a quarter output at one position leave 1/2 pending.
  if (d > m_pending) m_pending = d;
}

// Leaves the pending duration alone, so a voice that is moved also ends later by the same amount.
void CQLPartTracker::CatchUp(const CBeatCounter& p) {
  if (m_position < p) m_position = p;
}

CBeatCounter CQLPartTracker::GetCurrentPosition() const { return m_position + m_pending; }

// ---- CQLTimingInfo ----

CQLTimingInfo::CQLTimingInfo() { Reset(); }

// The time signature and the remaining bar list are kept.
void CQLTimingInfo::Reset() {
  InvalidateLastTimeSlice();
  SetPos(kZero);
  m_currentBar = 1;
  m_lastVoiceOutput = kAllVoices;
}

void CQLTimingInfo::SetPos(const CBeatCounter& absolute) {
  InvalidateLastTimeSlice();
  m_absolutePosition = absolute;
  ResetPartCounters();
}

void CQLTimingInfo::ResetPartCounters() {
  for (CQLPartTracker& v : m_voices) v.SetPos(kZero);
}

void CQLTimingInfo::StartNewStaff(const std::deque<CBarInfo>& bars) {
  m_bars = bars;
  PopNextTimeSig();
}

void CQLTimingInfo::PopNextTimeSig() {
  if (m_bars.empty()) return;
  const FileExporting::CTimeSig& next = m_bars.front().GetTimeSig();
  // A 0/1 signature tests false, so the previous one stays in force.
  if (static_cast<bool>(next)) m_timeSig = next;
  m_bars.pop_front();
}

void CQLTimingInfo::OnEndOfBar() {
  // Must come before PopNextTimeSig, because the finished bar's own signature gives its length: a
  // 3/4 bar followed by 2/4 adds 3/4.
  m_absolutePosition.Add(m_timeSig);
  ++m_currentBar;
  PopNextTimeSig();
  ResetPartCounters();
  m_lastTimeSlice = kZero;
}

void CQLTimingInfo::advanceAll() {
  // Every pending duration is stepped over first, so that the voices then meet at the furthest
  // end, not the furthest start.
  for (CQLPartTracker& v : m_voices) v.AdvancePosition();
  SynchroniseParts(kAllVoices);
}

void CQLTimingInfo::AdvancePosition(int voice, bool sync) {
  checkVoice(voice, true);
  if (voice == kAllVoices) {
    advanceAll();
    return;
  }
  CQLPartTracker& self = m_voices[voice];
  if (!sync) {
    self.AdvancePosition();
    return;
  }
  // The furthest start among the other voices that still sound.
  CBeatCounter furthestStart;
  // Voices with nothing pending are skipped, since their positions may be left over from earlier
  // in the bar.
  for (int w = 0; w < kVoices; ++w)
    if (w != voice && static_cast<bool>(m_voices[w].GetLastNoteLogicalDuration()) &&
        m_voices[w].GetPosRelative() > furthestStart)
      furthestStart = m_voices[w].GetPosRelative();
  // This voice's own note ends after every other voice's present start: it
  // moves on by itself.
  if (static_cast<bool>(self.GetLastNoteLogicalDuration()) && self.GetCurrentPosition() > furthestStart) {
    // With a half in voice 0 and a quarter in voice 1, both at 0, voice 1 moves to 1/4 while voice
    // 0 keeps sounding.
    self.AdvancePosition();
    return;
  }
  // This voice already stands past the end of another sounding voice.
  for (int w = 0; w < kVoices; ++w)
    if (w != voice && static_cast<bool>(m_voices[w].GetLastNoteLogicalDuration()) &&
        self.GetPosRelative() > m_voices[w].GetCurrentPosition()) {
      self.AdvancePosition();
      return;
    }
  // A voice entering late ends up here: with voice 0 at 1/4 holding a quarter and voice 1 idle at
  // 0, all four go to 1/2.
  advanceAll();
}

void CQLTimingInfo::SynchroniseParts(int voice) {
  checkVoice(voice, true);
  if (voice != kAllVoices) {
    m_voices[voice].CatchUp(m_voices[voice].GetPosRelative());
    return;
  }
  CBeatCounter furthest = m_voices[0].GetPosRelative();
  for (const CQLPartTracker& v : m_voices)
    if (v.GetPosRelative() > furthest) furthest = v.GetPosRelative();
  for (CQLPartTracker& v : m_voices) v.CatchUp(furthest);
}

void CQLTimingInfo::AlignVoiceWithLastTimeSlice(int voice) {
  checkVoice(voice, true);
  if (voice == kAllVoices) {
    // SetPos also drops what was pending, so the next duration output counts from the slice alone.
    for (CQLPartTracker& v : m_voices) v.SetPos(m_lastTimeSlice);
  } else {
    m_voices[voice].SetPos(m_lastTimeSlice);
  }
}

void CQLTimingInfo::OnOutputNewChordOrRest(int voice, const CBeatCounter& duration) {
  checkVoice(voice, true);
  if (voice == kAllVoices) {
    for (CQLPartTracker& v : m_voices) v.OnOutputNewChordOrRest(duration);
  } else {
    m_voices[voice].OnOutputNewChordOrRest(duration);
  }
  m_lastVoiceOutput = voice;
}

bool CQLTimingInfo::CanOutputNoteOrRest(const CBeatCounter& duration) const {
  // Measured from the last slice, not from a voice: in 4/4 a half at 3/4 gives 5/4 and is refused,
  // while ending exactly on the bar line fits.
  return m_lastTimeSlice + duration <= m_timeSig;
}

void CQLTimingInfo::InvalidateLastTimeSlice() { m_lastTimeSlice = kInvalidSlice; }

bool CQLTimingInfo::IsLastTimeSliceValid() const { return m_lastTimeSlice != kInvalidSlice; }

const CQLPartTracker& CQLTimingInfo::tracker(int voice) const {
  checkVoice(voice, true);
  return m_voices[voice == kAllVoices ? 0 : voice];
}

const CBeatCounter& CQLTimingInfo::GetPosRelative(int voice) const { return tracker(voice).GetPosRelative(); }

CBeatCounter CQLTimingInfo::GetCurrentPosition() const { return tracker(m_lastVoiceOutput).GetCurrentPosition(); }

CBeatCounter CQLTimingInfo::GetCurrentPosition(int voice) const {
  checkVoice(voice, false);
  return m_voices[voice].GetCurrentPosition();
}

const CBeatCounter& CQLTimingInfo::GetLastNoteLogicalDuration() const {
  return tracker(m_lastVoiceOutput).GetLastNoteLogicalDuration();
}

bool CQLTimingInfo::IsMidBar(bool musicRead) const {
  if (!IsLastTimeSliceValid()) return false;
  // Pending durations count, so a note just output at 0 already makes the bar a started one.
  if (!(m_voices[0].GetCurrentPosition() > kZero) && !(m_voices[1].GetCurrentPosition() > kZero)) return false;
  return musicRead;
}
