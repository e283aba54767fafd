// midi_programs.cpp - the General MIDI instrument table (see
// midi_programs.h): reading "General MIDI.txt" once into a table, looking
// instrument names and program numbers up in it, parsing an entry's fields,
// and the instrument-name lists' words.
#include "FileExporting/midi_programs.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "runtime/errors.h"
#include "runtime/installed_calls.h"
#include "runtime/paths.h"
#include "runtime/text.h"

namespace {

constexpr int kProgramLineBytes = 4096;  // the line buffer of a name look-up
constexpr int kNameLineBytes = 1024;     // the line buffer of a program-name look-up
constexpr int kFirstProgram = 1, kLastProgram = 128;
constexpr std::size_t kProgramNameUnits = 127;  // longest program name handed out
constexpr int kDefaultProgram = 1;              // Acoustic Grand Piano
constexpr int kTablatureProgram = 26;           // Acoustic Guitar (steel)
constexpr int kFourLineTablatureProgram = 33;   // Acoustic Bass
constexpr int kFourLines = 4;
// Percussion pairs: a key 49 to 79 is stave position key - 48; a value 2 to
// 129 is MIDI note value - 1.
constexpr int kFirstPercussionKey = 49, kLastPercussionKey = 79, kPercussionKeyBase = 48;
constexpr int kFirstPercussionValue = 2, kLastPercussionValue = 129;
constexpr int kFieldsMinimumBytes = 4;  // fewer behind a name's closing quote: no fields
constexpr int kNumberCap = 1000000;     // numbers are read no further than this
constexpr const char16_t* kUnknownProgram = u"Unknown";
constexpr const char16_t* kLineTooLong = u"getLine() - Could not fit whole line into buffer.";

// White keys from A2 upward: the drum sound of stave positions 1 to 31.
constexpr unsigned char kDefaultPercussion[kPercussionMapSize - 1] = {45, 47, 48, 50, 52, 53, 55, 57, 59, 60, 62,
                                                                      64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81,
                                                                      83, 84, 86, 88, 89, 91, 93, 95, 96};

// One quoted name of a line: its closing quote and its text folded for
// comparison.
struct TableName {
  int closingQuote;
  std::u16string folded;
};

// One line of the table with a number other than 0, as a name look-up
// reads it.
struct TableLine {
  int number;
  std::string text;
  std::vector<TableName> names;
};

struct MIDITable {
  std::vector<TableLine> lines;  // top to bottom
  // The name of each program 1 to 128 ("Unknown" for none).
  std::u16string programNames[kLastProgram + 1];
};

constinit InstalledCalls<IMIDIProgramCalls> g_calls("IMIDIProgramCalls");

// The table, read on first use; guarded by g_tableMutex, handed out as a
// shared pointer so that a look-up never holds the lock while it searches.
std::mutex g_tableMutex;
std::shared_ptr<const MIDITable> g_table;
std::u16string g_tablePath;  // empty: the application's file

// Text compared without regard to case, as the 8-bit code page has it.
std::u16string foldName(const char* bytes) {
  std::u16string folded = AnsiToUnicode(bytes, 0);
  for (char16_t& c : folded) c = Uni_tolower(c);
  return folded;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number at line[p], p moved past its digits; 0 when there are
// none. Read no further than kNumberCap so that no line can overflow it.
int readNumber(const char* line, int& p) {
  int value = 0;
  for (; isDigit(line[p]); ++p)
    if (value < kNumberCap) value = value * 10 + (line[p] - '0');
  return value;
}

// The number that begins a line: its first token (up to the first byte at
// or below the space) read as a decimal number; 0 when it does not read as
// one.
int lineNumber(const char* line) {
  int p = 0;
  return readNumber(line, p);
}

// The quoted names of a line, in order; a quote left open names nothing.
std::vector<TableName> namesOf(const std::string& text) {
  std::vector<TableName> names;
  std::size_t open = text.find('"');
  while (open != std::string::npos) {
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string::npos) break;
    names.push_back({static_cast<int>(close), foldName(text.substr(open + 1, close - open - 1).c_str())});
    open = text.find('"', close + 1);
  }
  return names;
}

// getLine without its alert: cut tells whether the line had to be cut.
bool readLine(LineFile& file, char* buffer, int size, bool& cut) {
  int n = 0;
  cut = false;
  for (;;) {
    int b = file.pending;
    file.pending = -1;
    if (b < 0) {
      if (file.in.left() == 0) {
        buffer[n] = 0;
        return true;
      }
      b = file.in.u8();
    }
    if (b == '\n') break;
    if (b == '\r') {
      if (file.in.left() > 0) file.in.skip(1);  // the LF of a CR LF, skipped unread
      break;
    }
    if (n >= size - 1) {
      file.pending = b;
      cut = true;
      break;
    }
    buffer[n++] = static_cast<char>(b);
  }
  buffer[n] = 0;
  return false;
}

// The lines of the file as a name look-up reads them.
void readProgramLines(std::span<const std::uint8_t> bytes, MIDITable& table, int& cuts) {
  LineFile file(bytes);
  std::vector<char> buffer(kProgramLineBytes);
  for (bool end = false, cut = false; !end; cuts += cut) {
    end = readLine(file, buffer.data(), kProgramLineBytes, cut);
    const int number = lineNumber(buffer.data());
    if (number == 0) continue;  // a comment, a blank line or no number
    TableLine line{number, buffer.data(), {}};
    line.names = namesOf(line.text);
    table.lines.push_back(std::move(line));
  }
}

// The first name of the first line of each program, as a program-name
// look-up reads the file.
void readProgramNames(std::span<const std::uint8_t> bytes, MIDITable& table, int& cuts) {
  bool seen[kLastProgram + 1] = {};
  for (std::u16string& name : table.programNames) name = kUnknownProgram;
  LineFile file(bytes);
  std::vector<char> buffer(kNameLineBytes);
  for (bool end = false, cut = false; !end; cuts += cut) {
    end = readLine(file, buffer.data(), kNameLineBytes, cut);
    const int number = lineNumber(buffer.data());
    if (number < kFirstProgram || number > kLastProgram || seen[number]) continue;
    seen[number] = true;
    const char* open = std::strchr(buffer.data(), '"');
    const char* close = open ? std::strchr(open + 1, '"') : nullptr;
    if (!close) continue;
    std::u16string name;
    for (const char* c = open + 1; c < close && name.size() < kProgramNameUnits; ++c)
      name += static_cast<char16_t>(static_cast<unsigned char>(*c));
    table.programNames[number] = name;
  }
}

// Reads and splits the table file; null when it cannot be read. cuts
// counts the lines that had to be cut.
std::shared_ptr<const MIDITable> loadTable(const std::u16string& configured, int& cuts) {
  char16_t path[kPathMax] = {};
  if (configured.empty())
    MakeResourcesFileName(path, u"General MIDI.txt");
  else
    Uni_strncpy(path, configured.c_str(), kPathMax);
  std::vector<std::uint8_t> bytes;
  if (!readWholeFile(path, bytes, false)) return nullptr;
  auto table = std::make_shared<MIDITable>();
  readProgramLines(bytes, *table, cuts);
  readProgramNames(bytes, *table, cuts);
  return table;
}

// The table, read now when it has not been; null while it cannot be read
// (it is tried again at the next look-up). The alerts of cut lines are
// shown once the lock is released, so that a look-up made while an alert
// is up does not wait for itself.
std::shared_ptr<const MIDITable> midiTable() {
  int cuts = 0;
  std::shared_ptr<const MIDITable> table;
  {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    if (!g_table) g_table = loadTable(g_tablePath, cuts);
    table = g_table;
  }
  for (; cuts > 0; --cuts) Error_Report(0, kLineTooLong);
  return table;
}

// True when text at line[p] begins with word, without regard to case
// (ASCII: the field words are).
bool startsWithWord(const char* line, int p, const char* word) {
  for (int i = 0; word[i]; ++i) {
    const char c = line[p + i];
    if (c == 0) return false;
    if (c != word[i] && !(c >= 'a' && c <= 'z' && c - 'a' + 'A' == word[i])) return false;
  }
  return true;
}

// An octave mark "8" or "15" at line[p]: the mark and p moved past it, or
// kOctaveNone.
unsigned char readOctave(const char* line, int& p, unsigned char eight, unsigned char fifteen) {
  if (line[p] == '8') {
    ++p;
    return eight;
  }
  if (line[p] == '1' && line[p + 1] == '5') {
    p += 2;
    return fifteen;
  }
  return kOctaveNone;
}

// A clef field behind its colon: an optional octave mark before, the clef
// word, an optional mark after. A field that names no clef adds none.
void readClefField(const char* line, int& p, ClefsForInstrument* clefs) {
  unsigned char octave = readOctave(line, p, kOctave8Before, kOctave15Before);
  unsigned char code = 0;
  // TREBLE&BASS before TREBLE, whose beginning it is.
  static const struct {
    const char* word;
    unsigned char code;
  } kClefWords[] = {{"TREBLE&BASS", kClefTrebleAndBass}, {"TREBLE", kClefTreble}, {"BASS", kClefBass}};
  for (const auto& clef : kClefWords) {
    if (!startsWithWord(line, p, clef.word)) continue;
    code = clef.code;
    p += static_cast<int>(std::strlen(clef.word));
    break;
  }
  if (code == 0) return;
  if (const unsigned char after = readOctave(line, p, kOctave8After, kOctave15After)) octave = after;
  if (!clefs || clefs->count >= kMaxInstrumentClefs) return;  // a fifth clef is skipped
  clefs->clef[clefs->count] = code;
  clefs->octave[clefs->count] = octave;
  ++clefs->count;
}

// A transposition field behind its colon: a sign and one or two digits.
void readTranspositionField(const char* line, int& p, signed char* transposition) {
  const bool down = line[p++] == '-';
  int semitones = 0;
  if (isDigit(line[p])) semitones = line[p++] - '0';
  if (isDigit(line[p])) semitones = semitones * 10 + (line[p++] - '0');
  if (transposition) *transposition = static_cast<signed char>(down ? -semitones : semitones);
}

// The percussion pairs of a kit behind the name's closing quote: each a
// colon, a key, one byte and a value, the next pair at the colon behind it.
void readPercussionPairs(const char* line, int& p, unsigned char* map) {
  while (line[p] == ':') {
    ++p;
    const int key = readNumber(line, p);
    if (line[p]) ++p;  // the byte between key and value
    const int value = readNumber(line, p);
    if (key >= kFirstPercussionKey && key <= kLastPercussionKey && value >= kFirstPercussionValue &&
        value <= kLastPercussionValue)
      map[key - kPercussionKeyBase] = static_cast<unsigned char>(value - 1);
  }
}

}  // namespace

