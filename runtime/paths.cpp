// Paths, special folders and whole-file operations (see paths.h).
//
// Conversion between the program's colon paths and POSIX paths is a pass
// over the characters: ":" and "/" change places, the rest is UTF-8. Wipes
// and folder copies use std::filesystem on the POSIX forms; no shell command
// is ever built from a path.
#include "runtime/paths.h"

#include "platform/special_folders.h"
#include "runtime/errors.h"
#include "runtime/text.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

// Converts between colon paths and POSIX paths, builds the program's standard names, and works on
// whole files and folders. Callers pass colon paths; Filename_SemiPosixToPosix turns them into the
// form the system calls need and gives an empty string when it cannot. The names of shared folders
// hang on the global MusicPagesPath, which start-up must set before those folders can be made.
// Each wipe goes through wipeTarget, which tests the name and then the place against the wipe
// roots, and returns 0 whether or not something was removed.
char16_t CurrentFilePath[kPathMax] = {};
char16_t MusicPagesPath[kPathMax] = {};
const char16_t* WorkingFolder = u"Working Documents";


namespace {

constexpr std::size_t kPosixBodyMax = 1049;  // bytes after the "/" or "/volumes/" prefix
constexpr const char* kVolumesPrefix = "/volumes/";
constexpr std::size_t kWipeMinLength = 20;  // a wiped path is longer than 19 characters
constexpr const char16_t* kMakerFolder = u":Tamberlyn";
constexpr const char16_t* kSharedFolder = u":Tamberlyn Shared";
constexpr const char16_t* kSharedSubfolders[] = {u"Saved", u"PDF", u"Transfers", u"Working Documents", u"VST"};
constexpr int kNumberedFiles = 0x20;   // Data0000 .. Data001f
constexpr int kNumberedDirs = 0xffff;  // folders 0000 .. fffe

// Exchanges ":" and "/" (both ASCII, so never inside a multi-byte sequence
// of either encoding).
template <typename Text>
Text swapSeparators(Text text) {
  // Both characters change in a single pass, so ":a/b" becomes "/a:b"; two replacements one after
  // the other would merge the separators into one kind. Applying it twice gives back the original
  // text.
  for (auto& c : text) c = c == ':' ? '/' : c == '/' ? ':' : c;
  return text;
}

// UTF-16 to UTF-8 with ":" and "/" exchanged when swap is true; a lone
// surrogate becomes U+FFFD.
std::string toUTF8(std::u16string_view text, bool swap) {
  std::string out = Uni_ToUTF8(text);
  return swap ? swapSeparators(std::move(out)) : out;
}

// UTF-8 to UTF-16 with "/" and ":" exchanged when swap is true; a byte that
// starts no valid sequence becomes U+FFFD.
std::u16string fromUTF8(std::string_view text, bool swap) {
  std::u16string out = Uni_FromUTF8(text);
  return swap ? swapSeparators(std::move(out)) : out;
}

// Gives an owned copy, not a view, and turns null into an empty string, which is why the name
// builders below accept a null name.
std::u16string view(const char16_t* text) { return text == nullptr ? std::u16string() : std::u16string(text); }

// Copies text into out (capacity units, terminator included), cut to fit.
void copyOut(const std::u16string& text, char16_t* out, std::size_t capacity) {
  if (out == nullptr || capacity == 0) return;
  // One unit is kept for the terminator: with capacity 4, "abcdef" is stored as "abc" and a zero.
  const std::size_t n = std::min(text.size(), capacity - 1);
  std::copy_n(text.begin(), n, out);
  out[n] = 0;
}

std::u16string hex4(int value) {
  char digits[8];
  // The mask keeps the result at exactly four digits, which the return line relies on: 31 gives
  // "001f".
  std::snprintf(digits, sizeof digits, "%04x", static_cast<unsigned>(value) & 0xffffu);
  return std::u16string(digits, digits + 4);
}

// The POSIX form of a colon path, or an empty path.
fs::path posixOf(const char16_t* path) { return fs::path(Filename_SemiPosixToPosix(path)); }

// The folders a wipe may touch: the maker's data folder and the temporary
// items folder, resolved through any links.
std::vector<fs::path> wipeRoots() {
  std::vector<fs::path> roots;
  std::error_code error;
  // Until MusicPagesPath is set, the data folder is worked out from the user's data folder
  // instead.
  std::string data = MusicPagesPath[0] != 0 ? Filename_SemiPosixToPosix(MusicPagesPath)
                                            : folders::SpecialFolderPath(folders::Special::UserData) + "/Tamberlyn";
  for (const std::string& root : {data, folders::SpecialFolderPath(folders::Special::Temporary)}) {
    // An empty or bare "/" root would put the whole disc within reach of a wipe. The test after
    // resolving catches a root that only turns out to be "/" once its links are followed.
    if (root.empty() || root == "/") continue;
    // The weak form accepts a path whose last parts do not exist yet, so a data folder not made so
    // far still counts as a root.
    fs::path resolved = fs::weakly_canonical(root, error);
    if (!error && resolved.has_relative_path()) roots.push_back(resolved);
  }
  return roots;
}

// True when target lies strictly inside one of the wipe roots.
bool insideWipeRoots(const fs::path& target) {
  std::error_code error;
  // The path itself is not resolved (a link is removed, not followed);
  // its folder is.
  fs::path parent = fs::weakly_canonical(target.parent_path(), error);
  // A last part of ".." would be appended unresolved below and could pass the comparison while
  // naming a folder outside the root.
  if (error || target.filename().empty() || target.filename() == "." || target.filename() == "..") return false;
  const fs::path resolved = parent / target.filename();
  for (const fs::path& root : wipeRoots()) {
    auto r = root.begin();
    auto t = resolved.begin();
    // Compares whole path components, not characters: for the root /tmp/a, /tmp/ab/x does not
    // match, /tmp/a/x does, and /tmp/a itself fails because nothing is left of it after the root.
    for (; r != root.end() && t != resolved.end() && *r == *t; ++r, ++t) {}
    if (r == root.end() && t != resolved.end()) return true;
  }
  return false;
}

// The length and prefix rules every wipe applies first.
bool wipeAllowedByName(const char16_t* path) {
  // The length counts the characters of the colon path, so ":Users:me:Music" with its 15 is
  // refused wherever it lies.
  return path != nullptr && path[0] != 0 && path[0] != u'*' && view(path).size() >= kWipeMinLength;
}

}  // namespace

