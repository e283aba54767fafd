// The objects a rescored score kept with a note or rest, measured for the
// headroom of the stave and built onto the note or rest (see
// score_symbols.h, addQuilloraAttachedObjects): pedal marks and ornaments,
// slur starts, texts, lyrics and marks with a relative position, chord
// diagrams, fingerings and hairpins.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/text.h"
#include "score/doc/ql_doc_interface.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_records.h"
#include "score/generate/layout_state.h"
#include "score/generate/layout_units.h"
#include "score/generate/score_symbols.h"
#include "score/generate/score_timing.h"

namespace {

constexpr double N_MARKWIDTH = 3.6;   // mm, the box of a pedal mark or ornament, and of a finger number
constexpr double N_MARKHEIGHT = 2.4;  // mm above the object or stave
constexpr double N_MARKDEPTH = 1.6;
constexpr double N_TEXTHEIGHT = 2.0;     // mm
constexpr double N_TEXTCHARWIDTH = 1.0;  // mm per character
constexpr double N_GUITARFRAMEHEIGHT = 10.0;
constexpr double N_GUITARFRAMEWIDTH = 10.0;
constexpr double N_FINGERINGHEIGHT = 2.4;    // mm per finger number
constexpr double N_FINGERINGDISTANCE = 2.2;  // mm between the numbers and the object
constexpr double kSlurStartOffset = 1.625;   // mm, half a head
constexpr double kSlurStartWidth = 3.25;
constexpr int kSlurClearance = 2;  // pixels between a slur and its note
constexpr int kMaxFingers = 10;
constexpr int kFingeringTextType = 16;
constexpr int kAttachFingering = 31;
constexpr int kAttachPedal = 208;
constexpr int kAttachOrnament = 211;
constexpr int kAttachSlurStart = 163;
constexpr int kAttachGuitarFrame = 176;
constexpr int kAttachCrescendo = 160;
constexpr int kNoGuitarDiagram = 255;

// Text type and attachment kind of the misc records that carry a text with
// a relative position; type 0 for the others.
struct TextKind {
  int type, attachment;
};
TextKind textKind(int misc) {
  switch (misc) {
    case kMiscStaffText: return {9, 24};
    case kMiscLyric: return {13, 19};
    case kMiscRehearsal: return {23, 28};
    case kMiscCoda: return {19, 25};
    case kMiscSegno: return {20, 26};
    case kMiscEnding: return {21, 27};
    case kMiscDynamic: return {6, 20};
    case kMiscTechnique: return {7, 21};
    case kMiscTempo: return {8, 22};
    default: return {0, 0};
  }
}

// Raises and never lowers: 12 against 15.7 gives 15, cut to whole pixels, and 12 against 9 stays
// 12.
short raised(short current, double pixels) { return static_cast<short>(std::max<double>(current, pixels)); }

// Takes the kept records of one note or rest one at a time, through group() or misc(), in one of
// two modes. Without attachments, their count or the objects it measures: it raises the two
// headroom values and writes nothing else. With all three it builds: a slur, text, frame or
// hairpin first takes an entry in its own list, then an attachment whose ref leads to that entry.
// Both modes must see the same records, or the room reserved will not fit what is built.
class KeptObjects {
 public:
  KeptObjects(QuilloraObjects* objects, const stave* s, const TQNotationNoteDuration* entry, appenditure* attachments,
              int16_t* nAttached, short top, short bottom, short left, double lineEnd, short* above, short* below)
      : objects_(objects),
        stave_(s),
        entry_(entry),
        attached_(attachments),
        nAttached_(nAttached),
        top_(top),
        bottom_(bottom),
        left_(left),
        lineEnd_(lineEnd),
        above_(above),
        below_(below) {}

  bool building() const { return attached_ && nAttached_ && objects_; }
  // While measuring this is false, so a full attachment list cannot cut the headroom short.
  bool full() const { return building() && *nAttached_ >= kMaxAttached; }
  bool ok() const { return ok_; }

