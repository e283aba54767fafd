// Tests of path conversion, special folders, standard names and the
// whole-file and folder operations.
#include "runtime/paths.h"

#include "platform/alerts.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Builds the colon form of a real path for the calls under test, going through the conversion the
// first tests check. The path must fit in 259 units plus the terminator; a longer one is reported
// as a failure against the calling test.
std::u16string colonOf(const fs::path& posix) {
  char16_t out[kPathMax];
  EXPECT_EQ(Filename_PosixToSemiPosix(posix.c_str(), out, kPathMax), 0) << posix;
  return out;
}

TEST(PathConversion, ColonPathsToPosix) {
  struct Case {
    const char16_t* colon;
    const char* posix;
  };
  // The first character decides the mapping: with a leading ":" the rest hangs from "/", without
  // one the first part is a volume, so "Disk:x" gains "/volumes/". A final ":" is dropped unless
  // it is the whole path, which must stay "/" and not become empty.
  const Case cases[] = {
      {u":Users:user:a b.txt", "/Users/user/a b.txt"},
      {u"Disk:x", "/volumes/Disk/x"},
      {u"Disk:Folder:File", "/volumes/Disk/Folder/File"},
      {u":home:ann:", "/home/ann"},  // a folder prefix loses its trailing separator
      {u":", "/"},
      {u":tmp:AC/DC live.ttw", "/tmp/AC:DC live.ttw"},  // "/" inside a name is ":" on disc
  };
  for (const Case& c : cases) EXPECT_EQ(Filename_SemiPosixToPosix(c.colon), c.posix) << narrow(c.colon);
  EXPECT_EQ(Filename_SemiPosixToPosix(nullptr), "");
  EXPECT_EQ(Filename_SemiPosixToPosix(u""), "") << "an empty path names nothing";
}

TEST(PathConversion, UTF8OfNonAsciiNames) {
  // U+00FA takes two bytes (C3 BA) and U+266A three (E2 99 AA), so both multi-byte lengths inside
  // the basic plane are covered.
  EXPECT_EQ(Filename_SemiPosixToPosix(u":tmp:M\u00FAsica \u266A"), "/tmp/M\xC3\xBAsica \xE2\x99\xAA");
  // A character outside the basic plane (two units) and a lone surrogate.
  EXPECT_EQ(Filename_SemiPosixToPosix(u":tmp:\U0001D11E"), "/tmp/\xF0\x9D\x84\x9E");
  const char16_t lone[] = {u':', u'a', 0xD800, u'b', 0};
  EXPECT_EQ(Filename_SemiPosixToPosix(lone),
            "/a\xEF\xBF\xBD"
            "b");
}

TEST(PathConversion, LengthLimitsAreKept) {
  // The limit counts the path after the leading colon: 1049 letters give "/" plus 1049, which is
  // 1050 bytes. One letter more would make 1051 bytes, still inside the 1059 of kPosixPathMax, yet
  // it is refused because the path part itself is over 1049.
  const std::u16string fits = u":" + std::u16string(1049, u'a');
  const std::u16string tooLong = u":" + std::u16string(1050, u'a');
  EXPECT_EQ(Filename_SemiPosixToPosix(fits.c_str()).size(), 1050u);
  EXPECT_EQ(Filename_SemiPosixToPosix(tooLong.c_str()), "");

  char small[8];
  EXPECT_EQ(Filename_SemiPosixToPosix(u":abc", small, sizeof small), 0);
  EXPECT_STREQ(small, "/abc");
  // "/abcdefgh" needs 9 bytes and a terminator, 10 in all against 8. The buffer still holds "/abc"
  // from the call before, so finding it empty shows that a failure clears it.
  EXPECT_EQ(Filename_SemiPosixToPosix(u":abcdefgh", small, sizeof small), -1);
  EXPECT_STREQ(small, "");
}