// ---------------------------------------------------------------------------
// Conversion

std::string Filename_SemiPosixToPosix(const char16_t* path) {
  // Examples: ":tmp:score:" gives "/tmp/score", and "Disc:A/B" gives "/volumes/Disc/A:B", since a
  // slash inside a name becomes a colon. A lone ":" gives "/".
  if (path == nullptr || path[0] == 0) return {};  // an empty path names nothing
  std::u16string_view colon(path);
  std::string out;
  if (!colon.empty() && colon.front() == u':') {
    out = "/";
    colon.remove_prefix(1);
  } else {
    out = kVolumesPrefix;
  }
  const std::size_t prefix = out.size();
  out += toUTF8(colon, true);
  // A folder path ends in ":"; its POSIX form has no trailing "/".
  while (out.size() > prefix && out.back() == '/') out.pop_back();
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  // The limit counts UTF-8 bytes after the prefix, so accented names reach it with fewer
  // characters. A path that is too long is refused, not cut, because a cut path would name another
  // file.
  if (out.size() - prefix > kPosixBodyMax) return {};
  return out;
}

// The number of bytes available to this user on the volume that holds path, or -1 when it cannot
// be asked. A null or unconvertible path asks about the temporary folder instead.
int64_t freeDiscSpace(const char16_t* path) {
  std::error_code ec;
  std::string folder = path ? Filename_SemiPosixToPosix(path) : std::string();
  if (folder.empty()) folder = std::filesystem::temp_directory_path(ec).string();
  const auto info = std::filesystem::space(folder.empty() ? "/" : folder, ec);
  if (ec) return -1;
  return static_cast<int64_t>(info.available);
}