  // A pedal mark or ornament needs an attachment but no list entry, hence the ref of -1. Slurs add
  // no headroom while measuring and are skipped when the caller passes no slur tables.
  void group(const unsigned char* r, uint8_t* slurOpen, uint32_t* slurUnits, int32_t* slurFirstNote,
             int32_t* slurAttachment) {
    const int type = GroupRecord(r).type();
    if (type == kGroupPedal || type == kGroupOrnament) {
      if (!building()) {
        // While measuring, top_ is a height that grows upward, so the mark's height is added;
        // while building it is a page position that grows downward, and heights are subtracted.
        if (above_) *above_ = raised(*above_, top_ + mmToPixels(N_MARKHEIGHT));
        return;
      }
      const int value = GroupRecord(r).sign();
      int kind = 0;
      if (type == kGroupPedal && value <= 1) kind = kAttachPedal + value;
      if (type == kGroupOrnament && value <= 4) kind = kAttachOrnament + value;
      if (!addAttachment(attached_, nAttached_, kind, -1)) return;
      appenditure& a = attached_[*nAttached_ - 1];
      a.left = left_;
      a.right = static_cast<int16_t>(left_ + mmToPixels(N_MARKWIDTH));
      // The smaller y is the higher one, so the mark clears both the note and the top of the
      // stave.
      a.top = static_cast<int16_t>(std::min<int>(top_, staveTop()) - mmToPixels(N_MARKHEIGHT));
      a.bottom = static_cast<int16_t>(a.top - mmToPixels(N_MARKDEPTH));
    } else if (type == kGroupSlur && building() && slurOpen) {
      slurStart(r, slurOpen, slurUnits, slurFirstNote, slurAttachment);
    }
  }

  // The payload is what is left of the record after its header, and each kind asks for a minimum
  // of it. A record too short for its kind is passed over without a refusal, so the result stays a
  // success.
  void misc(const unsigned char* r, int32_t length) {
    const MiscHeader header(r, CurrentScoreVersion);
    const int type = header.type();
    const int m = header.payloadOffset();
    if (length < m) return;
    const unsigned char* p = header.payload();
    const int payload = length - m;
    if (textKind(type).type) {
      text(type, p, payload);
    } else if (type == kMiscGuitarChord && payload >= kGuitarChordPayload) {
      guitarChord(p);
    } else if (type == kMiscFingering && payload >= kFingeringPayload) {
      fingering(p);
    } else if ((type == kMiscCrescendo || type == kMiscDiminuendo) && payload >= kHairpinPayload) {
      hairpinMark(type, p);
    }
  }

 private:
  int staveTop() const { return stave_ ? stave_->y1 : 0; }
  int staveMiddle() const { return stave_ ? (stave_->y1 + stave_->y2) / 2 : 0; }
  // The part of half a stave height that a mark beside the stave uses of
  // the room already there (the plain number of millimetres).
  double halfStave() const { return 0.5 * g_staveHeight; }

  void refuse() { ok_ = false; }

  void attach(int kind, int32_t ref) {
    if (!addAttachment(attached_, nAttached_, kind, ref)) refuse();
  }

  // Relative offsets in mm, y upward, limited to seven stave heights.
  void offsets(const unsigned char* p, int* dx, int* dy) const {
    *dx = relativeTextX(p);
    // With a stave of 6 mm the limit is 42 mm, so an offset of 50 becomes 42 and one of -50
    // becomes -42.
    const int limit = static_cast<int>(7 * g_staveHeight);
    *dy = std::clamp(relativeTextY(p), -limit, limit);
  }