TEST(PathConversion, PosixToColonAndBack) {
  // Only paths without a trailing "/" can stand in this round trip, apart from the root itself:
  // the way to colons keeps a trailing separator and the way back drops it. The case after the
  // loop therefore checks "/home/ann/" in one direction only.
  const char* posix[] = {"/home/ann/song.ttw", "/tmp/AC:DC", "/", "/home/ann/M\xC3\xBAsica"};
  for (const char* p : posix) {
    char16_t colon[kPathMax];
    ASSERT_EQ(Filename_PosixToSemiPosix(p, colon, kPathMax), 0) << p;
    EXPECT_EQ(colon[0], u':') << p;
    EXPECT_EQ(Filename_SemiPosixToPosix(colon), p);
  }
  char16_t colon[kPathMax];
  ASSERT_EQ(Filename_PosixToSemiPosix("/home/ann/", colon, kPathMax), 0);
  EXPECT_EQ(std::u16string(colon), u":home:ann:");
  // ":home" needs 5 units and a terminator, two more than the 4 here allow. Unlike the conversion
  // to POSIX, which empties its output on failure, this one must leave the "x" in place.
  char16_t tiny[4] = {u'x', 0};
  EXPECT_EQ(Filename_PosixToSemiPosix("/home", tiny, 4), -1);
  EXPECT_EQ(tiny[0], u'x') << "untouched when it does not fit";
}

TEST(PathConversion, ShellPathsQuoteForAScriptString) {
  struct Case {
    const char16_t* colon;
    const char16_t* shell;
  };
  // The text is unescaped twice, first as a script string and then by the shell, so a space is
  // preceded by two backslashes. A quote needs three (the script reads \\\" as \", the shell reads
  // that as a quote) and a backslash becomes four. The C++ literals double each of these once
  // more.
  const Case cases[] = {
      {u":Users:user:My (old) song.ttw", u"/Users/user/My\\\\ \\\\(old\\\\)\\\\ song.ttw"},
      {u"Disk:a", u"/volumes/Disk/a"},
      {u":a\"b", u"/a\\\\\\\"b"},
      {u":a\\b", u"/a\\\\\\\\b"},
      {u":it's;*~@", u"/it\\\\'s\\\\;\\\\*\\\\~\\\\@"},
      {u":a/b", u"/a\\\\/b"},
  };
  for (const Case& c : cases) {
    char16_t out[128];
    ASSERT_EQ(Filename_MacToUnix(c.colon, out, 128), 0);
    EXPECT_EQ(std::u16string(out), c.shell) << narrow(c.colon);
  }
  // Each of the two spaces grows by two units, so "/a b c" goes from 6 units to 10 and needs 11
  // with its terminator.
  char16_t small[6];
  EXPECT_EQ(Filename_MacToUnix(u":a b c", small, 6), -1);
}

TEST(PathConversion, SplitPath) {
  struct Case {
    const char16_t* path;
    const char16_t* dir;
    const char16_t* name;
    const char16_t* ext;
  };
  const Case cases[] = {
      {u"Disk:a.b:song", u"Disk:a.b:", u"song", u""},  // the last dot lies before the last colon
      {u"Disk:f:song.ttw", u"Disk:f:", u"song", u".ttw"},
      {u"plain", u"", u"plain", u""},
      {u"a.tar.gz", u"", u"a.tar", u".gz"},
      {u":folder:", u":folder:", u"", u""},
  };
  for (const Case& c : cases) {
    // drive starts as "x" so that the check for an empty text proves the call wrote to it. The
    // arrays hold kSplitPartMax units and a terminator, the most that any output may receive.
    char16_t drive[256] = {u'x', 0}, dir[256], name[256], ext[256];
    _wsplitpath(c.path, drive, dir, name, ext);
    EXPECT_EQ(std::u16string(drive), u"");
    EXPECT_EQ(std::u16string(dir), c.dir) << narrow(c.path);
    EXPECT_EQ(std::u16string(name), c.name) << narrow(c.path);
    EXPECT_EQ(std::u16string(ext), c.ext) << narrow(c.path);
  }
  char16_t name[256];
  _wsplitpath(u"Disk:x.y", nullptr, nullptr, name, nullptr);  // any output may be null
  EXPECT_EQ(std::u16string(name), u"x");
  // With no colon and no dot all 400 units belong to the name, which is cut to 255 so that the
  // terminator still fits the 256-unit array.
  const std::u16string longName(400, u'n');
  _wsplitpath(longName.c_str(), nullptr, nullptr, name, nullptr);
  EXPECT_EQ(std::u16string(name).size(), 255u);
}