void defaultPercussionPatch(unsigned char* map) {
  std::copy(std::begin(kDefaultPercussion), std::end(kDefaultPercussion), map + 1);
}

bool getLine(LineFile& file, char* buffer, int size) {
  bool cut = false;
  const bool end = readLine(file, buffer, size, cut);
  if (cut) Error_Report(0, kLineTooLong);
  return end;
}

void getMIDITranspositionAndPatchInfo(int number, const char* line, int* position, signed char* transposition,
                                      unsigned char* map, ClefsForInstrument* clefs, MultiVoiceFrequency* polyphony) {
  int p = *position;
  const int length = static_cast<int>(std::strlen(line));
  if (p < 0 || length - (p + 1) < kFieldsMinimumBytes) return;
  ++p;  // past the closing quote
  if (number >= kFirstPercussionKit) {
    if (map) readPercussionPairs(line, p, map);
    *position = p;
    return;
  }
  bool hadFields = false;
  while (line[p] && line[p] != ',') {
    if (line[p++] != ':') continue;
    hadFields = true;
    if (line[p] == '+' || line[p] == '-') {
      readTranspositionField(line, p, transposition);
    } else if (startsWithWord(line, p, "POLY_NONE")) {
      if (polyphony) *polyphony = POLY_NONE;
      p += 9;
    } else if (startsWithWord(line, p, "POLY_SOME")) {
      if (polyphony) *polyphony = POLY_SOME;
      p += 9;
    } else if (startsWithWord(line, p, "POLY_MANY")) {
      if (polyphony) *polyphony = POLY_MANY;
      p += 9;
    } else {
      readClefField(line, p, clefs);
    }
  }
  // The table's transpositions are read but not used: every caller is
  // handed 0.
  if (hadFields && transposition) *transposition = 0;
  *position = p;
}