  // Opens a slur in the first free slot of the caller's tables, which are all filled at the same
  // slot number. When the five slots are taken, the slur is left out without a refusal; a full
  // slur or attachment list does count as one.
  void slurStart(const unsigned char* r, uint8_t* open, uint32_t* units, int32_t* firstNote, int32_t* attachment) {
    int slot = 0;
    while (slot < kOpenSlurs && open[slot]) ++slot;
    if (slot == kOpenSlurs) return;
    // Both lists are checked before the count moves, so no slur is left in its list without an
    // attachment that refers to it.
    if (!listHasRoom(objects_->nSlurties, kMaxSlurties)) return refuse();
    if (*nAttached_ >= kMaxAttached) return refuse();
    const int32_t index = (*objects_->nSlurties)++;
    slurtie& st = objects_->slurties[index];
    st = slurtie{};
    st.left = static_cast<int16_t>(left_ + mmToPixels(kSlurStartOffset));
    st.right = static_cast<int16_t>(st.left + mmToPixels(kSlurStartWidth));
    const GroupRecord slur(r);
    st.number = static_cast<int8_t>(slur.curvePeak());
    const bool aboveNotes = slur.curveUp();
    st.shape = static_cast<int8_t>(slur.curveHeight() | (aboveNotes ? 0x80 : 0));
    st.top = st.bottom = static_cast<int16_t>(aboveNotes ? top_ - kSlurClearance : bottom_ + kSlurClearance);
    attach(kAttachSlurStart, index);
    const unsigned extent = slur.extent();
    open[slot] = 1;
    // The extent counts in steps of eight units: an extent of 10 gives the entry's plain units
    // plus 80.
    units[slot] = plainUnits(entry_) + extent * 8;
    firstNote[slot] = *objects_->nNotes;
    attachment[slot] = *nAttached_ - 1;
  }

  // Copies n characters of a record's text (8-bit before version 3, UTF-16
  // from version 3) into out, which holds capacity units with the zero.
  static void copyText(const unsigned char* chars, int n, char16_t* out, int capacity) {
    // One unit stays free for the closing zero, so a capacity of 160 takes at most 159 characters.
    n = std::min(n, capacity - 1);
    if (QLDocInterface::IsTextUnicode()) {
      for (int i = 0; i < n; ++i) out[i] = static_cast<char16_t>(payloadWord(chars + 2 * i));
      out[n] = 0;
      return;
    }
    char narrow[256];
    n = std::min(n, 255);
    std::memcpy(narrow, chars, n);
    narrow[n] = 0;
    Uni_strncpy(out, AnsiToUnicode(narrow, 0), capacity);
  }

  // A short text when it fits, else a long one; the attachment's ref, or -1
  // when both lists are full.
  int32_t newText(const char16_t* text, int type, int left, int y, int top, int right, int bars) {
    auto fill = [&](auto& t, int capacity) {
      t = {};
      Uni_strncpy(t.text, text, capacity);
      t.type = static_cast<int16_t>(type);
      t.left = static_cast<int16_t>(left);
      t.right = static_cast<int16_t>(right);
      t.top = static_cast<int16_t>(top);
      t.y = t.bottom = static_cast<int16_t>(y);
      t.barsSpanned = static_cast<int16_t>(bars);
    };
    // Fifteen characters and the zero just fit; a sixteenth sends the text to the long list, and
    // so does a full short list. Adding kLongTextRef to the index lets the ref tell which list it
    // means.
    if (Uni_strlen(text) < 16 && listHasRoom(objects_->nTexts16, kMaxTexts16)) {
      const int32_t index = (*objects_->nTexts16)++;
      fill(objects_->texts16[index], 16);
      return index;
    }
    if (listHasRoom(objects_->nTexts256, kMaxTexts256)) {
      const int32_t index = (*objects_->nTexts256)++;
      fill(objects_->texts256[index], 160);
      return kLongTextRef + index;
    }
    return -1;
  }

