// midi_programs.h - the General MIDI instrument table: an instrument name of
// a stave or of a song track turned into its General MIDI program, its
// clefs, how many notes it plays at once and, for a percussion stave, the
// drum sound of each stave position; and the names of the programs.
//
// The knowledge lives in the application's resource file "General MIDI.txt"
// (one line per entry: a number, the instrument's names in double quotes,
// then fields after colons). The file is read and split into lines once, on
// the first look-up, into a table that every thread then reads; the lines
// are cut as getLine cuts them.
//
// The song, the rhythm stage, score generation, the score editor, the
// exporters and the dialogs call it. It sits just above the runtime: the
// score's stave tables and the instrument-name lists that start-up loads
// belong to higher layers, which the shell reaches through the
// IMIDIProgramCalls it installs (below).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/byte_reader.h"

// Clef codes of an instrument's entry (the clef types of score generation).
constexpr unsigned char kClefTreble = 2;
constexpr unsigned char kClefBass = 8;
constexpr unsigned char kClefTrebleAndBass = 12;  // a grand stave: one clef code, two staves

// Octave marks of those clefs.
constexpr unsigned char kOctaveNone = 0;
constexpr unsigned char kOctave8After = 1;    // "TREBLE8": an octave below
constexpr unsigned char kOctave8Before = 2;   // "8TREBLE"
constexpr unsigned char kOctave15After = 3;   // "TREBLE15": two octaves
constexpr unsigned char kOctave15Before = 4;  // "15TREBLE"

constexpr int kMaxInstrumentClefs = 4;

// The clefs an instrument is written in, in the order of its entry.
struct ClefsForInstrument {
  unsigned char clef[kMaxInstrumentClefs];    // clef codes
  unsigned char octave[kMaxInstrumentClefs];  // octave mark of each clef
  unsigned char count;                        // 0 to 4
};

// How many notes the instrument usually plays at once.
enum MultiVoiceFrequency : unsigned char { POLY_NONE = 0, POLY_SOME = 1, POLY_MANY = 2 };

// Entry numbers from this one up are percussion kits: entry 1000 + n serves
// percussion staves of n lines.
constexpr int kFirstPercussionKit = 1000;
// Drum sound per stave position 1 to 31 (position 0 plays nothing): the
// 0-based MIDI note number a note on that position plays.
constexpr int kPercussionMapSize = 32;

// The program (1 to 128, or a kit number of 1000 and up) of an instrument
// name. Clears the transposition, the clef count and the polyphony class
// first (and fills a given map with defaultPercussionPatch); the first line
// of the table that lists the name and qualifies for the stave (any entry
// when stave is negative, else entries below 1000 and the kit for the
// stave's line count) fills the outputs from its fields. An unknown name,
// an empty one or a missing table gives defaultMIDIProgram(stave). The
// transposition is always handed back as 0. Any thread.
int getMIDIProgram(const char16_t* name, signed char* transposition, int stave = -1, unsigned char* map = nullptr,
                   ClefsForInstrument* clefs = nullptr, MultiVoiceFrequency* polyphony = nullptr);
// The same for the song's instrument names, kept as 16-bit units.
inline int getMIDIProgram(const std::uint16_t* name, signed char* transposition, int stave = -1,
                          unsigned char* map = nullptr, ClefsForInstrument* clefs = nullptr,
                          MultiVoiceFrequency* polyphony = nullptr) {
  return getMIDIProgram(reinterpret_cast<const char16_t*>(name), transposition, stave, map, clefs, polyphony);
}

// The program of a stave whose instrument is not in the table: 33 (a bass
// guitar) for a tablature stave of 4 lines, 26 (a steel-string guitar) for
// any other tablature stave, else 1 (a piano).
int defaultMIDIProgram(int stave);

