// The MusicXML reader of the score harness (see musicxml_reader.h): a small
// XML parser (elements, attributes, character data, the five named
// entities and character references; the prolog, comments, processing
// instructions and the document type skipped), then a walk of the partwise
// score that keeps a time cursor per measure (notes advance it unless they
// are chord notes or grace notes, backup and forward move it).
#include "bench/score/musicxml_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>

namespace bench {

namespace {

// element() calls itself once per level, so this bounds the stack a hostile or broken file can
// use. The root is at depth 0 and depth 200 is still accepted.
constexpr int kMaxDepth = 200;
constexpr size_t kMaxFileBytes = size_t{64} << 20;
// Onsets and durations are quotients by the divisions, added up as doubles, so the ends of tied
// notes are compared with some slack and not for equality.
constexpr double kTieGap = 1.0 / 64;  // quarter notes between a tied note's end and its continuation

// An element owns its subtree by value. Its text joins the character data found between its
// children, so where the text stood among them is lost; the children's own text is not included.
struct Element {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<Element> children;
  std::string text;

  // Looks at direct children only and returns the first match. The pointer goes into the children
  // vector, so it holds only as long as the tree is not changed.
  const Element* child(const std::string& n) const {
    for (const Element& c : children)
      if (c.name == n) return &c;
    return nullptr;
  }
  // A missing child and an empty one both give an empty string, which Number() turns into the
  // caller's default.
  std::string childText(const std::string& n) const {
    const Element* c = child(n);
    return c ? c->text : std::string();
  }
  std::string attribute(const std::string& n) const {
    for (const auto& [k, v] : attributes)
      if (k == n) return v;
    return std::string();
  }
};

// A recursive descent parser over one string, with i_ at the next unread byte. It keeps a
// reference to the text, so the string must outlive it. Each step returns false on failure and its
// caller passes that straight up.
class XmlParser {
 public:
  explicit XmlParser(const std::string& text) : s_(text) {}

  bool document(Element* root) {
    if (!skipMisc()) return false;
    if (!at("<")) return fail("no root element");
    if (!element(root, 0)) return false;
    return skipMisc() && (i_ >= s_.size() || fail("text after the root element"));
  }
  const std::string& error() const { return error_; }

