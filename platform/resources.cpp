// The resource loader: reads resources/*.txt into tables by type and number.
// See platform/resources.h for the format and where the folder is found.
#include "platform/resources.h"
#include "platform/utf8.h"

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Place of an accepted definition, kept so that the message about a later duplicate can name it.
// Lines count from 1.
struct Definition {
  std::string file;
  int line = 0;
};

// All state of the loader, guarded by lock. The public functions take the lock once and then call
// helpers that expect it to be held. The mutex is not recursive, so no code running under it, a
// registered parser included, may call a Res_ function.
struct Store {
  std::mutex lock;
  // Set by the first attempt to load, even a failed one, so that a missing folder is not searched
  // again on every lookup.
  bool loadTried = false;
  bool loadResult = false;
  std::string folder;
  std::vector<std::string> errors;
  std::map<int, std::u16string> strings;
  std::map<int, std::vector<std::u16string>> lists;
  std::map<std::string, std::map<int, ResRawBlock>> blocks;
  // Covers strings, lists and raw blocks alike. The type is part of the key, so STR 100 and STR#
  // 100 can exist side by side.
  std::map<std::pair<std::string, int>, Definition> defined;
  // Not part of the loaded data: parsers outlive ClearTables and check the blocks of every later
  // load.
  std::map<std::string, ResBlockParser> parsers;
};

// Built at the first call, so a parser can be registered even while other static objects are still
// being initialised.
Store& TheStore() {
  static Store store;
  return store;
}

// Decodes UTF-8; false on a malformed or overlong sequence.
bool DecodeUtf8(const std::string& in, std::u16string& out) {
  out.clear();
  for (size_t i = 0; i < in.size();) {
    char32_t cp = 0;
    const size_t length = Utf8_Decode(in, i, cp);
    // A length of 0 marks a bad sequence. It must end the loop, since i would never advance.
    if (length == 0) return false;
    Utf8_AppendUtf16(out, cp);
    i += length;
  }
  return true;
}