std::u16string Filename_ForMessage(const char16_t* path) {
  const std::string posix = Filename_SemiPosixToPosix(path);
  // A path that has no POSIX form is shown as it was given, so the message still names something.
  return posix.empty() ? view(path) : fromUTF8(posix, false);
}

int Filename_SemiPosixToPosix(const char16_t* path, char* out, std::size_t capacity) {
  if (out == nullptr || capacity == 0) return -1;
  // Cleared before the conversion, so after a failure the caller holds an empty string and not old
  // contents.
  out[0] = 0;
  const std::string posix = Filename_SemiPosixToPosix(path);
  // A result as long as the capacity fails too, as the terminator needs a place.
  if (posix.empty() || posix.size() >= capacity) return -1;
  std::copy(posix.begin(), posix.end(), out);
  out[posix.size()] = 0;
  return 0;
}

int Filename_PosixToSemiPosix(const char* posix, char16_t* out, std::size_t capacity) {
  if (posix == nullptr || out == nullptr || capacity == 0) return -1;
  const std::u16string colon = fromUTF8(posix, true);
  // Both limits apply: a larger buffer does not let through a path that the program's own kPathMax
  // arrays could not hold. On failure out is not written.
  if (colon.size() >= capacity || colon.size() >= static_cast<std::size_t>(kPathMax)) return -1;
  copyOut(colon, out, capacity);
  return 0;
}

// Builds a path quoted for two rounds of unescaping. A space gets two backslashes before it: the
// first round leaves one, the second leaves the plain space. A quote or backslash gets three,
// because the first round would consume the character's own escape as well.
int Filename_MacToUnix(const char16_t* path, char16_t* out, std::size_t capacity) {
  static constexpr std::u16string_view kQuoted = u" '!#$&()*-/;<>?[]`{|}~@";
  if (path == nullptr || out == nullptr || capacity == 0) return -1;
  std::u16string shell;
  std::u16string_view colon(path);
  // A leading colon turns into the leading "/" in the loop, so only a path that starts with a
  // volume name needs the prefix.
  if (colon.empty() || colon.front() != u':') shell = u"/volumes/";
  for (char16_t c : colon) {
    if (c == u':') {
      shell += u'/';
    } else if (c == u'\\' || c == u'"') {
      shell += u"\\\\\\";
      shell += c;
    } else if (kQuoted.find(c) != std::u16string_view::npos) {
      shell += u"\\\\";
      shell += c;
    } else {
      shell += c;
    }
  }
  if (shell.size() >= capacity) return -1;
  copyOut(shell, out, capacity);
  return 0;
}

// Splits ":Music:Song.v2.mus" into the folder ":Music:", the name "Song.v2" and the extension
// ".mus"; the drive is always empty. Each buffer must hold kSplitPartMax + 1 units, and a null one
// is skipped. Folder and extension keep their separators, so joining the parts gives the path back
// unless one was cut.
void _wsplitpath(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* name, char16_t* ext) {
  constexpr std::size_t kPart = kSplitPartMax + 1;
  const std::u16string text = view(path);
  const std::size_t colon = text.rfind(u':');
  const std::size_t nameStart = colon == std::u16string::npos ? 0 : colon + 1;
  const std::size_t dot = text.rfind(u'.');
  // A dot before the last colon belongs to a folder: ":A.b:Song" has no extension.
  const bool hasExt = dot != std::u16string::npos && (colon == std::u16string::npos || dot > colon);
  copyOut(u"", drive, kPart);
  copyOut(text.substr(0, nameStart), dir, kPart);
  if (hasExt) {
    copyOut(text.substr(nameStart, dot - nameStart), name, kPart);
    copyOut(text.substr(dot), ext, kPart);
  } else {
    copyOut(text.substr(nameStart), name, kPart);
    copyOut(u"", ext, kPart);
  }
}