 private:
  // Only the first failure is kept, and the result is false so that callers can write return
  // fail(...). For an error inside decode() the position is the start of the stretch being
  // decoded, as i_ moves only afterwards.
  bool fail(const std::string& why) {
    if (error_.empty()) error_ = why + " (at byte " + std::to_string(i_) + ")";
    return false;
  }
  // Near the end of the text compare() sees a shorter string and finds it unequal, so no length
  // check is needed. i_ must not exceed the size, or compare() throws.
  bool at(const char* p) const { return s_.compare(i_, std::char_traits<char>::length(p), p) == 0; }
  void skipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  bool skipPast(const char* end) {
    const size_t found = s_.find(end, i_);
    if (found == std::string::npos) return fail(std::string("no closing ") + end);
    i_ = found + std::char_traits<char>::length(end);
    return true;
  }
  // The prolog's and the epilogue's declarations, comments, processing
  // instructions and the document type (with an internal subset).
  bool skipMisc() {
    for (;;) {
      skipSpace();
      if (at("<?")) {
        if (!skipPast("?>")) return false;
      } else if (at("<!--")) {
        if (!skipPast("-->")) return false;
      } else if (at("<!DOCTYPE")) {
        // A > inside the internal subset does not end the declaration. In <!DOCTYPE a [<!ENTITY b
        // "c">]> the first > is met at bracket depth 1 and passed, the last at depth 0. The
        // entities declared there are not kept, so a use of &b; is refused by decode().
        int brackets = 0;
        for (; i_ < s_.size(); ++i_) {
          if (s_[i_] == '[') ++brackets;
          if (s_[i_] == ']') --brackets;
          if (s_[i_] == '>' && brackets <= 0) break;
        }
        if (i_ >= s_.size()) return fail("unclosed document type");
        ++i_;
      } else {
        return true;
      }
    }
  }
  static bool nameChar(char c) {
    // The cast matters, since isalnum() is undefined for negative values. Bytes from 0x80 up are
    // all accepted, which lets UTF-8 names through without decoding them.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' || c == '.' ||
           static_cast<unsigned char>(c) >= 0x80;
  }
  std::string name() {
    const size_t from = i_;
    while (i_ < s_.size() && nameChar(s_[i_])) ++i_;
    return s_.substr(from, i_ - from);
  }
  // Character data with its references replaced.
  bool decode(const std::string& raw, std::string* out) {
    for (size_t k = 0; k < raw.size(); ++k) {
      if (raw[k] != '&') {
        out->push_back(raw[k]);
        continue;
      }
      const size_t end = raw.find(';', k);
      // At most 11 characters may stand between the & and the semicolon, so a bare & is not paired
      // with a semicolon far away.
      if (end == std::string::npos || end - k > 12) return fail("bad reference");
      const std::string ref = raw.substr(k + 1, end - k - 1);
      // Moves to the semicolon; the loop's own step then passes it.
      k = end;
      if (ref == "lt") *out += '<';
      else if (ref == "gt") *out += '>';
      else if (ref == "amp") *out += '&';
      else if (ref == "quot") *out += '"';
      else if (ref == "apos") *out += '\'';
      else if (ref.size() > 1 && ref[0] == '#') {
        // For &#x41; ref is "#x41", so the digits start at index 2 and give 65, the letter A. With
        // no digits strtol returns 0, which the range check below refuses.
        const long code = ref[1] == 'x' ? std::strtol(ref.c_str() + 2, nullptr, 16) : std::strtol(ref.c_str() + 1, nullptr, 10);
        if (code <= 0 || code > 0x10FFFF) return fail("bad character reference");
        // UTF-8 of the code point.
        if (code < 0x80) {
          *out += static_cast<char>(code);
        } else if (code < 0x800) {
          *out += static_cast<char>(0xC0 | (code >> 6));
          *out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
          *out += static_cast<char>(0xE0 | (code >> 12));
          *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          *out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
          *out += static_cast<char>(0xF0 | (code >> 18));
          *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
          *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          *out += static_cast<char>(0x80 | (code & 0x3F));
        }
      } else {
        return fail("unknown entity &" + ref + ";");
      }
    }
    return true;
  }
  // Expects i_ on the opening < and leaves it just after the element's end, whether that is /> or
  // the end tag. Children are parsed by the same method one level deeper.
  bool element(Element* e, int depth) {
    if (depth > kMaxDepth) return fail("elements nested too deep");
    ++i_;  // '<'
    e->name = name();
    if (e->name.empty()) return fail("an element without a name");
    for (;;) {
      skipSpace();
      if (i_ >= s_.size()) return fail("unclosed tag <" + e->name);
      if (at("/>")) {
        i_ += 2;
        return true;
      }
      if (s_[i_] == '>') {
        ++i_;
        break;
      }
      std::string key = name();
      if (key.empty()) return fail("a bad attribute in <" + e->name);
      skipSpace();
      if (i_ >= s_.size() || s_[i_] != '=') return fail("an attribute without a value in <" + e->name);
      ++i_;
      skipSpace();
      if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\'')) return fail("an unquoted attribute");
      const char quote = s_[i_++];
      // The value ends at the same kind of quote that opened it, so the other kind may stand
      // inside.
      const size_t end = s_.find(quote, i_);
      if (end == std::string::npos) return fail("an unclosed attribute value");
      std::string value;
      if (!decode(s_.substr(i_, end - i_), &value)) return false;
      i_ = end + 1;
      e->attributes.emplace_back(std::move(key), std::move(value));
    }
    // Content: character data, children, comments, CDATA, up to the end tag.
    for (;;) {
      const size_t lt = s_.find('<', i_);
      if (lt == std::string::npos) return fail("no end tag for <" + e->name + ">");
      // Each stretch between markup is decoded on its own before it is appended. CDATA further
      // down is appended as it stands, so an & in there stays an &.
      if (!decode(s_.substr(i_, lt - i_), &e->text)) return false;
      i_ = lt;
      if (at("</")) {
        i_ += 2;
        if (name() != e->name) return fail("a mismatched end tag in <" + e->name + ">");
        skipSpace();
        if (i_ >= s_.size() || s_[i_] != '>') return fail("a bad end tag");
        ++i_;
        // Surrounding white space is layout, not content.
        const size_t first = e->text.find_first_not_of(" \t\r\n");
        e->text = first == std::string::npos ? std::string()
                                             : e->text.substr(first, e->text.find_last_not_of(" \t\r\n") - first + 1);
        return true;
      }
      if (at("<!--")) {
        if (!skipPast("-->")) return false;
      } else if (at("<![CDATA[")) {
        i_ += 9;
        const size_t end = s_.find("]]>", i_);
        if (end == std::string::npos) return fail("unclosed CDATA");
        e->text += s_.substr(i_, end - i_);
        i_ = end + 3;
      } else if (at("<?")) {
        if (!skipPast("?>")) return false;
      } else {
        // The child is added first and filled in place. The pointer stays good during the call
        // because the recursion grows only the child's own vectors, not this one.
        e->children.emplace_back();
        if (!element(&e->children.back(), depth + 1)) return false;
      }
    }
  }

