// Bar padding of the exporters: a bar that holds less music than its time
// signature asks for (an incomplete voice, a note dropped because it overran
// the bar, an empty bar) is filled with rests at its end, since both export
// formats expect full bars.
//
// CBarPadder decides how much is missing and which rest values fill it; a
// subclass emits the rests: the NIFF side's padder hands each to the export
// score reader as a rest description (CNiffDescriptionRest::Create, or
// CreateWhole for an empty bar) so that it reaches the reader's rest handler
// like a rest of the score, and the MusicXML writer's padder writes `note`
// elements. Both run PadOutBar at a bar end, after every voice has been
// advanced to a common time slice, so the timing's last slice is where the
// bar's music ends.
#pragma once

#include "FileExporting/beat_counter.h"
#include "FileExporting/export_timing.h"

class CBarPadder {
 public:
  virtual ~CBarPadder() = default;

  // Emits one rest of that duration in voice.
  virtual void WritePaddingRest(CQLTimingInfo& timing, const CBeatCounter& duration, int voice) = 0;
  // Emits a rest that fills a bar in which nothing was output.
  virtual void PadFullBar(CQLTimingInfo& timing, const CBeatCounter& duration, int voice) = 0;

  // Fills the rest of the timing's present bar in the last voice output:
  // after music, with rests of at most one beat, shorter ones first; a bar
  // with nothing output (the last slice at the bar's start or not reported)
  // gets one full-bar rest of the bar's length. A full or overfull bar gets
  // nothing. Rests below the larger of 1/64 and smallest are not written.
  void PadOutBar(CQLTimingInfo& timing, const CBeatCounter& smallest);
  // Covers gap with rests no longer than largest, halving from largest; the
  // remainder is padded first, so shorter rests come first.
  void PadRemainingGap(CQLTimingInfo& timing, const CBeatCounter& gap, const CBeatCounter& largest, int voice,
                       const CBeatCounter& smallest);
  // One beat: 1 over the signature's denominator (1/8 in 6/8).
  static CBeatCounter GetMaxRest(const FileExporting::CTimeSig& timeSig);

  // The shortest rest ever written (whole notes).
  static const CBeatCounter kShortestRest;
};