std::string TrimRight(const std::string& s) {
  // "\r" is stripped too: files are read in binary mode, and this makes lines ending in CR LF
  // parse like those ending in LF.
  size_t end = s.find_last_not_of(" \t\r\n");
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

std::string TrimLeft(const std::string& s) {
  size_t start = s.find_first_not_of(" \t");
  return start == std::string::npos ? std::string() : s.substr(start);
}

// A comment is "#" alone or followed by a space or tab (s is trimmed). A
// "#" followed by anything else starts a row of pixels in a cursor or
// picture block ("##oo...."), so a row whose first pixel is black is kept.
bool IsComment(const std::string& trimmed) {
  return !trimmed.empty() && trimmed[0] == '#' && (trimmed.size() == 1 || trimmed[1] == ' ' || trimmed[1] == '\t');
}

// Parses one quoted text that must fill s (after trimming); false with a
// reason otherwise.
bool ParseQuoted(const std::string& s, std::u16string& out, std::string& why) {
  std::string text = TrimLeft(TrimRight(s));
  // A lone quote is both first and last character, so the size check is needed to reject it here.
  if (text.size() < 2 || text.front() != '"') {
    why = "a text in double quotes was expected";
    return false;
  }
  std::string raw;
  size_t i = 1;
  for (; i < text.size(); i++) {
    char c = text[i];
    if (c == '"') break;
    // Copying byte by byte is correct for UTF-8, because the bytes of a multi-byte character are
    // all above 127 and never equal a quote or backslash.
    if (c != '\\') {
      raw.push_back(c);
      continue;
    }
    // Steps onto the character after the backslash, so an escaped quote never reaches the test
    // that ends the text. With "a\" as input the last quote is taken as content and the closing
    // one is then reported missing.
    if (++i >= text.size()) {
      why = "the text ends inside an escape";
      return false;
    }
    switch (text[i]) {
      case '"': raw.push_back('"'); break;
      case '\\': raw.push_back('\\'); break;
      case 'n': raw.push_back('\n'); break;
      case 'r': raw.push_back('\r'); break;
      case 't': raw.push_back('\t'); break;
      default: why = std::string("unknown escape \\") + text[i]; return false;
    }
  }
  if (i >= text.size()) {
    why = "the closing double quote is missing";
    return false;
  }
  // The loop stopped on the closing quote, which must be the last character. For "a" trailing, i
  // is 2 and the size 12, so the rest is refused.
  if (i + 1 != text.size()) {
    why = "unexpected text after the closing double quote";
    return false;
  }
  // Decoding comes last, on the bytes left after the escapes are resolved. Any earlier failure
  // leaves out untouched.
  if (!DecodeUtf8(raw, out)) {
    why = "the text is not valid UTF-8";
    return false;
  }
  return true;
}

// Accepts an optional minus and one to six digits, nothing else: "+5", "-" and "12a" fail. id is
// written only on success.
bool ParseNumber(const std::string& token, int& id) {
  if (token.empty()) return false;
  size_t i = token[0] == '-' ? 1 : 0;
  // Six digits at most keep strtol far from overflow. "40000" passes this test and is refused by
  // the range check below, while "000128" is accepted as 128.
  if (i == token.size() || token.size() - i > 6) return false;
  for (size_t k = i; k < token.size(); k++)
    if (token[k] < '0' || token[k] > '9') return false;
  long value = std::strtol(token.c_str(), nullptr, 10);
  // Resource numbers are signed 16-bit.
  if (value < -32768 || value > 32767) return false;
  id = static_cast<int>(value);
  return true;
}

// Parses one file's text into the store. Caller holds the lock.
bool ParseText(Store& store, const std::string& text, const std::string& name, std::vector<std::string>& errors) {
  // The vector may already hold messages from earlier files. Comparing sizes makes the result
  // speak for this text alone.
  size_t errorsBefore = errors.size();
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  auto fail = [&](int at, const std::string& message) {
    errors.push_back(name + ":" + std::to_string(at) + ": " + message);
  };

  while (std::getline(in, line)) {
    lineNo++;
    std::string trimmed = TrimLeft(TrimRight(line));
    if (trimmed.empty() || IsComment(trimmed)) continue;

    std::istringstream header(trimmed);
    std::string type, number;
    // When the number is absent, number stays empty and ParseNumber refuses it.
    header >> type >> number;
    std::string rest;
    // Takes the remainder of the line unsplit, so spaces inside a quoted text survive.
    std::getline(header, rest);
    rest = TrimLeft(rest);
    int id = 0;
    if (!ParseNumber(number, id)) {
      fail(lineNo, "\"" + type + "\" must be followed by a resource number from -32768 to 32767");
      continue;
    }
    // lineNo moves on while the body is read, so the header's own line is saved for messages and
    // for the duplicate record.
    int headerLine = lineNo;

    // Every type but STR is a block up to a line "end".
    std::vector<std::pair<int, std::string>> body;
    bool closed = true;
    if (type != "STR") {
      closed = false;
      // Reads from the same stream as the outer loop and counts lines with it, so the outer loop
      // resumes after "end" with the right number.
      while (std::getline(in, line)) {
        lineNo++;
        std::string t = TrimLeft(TrimRight(line));
        if (t == "end") {
          closed = true;
          break;
        }
        if (t.empty() || IsComment(t)) continue;
        // Only the right side is trimmed. Leading spaces stay for the type's own loader, and each
        // line carries its number for error messages.
        body.emplace_back(lineNo, TrimRight(line));
      }
      // Without an "end" the loop has consumed the remaining text, so this is the last message for
      // it.
      if (!closed) {
        fail(headerLine, type + " " + number + " has no closing \"end\"");
        continue;
      }
    }

    auto key = std::make_pair(type, id);
    auto previous = store.defined.find(key);
    // Checked after the body has been read; otherwise the lines of a refused block would be taken
    // for new headers. The first definition stands.
    if (previous != store.defined.end()) {
      fail(headerLine, type + " " + std::to_string(id) + " is already defined at " + previous->second.file + ":" +
                           std::to_string(previous->second.line));
      continue;
    }

    std::string why;
    if (type == "STR") {
      std::u16string value;
      if (!ParseQuoted(rest, value, why)) {
        fail(headerLine, "STR " + std::to_string(id) + ": " + why);
        // Skips the entry in defined as well, so a damaged string does not block a later valid one
        // with the same number.
        continue;
      }
      store.strings[id] = value;
    } else if (type == "STR#") {
      std::vector<std::u16string> items;
      bool ok = true;
      if (!rest.empty()) {
        fail(headerLine, "STR# " + std::to_string(id) + ": unexpected text after the number");
        ok = false;
      }
      for (auto& [at, bodyLine] : body) {
        std::u16string value;
        if (!ParseQuoted(bodyLine, value, why)) {
          fail(at, "STR# " + std::to_string(id) + ": " + why);
          ok = false;
          // Goes on to the next line so that every bad entry is reported, although the list is
          // already lost.
          continue;
        }
        items.push_back(value);
      }
      // A list is stored whole or not at all. Dropping just the bad entries would shift the index
      // of those after them.
      if (!ok) continue;
      store.lists[id] = std::move(items);
    } else {
      ResRawBlock block;
      block.type = type;
      block.id = id;
      block.header = rest;
      block.file = name;
      block.line = headerLine;
      for (auto& entry : body) block.lines.push_back(entry.second);
      auto parser = store.parsers.find(type);
      // A rejection adds an error, which makes the load return false, but the block is still
      // stored and its number taken.
      if (parser != store.parsers.end() && !parser->second(block, why))
        fail(headerLine, type + " " + std::to_string(id) + ": " + why);
      store.blocks[type][id] = std::move(block);
    }
    store.defined[key] = Definition{name, headerLine};
  }
  return errors.size() == errorsBefore;
}

// Leaves parsers, folder and the load flags alone; the callers set those that must change.
void ClearTables(Store& store) {
  store.strings.clear();
  store.lists.clear();
  store.blocks.clear();
  store.defined.clear();
  store.errors.clear();
}

std::string ExecutableDir() {
  std::error_code ec;
  // On Linux this link points to the running program, whatever the working directory is.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

std::string FindFolder() {
  // A variable that is set but empty counts as unset. A non-empty one wins without a check that
  // the folder exists, so a wrong path shows up as a load error.
  if (const char* source = std::getenv("TW_SOURCE_DIR"); source && *source)
    return (fs::path(source) / "resources").string();
  std::string exeDir = ExecutableDir();
  if (!exeDir.empty()) {
    // A program in /opt/x/bin gives /opt/x/bin/../share/tunewright/resources, which is returned
    // normalised as /opt/x/share/tunewright/resources.
    fs::path installed = fs::path(exeDir) / ".." / "share" / "tunewright" / "resources";
    std::error_code ec;
    if (fs::is_directory(installed, ec)) return installed.lexically_normal().string();
  }
#ifdef TW_SOURCE_DIR
  // Here TW_SOURCE_DIR is a macro fixed at build time, separate from the environment variable of
  // that name.
  return (fs::path(TW_SOURCE_DIR) / "resources").string();
#else
  return "resources";
#endif
}

// Caller holds the lock. The old tables go before the folder is checked, so a missing folder
// leaves the store empty rather than holding stale data.
bool LoadFolderLocked(Store& store, const std::string& dir, std::vector<std::string>& errors) {
  ClearTables(store);
  store.folder = dir;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    errors.push_back("The resources folder " + dir + " was not found.");
    return false;
  }
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.path().extension() == ".txt" && entry.is_regular_file(ec)) files.push_back(entry.path());
  // Directory order is unspecified. Sorting decides which of two duplicates counts as the first,
  // and keeps messages in the same order on each run.
  std::sort(files.begin(), files.end());
  bool ok = true;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Reading through rdbuf does not alter the flags of in, so an empty file passes; one that
    // could not be opened is caught here.
    if (!in && !in.eof()) {
      errors.push_back("The resource file " + file.string() + " could not be read.");
      ok = false;
      continue;
    }
    // ParseText stands left of && so that it runs even when an earlier file has failed.
    ok = ParseText(store, text.str(), file.filename().string(), errors) && ok;
  }
  return ok;
}