int defaultMIDIProgram(int stave) {
  int lines = 0;
  bool tablature = false;
  if (stave < 0 || !g_calls.Get().staveLines(stave, &lines, &tablature) || !tablature) return kDefaultProgram;
  return lines == kFourLines ? kFourLineTablatureProgram : kTablatureProgram;
}

int getMIDIProgram(const char16_t* name, signed char* transposition, int stave, unsigned char* map,
                   ClefsForInstrument* clefs, MultiVoiceFrequency* polyphony) {
  if (transposition) *transposition = 0;
  if (clefs) clefs->count = 0;
  if (polyphony) *polyphony = POLY_NONE;
  if (map) defaultPercussionPatch(map);
  const std::shared_ptr<const MIDITable> table = midiTable();
  const std::u16string wanted = name ? foldName(UnicodeToAnsi(name)) : std::u16string();
  if (!table || wanted.empty()) return defaultMIDIProgram(stave);
  int staveLines = 0;
  bool tablature = false;
  const bool staveKnown = stave >= 0 && g_calls.Get().staveLines(stave, &staveLines, &tablature);
  for (const TableLine& line : table->lines) {
    const bool qualifies = stave < 0 || line.number < kFirstPercussionKit ||
                           (staveKnown && line.number - kFirstPercussionKit == staveLines);
    if (!qualifies) continue;
    for (const TableName& alias : line.names) {
      if (alias.folded != wanted) continue;
      int position = alias.closingQuote;
      getMIDITranspositionAndPatchInfo(line.number, line.text.c_str(), &position, transposition, map, clefs, polyphony);
      return line.number;
    }
  }
  return defaultMIDIProgram(stave);
}

