// Tests of string resources, the three alerts and their thread rule,
// resource identifiers and the exception and assertion hooks.
#include "runtime/errors.h"

#include "platform/alerts.h"
#include "platform/resources.h"
#include "runtime/text.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Loads a small set of resources of the test's own and resets the alerts.
class ErrorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    // The process id keeps test processes running side by side apart, and the counter does the
    // same for tests within one process.
    m_dir = fs::temp_directory_path() / ("tw-errors-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(m_dir);
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before Res_LoadFolder reads it.
    std::ofstream(m_dir / "test.txt") << "STR 10 \"0123456789\"\n"
                                         "STR 11 \"Could not open %s (%d).\"\n"
                                         "STR 12 \"Replace %s?\"\n"
                                         "STR 13 \"Noël\"\n"
                                         "STR 14 \"%1 into %2, then %1\"\n"
                                         "STR 15 \"a%1 b%2 c%10\"\n"
                                         "CNTL 20\n"
                                         "line one\n"
                                         "end\n";
    ASSERT_TRUE(Res_LoadFolder(m_dir.string(), nullptr));
    Alert_SetPresenter(nullptr);
    // Answers and history belong to the alert service and not to the fixture, so leftovers from an
    // earlier test would upset the counts and indexes checked below.
    Alert_ClearAnswers();
    Alert_ClearHistory();
  }
  void TearDown() override {
    fs::remove_all(m_dir);
    Res_Unload();
  }
  fs::path m_dir;
};

TEST_F(ErrorsTest, UniLoadStringCutsAtTheBufferAndEmptiesOnMissing) {
  char16_t buf[16] = u"stale";
  // Size 4 leaves room for three units and the terminator.
  UniLoadString(hInst, 10, buf, 4);
  EXPECT_EQ(std::u16string(buf), u"012");
  UniLoadString(hInst, 13, buf, 16);
  EXPECT_EQ(std::u16string(buf), u"Noël");
  // buf still holds "Noël" at this point, so the empty first unit checked next shows that a failed
  // lookup clears it. The 1 returned says nothing about whether the id exists.
  EXPECT_EQ(Msgs_Lookup(999, buf, 16), 1);
  EXPECT_EQ(buf[0], 0);

  char bytes[8];
  LoadStringA(hInst, 13, bytes, 8);
  // 0x91 is ë in Mac Roman. The l after it is not a hexadecimal digit, so the escape ends where it
  // should.
  EXPECT_STREQ(bytes, "No\x91l") << "the resource's Mac Roman bytes";
  LoadStringA(hInst, 10, bytes, 3);
  EXPECT_STREQ(bytes, "01");
}

TEST_F(ErrorsTest, StopAlertsShowFormattedMessagesOnTheMainThread) {
  Msgs_Report(0, 11, u"song.ttw", 43);
  Error_Report(0, u"Broken.");
  // The short is promoted to int and so selects the overload that takes an id. No resource 999 is
  // loaded, which makes the format empty.
  Msgs_Report(0, static_cast<short>(999));
  auto history = Alert_History();
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].kind, AlertKind::Stop);
  EXPECT_EQ(history[0].resourceId, 132);
  EXPECT_EQ(history[0].params[0], u"Could not open song.ttw (43).");
  EXPECT_EQ(history[1].resourceId, 129);
  EXPECT_EQ(history[1].params[0], u"Broken.");
  EXPECT_EQ(history[2].params[0], u"") << "a missing message shows an empty alert";
}

TEST_F(ErrorsTest, StopAlertsFromOtherThreadsAreDropped) {
  // Starts as true, so the false expected below can come only from the worker's own call.
  bool safe = true;
  std::thread worker([&] {
    safe = InSafeThreadForGUI();
    Msgs_Report(0, 11, u"x", 1);
    Msgs_Report(0, u"text");
    Error_Report(0, u"text");
  });
  // The join comes before the checks, so reading safe and the history does not race with the
  // worker.
  worker.join();
  EXPECT_FALSE(safe);
  EXPECT_TRUE(InSafeThreadForGUI());
  EXPECT_TRUE(Alert_History().empty());
}

TEST_F(ErrorsTest, QuestionsAnswerOneOrTwo) {
  // Item 3 stands for anything besides 2, which Wimp_ReportErrorR turns into 1.
  struct Answer {
    int chosen;
    int expected;
  } answers[] = {{1, 1}, {2, 2}, {3, 1}};
  for (const Answer& a : answers) {
    Alert_QueueAnswer(a.chosen);
    EXPECT_EQ(Wimp_ReportErrorR(u"Save?"), a.expected) << a.chosen;
  }
  Alert_QueueAnswer(2);
  EXPECT_EQ(Msgs_ReportErrorR(12, u"take 3"), 2);
  auto history = Alert_History();
  // Three questions from the loop and one from Msgs_ReportErrorR, whose entry is therefore at
  // index 3.
  ASSERT_EQ(history.size(), 4u);
  EXPECT_EQ(history[3].kind, AlertKind::Caution);
  EXPECT_EQ(history[3].resourceId, 130);
  EXPECT_EQ(history[3].params[0], u"Replace take 3?");
  EXPECT_EQ(Msgs_ReportErrorR(999), 1) << "a missing message still asks";
}