void EnsureLoaded(Store& store) {
  if (store.loadTried) return;
  store.loadTried = true;
  std::vector<std::string> errors;
  store.loadResult = LoadFolderLocked(store, FindFolder(), errors);
  store.errors = errors;
}

}  // namespace

// Replaces any parser the type had, and does not start a load itself. The parser must be callable
// and runs under the lock, here and during loads.
bool Res_RegisterBlockType(const std::string& type, ResBlockParser parser) {
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  store.parsers[type] = parser;
  bool ok = true;
  auto blocks = store.blocks.find(type);
  if (blocks == store.blocks.end()) return true;
  for (auto& [id, block] : blocks->second) {
    std::string why;
    if (!parser(block, why)) {
      store.errors.push_back(block.file + ":" + std::to_string(block.line) + ": " + type + " " + std::to_string(id) +
                             ": " + why);
      ok = false;
    }
  }
  return ok;
}

ResBlockParser Res_UnregisterBlockType(const std::string& type) {
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  auto it = store.parsers.find(type);
  if (it == store.parsers.end()) return ResBlockParser();
  ResBlockParser parser = std::move(it->second);
  store.parsers.erase(it);
  return parser;
}

bool Res_Load() {
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  EnsureLoaded(store);
  return store.loadResult;
}

bool Res_LoadFolder(const std::string& dir, std::vector<std::string>* errors) {
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  std::vector<std::string> found;
  // Marks the store as loaded, so that the next lookup does not replace dir's resources with those
  // of the default folder.
  store.loadTried = true;
  store.loadResult = LoadFolderLocked(store, dir, found);
  store.errors = found;
  if (errors) *errors = found;
  return store.loadResult;
}

