// The score document file; see score_document.h.
#include "score/doc/score_document.h"
#include "score/doc/open_queue.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/alerts.h"
#include "runtime/byte_reader.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/save_file.h"
#include "runtime/text.h"
#include "runtime/threads/threads.h"
#include "score/doc/page_data.h"
#include "score/doc/page_image_window.h"
#include "score/doc/page_management.h"
#include "score/doc/record_fields.h"
#include "score/doc/save_commands.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_calls.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_messages.h"
// The recent files are kept through the song engine's stand-in of
// addRecentFile for now, which both halves of the program call.

char16_t ManFileChecked[kPathMax];
char16_t lastScName[kPathMax] = u"!*Use*Default*!";
char16_t manscrptPath[kPathMax];
char16_t midiPath[kPathMax], xmlPath[kPathMax], niffPath[kPathMax];
char16_t wavePath[kPathMax], qtmPath[kPathMax], aiffPath[kPathMax];
// False while the score has changes to lose; mayReplaceChangedScore then asks before another score
// is loaded.
bool outputSaved = true;
bool NotEverSaved = true;
bool g_JustOpened = false;
int32_t SaveFilter = 1;

namespace {

// Stored with its closing zero. parseDocument wants the magic that matches its backup flag, so a
// backup does not open as a document, nor a document as a backup.
constexpr char kDocumentMagic[] = "Manscrpt";
constexpr char kBackupMagic[] = "Backup";
constexpr char kEdition[] = "Tamberlyn Quillora Lite";
// Follows the version byte in backups only. Writer and reader share this count; if they differed,
// each later field would be read from the wrong offset.
constexpr int kBackupFillerBytes = 13;
constexpr int kNameUnits = 31;        // stave names stored at most
// Two bytes of scan id, two of dpi and four of page uid.
constexpr int kPageHeaderLength = 8;  // bytes after the header length field
constexpr uint8_t kMinVersion = 1;
constexpr uint8_t kMaxVersion = 5;

// ---- Writing ----

struct Out {
  std::vector<uint8_t> b;
  void u8(unsigned v) { b.push_back(static_cast<uint8_t>(v)); }
  // Low byte first on every machine: 0x1234 is stored as 34 12. The wider writers build on this
  // order.
  void u16(unsigned v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
  }
  void u24(unsigned v) {
    u16(v & 0xFFFF);
    u8((v >> 16) & 0xFF);
  }
  void u32(uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  void raw(const void* p, size_t n) {
    const uint8_t* q = static_cast<const uint8_t*>(p);
    b.insert(b.end(), q, q + n);
  }
  // The closing zero is written too; readZeroString needs it to find the end of the text.
  void cstr(const char* s) { raw(s, std::strlen(s) + 1); }
};

void writeText(Out& o, const char16_t* text, bool unicode) {
  if (unicode) {
    for (; *text; ++text) o.u16(*text);
    o.u16(0);
  } else {
    o.cstr(UnicodeToAnsi(text));
  }
}

// Misc types with 2 payload bytes before their characters; the types of isAbsoluteText have 4.
// widenMisc finds the start of the text from this.
bool isRelativeText(int s) { return s == 0 || s == 1 || s == 4 || s == 9 || s == 10 || (s >= 21 && s <= 24); }
bool isAbsoluteText(int s) { return (s >= 5 && s <= 8) || s == 17 || s == 20 || s == 25; }

}  // namespace

// Rebuilds an 8-bit misc record in the UTF-16 layout: the bytes before the text are copied, each
// character becomes two bytes and the header is made anew. An ending with 3 leading bytes and the
// text "1." with its zero grows from 6 payload bytes to 9.
std::vector<uint8_t> widenMisc(const uint8_t* r, int length) {
  const int s = miscRecordType(r);
  constexpr unsigned kEightBitTexts = kFirstUnicodeScoreVersion - 1;
  const int payloadLength = length - miscPayloadOffset(kEightBitTexts);
  const uint8_t* payload = MiscHeader(r, kEightBitTexts).payload();
  std::vector<uint8_t> p;
  // Stays -1 for types without a known text. Those, and records too short for their leading bytes,
  // keep their payload unchanged.
  int head = -1;
  if (isRelativeText(s)) head = 2;
  if (isAbsoluteText(s)) head = 4;
  if (s == kMiscEnding) head = 3;
  if (head < 0 || payloadLength < head) {
    p.assign(payload, payload + payloadLength);
  } else {
    p.assign(payload, payload + head);
    std::string chars(reinterpret_cast<const char*>(payload + head), payloadLength - head);
    std::u16string wide;
    for (char c : chars) {  // one 8-bit character becomes one unit
      const char one[2] = {c, 0};
      const char16_t* w = AnsiToUnicode(one, 0);
      // A zero stays a zero and a character that converts to nothing becomes a question mark, so
      // the number of units equals the number of characters.
      wide.push_back(c == 0 ? 0 : (w[0] ? w[0] : u'?'));
    }
    for (char16_t u : wide) {
      p.push_back(static_cast<uint8_t>(u & 0xFF));
      p.push_back(static_cast<uint8_t>(u >> 8));
    }
  }
  // Taken before the header goes in front, because the stored length covers the payload alone.
  const int widened = static_cast<int>(p.size());
  p.insert(p.begin(), {r[0], 0, 0});
  MiscHeaderWriter(p.data(), kFirstUnicodeScoreVersion).setPayloadLength(widened);
  return p;
}

namespace {

// One record converted for a file of version t; the record comes in the
// layout of the score's own version.
void convertRecord(const uint8_t* src, int length, unsigned own, unsigned t, Out& o) {
  // Works on a copy, so saving in an older version leaves the score in memory as it was.
  std::vector<uint8_t> r(src, src + length);
  // Widening comes before the switch, so the cases below see the record in its final layout.
  if (recordKind(src) == kBlockMisc && own < kFirstUnicodeScoreVersion && t >= kFirstUnicodeScoreVersion)
    r = widenMisc(src, length);
  uint8_t* b = r.data();
  switch (recordKind(b)) {
    case kBlockBarline:
      if (t <= 4 && b[0] == kSystemStartLine) b[0] = 0;
      break;
    case kBlockClef:
      if (t <= 3 && clefRecordType(b) == kClefPercussion) b[0] = 9;
      break;
    case kBlockKeySig:
      if (t <= 4) b[0] = makeKeyRecord(keyRecordSharps(b), keyRecordCount(b), false);
      break;
    case kBlockNote: {
      const NoteRecordWriter note(b);
      // Version 3 and older get voice 3 folded into voice 2; voices 0 to 2 keep their numbers.
      if (t <= 3 && note.voice() == 3) note.setVoice(2);
      if (t <= 4) {
        note.setWriterSameTimeMark(false);
        note.setCrossStave(0);
      }
      break;
    }
    case kBlockRest: {
      const RestRecordWriter rest(b);
      if (t <= 3 && rest.voice() == 3) rest.setVoice(2);
      if (t <= 4 && !rest.multiBar()) {
        rest.setFermataField(0);
        rest.setHidden(false);
      }
      break;
    }
    case kBlockGroup: {
      const GroupRecordWriter group(b);
      const int type = group.type();
      if (t <= 3 && group.voice() == 3) group.setVoice(2);
      // Only the first byte changes. The record's other bytes stay, so the channel keeps its
      // length.
      if (t <= 4 && (type == kGroupPedal || type == kGroupOrnament)) b[0] = kSkippedGroupByte;
      break;
    }
    case kBlockMisc: {
      const int s = miscRecordType(b);
      // Older versions know neither sign nor ending: they become staff texts.
      if (t <= 4 && (s == kMiscCoda || s == kMiscSegno)) b[0] = makeMiscKindByte(kMiscStaffText);
      // An ending has three bytes before its text and the staff text it becomes has two. Taking
      // out the third and adding a zero at the end keeps the record's size, so the length in its
      // header still holds.
      if (t <= 4 && s == kMiscEnding) {
        const int m = miscPayloadOffset(t);
        b[0] = makeMiscKindByte(kMiscStaffText);
        if (static_cast<int>(r.size()) > m + 2) {
          r.erase(r.begin() + m + 2);  // the bars-spanned byte
          r.push_back(0);
        }
      }
      break;
    }
  }
  o.raw(r.data(), r.size());
}

// The channel's bytes as stored for a file of version t.
std::vector<uint8_t> channelForVersion(int c, unsigned own, unsigned t) {
  const uint8_t* area = reinterpret_cast<const uint8_t*>(manuscriptArea[c]);
  const int32_t length = area ? manuscriptPtr[c] : 0;
  const bool widen = own < kFirstUnicodeScoreVersion && t >= kFirstUnicodeScoreVersion;
  // Nothing to convert at this version, so the bytes are copied whole without walking the records.
  if (t >= OutputScoreVersion && !widen) return std::vector<uint8_t>(area, area + length);
  Out o;
  for (int32_t at = 0; at < length;) {
    // Lengths are measured in the score's own version, because the source records still have that
    // layout.
    const int32_t n = getnumbytesBounded(reinterpret_cast<const char*>(area + at), length - at, own);
    if (n == 0) {  // a damaged tail is kept as it stands
      o.raw(area + at, length - at);
      break;
    }
    convertRecord(area + at, n, own, t, o);
    at += n;
  }
  return o.b;
}

// Writes one stave as descriptor, name, abbreviation, channel length and channel, the order in
// which parseDocument reads them back.
void writeStaveBlock(Out& o, int s, unsigned own, unsigned t) {
  int lines = StaveNumLines[s];
  bool noTabRhythm = TabStave[s] && !g_PrintGuitarTabRhythm;
  // Before version 4, staves of 1 to 3 lines are written with 5; before version 3 any count from 1
  // up is. A count of 0 is kept.
  if (t < 4 && lines >= 1 && lines <= 3) lines = 5;
  if (t < 3) {
    noTabRhythm = false;
    if (lines >= 1) lines = 5;
  }
  // Bracket ids take bits 0-4, 5-9 and 10-14, the line count bits 18-20, and the small, invisible
  // and tablature flags bits 21-23. A five-line stave with curly bracket 1 and nothing else gives
  // 0x140001. unpackDescriptor has to use the same positions.
  const uint32_t descriptor = (CurlyBracketId[s] & 31) | ((ThickSqBracketId[s] & 31) << 5) |
                              ((ThinSqBracketId[s] & 31) << 10) | (noTabRhythm ? 1u << 17 : 0) | ((lines & 7) << 18) |
                              (SmallStave[s] ? 1u << 21 : 0) | (InvisibleStave[s] ? 1u << 22 : 0) |
                              (TabStave[s] ? 1u << 23 : 0);
  o.u24(descriptor);
  char16_t name[kNameUnits + 1];
  Uni_strncpy(name, StaveInstrument[s], kNameUnits + 1);
  char16_t abbreviation[kInstrumentNameUnits];
  // Made from the shortened name, not the full one. The loader reads past the abbreviation without
  // keeping it.
  Score_Calls().instAbbr(name, abbreviation, kInstrumentNameUnits);
  const bool unicode = t >= kFirstUnicodeScoreVersion;
  writeText(o, name, unicode);
  writeText(o, abbreviation, unicode);
  const std::vector<uint8_t> channel = channelForVersion(s, own, t);
  o.u32(static_cast<uint32_t>(channel.size()));
  o.raw(channel.data(), channel.size());
}

// Reduces a channel to its structural markers in order. The loader checks every stave against this
// list and fills the channels without a stave from it.
std::vector<uint8_t> skeletonOf(int c) {
  std::vector<uint8_t> markers;
  const char* area = manuscriptArea[c];
  const int32_t length = area ? manuscriptPtr[c] : 0;
  for (int32_t at = 0; at < length;) {
    const int32_t n = getnumbytesBounded(area + at, length - at, CurrentScoreVersion);
    if (n == 0) break;
    const uint8_t b = static_cast<uint8_t>(area[at]);
    if (b == kEndOfSegment || b == kEndOfPage || b == kEndOfScore) markers.push_back(b);
    at += n;
  }
  return markers;
}

// Builds the whole file in memory, field by field in the order parseDocument expects, so a change
// here needs the same change there. The layout depends on t, while the channels are measured in
// the score's own version.
std::vector<uint8_t> buildDocument(unsigned t, bool backup) {
  const unsigned own = CurrentScoreVersion;
  Out o;
  o.cstr(backup ? kBackupMagic : kDocumentMagic);
  o.cstr(kEdition);
  o.u8(t);
  if (backup) {
    const int64_t now = Time_Monotonic();
    // The reader skips these bytes, so their values carry nothing it needs.
    for (int i = 0; i < kBackupFillerBytes; ++i) o.u8(static_cast<unsigned>((i * now) & 0xFF));
  }
  o.u16(DocPageSizeX);
  o.u16(DocPageSizeY);
  o.u8(StaveSize);
  o.u16(StaveWidth);
  // Staves beyond the channels in use would have no channel to write.
  const int n = std::clamp<int>(openScan.numStaves, 0, kUsedChannels);
  o.u8(n);
  for (int s = 0; s < n; ++s) writeStaveBlock(o, s, own, t);
  // Channel 1 serves as the model because channel 0, the system stave, may lack the system ends.
  const std::vector<uint8_t> skeleton = skeletonOf(1);
  o.u32(static_cast<uint32_t>(skeleton.size()));
  o.raw(skeleton.data(), skeleton.size());
  const int pages = std::clamp<int>(NumPages, 0, kMaxPages);
  // The ids come before the page count, so the reader must already know from the skeleton how many
  // there are. NumPages therefore has to agree with the markers of channel 1.
  for (int p = 0; p < pages; ++p) o.u32(static_cast<uint32_t>(pageids[p]));
  for (int p = 0; p < pages; ++p) o.u32(static_cast<uint32_t>(ScoreId[p]));
  o.u32(static_cast<uint32_t>(pages));
  for (int p = 0; p < pages; ++p) {
    const PageListEntry& e = PageList[p];
    o.u16(kPageHeaderLength);
    o.u16(static_cast<uint16_t>(e.scanId));
    o.u16(static_cast<uint16_t>(e.dpi));
    o.u32(static_cast<uint32_t>(e.pageUid));
    char16_t path[kPathMax];
    makePageDataPath(path, e.scanId, true);
    std::vector<uint8_t> data;
    // A page whose data file is absent or unreadable still gets a block.
    if (File_Exists(path) && readWholeFile(path, data, false)) {
      o.u32(static_cast<uint32_t>(data.size()));
      o.raw(data.data(), data.size());
    } else {
      // The length of the three 32-bit values that follow; it keeps the page block well formed for
      // a reader that goes by lengths.
      o.u32(12);
      o.u32(256);
      o.u32(0);
      o.u32(0);
    }
  }
  return o.b;
}

// ---- Reading ----

struct LoadedStave {
  uint32_t descriptor = 0;
  std::u16string name;
  std::vector<uint8_t> channel;
};

// The -1 ids stand for a page that no scan belongs to, as in the cleared PageList.
struct LoadedPage {
  int16_t scanId = -1;
  int16_t dpi = 0;
  int32_t pageUid = -1;
  std::vector<uint8_t> data;
};

// The file is parsed completely into this before any global changes, so a refused file leaves the
// open score as it was.
struct LoadedScore {
  uint8_t version = 0;
  int pageWidth = 0, pageHeight = 0, staveSize = 0, staveWidth = 0;
  int numStaves = 0;
  std::vector<LoadedStave> staves;
  std::vector<uint8_t> skeleton;
  int pages = 0;
  std::vector<int32_t> pageids, scoreIds;
  std::vector<LoadedPage> pageBlocks;
};

// Too many staves is kept apart from the other refusals because it has a message of its own.
enum class Refusal { None, NotADocument, TooManyStaves };

// Text beyond max is dropped but still read up to its zero, so the next field starts at the right
// place. False when the data ends before a zero.
bool readZeroString(ByteReader& r, std::string& out, size_t max) {
  out.clear();
  while (r.left() > 0) {
    const uint8_t c = r.u8();
    if (c == 0) return true;
    if (out.size() < max) out.push_back(static_cast<char>(c));
  }
  return false;
}

// A stave name of the given encoding, kept to the name buffer's size.
bool readName(ByteReader& r, bool unicode, std::u16string& out) {
  out.clear();
  if (unicode) {
    while (r.left() >= 2) {
      const char16_t u = r.u16();
      if (u == 0) return true;
      // Units past the 127th are read and dropped, which leaves room for the closing zero in
      // StaveInstrument.
      if (out.size() < kInstrumentNameUnits - 1) out.push_back(u);
    }
    return false;
  }
  std::string bytes;
  if (!readZeroString(r, bytes, kInstrumentNameUnits - 1)) return false;
  const char16_t* wide = AnsiToUnicode(bytes.c_str(), 0);
  out.assign(wide, std::min<size_t>(Uni_strlen(wide), kInstrumentNameUnits - 1));
  return true;
}

// Compared as a whole: a stave channel must reach the same three counts as the skeleton.
struct MarkerCounts {
  int segments = 0, pages = 0, ends = 0;
  bool operator==(const MarkerCounts&) const = default;
};

// Walks a channel of the given version: the records must fill it exactly.
bool walkChannel(const std::vector<uint8_t>& channel, unsigned version, MarkerCounts* counts) {
  for (size_t at = 0; at < channel.size();) {
    const int32_t n = getnumbytesBounded(reinterpret_cast<const char*>(channel.data() + at),
                                         static_cast<int64_t>(channel.size() - at), version);
    if (n == 0) return false;
    const uint8_t b = channel[at];
    if (b == kEndOfSegment) ++counts->segments;
    if (b == kEndOfPage) ++counts->pages;
    if (b == kEndOfScore) ++counts->ends;
    at += n;
  }
  return true;
}

// Uses the rule of setPageStat, so the count agrees with the NumPages found after loading. An
// end-of-page followed by the end of the score adds nothing: those two markers alone make 1 page.
int pagesOfSkeleton(const std::vector<uint8_t>& skeleton) {
  int pages = 1;
  for (size_t i = 0; i < skeleton.size(); ++i)
    if (skeleton[i] == kEndOfPage && !(i + 1 < skeleton.size() && skeleton[i + 1] == kEndOfScore)) ++pages;
  return pages;
}

// Checks as it reads: magic and version first, since the layout depends on them, then the staves,
// the skeleton, and the page data last. Each length is tested against the bytes left before memory
// is taken for it. On a refusal the LoadedScore may be partly filled and must not be used.
Refusal parseDocument(const std::vector<uint8_t>& bytes, bool backup, LoadedScore& score) {
  ByteReader r(bytes);
  std::string magic;
  // A longer magic is cut to 16 characters and still cannot match, as both known ones are shorter.
  if (!readZeroString(r, magic, 16) || magic != (backup ? kBackupMagic : kDocumentMagic)) return Refusal::NotADocument;
  std::string edition;
  if (!readZeroString(r, edition, 256)) return Refusal::NotADocument;
  score.version = r.u8();
  if (score.version < kMinVersion || score.version > kMaxVersion) return Refusal::NotADocument;
  if (backup) r.skip(kBackupFillerBytes);
  score.pageWidth = r.u16();
  score.pageHeight = r.u16();
  score.staveSize = r.u8();
  score.staveWidth = r.u16();
  score.numStaves = r.u8();
  // Tested before the stave count drives a loop, so a file cut short in the fixed fields stops
  // here.
  if (!r.ok()) return Refusal::NotADocument;
  if (score.numStaves > kMaxDocumentStaves) return Refusal::TooManyStaves;

  const bool unicode = score.version >= kFirstUnicodeScoreVersion;
  for (int s = 0; s < score.numStaves; ++s) {
    LoadedStave stave;
    stave.descriptor = r.u24();
    std::u16string abbreviation;
    if (!readName(r, unicode, stave.name) || !readName(r, unicode, abbreviation)) return Refusal::NotADocument;
    const uint32_t length = r.u32();
    if (!r.ok() || !r.has(length)) return Refusal::NotADocument;
    stave.channel.resize(length);
    r.bytes(stave.channel.data(), length);
    score.staves.push_back(std::move(stave));
  }
  const uint32_t k = r.u32();
  if (!r.ok() || !r.has(k)) return Refusal::NotADocument;
  score.skeleton.resize(k);
  r.bytes(score.skeleton.data(), k);

  // The skeleton holds only markers, ends the score, and every stave
  // channel carries the same markers and only whole records.
  MarkerCounts skeletonCounts;
  for (uint8_t b : score.skeleton) {
    if (b != kEndOfSegment && b != kEndOfPage && b != kEndOfScore) return Refusal::NotADocument;
  }
  // The result can be ignored because the loop above let only markers through; the counts are what
  // is wanted.
  walkChannel(score.skeleton, score.version, &skeletonCounts);
  // Exactly one end of score, and it must be the last marker.
  if (score.skeleton.empty() || score.skeleton.back() != kEndOfScore || skeletonCounts.ends != 1)
    return Refusal::NotADocument;
  for (size_t s = 0; s < score.staves.size(); ++s) {
    MarkerCounts counts;
    if (!walkChannel(score.staves[s].channel, score.version, &counts)) return Refusal::NotADocument;
    // The system stave holds the page texts: it ends pages and the score
    // with the others but has no systems of its own.
    if (s == 0) counts.segments = skeletonCounts.segments;
    if (!(counts == skeletonCounts)) return Refusal::NotADocument;
  }
  score.pages = pagesOfSkeleton(score.skeleton);
  // pageids, scoreIds and the page blocks are sized by this count, so it is bounded before they
  // are read.
  if (score.pages > kMaxPages) return Refusal::NotADocument;

  // In a version 1 file nothing after the skeleton is read; the loader then sets its ids to -1.
  if (score.version >= 2) {
    for (int p = 0; p < score.pages; ++p) score.pageids.push_back(r.i32());
    for (int p = 0; p < score.pages; ++p) score.scoreIds.push_back(r.i32());
    const uint32_t count = r.u32();
    if (!r.ok()) return Refusal::NotADocument;
    // A count of 0 means that no page blocks follow; any other count must equal the pages of the
    // skeleton.
    if (count != 0 && count != static_cast<uint32_t>(score.pages)) return Refusal::NotADocument;
    if (count > 0) {
      for (int p = 0; p < score.pages; ++p) {
        LoadedPage page;
        // The length is taken as signed and a negative one counts as 0. A header longer than 8 has
        // its extra bytes skipped, so 12 skips 4; a shorter one is still read as 8.
        const int h = std::max<int>(0, static_cast<int16_t>(r.u16()));
        page.scanId = static_cast<int16_t>(r.u16());
        page.dpi = static_cast<int16_t>(r.u16());
        page.pageUid = r.i32();
        if (h > kPageHeaderLength) r.skip(h - kPageHeaderLength);
        const uint32_t length = r.u32();
        if (!r.ok() || !r.has(length)) return Refusal::NotADocument;
        page.data.resize(length);
        r.bytes(page.data.data(), length);
        score.pageBlocks.push_back(std::move(page));
      }
    }
  }
  return Refusal::None;
}

// Changes the records in place. Each length is taken before the voice changes, and a record that
// cannot be measured ends the pass, leaving the rest as it was.
void foldVoices(std::vector<uint8_t>& channel, unsigned version) {
  for (size_t at = 0; at < channel.size();) {
    uint8_t* b = channel.data() + at;
    const int32_t n = getnumbytesBounded(reinterpret_cast<const char*>(b), channel.size() - at, version);
    if (n == 0) break;
    // Voices 2 and 3 become voice 0; voices 0 and 1 stay.
    switch (recordKind(b)) {
      case kBlockRest:
        if (RestRecord(b).voice() >= 2) RestRecordWriter(b).setVoice(0);
        break;
      case kBlockGroup:
        if (GroupRecord(b).voice() >= 2) GroupRecordWriter(b).setVoice(0);
        break;
      case kBlockNote:
        if (NoteRecord(b).voice() >= 2) NoteRecordWriter(b).setVoice(0);
        break;
    }
    at += n;
  }
}

// Replaces the channel's contents. The old block is freed first, so the new one gets exactly the
// bytes plus 128 to spare: 100 bytes take a block of 228. On failure the length goes back to 0, so
// no walk reads a block that is not there.
bool setChannel(int c, const std::vector<uint8_t>& bytes) {
  DisposeManHandle(c);
  manuscriptPtr[c] = static_cast<int32_t>(bytes.size());
  if (!MoreManMem(c, static_cast<int>(bytes.size()) + 128)) {
    manuscriptPtr[c] = 0;
    return false;
  }
  // An empty vector may hand out a null pointer, which memcpy must not be given.
  if (!bytes.empty()) std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
  return true;
}

void writePageData(const LoadedPage& page) {
  // Without data, a file already stored for this scan id stays untouched.
  if (page.data.empty()) return;
  char16_t folder[kPathMax], path[kPathMax];
  makePageDataFolder(folder, page.scanId, true);
  // The folder has to exist before the file in it can be created.
  if (!File_Exists(folder)) File_NewDir(folder);
  makePageDataPath(path, page.scanId, true);
  if (FILE* f = File_Open(path, kFileAccessWrite, true, 0)) {
    File_WriteBytes(f, page.data.data(), static_cast<long>(page.data.size()));
    File_Close(f);
  }
}

// The reverse of the packing in writeStaveBlock: 0x140001 gives curly bracket 1 and five lines.
void unpackDescriptor(int s, uint32_t d) {
  CurlyBracketId[s] = static_cast<int16_t>(d & 31);
  ThickSqBracketId[s] = static_cast<int16_t>((d >> 5) & 31);
  ThinSqBracketId[s] = static_cast<int16_t>((d >> 10) & 31);
  StaveNumLines[s] = static_cast<int32_t>((d >> 18) & 7);
  SmallStave[s] = static_cast<int16_t>((d >> 21) & 1);
  InvisibleStave[s] = static_cast<int16_t>((d >> 22) & 1);
  TabStave[s] = static_cast<int16_t>((d >> 23) & 1);
  if (TabStave[s]) g_PrintGuitarTabRhythm = false;
}

// Asks whether to save a changed score first; false to keep it and stop.
bool mayReplaceChangedScore() {
  if (outputSaved) return true;
  char16_t text[512];
  Msgs_Lookup(kMsgSaveChangedScore, text, 512);
  // Answer 2 stops the load and 1 saves first; any other answer goes on and gives up the changes.
  const int answer = Alert_Run(AlertKind::Caution, kAlertSaveChangedScore, text);
  if (answer == 2) return false;
  // Save As is tried when the plain save returns false. If both fail the load stops, so the
  // changes are not lost.
  if (answer == 1) return FileSave(kCommandFileSave) || FileSaveAs(kCommandFileSave);
  return true;
}

// lastScName from the opened document's path.
void rememberScoreName(const char16_t* path) {
  std::u16string leaf = Str_LeafName(path);
  // The limit of 4 below counts the dot: "Song.abc" loses its ending, "Song.score" keeps it, and
  // "Op.12" becomes "Op".
  const size_t dot = leaf.rfind(u'.');
  if (dot != std::u16string::npos && leaf.size() - dot <= 4) leaf.erase(dot);  // an extension of up to three
  Uni_strncpy(lastScName, LoseEndNumbers(leaf.c_str()), kPathMax);
}

}  // namespace

// Picks the file version for a transfer. Scores of version 2 or lower keep their own; otherwise
// the installed version decides, cut to a whole number and capped at OutputScoreVersion. For
// transfer 2 an installed 2.5 is raised to 3.
int OrvandelV4FileFormatVersion(unsigned transfer) {
  if (CurrentScoreVersion <= 2) return CurrentScoreVersion;
  int a;
  if (g_OrvandelVersionInstalled >= 3 && transfer == 1)
    a = static_cast<int>(g_OrvandelVersionInstalled);
  else if (g_V4VersionInstalled >= 2 && transfer == 2)
    a = static_cast<int>(std::max(3.0, g_V4VersionInstalled));
  else
    return OutputScoreVersion;
  return std::min<int>(OutputScoreVersion, a);
}

// Builds the file in memory and then replaces the one at path. A quiet save changes neither the
// score's names nor its saved state; a transfer does not make path the score's own file.
bool SaveManscrptFile(const char16_t* path, ScoreSaveOptions how, unsigned transfer, unsigned version) {
  const bool quiet = how.quiet, backup = how.backup, keepVersion = how.keepVersion;
  unsigned t;
  // The score's own version is used for quiet saves, when keepVersion is set, or when neither a
  // transfer nor a version is asked for. When both are given, the transfer wins.
  if (keepVersion || quiet || (version == 0 && transfer == 0))
    t = CurrentScoreVersion;
  else if (version == 0 || transfer != 0)
    t = static_cast<unsigned>(OrvandelV4FileFormatVersion(transfer));
  else
    t = version;
  // Records of a score with UTF-16 texts cannot be stored in the 8-bit layout.
  if (CurrentScoreVersion >= kFirstUnicodeScoreVersion && t < kFirstUnicodeScoreVersion) t = kFirstUnicodeScoreVersion;
  // Keeps the version within the range that parseDocument accepts, so the file can be opened
  // again.
  t = std::clamp<unsigned>(t, kMinVersion, kMaxVersion);

  const std::vector<uint8_t> bytes = buildDocument(t, backup);
  // A backup is scratch and need not survive a power cut; a document is
  // forced onto the disc before it replaces the old one.
  FileSaveOptions options;
  if (backup) options.sync = FileSaveSync::Skip;
  // A null or empty path becomes an ordinary failure, so it is reported like any other and no file
  // is touched.
  const FileSaveResult saved = path && *path ? File_SaveBytesReplacing(path, bytes.data(), bytes.size(), options)
                                             : FileSaveResult{FileSaveFailure::CannotCreate, 0};
  if (!saved.saved()) {
    File_ReportSaveFailure(kMsgScoreNotSaved, path, saved);
    return false;
  }
  File_SetType(path, kFileTypeScoreDocument);
  if (!quiet) {
    setSaved(true);
    // Only a save without transfer gives the score its name, window title and recent-files entry.
    if (transfer == 0) {
      addRecentFile(path);
      Uni_strncpy(ManFileChecked, path, kPathMax);
      copyFilenameOnlyTo(manscrptPath, path);
      outputSaved = true;
      // Comes after manscrptPath has been filled from the path, since that is the text shown.
      setOutputWindowTitle(manscrptPath);
      NotEverSaved = false;
    }
    setScanStatusOutputSaved();
  }
  return true;
}

// Reads and checks the file, then replaces the score in one go. A quiet load asks nothing, keeps
// the names and the window as they are and displays no page. After a false result the old score is
// still there, unless memory ran out while the channels were being filled.
bool LoadManscrptFile(const char16_t* path, bool quiet, bool backup) {
  if (!quiet) {
    if (ReadingThread) {
      Msgs_Report(0, kMsgReadingInProgress);
      return false;
    }
    // Asked before the file is read, so the user may save and then still see the file refused.
    if (!mayReplaceChangedScore()) return false;
  }
  std::vector<uint8_t> bytes;
  if (!readWholeFile(path, bytes, true)) return false;
  LoadedScore score;
  switch (parseDocument(bytes, backup, score)) {
    case Refusal::None: break;
    case Refusal::TooManyStaves: Msgs_Report(0, kMsgTooManyStaves); return false;
    case Refusal::NotADocument: Msgs_Report(0, kMsgNotAScoreDocument); return false;
  }

  // The file is sound: replace the score.
  if (!quiet) {
    for (char16_t* name : {manscrptPath, midiPath, xmlPath, niffPath, wavePath, qtmPath, aiffPath})
      copyFilenameOnlyTo(name, path);
    // Set before DeleteScore runs, which therefore finds no pages and a saved score.
    NumPages = 0;
    outputSaved = true;
    DeleteScore(-1, true);
  } else {
    // A quiet load does not call DeleteScore, so the old page ids are cleared here.
    for (int p = 0; p < kPageIdSlots; ++p) pageids[p] = -1;
  }
  for (int c = 0; c < kChannelSlots; ++c) {
    DisposeManHandle(c);
    manuscriptPtr[c] = 0;
  }
  // Must be set before setPageStats below, which measures the new records by it.
  CurrentScoreVersion = score.version;
  DocPageSizeX = openScan.pageWidth = score.pageWidth;
  DocPageSizeY = openScan.pageHeight = score.pageHeight;
  StaveSize = score.staveSize;
  StaveWidth = score.staveWidth;
  openScan.numStaves = score.numStaves;

  const bool document = !backup;
  bool memoryOk = true;
  for (int s = 0; s < score.numStaves && memoryOk; ++s) {
    LoadedStave& stave = score.staves[s];
    unpackDescriptor(s, stave.descriptor);
    Uni_strncpy(StaveInstrument[s], stave.name.c_str(), kInstrumentNameUnits);
    // Voices are folded only when the user opens an older document; quiet loads and backups keep
    // them as stored.
    if (document && !quiet && score.version < kFirstVoice4ScoreVersion) foldVoices(stave.channel, score.version);
    memoryOk = setChannel(s, stave.channel);
  }
  // The channels without a stave get the skeleton, so every used channel has the same pages, and
  // channel 1 can supply the skeleton of the next save even when there are fewer than two staves.
  for (int c = score.numStaves; c < kUsedChannels && memoryOk; ++c) memoryOk = setChannel(c, score.skeleton);
  // The old score is already gone here, so all channels are emptied instead of leaving a
  // half-filled score.
  if (!memoryOk) {
    for (int c = 0; c < kChannelSlots; ++c) {
      DisposeManHandle(c);
      manuscriptPtr[c] = 0;
    }
    NumPages = 0;
    CurrentPage = 0;
    NoManscrpt();
    return false;
  }

  if (!quiet) CurrentPage = 1;
  setPageStats();
  if (!quiet) fillPageNum();
  // A page that gets neither a matching scan nor a page block below keeps this empty entry.
  for (int p = 0; p < kMaxPages; ++p) PageList[p] = {-1, 0, -1};
  if (score.version == 1) {
    for (int p = 0; p < kPageIdSlots; ++p) pageids[p] = ScoreId[p] = -1;
  } else {
    for (int p = 0; p < score.pages && p < kPageIdSlots; ++p) {
      pageids[p] = score.pageids[p];
      ScoreId[p] = score.scoreIds[p];
      // Links the page to the first listed scan with the same uid.
      for (int j = 0; j < nScans; ++j)
        if (ScanList[j].uid == pageids[p]) {
          PageList[p] = {ScanList[j].id, ScanList[j].dpi, ScanList[j].uid};
          break;
        }
    }
    // The page blocks come after the search in ScanList and override its entries. Only these pages
    // have their data written to the store.
    for (size_t p = 0; p < score.pageBlocks.size() && static_cast<int>(p) < NumPages; ++p) {
      const LoadedPage& page = score.pageBlocks[p];
      PageList[p] = {page.scanId, page.dpi, page.pageUid};
      writePageData(page);
    }
  }

  if (!quiet) {
    Score_Calls().resetUndoBuffer();
    g_JustOpened = true;
    SaveFilter = 1;
    uneditable = true;
    openScan.nBoxes = 0;
    Score_Calls().clearDrawnObjects();
    pagenstaves = 0;
    imageexists = false;
    currScan = -1;
    // A recovered backup is scratch, so its path goes neither into the recent files nor into
    // ManFileChecked.
    if (document) {
      addRecentFile(path);
      Uni_strncpy(ManFileChecked, path, kPathMax);
    }
    rememberScoreName(path);
    setSaved(true);
    // Undoes the 1 set for fillPageNum, so no page counts as current until page 1 is displayed
    // below.
    CurrentPage = 0;
    NotEverSaved = false;
    DisplayPageInScore(1, false, true);
    showScoreWindowAfterOpen();
    updatePageIcons();
    setPTimeSig();
  }
  Score_Calls().resetClefMemory();
  if (!quiet && CurrentScoreVersion > 2) CurrentScoreVersion = OutputScoreVersion;
  return true;
}