TEST_F(ErrorsTest, HexIntToStringGivesFourDigitsOrFfff) {
  // The last three cases reach "ffff" in different ways: 65535 is formatted, 65536 is over the
  // limit, and -1 is over it once read as unsigned.
  struct Hex {
    int value;
    const char16_t* text;
  } cases[] = {{0x1a, u"001a"}, {0, u"0000"}, {65535, u"ffff"}, {65536, u"ffff"}, {-1, u"ffff"}};
  for (const Hex& h : cases) {
    // Exactly four digits and the terminator, the size HexIntToString counts on.
    char16_t buf[5];
    HexIntToString(buf, h.value);
    EXPECT_EQ(std::u16string(buf), h.text) << h.value;
  }
}

TEST_F(ErrorsTest, ResourceIdentifiersLoadTextsAndData) {
  ResId numbered(13);
  EXPECT_EQ(numbered.Name(), nullptr);
  ResId named(String(u"Main"));
  EXPECT_EQ(std::u16string(named.Name()), u"Main");
  ResId copy = numbered;
  // Self-assignment goes through the guard in operator= and must leave the id at 13.
  copy = copy;
  EXPECT_EQ(copy.Id(), 13);

  char16_t* text = numbered.GetString();
  EXPECT_EQ(std::u16string(text), u"Noël");
  // GetString hands over a new array each time, including the empty one for a missing id, so both
  // results are deleted.
  delete[] text;
  text = ResId(999).GetString();
  EXPECT_EQ(text[0], 0);
  delete[] text;

  EXPECT_EQ(Uni_ToUTF8(String(ResId(14), String(u"A"), String(u"B")).c_str()), "A into B, then A");
  StringList args;
  // The entries are 11, 22 and so on up to 110, stored from index 0, so %1 takes entry 0 and %2
  // takes entry 1.
  for (int i = 1; i <= 10; i++) args.Append(String::From(i * 11));
  // %1 is replaced first, so %10 becomes entry 0 followed by "0".
  EXPECT_EQ(Uni_ToUTF8(String(ResId(15), args).c_str()), "a11 b22 c110");
  EXPECT_TRUE(String(u"other") != ResId(13));

  char** handle = nullptr;
  unsigned size = 0;
  char* data = numbered.LoadResourceData(String(u"STR "), handle, size);
  // Stops the test here on null, since data[0] is read below.
  ASSERT_NE(data, nullptr);
  // One length byte and four characters; ë takes a single byte in Mac Roman.
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(data[0], 4) << "a length-prefixed Mac Roman string";
  numbered.ReleaseResourceData(handle);
  EXPECT_EQ(ResId(20).LoadResourceAsString(String(u"CNTL")), u"line one");
  // Three characters are too few for a type code, so the load fails before any lookup. handle and
  // size still hold values from the earlier load, which shows that a failure resets them.
  EXPECT_EQ(numbered.LoadResourceData(String(u"STR"), handle, size), nullptr);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(size, 0u);
  // Nonzero starting values make it visible that a failed load leaves both variables alone,
  // whereas LoadIntResource returns 0.
  int first = 7, second = 8;
  ResId(999).Load2IntResource(String(u"CNTL"), first, second);
  EXPECT_EQ(first, 7);
  EXPECT_EQ(second, 8);
  EXPECT_EQ(ResId(999).LoadIntResource(String(u"CNTL")), 0);
}

TEST_F(ErrorsTest, OsErrorsAreRecordedAndTheCallerContinues) {
  // The line is static and outlasts a test, so it is cleared to show that error 0 records nothing.
  Exception::m_Line = 0;
  CheckOSError(0);
  EXPECT_EQ(Exception::m_Line, 0);
  CheckOSError(-43);
  EXPECT_GT(Exception::m_Line, 0);
  // CheckOSError passes its own source file, which is why the name contains "errors" whoever calls
  // it.
  EXPECT_NE(Exception::m_File.Find(String(u"errors")), -1);
}

namespace {
int g_assertions = 0;
// Counts and returns where the default handler would abort, so the test can go on after the
// assertion.
void CountingHandler(const char*, const char*, unsigned) { g_assertions++; }
}  // namespace

TEST_F(ErrorsTest, AssertionsGoToTheInstalledHandler) {
  g_assertions = 0;
  Exception::SetAssertionHandler(CountingHandler);
  OrvAssertFailure("x > 0", "file.cpp", 12);
  EXPECT_EQ(g_assertions, 1);
  // Puts the aborting handler back, both for the death test and so that the counting one does not
  // stay installed for later tests.
  Exception::SetAssertionHandler(DefaultAssertionHandler);
  // The statement runs in a child process, so the abort ends that process and not the test run.
  EXPECT_DEATH(OrvAssertFailure("x > 0", "file.cpp", 12), "");
}

TEST_F(ErrorsTest, UserShowsANoteAndExceptionsReportThroughIt) {
  User(u"%d notes", 5);
  Exception e(String(u"Bad thing"), 3);
  ReportException(e);
  auto history = Alert_History();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].kind, AlertKind::Note);
  EXPECT_EQ(history[0].params[0], u"5 notes");
  EXPECT_EQ(history[1].params[0], u"Bad thing");
}

TEST_F(ErrorsTest, LogDirectoryNamesBothLogs) {
  // The closing slash matters, because the file names are appended directly.
  SetLogDirectory(u"/tmp/logs/");
  EXPECT_EQ(Uni_ToUTF8(g_DebugLogPath.c_str()), "/tmp/logs/debug.log");
  EXPECT_EQ(Uni_ToUTF8(g_ErrorLogPath.c_str()), "/tmp/logs/error.log");
}

}  // namespace