  void text(int type, const unsigned char* p, int payload) {
    const bool ending = type == kMiscEnding;
    // An ending has a third byte before its characters, the number of bars it spans.
    const int head = ending ? 3 : 2;
    if (payload < head) return;
    int dx, dy;
    offsets(p, &dx, &dy);
    if (!building()) {
      if (dy > 0) {
        if (above_) *above_ = raised(*above_, mmToPixels(dy + N_TEXTHEIGHT) - halfStave());
      } else if (below_) {
        *below_ = raised(*below_, mmToPixels(-dy) - halfStave());
      }
      return;
    }
    if (full()) return refuse();
    // A payload of 12 bytes with a head of 2 holds five 16-bit characters or ten 8-bit ones; a
    // leftover odd byte is dropped.
    const int n = (payload - head) / QLDocInterface::GetSizeOfTextChar();
    const int left = left_ + mmToPixels(dx);
    const int y = static_cast<int>(std::lround(staveMiddle() - dy * layoutPixelsPerMm()));
    char16_t chars[160];
    copyText(p + head, n, chars, 160);
    const int32_t ref = newText(chars, textKind(type).type, left, y, y - mmToPixels(N_TEXTHEIGHT),
                                left + mmToPixels(N_TEXTCHARWIDTH * n), ending ? p[2] : 0);
    if (ref < 0) return refuse();
    attach(textKind(type).attachment, ref);
  }

  void guitarChord(const unsigned char* p) {
    int dx, dy;
    offsets(p, &dx, &dy);
    if (!building()) {
      const int half = dy / 2;
      if (dy > 0) {
        if (above_) *above_ = raised(*above_, mmToPixels(half + N_GUITARFRAMEHEIGHT) - halfStave());
      } else if (below_) {
        *below_ = raised(*below_, mmToPixels(-half) - halfStave());
      }
      return;
    }
    if (full() || !listHasRoom(objects_->nGuitarFrames, kMaxGuitarFrames)) return refuse();
    const int32_t index = (*objects_->nGuitarFrames)++;
    guitarframe& g = objects_->guitarFrames[index];
    g = guitarframe{};
    const GuitarChordPayload chord(p);
    // 255 in place of a fret says that the frame shows no diagram; the strings are filled in
    // either way.
    g.baseFret = chord.showsDiagram() ? static_cast<uint8_t>(chord.baseFret()) : kNoGuitarDiagram;
    for (int s = 0; s < kGuitarChordStrings; ++s) g.frets[s] = static_cast<uint8_t>(chord.stringFret(s));
    if (chord.showsText()) {
      const char16_t* name = constructGuitarChordSymbol(chord.root(), chord.type(), chord.bass());
      if (name) Uni_strncpy(g.name, name, 16);
    }
    g.left = static_cast<int16_t>(left_ + mmToPixels(dx));
    g.bottom = static_cast<int16_t>(staveMiddle() - mmToPixels(dy));
    g.right = static_cast<int16_t>(g.left + mmToPixels(N_GUITARFRAMEWIDTH));
    g.top = static_cast<int16_t>(g.bottom - mmToPixels(N_GUITARFRAMEHEIGHT));
    attach(kAttachGuitarFrame, index);
  }

  void fingering(const unsigned char* p) {
    int fingers[kMaxFingers];
    int n = 0;
    // Slots that hold 0 are skipped, so the numbers close up and keep their order.
    for (int i = 0; i < kFingeringSlots; ++i)
      if (const int finger = fingeringSlot(p, i); finger && n < kMaxFingers) fingers[n++] = finger;
    // Three fingers need 3 * 2.4 + 2.2 = 9.4 mm.
    const double rise = n * N_FINGERINGHEIGHT + N_FINGERINGDISTANCE;
    if (!building()) {
      if (above_) *above_ = raised(*above_, top_ + mmToPixels(rise));
      return;
    }
    const int top = std::min<int>(top_, staveTop()) - mmToPixels(rise);
    for (int i = 0; i < n; ++i) {
      // Each number takes an attachment of its own, so the list can fill up halfway; the numbers
      // already attached stay.
      if (full()) return refuse();
      // 12 becomes '1' and '2'; 5 becomes '5' followed by a zero that ends the text there.
      const char16_t digits[3] = {static_cast<char16_t>(fingers[i] >= 10 ? u'1' : u'0' + fingers[i]),
                                  static_cast<char16_t>(fingers[i] >= 10 ? u'0' + fingers[i] - 10 : 0), 0};
      const int32_t ref = newText(digits, kFingeringTextType, left_, top, top, left_ + mmToPixels(N_MARKWIDTH), 0);
      if (ref < 0) return refuse();
      attach(kAttachFingering, ref);
    }
  }