const char* UnicodeToUTF8(const char16_t* text) {
  // Each thread has one buffer, so the next call on the same thread overwrites the result. Copy it
  // before converting a second text; two calls in one argument list would both show the same
  // string.
  thread_local char buffer[512];
  const std::string utf8 = toUTF8(view(text), false);
  std::size_t n = std::min<std::size_t>(utf8.size(), sizeof buffer - 1);
  // Never cut inside a character.
  while (n > 0 && n < utf8.size() && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
  std::copy_n(utf8.begin(), n, buffer);
  buffer[n] = 0;
  return buffer;
}

// ---------------------------------------------------------------------------
// Specifications and references

int GetSemiPosixLocation(FSSpec* spec, const char16_t* path) {
  if (spec == nullptr) return kParamErr;
  const std::string posix = Filename_SemiPosixToPosix(path);
  std::error_code error;
  // A null, empty or overlong path converts to nothing and is answered as a missing file; spec is
  // written only on success.
  if (posix.empty() || !fs::exists(posix, error)) return kFnfErr;
  spec->posix = posix;
  return 0;
}

int GetFullSemiPosixPathFromFSRef(const FSRef* ref, char16_t* out, int capacity) {
  if (ref == nullptr || out == nullptr || capacity <= 0) return kParamErr;
  capacity = std::min(capacity, kPathMax);
  std::string posix = ref->posix.substr(0, static_cast<std::size_t>(kPathMax));
  if (posix.size() > static_cast<std::size_t>(capacity - 1)) {
    // The cut is made in UTF-8 bytes. The UTF-16 text never has more units than that, so it fits
    // in capacity with its terminator.
    std::size_t n = static_cast<std::size_t>(capacity - 1);
    while (n > 0 && (static_cast<unsigned char>(posix[n]) & 0xC0) == 0x80) --n;  // never cut inside a character
    posix.resize(n);
  }
  copyOut(fromUTF8(posix, true), out, static_cast<std::size_t>(capacity));
  return 0;
}

int GetFullSemiPosixPath(const FSSpec* spec, char16_t* out, int capacity) {
  if (spec == nullptr) return kParamErr;
  const FSRef ref{spec->posix};
  return GetFullSemiPosixPathFromFSRef(&ref, out, capacity);
}

// There is no lookup by creator code here: each call answers "not found" and leaves the
// specification alone.
int GetFSSpecFromAppCreator(std::uint32_t, FSSpec*) { return kLSApplicationNotFoundErr; }

// ---------------------------------------------------------------------------
// Special folders

bool GetMacintoshPath(char16_t* out, FolderDomain domain, FolderKind kind) {
  folders::Special which = folders::Special::Temporary;
  switch (kind) {
    case FolderKind::TemporaryItems: which = folders::Special::Temporary; break;
    case FolderKind::ApplicationSupport:
      // The domain matters only for application support; the other kinds give the same folder for
      // either domain.
      which = domain == FolderDomain::User ? folders::Special::UserData : folders::Special::SharedData;
      break;
    case FolderKind::Desktop: which = folders::Special::Desktop; break;
    case FolderKind::Documents: which = folders::Special::Documents; break;
  }
  const std::string posix = folders::SpecialFolderPath(which);
  std::error_code error;
  if (posix.empty())
    error = std::make_error_code(std::errc::no_such_file_or_directory);
  else
    fs::create_directories(posix, error);
  if (!error && Filename_PosixToSemiPosix(posix.c_str(), out, kPathMax) == 0) return true;
  // Reached without an error when the folder is there but its colon path could not be stored in
  // out, so an error is supplied for the report below.
  if (!error) error = std::make_error_code(std::errc::filename_too_long);
  Error_Report(0, u"FSFoundFolder failed (SP)");
  char text[64];
  // The system's error number is shown negated: a missing folder, ENOENT or 2, appears as -2.
  std::snprintf(text, sizeof text, "FSFindFolder returned error number %i", -error.value());
  const std::u16string message(text, text + std::char_traits<char>::length(text));
  Error_Report(0, message.c_str());
  return false;
}

bool GetUserTemporaryItemsFolder(char16_t* out) {
  return GetMacintoshPath(out, FolderDomain::User, FolderKind::TemporaryItems);
}

bool GetGlobalApplicationDataFolder(char16_t* out) {
  return GetMacintoshPath(out, FolderDomain::Local, FolderKind::ApplicationSupport);
}

bool GetUserApplicationDataFolder(char16_t* out) {
  return GetMacintoshPath(out, FolderDomain::User, FolderKind::ApplicationSupport);
}

bool GetUserDesktopFolder(char16_t* out) { return GetMacintoshPath(out, FolderDomain::User, FolderKind::Desktop); }

bool GetUserDocumentsFolder(char16_t* out) { return GetMacintoshPath(out, FolderDomain::User, FolderKind::Documents); }

// ---------------------------------------------------------------------------
// Standard names

void MakeFullFileName(char16_t* out, const char16_t* name) {
  // No separator is added, so CurrentFilePath must end in ":" already. As with the other builders
  // that write to out, the buffer must hold kPathMax units and a longer name is cut.
  copyOut(view(CurrentFilePath) + view(name), out, kPathMax);
}

void MakeResourcesFileName(char16_t* out, const char16_t* name) {
  copyOut(view(CurrentFilePath) + u"Resources:" + view(name), out, kPathMax);
}

void MakeMusicPagesFileName(char16_t* out, const char16_t* name) {
  // Here the separator comes from kSharedFolder, so MusicPagesPath must not end in ":". With
  // ":data" and "PDF" the result is ":data:Tamberlyn Shared:PDF".
  copyOut(view(MusicPagesPath) + kSharedFolder + u":" + view(name), out, kPathMax);
}

std::u16string MusicPagesFilePath(const char16_t* name) { return view(MusicPagesPath) + kSharedFolder + u":" + view(name); }

std::u16string ProcessFolderPath(const char16_t* name) {
  // The process number as last part keeps copies running at the same time apart, and lets
  // RemoveEndedCopiesFolders tell whose folder it is.
  return MusicPagesFilePath(name) + u":" + Uni_FromUTF8(std::to_string(getpid()));
}

bool MakeProcessFolder(const char16_t* name) {
  if (MusicPagesPath[0] == 0) return false;
  const std::u16string root = MusicPagesFilePath(name);
  if (!File_Exists(root.c_str())) File_NewDir(root.c_str());
  const std::u16string folder = ProcessFolderPath(name);
  if (!File_Exists(folder.c_str())) File_NewDir(folder.c_str());
  // Looking again decides the result, not what File_NewDir returned, so a folder that something
  // else made in the meantime counts as success.
  return File_Exists(folder.c_str());
}

void RemoveEndedCopiesFolders(const char16_t* name) {
  if (MusicPagesPath[0] == 0) return;
  const std::u16string root = MusicPagesFilePath(name);
  std::error_code error;
  // A folder that cannot be opened sets error and yields no entries, so the loop is skipped.
  for (const auto& entry : std::filesystem::directory_iterator(Filename_SemiPosixToPosix(root.c_str()), error)) {
    const std::string id = entry.path().filename().string();
    // Only names made purely of digits can be process folders. Nine digits at most keep the
    // number, up to 999999999, within both stol and pid_t.
    if (id.empty() || id.size() > 9 || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const pid_t pid = static_cast<pid_t>(std::stol(id));
    // A signal of 0 only asks whether the process exists.
    if (pid == getpid() || kill(pid, 0) == 0 || errno == EPERM) continue;
    File_Wipe((root + u":" + Uni_FromUTF8(id)).c_str());
  }
}

void MakeBackupFileName(char16_t* out) { MakeMusicPagesFileName(out, u"_BackupFile_"); }

void MakeTQBackupFileName(char16_t* out) { MakeMusicPagesFileName(out, u"_TQBackupFile_"); }

void initialiseMusicPagesFolder(bool wipe) {
  if (MusicPagesPath[0] == 0) return;  // start-up has not set it: there is no folder to make
  if (!File_Exists(MusicPagesPath)) File_NewDir(MusicPagesPath);
  char16_t shared[kPathMax];
  copyOut(view(MusicPagesPath) + kSharedFolder, shared, kPathMax);
  // The wipe must come before the folders are made, so that the shared folder and its subfolders
  // are built anew and empty. The folder above it is kept.
  if (wipe) File_Wipe(shared);
  if (!File_Exists(shared)) File_NewDir(shared);
  for (const char16_t* sub : kSharedSubfolders) {
    char16_t folder[kPathMax];
    MakeMusicPagesFileName(folder, sub);
    if (!File_Exists(folder)) File_NewDir(folder);
  }
}

// ---------------------------------------------------------------------------
// Whole-file operations

bool File_Exists(const char16_t* path) {
  // Existing means that it can be opened for reading, so a file the user may not read counts as
  // missing. Callers here use it for folders too, which Linux also lets fopen open for reading.
  FILE* stream = Uni_fopen(path, u"rb");
  if (stream == nullptr) return false;
  std::fclose(stream);
  return true;
}

file_error* File_Delete(const char16_t* path) {
  return Uni_remove(path) == 0 ? nullptr : File_MakeError(kMsgFileDeleteFailed);
}

file_error* File_NewDir(const char16_t* path) {
  if (Uni_mkdir(path) == 0) return nullptr;
  // The error carries neither number nor message, so callers must test the returned pointer. It is
  // the shared fl_error record, not an object to free.
  fl_error.errnum = 0;
  fl_error.errmess[0] = 0;
  return &fl_error;
}

int File_Rename(const char16_t* from, const char16_t* to) {
  const std::string source = Filename_SemiPosixToPosix(from);
  const std::string target = Filename_SemiPosixToPosix(to);
  if (!source.empty() && !target.empty()) std::rename(source.c_str(), target.c_str());
  return 0;
}

file_error* File_Copy(const char16_t* from, const char16_t* to) {
  FILE* source = File_Open(from, kFileAccessRead, true, 0);
  if (source == nullptr) return File_MakeError(kMsgFileCopyFailed);
  // The source is opened here just to learn its length; File_LoadTo then reads it by name.
  const long length = File_ReadExtent(source);
  std::fclose(source);
  if (length < 0) return File_MakeError(kMsgFileCopyFailed);
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[static_cast<std::size_t>(length) + 1]);
  if (!block || File_LoadTo(from, block.get(), length, nullptr) != nullptr) return File_MakeError(kMsgFileCopyFailed);
  // The target is opened only once the whole source is in memory, so a source that cannot be read
  // leaves an existing target as it was.
  FILE* target = File_Open(to, kFileAccessWrite, true, 0);
  if (target == nullptr) return File_MakeError(kMsgFileCopyFailed);
  const bool written = File_WriteBytes(target, block.get(), length) == nullptr;
  // Closed even when the write failed, and its result counts as well: buffered bytes may reach the
  // disc only at the close, where a full disc shows up.
  const bool closed = File_Close(target) == nullptr;
  return written && closed ? nullptr : File_MakeError(kMsgFileCopyFailed);
}

// The Linux path of a path that may be wiped, empty when its name or place
// forbids it.
static fs::path wipeTarget(const char16_t* path) {
  if (!wipeAllowedByName(path)) return fs::path();
  const fs::path target = posixOf(path);
  return !target.empty() && insideWipeRoots(target) ? target : fs::path();
}

// The same for a folder whose files are wiped one by one: it must be a
// folder itself, not a link to one, or the files wiped would be the link's
// target's, wherever that lies.
static fs::path wipeableFolder(const char16_t* path) {
  const fs::path target = wipeTarget(path);
  std::error_code error;
  if (target.empty() || !fs::is_directory(fs::symlink_status(target, error))) return fs::path();
  return target;
}

// Removes the files Data0000 .. Data001f of a wipeable folder. A link among
// them is removed, not followed.
static void wipeNumberedFilesOf(const fs::path& folder) {
  for (int i = 0; i < kNumberedFiles; ++i) {
    std::error_code error;
    // Removing a file that is not there is no error, so gaps in the numbering do no harm.
    fs::remove(folder / ("Data" + toUTF8(hex4(i), false)), error);
  }
}

int File_WipeNumberedFiles(const char16_t* folder) {
  const fs::path target = wipeableFolder(folder);
  if (!target.empty()) wipeNumberedFilesOf(target);
  return 0;
}

int File_WipeNumberedDirs(const char16_t* prefix) {
  for (int n = 0; n < kNumberedDirs; ++n) {
    // The number is joined straight to the prefix: ":tmp:Pages" leads to ":tmp:Pages0000",
    // ":tmp:Pages0001" and so on. Gaps do not end the search.
    const std::u16string name = view(prefix) + hex4(n);
    // Most numbers have no folder: one look at the name before the checks
    // that resolve the wipe roots.
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(posixOf(name.c_str()), error))) continue;
    const fs::path folder = wipeableFolder(name.c_str());
    if (folder.empty()) continue;
    wipeNumberedFilesOf(folder);
    fs::remove(folder, error);  // stays when other files remain
  }
  return 0;
}

