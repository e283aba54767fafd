// Tests of the whole-or-nothing save: the target is the old file or the new
// one whatever fails, no temporary file is left, the failure says at which
// step and why, and its message names the path the user chose.
#include "runtime/save_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/alerts.h"
#include "platform/whole_file_test_support.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/text.h"

namespace fs = std::filesystem;

namespace {

class SaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    m_dir = fs::path(tmp != nullptr ? tmp : "/tmp") / ("save-" + std::to_string(::getpid()) + "-" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    Alert_ClearHistory();
  }
  void TearDown() override { fs::remove_all(m_dir); }

  std::u16string colon(const fs::path& file) const {
    char16_t out[kPathMax];
    EXPECT_EQ(Filename_PosixToSemiPosix(file.c_str(), out, kPathMax), 0);
    return out;
  }
  void put(const fs::path& file, const std::string& text) const { std::ofstream(file, std::ios::binary) << text; }

  fs::path m_dir;
};

// Writes n bytes of 'x' through the file layer's typed writes.
std::function<bool(FILE*)> bytesOfX(size_t n) {
  return [n](FILE* f) {
    for (size_t i = 0; i < n; ++i) File_Write8(f, 'x');
    return true;
  };
}

TEST_F(SaveFileTest, AWholeFileReplacesTheOldOneAndKeepsItsPermissions) {
  const fs::path target = m_dir / "song.ttw";
  put(target, "old");
  ::chmod(target.c_str(), 0640);
  const FileSaveResult saved = File_SaveReplacing(colon(target).c_str(), bytesOfX(5));
  ASSERT_TRUE(saved.saved());
  EXPECT_EQ(FileText(target), "xxxxx");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_TRUE(HiddenFilesIn(m_dir).empty());

  // A new file gets what a created file would: 0666 less the umask.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  const fs::path fresh = m_dir / "fresh.mid";
  const std::string bytes = "MThd";
  ASSERT_TRUE(File_SaveBytesReplacing(colon(fresh).c_str(), bytes.data(), bytes.size()).saved());
  EXPECT_EQ(FileText(fresh), "MThd");
  EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all, fs::perms(0666 & ~mask));
}

// A copy of a file the program made: whole when it fits, the old file kept
// when the disc fills up or the source cannot be read.
TEST_F(SaveFileTest, ACopyReplacesTheTargetWholeOrNotAtAll) {
  const fs::path source = m_dir / "render.fw", target = m_dir / "song.wav";
  const std::string bytes(200000, 'w');
  put(source, bytes);
  struct Case {
    const char* name;
    fs::path from;
    bool fullDisc;  // files may grow to half the source's size
    FileSaveFailure failure;
    int error;
  };
  const Case cases[] = {
      {"a source that cannot be read", m_dir / "missing.fw", false, FileSaveFailure::WriterFailed, 0},
      {"a disc that fills up", source, true, FileSaveFailure::WriteFailed, EFBIG},
      {"room for the whole copy", source, false, FileSaveFailure::None, 0},
  };
  for (const Case& c : cases) {
    put(target, "the old file");
    FileSaveResult saved;
    {
      std::unique_ptr<ScopedFileSizeLimit> limit;
      if (c.fullDisc) limit = std::make_unique<ScopedFileSizeLimit>(bytes.size() / 2);
      saved = File_SaveCopyReplacing(colon(target).c_str(), colon(c.from).c_str());
    }
    EXPECT_EQ(saved.failure, c.failure) << c.name;
    EXPECT_EQ(saved.error, c.error) << c.name;
    EXPECT_EQ(FileText(target), saved.saved() ? bytes : "the old file") << c.name;
    EXPECT_TRUE(HiddenFilesIn(m_dir).empty()) << c.name;
  }
}