  void hairpinMark(int type, const unsigned char* p) {
    const HairpinPayload pin{p};
    const int startY = pin.startHeight();
    if (!building()) {
      // Hairpin heights grow downward, unlike text offsets, so a start at or below the middle of
      // the stave asks for room below, and one above it asks for none.
      if (startY >= 0 && below_) *below_ = raised(*below_, mmToPixels(startY) - halfStave());
      return;
    }
    if (full() || !listHasRoom(objects_->nHairpins, kMaxHairpins)) return refuse();
    // The offset is 15 bits and a sign, the length 16 bits: neither low
    // byte has a sign of its own.
    const int start = pin.offsetX();
    const int length = pin.lengthWord();
    const double mm = layoutPixelsPerMm();
    const int32_t index = (*objects_->nHairpins)++;
    hairpin& h = objects_->hairpins[index];
    h = hairpin{};
    const long startX = std::lround(left_ + start * mm);
    h.startX = static_cast<int16_t>(startX);
    h.startY = static_cast<int16_t>(std::lround(staveMiddle() + startY * mm));
    // The end is cut to the line's end while it is still a long, since a length word can reach
    // 65535 mm and would not fit 16 bits in pixels. At 12 pixels per mm, a start at 124 and a
    // length of 30 give 484.
    h.endX =
        static_cast<int16_t>(std::min<long>(std::lround(startX + length * mm), layoutXToPixels(objects_, lineEnd_)));
    h.endY = static_cast<int16_t>(std::lround(staveMiddle() + pin.endHeight() * mm));
    h.staveMiddle = staveMiddle();
    h.opening = pin.halfOpening();
    h.flags = 1;  // complete
    attach(kAttachCrescendo + (type == kMiscDiminuendo ? 1 : 0), index);
  }

  QuilloraObjects* objects_;
  const stave* stave_;
  const TQNotationNoteDuration* entry_;
  appenditure* attached_;
  int16_t* nAttached_;
  short top_, bottom_, left_;
  double lineEnd_;
  short* above_;
  short* below_;
  bool ok_ = true;
};

}  // namespace

// With null attachments this only measures the headroom; with them it builds. The result is 1 when
// there was nothing to do or no refusal, and 0 when an object found no room in its list. What was
// built before a refusal stays in place.
int addQuilloraAttachedObjects(QuilloraObjects* objects, const stave* staveRecord, const TQNotationNoteDuration* entry,
                               appenditure* attachments, int16_t* nAttached, uint8_t* slurOpen, uint32_t* slurUnits,
                               int32_t* slurFirstNote, int32_t* slurAttachment, short top, short bottom, short left,
                               double lineEnd, short* headroomAbove, short* headroomBelow) {
  if (!entry || !entry->attachedRecords || entry->attachedLength == 0) return 1;
  // Without objects the class would fall back to measuring, which a caller with an attachment list
  // did not ask for.
  if (attachments && !objects) return 1;
  KeptObjects kept(objects, staveRecord, entry, attachments, nAttached, top, bottom, left, lineEnd, headroomAbove,
                   headroomBelow);
  forEachKeptRecord(entry, [&](const unsigned char* r, int32_t length) {
    // A list that is full at this point leaves the record out and does not by itself turn the
    // result to 0.
    if (kept.full()) return false;
    // group() is not told the length, so a short group record must be stopped here; misc()
    // receives the length and checks it itself.
    if (recordKind(r) == kBlockGroup && length >= kGroupRecordLength)
      kept.group(r, slurOpen, slurUnits, slurFirstNote, slurAttachment);
    else if (recordKind(r) == kBlockMisc)
      kept.misc(r, length);
    return true;
  });
  return kept.ok() ? 1 : 0;
}
