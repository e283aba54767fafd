// The playback sentence of the text dialog (getMIDIEffect,
// text_edit_dialog.h): what a text of each kind does when the score is
// played, from the playback words and metronome marks the score's MIDI
// writer reads.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "FileExporting/midi_programs.h"
#include "FileExporting/playback_texts.h"
#include "dialogs/text_edit_dialog.h"
#include "runtime/errors.h"
#include "runtime/text.h"

namespace {

// Turns a text and its kind into one sentence about playback. The group and kind choose the
// message; dynamics, tempo marks and endings are first read by the shared playback parsers, and
// the values found are joined into the message. The result gathers in a local string that Put
// copies to the caller's buffer, and no state is kept between calls.
constexpr int kMaxEndingNumbers = 8;

// Messages of the playback sentence.
constexpr short kMsgAccent = 584, kMsgInstrumentChange = 585, kMsgTempoIs = 586, kMsgPerMinute = 587,
                kMsgNoPlayback = 588, kMsgShownOnly = 589, kMsgLyric = 590, kMsgCopyright = 591, kMsgDuration = 592,
                kMsgLouder = 593, kMsgSofter = 594, kMsgVolume = 595, kMsgPercent = 596, kMsgTempoChange = 597,
                kMsgPageText = 598, kMsgTitle = 599, kMsgOwnInstrument = 600, kMsgNumberSeparator = 624;
constexpr short kMsgJumpToCoda = 1218, kMsgEndings = 1219, kMsgNoTarget = 1220, kMsgEmptyCodaFine = 1221,
                kMsgCoda = 1222, kMsgHoldsFine = 1223, kMsgNotCodaFine = 1224, kMsgFine = 1251;
// The beat units of metronome marks other than the quarter note.
constexpr short kMsgEighthsPerMinute = 1305, kMsgHalvesPerMinute = 1306, kMsgDottedHalvesPerMinute = 1307,
                kMsgDottedQuartersPerMinute = 1308, kMsgDottedWholesPerMinute = 1309;

// Text kinds.
constexpr int kLyric = 1, kRehearsal = 4, kTitle = 5, kComposer = 6, kLyricist = 7, kCopyright = 8,
              kRepeatInstruction = 9, kCodaFine = 10, kEndings = 12, kPageText = 17, kDynamic = 21,
              kTechnique = 22, kTempo = 23, kSubtitle = 25;

std::u16string Message(short id) {
  char16_t text[kMaxMIDIEffectUnits + 1] = {};
  Msgs_Lookup(id, text, kMaxMIDIEffectUnits + 1);
  return text;
}

// Copies at most 255 units and then the terminator, so the caller's buffer must hold 256. A longer
// sentence is cut, not refused.
void Put(char16_t* out, const std::u16string& text) {
  const size_t n = std::min<size_t>(text.size(), kMaxMIDIEffectUnits - 1);
  std::copy_n(text.begin(), n, out);
  out[n] = 0;
}

// A message, a number and a message, as "%s%d%s" joins them.
std::u16string Joined(short first, int number, short second) {
  char16_t out[kMaxMIDIEffectUnits] = {};
  _Uni_sprintf(out, kMaxMIDIEffectUnits, u"%s%d%s", Message(first).c_str(), number, Message(second).c_str());
  return out;
}

bool Contains(const char16_t* text, const char16_t* word) {
  int at = 0;
  return stringContains(text, word, {}, &at);
}

// The quarter note has no case of its own: it takes the default, as would a unit not listed.
short UnitMessage(int unit) {
  switch (unit) {
    case kTempoUnitHalf: return kMsgHalvesPerMinute;
    case kTempoUnitEighth: return kMsgEighthsPerMinute;
    case kTempoUnitDottedWhole: return kMsgDottedWholesPerMinute;
    case kTempoUnitDottedHalf: return kMsgDottedHalvesPerMinute;
    case kTempoUnitDottedQuarter: return kMsgDottedQuartersPerMinute;
    default: return kMsgPerMinute;
  }
}

}  // namespace