TEST(PathConversion, UTF8OfATextIsCutAtACharacterBoundary) {
  EXPECT_STREQ(UnicodeToUTF8(u"a\u00E9"), "a\xC3\xA9");
  // The "a" takes one byte and 255 two-byte letters take 510, so 511 bytes and the terminator fill
  // the 512-byte buffer exactly. The last byte is A9, the second half of a letter, which shows
  // that no letter was split.
  const std::u16string many = u"a" + std::u16string(300, u'\u00E9');  // 601 bytes
  // Copied into a string at once, because the returned buffer is shared by the whole thread and
  // the next call overwrites it.
  const std::string cut = UnicodeToUTF8(many.c_str());
  EXPECT_EQ(cut.size(), 511u);
  EXPECT_EQ(cut.back(), '\xA9');
}

TEST(PathConversion, SpecificationsOfExistingObjects) {
  FSSpec spec;
  EXPECT_EQ(GetSemiPosixLocation(&spec, u":"), 0);
  EXPECT_EQ(spec.posix, "/");
  EXPECT_EQ(GetSemiPosixLocation(&spec, u":no such folder here:x"), kFnfErr);
  EXPECT_EQ(GetSemiPosixLocation(nullptr, u":"), kParamErr);

  struct Case {
    const char* posix;
    int capacity;
    const char16_t* colon;
  };
  // The cut is counted in UTF-8 bytes although the output is in units. Capacity 7 allows 6 bytes,
  // which would end between C3 and A9, so the cut moves back to the 5 bytes of "/tmp/". Capacity 8
  // allows 7 bytes, enough for the whole letter, and only the "t" is lost.
  const Case cases[] = {
      {"/home/ann/AC:DC", kPathMax, u":home:ann:AC/DC"},
      {"/home/ann", 6, u":home"},       // cut to capacity-1 bytes
      {"/tmp/\xC3\xA9t", 7, u":tmp:"},  // never inside a character
      {"/tmp/\xC3\xA9t", 8, u":tmp:\u00E9"},
  };
  for (const Case& c : cases) {
    const FSRef ref{c.posix};
    char16_t out[kPathMax];
    ASSERT_EQ(GetFullSemiPosixPathFromFSRef(&ref, out, c.capacity), 0) << c.posix;
    EXPECT_EQ(std::u16string(out), c.colon) << c.posix;
  }
  spec.posix = "/srv";
  char16_t out[kPathMax];
  ASSERT_EQ(GetFullSemiPosixPath(&spec, out, kPathMax), 0);
  EXPECT_EQ(std::u16string(out), u":srv");
  EXPECT_EQ(GetFullSemiPosixPath(nullptr, out, kPathMax), kParamErr);
  EXPECT_EQ(GetFSSpecFromAppCreator(0x4F525645, &spec), kLSApplicationNotFoundErr);
}