std::u16string getMIDIString(int program) {
  if (program < kFirstProgram || program > kLastProgram) return kUnknownProgram;
  const std::shared_ptr<const MIDITable> table = midiTable();
  return table ? table->programNames[program] : std::u16string(kUnknownProgram);
}

std::vector<InstrumentNameEntry> readInstrumentNameList(std::string_view block) {
  std::vector<InstrumentNameEntry> entries;
  std::size_t i = 0;
  // A zero-terminated text at i, i moved past its zero; false when the
  // block ends first.
  auto text = [&](std::string_view& out) {
    const std::size_t zero = block.find('\0', i);
    if (zero == std::string_view::npos) return false;
    out = block.substr(i, zero - i);
    i = zero + 1;
    return true;
  };
  constexpr char kRecordMark = 1;  // ends an entry's trailer; begins an absent abbreviation
  while (i < block.size() && block[i] != 0) {
    InstrumentNameEntry entry{};
    if (!text(entry.word) || !text(entry.abbreviation)) break;
    entry.hasAbbreviation = entry.abbreviation.empty() || entry.abbreviation[0] != kRecordMark;
    entries.push_back(entry);
    const std::size_t mark = block.find(kRecordMark, i);
    if (mark == std::string_view::npos) break;
    i = mark + 2;  // the mark and the byte after it
    if (i < block.size() && (block[i] == 2 || block[i] == 3)) i += 2;
  }
  return entries;
}

bool alphanumeric(char16_t character) { return Uni_isCJKalnum(character) || IsAlphanumeric(character); }

int findInstrumentWord(const std::u16string& name, const std::u16string& word) {
  if (word.empty()) return -1;
  const std::size_t size = name.size();
  const std::size_t last = size > word.size() ? size - word.size() : 0;
  for (std::size_t j = 0; j <= last;) {
    if (_Uni_strnicmp(name.c_str() + j, word.c_str(), word.size()) == 0) return static_cast<int>(j);
    while (j < size && alphanumeric(name[j])) ++j;
    while (j < size && !alphanumeric(name[j])) ++j;
    if (j >= size) break;
  }
  return -1;
}

int translateInstrumentToEnglish(std::u16string& name) {
  std::u16string lower = name;
  for (char16_t& c : lower) c = Uni_tolower(c);
  std::size_t best = 0, bestIndex = 0;
  for (int list = 0; list < kInstrumentNameLists; ++list) {
    const std::vector<InstrumentNameEntry> entries = readInstrumentNameList(g_calls.Get().instrumentNameList(list));
    for (std::size_t k = 0; k < entries.size(); ++k) {
      std::u16string word = AnsiToUnicode(std::string(entries[k].word).c_str(), 0);
      if (word.size() <= best) continue;
      for (char16_t& c : word) c = Uni_tolower(c);
      if (findInstrumentWord(lower, word) < 0) continue;
      best = word.size();
      bestIndex = k;
    }
  }
  if (best == 0) return 0;
  const std::vector<InstrumentNameEntry> english =
      readInstrumentNameList(g_calls.Get().instrumentNameList(kInstrumentNamesEnglish));
  if (bestIndex >= english.size()) return 0;  // the lists disagree: no English word to put in
  name = AnsiToUnicode(std::string(english[bestIndex].word).c_str(), 0);
  return 1;
}

void MIDIPrograms_InstallCalls(IMIDIProgramCalls* calls) { g_calls.Install(calls); }
void MIDIPrograms_InstallNullCalls(IMIDIProgramCalls* calls) { g_calls.InstallBase(calls); }

IMIDIProgramCalls& MIDIPrograms_Calls() { return g_calls.Get(); }

void MIDIPrograms_UseTableFile(const char16_t* path) {
  std::lock_guard<std::mutex> lock(g_tableMutex);
  g_tablePath = path ? path : u"";
  g_table.reset();
}