bool getMIDIEffect(bool relativeKind, int kind, const char16_t* text, char16_t* out) {
  // A null text is read as an empty one, so the parsers below get a valid string.
  const char16_t* words = text ? text : u"";
  std::u16string said;
  // The group is settled before the kind, because the kinds are listed for one group each: 5 is a
  // title on the page, but as a note-attached kind it falls to the default.
  if (!relativeKind) {
    switch (kind) {
      case kTitle: said = Message(kMsgTitle); break;
      case kComposer:
      case kLyricist:
      case kPageText:
      case kSubtitle: said = Message(kMsgPageText); break;
      case kCopyright: said = Message(kMsgCopyright); break;
      default: said = Message(kMsgNoPlayback); break;
    }
    Put(out, said);
    return true;
  }
  switch (kind) {
    case kLyric: said = Message(kMsgLyric); break;
    // "to Coda" names a jump; "D.S. al Coda" has no "to" and gets the other message.
    case kRepeatInstruction: said = Message(Contains(words, u"to") ? kMsgJumpToCoda : kMsgNoTarget); break;
    case kCodaFine:
      // The order matters: a text with both words counts as a coda, and the exact "fine" is tried
      // before the looser search, which then catches "D.C. al Fine".
      if (!*words) said = Message(kMsgEmptyCodaFine);
      else if (Contains(words, u"coda")) said = Message(kMsgCoda);
      else if (_Uni_stricmp(words, u"fine") == 0) said = Message(kMsgFine);
      else if (Contains(words, u"fine")) said = Message(kMsgHoldsFine);
      else said = Message(kMsgNotCodaFine);
      break;
    case kEndings: {
      int numbers[kMaxEndingNumbers] = {};
      // "1., 2. and 4." gives 1, 2 and 4, written with a separator between them. At most eight
      // numbers are asked for.
      const int n = integersInString(words, numbers, kMaxEndingNumbers);
      said = Message(kMsgEndings);
      for (int i = 0; i < n; ++i) {
        if (i > 0) said += Message(kMsgNumberSeparator);
        said += Uni_FromUTF8(std::to_string(numbers[i]));
      }
      break;
    }
    case kDynamic: {
      int what = 0, value = 0;
      // Words that are not understood become 0, which leads to the default: the text is shown
      // only.
      if (!interpretMusicText(words, &what, &value)) what = 0;
      switch (what) {
        case kPlayAbsoluteDynamic: said = Joined(kMsgVolume, value, kMsgPercent); break;
        case kPlayRelativeDynamic:
          // The sign picks the message and is then dropped, so -10 reads as softer by 10 percent.
          said = Joined(value >= 0 ? kMsgLouder : kMsgSofter, std::abs(value), kMsgPercent);
          break;
        case kPlayAccent: said = Message(kMsgAccent); break;
        case kPlayDuration: said = Joined(kMsgDuration, value, kMsgPercent); break;
        case kPlayInstrument:
          // -1 means the part's own instrument. Other values are raised by one for the name
          // lookup, so 45 asks for string 46.
          said = value == -1 ? Message(kMsgOwnInstrument) : Message(kMsgInstrumentChange) + getMIDIString(value + 1);
          break;
        default: said = Message(kMsgShownOnly); break;
      }
      break;
    }
    case 0:
    case kRehearsal:
    case kTechnique: said = Message(kMsgShownOnly); break;
    case kTempo: {
      int value = 0, unit = 0;
      // A metronome mark such as "<half> = 60" wins over tempo words, since it gives both number
      // and beat unit. Words such as "Allegro" are tried only when no mark is found.
      if (retrieveTempo(words, &value, &unit)) {
        said = Joined(kMsgTempoIs, value, UnitMessage(unit));
        break;
      }
      int what = 0;
      if (!interpretMusicText(words, &what, &value)) what = 0;
      // Tempo words carry no beat unit, so their number is given with the quarter-note message.
      if (what == kPlayTempo) said = Joined(kMsgTempoIs, value, kMsgPerMinute);
      else if (what == kPlayRelativeTempo) said = Joined(kMsgTempoChange, value, kMsgPercent);
      else said = Message(kMsgNoPlayback);
      break;
    }
    default: said = Message(kMsgNoPlayback); break;
  }
  Put(out, said);
  return true;
}