TEST(FileTypes, ExtensionMarks) {
  struct Case {
    const char16_t* name;
    int type;
  };
  // The scan runs from the end and stops at the first "/" or ".". In "a/b.c" it meets the "."
  // first, so there is no extension, while in "a.b/OPM" it meets the "/" first and the earlier dot
  // does not matter. Extensions are matched with their case, so "bmp" gives 0.
  const Case cases[] = {
      {u"page/BMP", 1692}, {u"page.BMP", 0}, {u"score/OPM", 315}, {u"data/DAT", 4093}, {u"page/bmp", 0},
      {u"page/", 0},       {u"a/b.c", 0},    {u"plain", 0},       {u"a.b/OPM", 315},   {u"x/TIFF", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(File_GetType(c.name), c.type) << narrow(c.name);
  EXPECT_EQ(separator(u"page/BMP"), 4);
  // With no mark found the answer is the length, 8 here, which points at the terminator; the
  // extension read from there is empty.
  EXPECT_EQ(separator(u"page.BMP"), 8);
}

// A folder tree of this test's own: data and temporary folders inside it.
class FolderTest : public ::testing::Test {
 protected:
  // Redirects the data and temporary folders into m_root. The order matters: XDG_DATA_HOME has to
  // be set before the application data folder is asked for, since MusicPagesPath is built from the
  // answer, and the old TMPDIR has to be read before it is replaced.
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    // The process id and the test name keep tests that run side by side in separate trees. The
    // weakly canonical form resolves links in the part that exists and accepts that the last
    // folder is not there yet.
    m_root = fs::weakly_canonical(fs::path(tmp != nullptr ? tmp : "/tmp") /
                                  ("paths-" + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(m_root);
    fs::create_directories(m_root / "data");
    fs::create_directories(m_root / "tmp");
    fs::create_directories(m_root / "outside");
    setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
    m_savedTmp = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", (m_root / "tmp").c_str(), 1);
    char16_t appData[kPathMax];
    ASSERT_TRUE(GetUserApplicationDataFolder(appData));
    const std::u16string music = std::u16string(appData) + u":Tamberlyn";
    std::copy(music.begin(), music.end() + 1, MusicPagesPath);
    // Alerts left by earlier tests would otherwise be counted by the test that expects exactly
    // two.
    Alert_ClearHistory();
  }
  void TearDown() override {
    setenv("TMPDIR", m_savedTmp.c_str(), 1);
    MusicPagesPath[0] = 0;
    fs::remove_all(m_root);
  }
  // Creates missing parent folders and replaces any earlier contents. The stream is a temporary,
  // so the file is flushed and closed by the end of the statement and the next check sees it
  // whole.
  static void touch(const fs::path& file, const std::string& text = "x") {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }

  // Holds "data" and "tmp", where wipes may work, and "outside", whose contents have to survive
  // every wipe.
  fs::path m_root;
  // TMPDIR as SetUp found it, kept because the environment is shared by all tests in the process.
  std::string m_savedTmp;
};

TEST_F(FolderTest, SpecialFoldersComeFromTheEnvironment) {
  char16_t folder[kPathMax];
  ASSERT_TRUE(GetUserApplicationDataFolder(folder));
  EXPECT_EQ(std::u16string(folder), colonOf(m_root / "data"));
  ASSERT_TRUE(GetUserTemporaryItemsFolder(folder));
  EXPECT_EQ(std::u16string(folder), colonOf(m_root / "tmp"));

  // A missing folder is created.
  setenv("TMPDIR", (m_root / "tmp" / "new").c_str(), 1);
  ASSERT_TRUE(GetUserTemporaryItemsFolder(folder));
  EXPECT_TRUE(fs::is_directory(m_root / "tmp" / "new"));

  // One that cannot be made is reported by two alerts.
  touch(m_root / "blocker");
  setenv("TMPDIR", (m_root / "blocker" / "sub").c_str(), 1);
  EXPECT_FALSE(GetUserTemporaryItemsFolder(folder));
  const auto alerts = Alert_History();
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0].params[0], u"FSFoundFolder failed (SP)");
  // rfind limited to position 0 is a test for a prefix; the error number that follows in the text
  // is left unchecked.
  EXPECT_EQ(alerts[1].params[0].rfind(u"FSFindFolder returned error number ", 0), 0u);
}

TEST_F(FolderTest, TheSharedDataTreeIsMadeOnce) {
  initialiseMusicPagesFolder(false);
  const fs::path shared = m_root / "data" / "Tamberlyn" / "Tamberlyn Shared";
  for (const char* sub : {"Saved", "PDF", "Transfers", "Working Documents", "VST"})
    EXPECT_TRUE(fs::is_directory(shared / sub)) << sub;
  touch(shared / "Saved" / "keep.ttw");
  initialiseMusicPagesFolder(false);
  EXPECT_TRUE(fs::exists(shared / "Saved" / "keep.ttw"));
  initialiseMusicPagesFolder(true);  // wiped and made again
  EXPECT_FALSE(fs::exists(shared / "Saved" / "keep.ttw"));
  EXPECT_TRUE(fs::is_directory(shared / "Saved"));

  char16_t name[kPathMax];
  MakeTQBackupFileName(name);
  EXPECT_EQ(Filename_SemiPosixToPosix(name), (shared / "_TQBackupFile_").string());
  MakeBackupFileName(name);
  EXPECT_EQ(Filename_SemiPosixToPosix(name), (shared / "_BackupFile_").string());
}

TEST_F(FolderTest, StandardNamesInTheProgramFolder) {
  // CurrentFilePath is a global that the fixture does not reset, so this test keeps the old value
  // and puts it back at the end.
  const std::u16string saved = CurrentFilePath;
  const std::u16string app = u":opt:tunewright:";
  std::copy(app.begin(), app.end() + 1, CurrentFilePath);
  char16_t name[kPathMax];
  MakeFullFileName(name, u"a.txt");
  EXPECT_EQ(std::u16string(name), u":opt:tunewright:a.txt");
  MakeResourcesFileName(name, u"b.txt");
  EXPECT_EQ(std::u16string(name), u":opt:tunewright:Resources:b.txt");
  // The folder prefix has 16 units, so the full name would be 416; it is cut to 259 to leave room
  // for the terminator in kPathMax.
  const std::u16string huge(400, u'z');
  MakeFullFileName(name, huge.c_str());
  EXPECT_EQ(std::u16string(name).size(), static_cast<std::size_t>(kPathMax - 1));
  std::copy(saved.begin(), saved.end() + 1, CurrentFilePath);
}

TEST_F(FolderTest, WipesStayInsideTheDataAndTemporaryFolders) {
  const fs::path tmpVictim = m_root / "tmp" / "work-folder-with-a-long-name";
  const fs::path dataVictim = m_root / "data" / "Tamberlyn" / "old stuff";
  const fs::path outsider = m_root / "outside" / "precious-folder-name";
  // m_root contains the name of this test, so every path here is well over 19 characters and a
  // refusal can only come from the folder rule, not from the length rule.
  for (const fs::path& p : {tmpVictim, dataVictim, outsider}) touch(p / "inner" / "file.bin");

  struct Case {
    const char* name;
    fs::path target;
    bool removed;
  };
  // ".." that climbs out of the temporary folder, and a link inside it
  // that points outside.
  const fs::path climbing = m_root / "tmp" / ".." / "outside" / "precious-folder-name";
  fs::create_directory_symlink(outsider, m_root / "tmp" / "link-to-precious-things");
  const Case cases[] = {
      {"outside both folders", outsider, false},
      {"climbing out with ..", climbing, false},
      {"the temporary folder itself", m_root / "tmp", false},
      {"inside the temporary folder", tmpVictim, true},
      {"inside the data folder", dataVictim, true},
      {"a link inside: only the link goes", m_root / "tmp" / "link-to-precious-things", true},
  };
  for (const Case& c : cases) {
    const std::u16string colon = colonOf(c.target);
    File_Wipe(colon.c_str());
    // symlink_status looks at the link itself. A plain exists would follow it, and a link left
    // dangling after its target was deleted would wrongly count as removed.
    EXPECT_EQ(!fs::exists(fs::symlink_status(c.target)), c.removed) << c.name;
  }
  EXPECT_TRUE(fs::exists(outsider / "inner" / "file.bin"));
  EXPECT_TRUE(fs::is_directory(m_root / "tmp"));
}

TEST_F(FolderTest, WipesRefuseShortAndStarredPaths) {
  // The last path has 22 characters, long enough to pass the length rule, so it is the leading "*"
  // that refuses it. A refusal returns 0 just as a completed wipe does, so callers cannot tell the
  // two apart by the result.
  for (const char16_t* path : {u"", u"*", u"*:anything:at:all:long"}) {
    EXPECT_EQ(File_Wipe(path), 0);
    EXPECT_EQ(File_WipeDirectory(path), 0);
  }
  // With /tmp as the temporary folder, a folder there whose colon path is
  // exactly 19 characters is refused; one of 20 is wiped.
  setenv("TMPDIR", "/tmp", 1);
  // The stem is "tw" and at most 6 digits, 8 characters at the longest, so padding it to 14 is
  // always possible. ":tmp:" adds 5 and gives exactly 19.
  const std::string stem = "tw" + std::to_string(::getpid() % 1000000);
  const std::string name19 = stem + std::string(14 - stem.size(), 'a');
  const std::string name20 = name19 + "b";
  touch(fs::path("/tmp") / name19 / "f");
  touch(fs::path("/tmp") / name20 / "f");
  const std::u16string colon19 = colonOf(fs::path("/tmp") / name19);
  const std::u16string colon20 = colonOf(fs::path("/tmp") / name20);
  ASSERT_EQ(colon19.size(), 19u);
  File_Wipe(colon19.c_str());
  File_WipeDirectory(colon19.c_str());
  File_Wipe(colon20.c_str());
  EXPECT_TRUE(fs::exists(fs::path("/tmp") / name19 / "f"));
  EXPECT_FALSE(fs::exists(fs::path("/tmp") / name20));
  // This folder lies directly in /tmp, outside m_root, so TearDown would not remove it.
  fs::remove_all(fs::path("/tmp") / name19);
}

TEST_F(FolderTest, WipeDirectoryKeepsTheFolder) {
  const fs::path folder = m_root / "tmp" / "clear-me-but-keep-me";
  touch(folder / "a");
  touch(folder / "sub" / "b");
  const std::u16string colon = colonOf(folder);
  File_WipeDirectory(colon.c_str());
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(FolderTest, FolderCopyAsARecursiveCopy) {
  const fs::path from = m_root / "tmp" / "source";
  touch(from / "a.txt", "alpha");
  touch(from / "deep" / "b.txt", "beta");
  const fs::path into = m_root / "tmp" / "existing";
  fs::create_directories(into);
  // The destination exists, so the source goes in under its own name and the files land in
  // existing/source. The second copy names a folder that is not there yet, which becomes the copy
  // itself with no "source" level.
  EXPECT_TRUE(Folder_CopyContents(colonOf(from).c_str(), colonOf(into).c_str()));
  EXPECT_TRUE(fs::exists(into / "source" / "deep" / "b.txt")) << "into an existing folder";
  const fs::path fresh = m_root / "tmp" / "fresh";
  EXPECT_TRUE(Folder_CopyContents(colonOf(from).c_str(), colonOf(fresh).c_str()));
  EXPECT_TRUE(fs::exists(fresh / "a.txt")) << "to a new name";
  EXPECT_FALSE(Folder_CopyContents(colonOf(m_root / "tmp" / "absent").c_str(), colonOf(fresh).c_str()));
}

TEST_F(FolderTest, WholeFileOperations) {
  const fs::path dir = m_root / "tmp";
  touch(dir / "one.txt", "contents");
  const std::u16string one = colonOf(dir / "one.txt");
  const std::u16string two = colonOf(dir / "two.txt");
  EXPECT_TRUE(File_Exists(one.c_str()));
  EXPECT_TRUE(File_Exists(colonOf(dir).c_str())) << "folders exist too";
  EXPECT_FALSE(File_Exists(two.c_str()));

  EXPECT_EQ(File_Copy(one.c_str(), two.c_str()), nullptr);
  std::ifstream copied(dir / "two.txt");
  std::string text;
  copied >> text;
  EXPECT_EQ(text, "contents");

  const std::u16string missing = colonOf(dir / "nothing.txt");
  // The failed copy has to leave two.txt in place, because the rename further down moves that same
  // file.
  file_error* error = File_Copy(missing.c_str(), two.c_str());
  ASSERT_NE(error, nullptr);
  EXPECT_NE(error->errmess[0], 0) << "message 668";

  const std::u16string three = colonOf(dir / "three.txt");
  // File_Rename answers 0 whether or not the move worked, so the check on the disc in the next
  // line is the real proof.
  EXPECT_EQ(File_Rename(two.c_str(), three.c_str()), 0);
  EXPECT_TRUE(fs::exists(dir / "three.txt"));
  EXPECT_EQ(File_Delete(three.c_str()), nullptr);
  EXPECT_NE(File_Delete(three.c_str()), nullptr);

  const std::u16string sub = colonOf(dir / "made");
  EXPECT_EQ(File_NewDir(sub.c_str()), nullptr);
  EXPECT_NE(File_NewDir(sub.c_str()), nullptr) << "already there";
  EXPECT_TRUE(fs::is_directory(dir / "made"));
}

TEST_F(FolderTest, NumberedFilesAndFolders) {
  const fs::path pages = m_root / "tmp" / "pages";
  // Data0000 and Data001f are the two ends of the range, 32 names in all; 0x20 is the first number
  // past it.
  touch(pages / "Data0000");
  touch(pages / "Data001f");
  touch(pages / "Data0020");  // beyond the numbered range: kept
  File_WipeNumberedFiles(colonOf(pages).c_str());
  EXPECT_FALSE(fs::exists(pages / "Data0000"));
  EXPECT_FALSE(fs::exists(pages / "Data001f"));
  EXPECT_TRUE(fs::exists(pages / "Data0020"));

  const fs::path base = m_root / "tmp";
  // Nothing exists between Stave0001 and Stave00ff, so the scan must carry on over 253 missing
  // numbers instead of stopping at the first gap. Stave0001 loses its numbered file but stays,
  // since a folder is removed only when empty.
  touch(base / "Stave0000" / "Data0001");
  touch(base / "Stave00ff" / "Data0000");
  touch(base / "Stave0001" / "Data0000");
  touch(base / "Stave0001" / "other");  // keeps its folder
  File_WipeNumberedDirs((colonOf(base) + u":Stave").c_str());
  EXPECT_FALSE(fs::exists(base / "Stave0000"));
  EXPECT_FALSE(fs::exists(base / "Stave00ff"));
  EXPECT_TRUE(fs::exists(base / "Stave0001" / "other"));
  EXPECT_FALSE(fs::exists(base / "Stave0001" / "Data0000"));
}

// Links planted where the wipes look: a numbered folder, a folder of
// numbered files, a work file and a folder whose contents are wiped, each
// pointing at a folder outside whose files must all survive.
TEST_F(FolderTest, WipesNeverFollowALink) {
  const fs::path outside = m_root / "outside" / "victim";
  const fs::path data = m_root / "data" / "Tamberlyn" / "Tamberlyn Shared";
  for (const char* name : {"Data0000", "Data001f", "keep.txt"}) touch(outside / name);
  fs::create_directories(data);
  fs::create_directory_symlink(outside, data / "TDir0000");
  fs::create_directory_symlink(outside, data / "Pages-linked-away");
  fs::create_directory_symlink(outside, data / "Transfers-linked-away");
  fs::create_symlink(outside / "keep.txt", data / "_TQ.fw");
  // A real numbered folder beside the link is still wiped.
  touch(data / "TDir0001" / "Data0003");

  // Each call meets its link in a different role: as a numbered folder, as the folder given for
  // numbered files, as the folder to be emptied, and as the work file itself. Only in the last
  // case is the link removed; the others are passed over.
  File_WipeNumberedDirs(colonOf(data / "TDir").c_str());
  File_WipeNumberedFiles(colonOf(data / "Pages-linked-away").c_str());
  File_WipeDirectory(colonOf(data / "Transfers-linked-away").c_str());
  File_WipeFile(colonOf(data / "_TQ.fw").c_str());

  for (const char* name : {"Data0000", "Data001f", "keep.txt"}) EXPECT_TRUE(fs::exists(outside / name)) << name;
  EXPECT_TRUE(fs::is_symlink(data / "TDir0000")) << "a numbered link is left alone";
  EXPECT_FALSE(fs::exists(data / "TDir0001"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(data / "_TQ.fw"))) << "a linked work file goes, its target stays";
}

// A wipe by a path whose folder is a link that leads outside is refused,
// and a work file outside the data and temporary folders is never removed.
TEST_F(FolderTest, WipesStayUnderTheirRootThroughLinkedFolders) {
  const fs::path outside = m_root / "outside" / "victim";
  touch(outside / "sub" / "Data0000");
  touch(outside / "N0000" / "Data0000");
  touch(outside / "work.fw");
  fs::create_directories(m_root / "tmp");
  fs::create_directory_symlink(outside, m_root / "tmp" / "linked-away-folder");
  // Here the link is a parent in the path, not its last part. Written out, the path lies under the
  // temporary folder, but it resolves to outside/victim, so comparing the text of the paths alone
  // would let these wipes through.
  const fs::path through = m_root / "tmp" / "linked-away-folder";
  File_WipeNumberedDirs(colonOf(through / "N").c_str());
  File_WipeNumberedFiles(colonOf(through / "sub").c_str());
  File_WipeDirectory(colonOf(through / "sub").c_str());
  File_Wipe(colonOf(through / "sub").c_str());
  File_WipeFile(colonOf(through / "work.fw").c_str());
  // The same file by its direct path, with no link involved, has to be refused as well.
  File_WipeFile(colonOf(outside / "work.fw").c_str());
  EXPECT_TRUE(fs::exists(outside / "sub" / "Data0000"));
  EXPECT_TRUE(fs::exists(outside / "N0000" / "Data0000"));
  EXPECT_TRUE(fs::exists(outside / "work.fw"));

  // Inside the roots the work file goes.
  touch(m_root / "tmp" / "a-work-file-name.fw");
  File_WipeFile(colonOf(m_root / "tmp" / "a-work-file-name.fw").c_str());
  EXPECT_FALSE(fs::exists(m_root / "tmp" / "a-work-file-name.fw"));
}

TEST(ExternalPrograms, NeverFoundAndAskedOnce) {
  EXPECT_FALSE(OrvandelInstalled());
  // Asked a second time, the answer must stay the same and the recorded version must still be 0.0.
  EXPECT_FALSE(OrvandelInstalled());
  EXPECT_EQ(g_OrvandelVersionInstalled, 0.0);
  EXPECT_FALSE(V4Installed());
  EXPECT_EQ(g_V4VersionInstalled, 0.0);
  EXPECT_EQ(LowRunAppleScript("beep", 4, nullptr), -50);
}

TEST(FreeDiscSpace, MeasuresAVolumeAndSaysWhenItCannot) {
  EXPECT_GT(freeDiscSpace(nullptr), 0) << "the temporary folder's volume";
  // Without a leading colon the first part is taken as a volume, so this looks under "/volumes/"
  // for a folder that is not there. The result is -1 and not 0, which keeps "could not measure"
  // distinct from a full volume.
  EXPECT_EQ(freeDiscSpace(u"No such volume:no such folder:"), -1) << "a folder that does not exist";
}

}  // namespace