int File_WipeFile(const char16_t* path) {
  const fs::path target = wipeTarget(path);
  std::error_code error;
  // A folder is left alone. A link to a folder is not itself a folder under symlink_status, so the
  // link is removed and what it points to stays.
  if (!target.empty() && !fs::is_directory(fs::symlink_status(target, error))) fs::remove(target, error);
  return 0;
}

int File_Wipe(const char16_t* path) {
  const fs::path target = wipeTarget(path);
  if (target.empty()) return 0;
  std::error_code error;
  // Takes a single file or a folder with all it holds; links found inside are removed, not
  // followed.
  fs::remove_all(target, error);
  return 0;
}

int File_WipeDirectory(const char16_t* path) {
  const fs::path target = wipeTarget(path);
  if (target.empty()) return 0;
  std::error_code error;
  // The link test is needed because is_directory follows links, and the loop would then empty the
  // folder the link points to.
  if (fs::is_symlink(target, error) || !fs::is_directory(target, error)) return 0;
  for (fs::directory_iterator it(target, error), end; !error && it != end; it.increment(error)) {
    // A separate error keeps one entry that cannot be removed from ending the loop, whose
    // condition watches the other.
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
  return 0;
}

bool Folder_CopyContents(const char16_t* from, const char16_t* to) {
  const fs::path source = posixOf(from);
  fs::path target = posixOf(to);
  std::error_code error;
  if (source.empty() || target.empty() || !fs::exists(source, error)) return false;
  // As "cp -R from to": into an existing folder the source goes inside it.
  if (fs::is_directory(target, error)) target /= source.filename();
  fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
  return !error;
}

// Runs nothing and answers each call with the error -50.
int LowRunAppleScript(const char*, long, void*) { return -50; }

// ---------------------------------------------------------------------------
// File types

int separator(const char16_t* name) {
  const std::u16string text = view(name);
  // Searches backwards for a "/" and gives up at the first dot: "Song/OPM" gives 4, while "a/b.c"
  // gives 5, its length, which stands for no mark.
  for (std::size_t i = text.size(); i-- > 0;) {
    if (text[i] == u'/') return static_cast<int>(i);
    if (text[i] == u'.') break;
  }
  return static_cast<int>(text.size());
}

int File_GetType(const char16_t* name) {
  const std::u16string text = view(name);
  const std::size_t mark = static_cast<std::size_t>(separator(name));
  // Covers both a name without a mark and one that ends in it, such as "Song/", so the extension
  // below has at least one character. The comparison is exact: "opm" has type 0.
  if (mark + 1 >= text.size()) return 0;
  const std::u16string ext = text.substr(mark + 1);
  if (ext == u"OPM") return 315;
  if (ext == u"BMP") return 1692;
  if (ext == u"DAT") return 4093;
  return 0;
}

// Nothing is stored, as File_GetType reads the type from the name alone.
void File_SetType(const char16_t*, int) {}