// The name of a program 1 to 128: the first name on the first line of that
// number, each byte widened to one unit, at most 127 units; "Unknown" when
// the program is out of range, the table cannot be read, no line has the
// number or that line has no name. Any thread.
std::u16string getMIDIString(int program);

// Parses the fields of an entry behind a matched name: line is one line of
// the table, *position the index of the name's closing quote, advanced past
// what was read. Entries below 1000 give clefs, a polyphony class and a
// transposition (parsed, then handed back as 0); a kit gives the percussion
// map, when one is asked for. A comma ends the fields.
void getMIDITranspositionAndPatchInfo(int number, const char* line, int* position, signed char* transposition,
                                      unsigned char* map, ClefsForInstrument* clefs, MultiVoiceFrequency* polyphony);

// A text file read line by line: the bounded reader of its bytes and the
// byte read ahead when a line had to be cut.
struct LineFile {
  explicit LineFile(std::span<const std::uint8_t> bytes) : in(bytes) {}
  ByteReader in;
  int pending = -1;  // the first byte of the rest of a cut line, or -1
};

// Reads one line (ended by LF, or by CR and the byte after it) into buffer,
// zero-terminated; true when the end of the file was reached. A line of
// size bytes or more is cut: "getLine() - Could not fit whole line into
// buffer." is shown, the first size - 1 bytes are kept and the rest is read
// as the next line.
bool getLine(LineFile& file, char* buffer, int size);

// Fills positions 1 to 31 of a percussion map with the white keys from A2
// (MIDI note 45) upward.
void defaultPercussionPatch(unsigned char* map);

// ---- The instrument-name lists (English, German, Italian) ----

enum InstrumentNameList : int { kInstrumentNamesEnglish = 0, kInstrumentNamesGerman = 1, kInstrumentNamesItalian = 2 };
constexpr int kInstrumentNameLists = 3;

// One entry of a list, its texts 8-bit in the application's code page.
struct InstrumentNameEntry {
  std::string_view word;          // the instrument word
  std::string_view abbreviation;  // its abbreviation (may be empty)
  bool hasAbbreviation;           // false when the entry gives none
};

// The entries of a list block, in order, up to the zero byte that ends it;
// an entry cut off by the end of the block ends the list.
std::vector<InstrumentNameEntry> readInstrumentNameList(std::string_view block);

// Where a list word stands in a name: the first word start (the name's
// start, or the first character after a run of characters that are not
// alphanumeric) at which the name begins with the word, compared without
// regard to case; -1 when none. A word may be the beginning of a longer
// word of the name ("viol" is found in "violin").
int findInstrumentWord(const std::u16string& name, const std::u16string& word);

// Replaces a German or Italian (or English) instrument name by the English
// list word of the longest list word it contains at a word start (the first
// one on a tie): 1 when it did, else 0 with the name left as it is.
int translateInstrumentToEnglish(std::u16string& name);

// True for a CJK letter or digit and any other letter or digit.
bool alphanumeric(char16_t character);

// ---- What the table asks of the layers above ----

class IMIDIProgramCalls {
 public:
  virtual ~IMIDIProgramCalls() = default;
  // The line count and tablature flag of score stave `stave` (from 1);
  // false when there is no such stave: no kit is chosen for it and it is
  // not taken for tablature.
  virtual bool staveLines(int stave, int* lines, bool* tablature) = 0;
  // The bytes of an instrument-name list as start-up loaded it; empty when
  // there is none.
  virtual std::string_view instrumentNameList(int list) = 0;
};

// Installs the calls; null puts back the null answers of a test program
// (midi_programs_calls_null.h), or leaves the program's slot empty.
void MIDIPrograms_InstallCalls(IMIDIProgramCalls* calls);
IMIDIProgramCalls& MIDIPrograms_Calls();

// Reads the table from path from now on (null: the application's
// "General MIDI.txt" in its Resources folder), forgetting the table read so
// far. For tests and for a resources folder that changed.
void MIDIPrograms_UseTableFile(const char16_t* path);