bool Res_LoadText(const std::string& text, const std::string& name, std::vector<std::string>* errors) {
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  // The folder has to come first: a load triggered later by a lookup would clear the tables and
  // lose this text.
  EnsureLoaded(store);
  std::vector<std::string> found;
  bool ok = ParseText(store, text, name, found);
  store.errors.insert(store.errors.end(), found.begin(), found.end());
  if (errors) *errors = found;
  return ok;
}

void Res_Unload() {
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  ClearTables(store);
  store.loadTried = false;
  store.loadResult = false;
}

std::vector<std::string> Res_LoadErrors() {
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  return store.errors;
}

std::string Res_FolderPath() {
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  // Before a load this works out the folder without reading it; afterwards it names the one last
  // loaded, which may be a caller's own.
  return store.loadTried ? store.folder : FindFolder();
}

bool Res_GetString(int id, std::u16string& out) {
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  EnsureLoaded(store);
  auto it = store.strings.find(id);
  if (it == store.strings.end()) return false;
  out = it->second;
  return true;
}

bool Res_GetListString(int id, int index, std::u16string& out) {
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  EnsureLoaded(store);
  auto it = store.lists.find(id);
  // Index 1 is items[0], so a list of two accepts 1 and 2 and refuses 0 and 3.
  if (it == store.lists.end() || index < 1 || index > static_cast<int>(it->second.size())) return false;
  out = it->second[index - 1];
  return true;
}

int Res_CountListStrings(int id) {
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  EnsureLoaded(store);
  auto it = store.lists.find(id);
  return it == store.lists.end() ? 0 : static_cast<int>(it->second.size());
}

bool Res_GetBlock(const std::string& type, int id, ResRawBlock& out) {
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  EnsureLoaded(store);
  auto blocks = store.blocks.find(type);
  if (blocks == store.blocks.end()) return false;
  auto it = blocks->second.find(id);
  if (it == blocks->second.end()) return false;
  // Hands out a copy, which stays valid after the lock is released and after Res_Unload.
  out = it->second;
  return true;
}

std::vector<int> Res_Ids(const std::string& type) {
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  EnsureLoaded(store);
  std::vector<int> ids;
  // The map is sorted by type and then number, which gives the increasing order. STR and STR# work
  // here too, as defined records every type.
  for (const auto& [key, where] : store.defined)
    if (key.first == type) ids.push_back(key.second);
  return ids;
}
