// The rests that fill an incomplete bar; see bar_padding.h.
#include "FileExporting/bar_padding.h"

const CBeatCounter CBarPadder::kShortestRest(1, 64);

CBeatCounter CBarPadder::GetMaxRest(const FileExporting::CTimeSig& timeSig) {
  return CBeatCounter(1, timeSig.GetDenominator());
}

void CBarPadder::PadOutBar(CQLTimingInfo& timing, const CBeatCounter& smallest) {
  // The bar's length as a count (6/8 gives 3/4).
  const CBeatCounter bar(timing.GetTimeSig().GetNumerator(), timing.GetTimeSig().GetDenominator());
  const int voice = timing.GetLastVoiceOutput();
  if (timing.IsLastTimeSliceValid()) {
    const CBeatCounter gap = bar - timing.GetLastTimeSlice();
    if (gap < bar) {
      PadRemainingGap(timing, gap, GetMaxRest(timing.GetTimeSig()), voice, smallest);
      return;
    }
  }
  // Nothing was output in the bar: one rest of the bar's length.
  PadFullBar(timing, bar, voice);
}

void CBarPadder::PadRemainingGap(CQLTimingInfo& timing, const CBeatCounter& gap, const CBeatCounter& largest,
                                 int voice, const CBeatCounter& smallest) {
  const CBeatCounter floor = smallest > kShortestRest ? smallest : kShortestRest;
  if (gap < floor) return;
  CBeatCounter rest = largest;
  while (rest > gap && rest >= floor) rest.Divide(2);
  if (rest < floor) return;
  PadRemainingGap(timing, gap - rest, rest, voice, smallest);
  WritePaddingRest(timing, rest, voice);
}