  const std::string& s_;
  size_t i_ = 0;
  std::string error_;
};

// The whole text has to be one finite number. "3+2" stops strtod at the plus sign and gives the
// default, as do an empty text, "nan" and "inf".
double Number(const std::string& text, double otherwise) {
  if (text.empty()) return otherwise;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  return end && *end == 0 && std::isfinite(v) ? v : otherwise;
}

int StepClass(const std::string& step) {
  static const std::map<std::string, int> steps = {{"C", 0}, {"D", 2}, {"E", 4}, {"F", 5},
                                                   {"G", 7}, {"A", 9}, {"B", 11}};
  const auto it = steps.find(step);
  return it == steps.end() ? -1 : it->second;
}

// The quarter notes of a note type ("quarter", "eighth"...), 0 when unknown.
double TypeQuarters(const std::string& type) {
  static const std::map<std::string, double> types = {
      {"breve", 8}, {"whole", 4}, {"half", 2}, {"quarter", 1}, {"eighth", 0.5}, {"16th", 0.25}, {"32nd", 0.125}};
  const auto it = types.find(type);
  return it == types.end() ? 0.0 : it->second;
}

// Whether a note has a tie (or a tied notation) of that type.
bool Tied(const Element& note, const char* type) {
  // Either form is enough. A note in the middle of a chain of ties carries both a stop and a
  // start, and answers true to both.
  for (const Element& c : note.children)
    if (c.name == "tie" && c.attribute("type") == type) return true;
  if (const Element* notations = note.child("notations"))
    for (const Element& c : notations->children)
      if (c.name == "tied" && c.attribute("type") == type) return true;
  return false;
}

// The tempo of a direction: its sound's, else its metronome's, in quarter
// notes a minute; 0 when it has neither.
double DirectionTempo(const Element& direction) {
  if (const Element* sound = direction.child("sound")) {
    const double t = Number(sound->attribute("tempo"), 0);
    if (t > 0) return t;
  }
  for (const Element& type : direction.children) {
    if (type.name != "direction-type") continue;
    const Element* metronome = type.child("metronome");
    if (!metronome) continue;
    double unit = TypeQuarters(metronome->childText("beat-unit"));
    // Each dot adds half of what the one before added. A dotted quarter at 80 gives 1 + 0.5 = 1.5
    // quarters, so 120 quarter notes a minute; a second dot would add 0.25.
    double dot = unit / 2;
    for (const Element& c : metronome->children)
      if (c.name == "beat-unit-dot") {
        unit += dot;
        dot /= 2;
      }
    const double perMinute = Number(metronome->childText("per-minute"), 0);
    if (unit > 0 && perMinute > 0) return unit * perMinute;
  }
  return 0;
}

}  // namespace