// Each way a save fails: the old file stays whole, nothing else is left in
// the folder, and the result names the step and the system's reason.
TEST_F(SaveFileTest, EveryFailureKeepsTheOldFileAndLeavesNoTemporaryFile) {
  struct Case {
    const char* name;
    rlim_t sizeLimit;  // bytes a file may grow to during the save; 0: no limit
    std::function<bool(FILE*)> write;
    FileSaveOptions options;
    FileSaveFailure failure;
    int error;
  };
  FileSaveOptions buffered;
  buffered.bufferSize = kFileBuffer16MiB;
  const Case cases[] = {
      {"the writer gives up", 0, [](FILE*) { return false; }, {}, FileSaveFailure::WriterFailed, 0},
      {"a write cut short by the size limit", 1000, bytesOfX(200000), {}, FileSaveFailure::WriteFailed, EFBIG},
      {"nothing may be written at all", 1, bytesOfX(100000), {}, FileSaveFailure::WriteFailed, EFBIG},
      {"a failure that shows only when the buffered file is closed", 1000, bytesOfX(5000), buffered,
       FileSaveFailure::WriteFailed, EFBIG},
  };
  const fs::path target = m_dir / "T.xml";
  for (const Case& c : cases) {
    put(target, "the old file");
    FileSaveResult saved;
    {
      std::unique_ptr<ScopedFileSizeLimit> limit;
      if (c.sizeLimit) limit = std::make_unique<ScopedFileSizeLimit>(c.sizeLimit);
      saved = File_SaveReplacing(colon(target).c_str(), c.write, c.options);
    }
    EXPECT_EQ(saved.failure, c.failure) << c.name;
    EXPECT_EQ(saved.error, c.error) << c.name;
    EXPECT_EQ(FileText(target), "the old file") << c.name;
    EXPECT_TRUE(HiddenFilesIn(m_dir).empty()) << c.name;
  }
}

TEST_F(SaveFileTest, AFolderThatCannotTakeTheFileIsReportedAsSuch) {
  struct Case {
    const char* name;
    fs::path target;
    FileSaveFailure failure;
  };
  fs::create_directories(m_dir / "a-folder.mid");
  const Case cases[] = {
      {"a missing folder", m_dir / "missing" / "T.mid", FileSaveFailure::CannotCreate},
      {"a folder in the target's place", m_dir / "a-folder.mid", FileSaveFailure::RenameFailed},
  };
  for (const Case& c : cases) {
    const FileSaveResult saved = File_SaveReplacing(colon(c.target).c_str(), bytesOfX(10));
    EXPECT_EQ(saved.failure, c.failure) << c.name;
    EXPECT_NE(saved.error, 0) << c.name;
    EXPECT_TRUE(HiddenFilesIn(m_dir).empty()) << c.name;
  }
  EXPECT_TRUE(fs::is_directory(m_dir / "a-folder.mid"));

  const fs::path locked = m_dir / "locked";
  fs::create_directories(locked);
  put(locked / "T.mid", "old");
  ScopedUnwritableFolder unwritable(locked);
  if (unwritable.writable()) GTEST_SKIP() << "this process writes into any folder";
  const FileSaveResult saved = File_SaveReplacing(colon(locked / "T.mid").c_str(), bytesOfX(10));
  EXPECT_EQ(saved.failure, FileSaveFailure::CannotCreate);
  EXPECT_TRUE(saved.error == EACCES || saved.error == EPERM || saved.error == EROFS) << saved.error;
  EXPECT_EQ(FileText(locked / "T.mid"), "old");
}

// The message of a failed save: the writer's text, the path as the user
// chose it (never the temporary file or the colon form) and the reason.
TEST_F(SaveFileTest, TheReportNamesThePathAndTheReason) {
  const fs::path target = m_dir / "rel" / "T.xml";
  const std::u16string shown = Uni_FromUTF8(target.string());
  char16_t reason[64] = {};
  Msgs_Lookup(669, reason, 64);
  ASSERT_NE(reason[0], 0) << "message 669 exists";

  File_ReportSaveFailure(4990, colon(target).c_str(), FileSaveResult{FileSaveFailure::CannotCreate, ENOENT});
  File_ReportSaveFailure(3483, colon(target).c_str(), FileSaveResult{FileSaveFailure::WriterFailed, 0});
  const auto alerts = Alert_History();
  ASSERT_EQ(alerts.size(), 2u);
  const std::u16string& named = alerts[0].params[0];
  EXPECT_NE(named.find(u"could not be saved to " + shown + u"."), std::u16string::npos) << Uni_ToUTF8(named);
  EXPECT_NE(named.find(u"\n" + shown + u": No such file or directory."), std::u16string::npos) << Uni_ToUTF8(named);
  const std::u16string& plain = alerts[1].params[0];
  EXPECT_NE(plain.find(u"\n" + shown), std::u16string::npos) << Uni_ToUTF8(plain);
  for (const auto& alert : alerts) {
    EXPECT_EQ(alert.params[0].find(u':' + std::u16string(u"rel")), std::u16string::npos) << "no colon path";
    EXPECT_EQ(alert.params[0].find(u"~"), std::u16string::npos);
    EXPECT_EQ(alert.params[0].find(u".tmp"), std::u16string::npos);
  }
}

}  // namespace