// All times in the result are in quarter notes from the start of the score, each part being walked
// with its own clock from 0. When it returns false the score is left empty, since every failure
// comes before anything is added to it.
bool ParseMusicXml(const std::string& text, ReadScore* score, std::string* error) {
  *score = ReadScore{};
  Element root;
  XmlParser parser(text);
  if (!parser.document(&root)) {
    *error = "not well-formed XML: " + parser.error();
    return false;
  }
  if (root.name != "score-partwise") {
    *error = "not a partwise MusicXML score (root <" + root.name + ">)";
    return false;
  }
  for (const Element& part : root.children) {
    if (part.name != "part") continue;
    const int partIndex = score->parts++;
    // Divisions, transposition and time signature hold from measure to measure until an attributes
    // element changes them, and start afresh with each part.
    double divisions = 1;
    int chromatic = 0, octaveChange = 0;
    int beats = 4, beatType = 4;
    double measureStart = 0;
    // (voice, key) -> the note a tie carries on: a tie joins notes of one
    // voice, so a note of the same pitch in another voice leaves it open.
    std::map<std::pair<std::string, int>, size_t> open;
    int measureIndex = 0;
    for (const Element& measure : part.children) {
      if (measure.name != "measure") continue;
      // These are relative to the measure's start. furthest is kept apart from cursor because a
      // backup may leave the cursor before the measure's end, and the length comes from the
      // furthest point reached.
      double cursor = 0, furthest = 0, lastOnset = 0;
      const auto visit = [&](const Element& e) {
        if (e.name == "sound") {
          const double t = Number(e.attribute("tempo"), 0);
          // Only the first part's tempi are taken, so a mark repeated in every part counts once.
          if (t > 0 && partIndex == 0) score->tempi.push_back(t);
        } else if (e.name == "direction") {
          const double t = DirectionTempo(e);
          if (t > 0 && partIndex == 0) score->tempi.push_back(t);
        }
      };
      for (const Element& e : measure.children) {
        if (e.name == "direction" || e.name == "sound") {
          visit(e);
        } else if (e.name == "attributes") {
          const double d = Number(e.childText("divisions"), 0);
          if (d > 0) divisions = d;
          if (const Element* time = e.child("time")) {
            const int b = static_cast<int>(Number(time->childText("beats"), 0));
            const int t = static_cast<int>(Number(time->childText("beat-type"), 0));
            if (b > 0 && t > 0) {
              beats = b;
              beatType = t;
              // The score's own signature is the first valid one met; later changes show only in
              // the measures' entries.
              if (score->beats == 0) {
                score->beats = b;
                score->beatType = t;
              }
            }
          }
          if (const Element* transpose = e.child("transpose")) {
            chromatic = static_cast<int>(Number(transpose->childText("chromatic"), 0));
            octaveChange = static_cast<int>(Number(transpose->childText("octave-change"), 0));
          }
        } else if (e.name == "backup" || e.name == "forward") {
          // Durations are in divisions of a quarter note: with 2 divisions a backup of 4 moves two
          // quarters back. The cursor is held at the measure's start if the backup is longer than
          // what came before.
          const double d = Number(e.childText("duration"), 0) / divisions;
          cursor += e.name == "backup" ? -d : d;
          cursor = std::max(0.0, cursor);
          furthest = std::max(furthest, cursor);
        } else if (e.name == "note") {
          if (e.child("grace")) {
            ++score->graceNotes;
            continue;
          }
          const bool chord = e.child("chord") != nullptr;
          const double duration = Number(e.childText("duration"), 0) / divisions;
          // A chord note shares the onset of the last note without a chord mark, as the cursor has
          // already moved past that note.
          const double onset = chord ? lastOnset : cursor;
          if (!chord) {
            lastOnset = cursor;
            cursor += duration;
            furthest = std::max(furthest, cursor);
          }
          // Tested after the cursor has moved, because a cue note takes up time in its voice
          // though it is not kept. The same goes for the rests skipped below.
          if (e.child("cue")) {
            ++score->cueNotes;
            continue;
          }
          const Element* pitch = e.child("pitch");
          if (!pitch || e.child("rest")) continue;
          const int step = StepClass(pitch->childText("step"));
          // The default of -100 makes a missing or unreadable octave fail the range test below.
          const double octave = Number(pitch->childText("octave"), -100);
          if (step < 0 || octave < -1 || octave > 9) continue;
          const int alter = static_cast<int>(std::lround(Number(pitch->childText("alter"), 0)));
          // The MIDI key as it sounds, with C4 at (4 + 1) * 12 = 60. A written B flat 4 with a
          // chromatic transposition of -2 gives 60 + 11 - 1 - 2 = 68.
          const int key = (static_cast<int>(octave) + 1) * 12 + step + alter + chromatic + 12 * octaveChange;
          const double start = measureStart + onset;
          const std::pair<std::string, int> tieKey{e.childText("voice"), key};
          const auto carried = open.find(tieKey);
          // A continuation lengthens the note already stored and adds none. A note at 3 lasting 1,
          // tied to one at 4 lasting 2, ends up with 4 + 2 - 3 = 3 quarters. The entry stays open
          // if this note also starts a tie.
          if (Tied(e, "stop") && carried != open.end()) {
            ScoreNote& n = score->notes[carried->second];
            if (std::fabs(n.onset + n.duration - start) <= kTieGap) {
              n.duration = start + duration - n.onset;
              if (!Tied(e, "start")) open.erase(carried);
              continue;
            }
          }
          // A tie stop also ends up here when nothing is open for its voice and key, or when the
          // open note does not end where this one starts. It then counts as a new note.
          score->notes.push_back({partIndex, key, start, duration, measureIndex});
          if (Tied(e, "start"))
            open[tieKey] = score->notes.size() - 1;
          else
            open.erase(tieKey);
        }
      }
      // An empty measure lasts a bar of its time signature.
      const double length = furthest > 0 ? furthest : beats * 4.0 / beatType;
      // The measure list comes from the first part alone. The other parts still add up their own
      // lengths for the onsets of their notes.
      if (partIndex == 0)
        score->measures.push_back({measure.attribute("number"), measureStart, length, beats, beatType,
                                   measure.attribute("implicit") == "yes"});
      measureStart += length;
      // Counts the measure elements from 0 within the part, whatever their number attributes say.
      ++measureIndex;
    }
  }
  if (score->parts == 0) {
    *error = "a score without parts";
    return false;
  }
  // Sorting has to wait until all parts are read, because the open ties hold indexes into this
  // vector. Notes equal in onset and key stay in the order of their parts.
  std::stable_sort(score->notes.begin(), score->notes.end(), [](const ScoreNote& a, const ScoreNote& b) {
    return a.onset != b.onset ? a.onset < b.onset : a.key < b.key;
  });
  return true;
}

bool ReadMusicXmlFile(const std::string& path, ReadScore* score, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  std::string text;
  char buffer[65536];
  // The last, partly filled block makes read() fail but still has a count above 0, so it is
  // appended too. The next round reads nothing and ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxFileBytes) {
      *error = path + " is larger than 64 MB";
      return false;
    }
  }
  return ParseMusicXml(text, score, error);
}

}  // namespace bench
