// Tests of the update check's versions, query and answer reading.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/preferences.h"
#include "shell/test_support.h"
#include "shell/update_check.h"

namespace {

// Checks version splitting and comparison, the encoded query and its size limit, and which answers
// change the remembered version. The answer tests share a fixture that starts each of them from
// 7.0.1 with g_UserCheck off, then passes text through UpdateCheckSetResponse and
// UpdateCheckParseResponse as a transport would.
TEST(UpdateCheck, SplitsVersionsWithMissingPartsAsZero) {
  const struct {
    const char16_t* text;
    int a, b, c;
  } cases[] = {{u"7.0.1", 7, 0, 1}, {u"7.1", 7, 1, 0},         {u"7", 7, 0, 0},      {u"", 0, 0, 0},
               {u".5.2", 0, 5, 2},  {u"12.34.56", 12, 34, 56}, {u"7.1.2.9", 7, 1, 2}};
  for (const auto& c : cases) {
    // Starts at -1 so that a part the splitter failed to write cannot pass for a 0.
    int parts[3] = {-1, -1, -1};
    UpdateCheckSplitVersion(c.text, parts);
    EXPECT_EQ(parts[0], c.a);
    EXPECT_EQ(parts[1], c.b);
    EXPECT_EQ(parts[2], c.c);
  }
}

TEST(UpdateCheck, ComparesMajorThenMinorThenPatch) {
  EXPECT_TRUE(UpdateCheckNewerVersion(u"7.0.2", u"7.0.1"));
  EXPECT_FALSE(UpdateCheckNewerVersion(u"7.0.1", u"7.0.1"));
  EXPECT_TRUE(UpdateCheckNewerVersion(u"8.0.0", u"7.9.9"));
  EXPECT_FALSE(UpdateCheckNewerVersion(u"7.9.9", u"8.0.0"));
  EXPECT_TRUE(UpdateCheckNewerVersion(u"7.1", u"7.0.9"));
  EXPECT_FALSE(UpdateCheckNewerVersion(u"7", u"7.0.0"));
}

TEST(UpdateCheck, QueryIsEncodedAndBounded) {
  // The '&' and '=' in the product must come out as %26 and %3D, or admin would become a parameter
  // of its own.
  ASSERT_TRUE(UpdateCheckCreateRequestString("Tune wright&admin=1", "1.0", true, 5, 2));
  EXPECT_STREQ(g_UpdateRequestString,
               "pv=TUCv2&manual=true&product=Tune%20wright%26admin%3D1&version=1.0&extra=2&time=5&language=GB");
  ASSERT_TRUE(UpdateCheckCreateRequestString("Tunewright", "1.0", false, 0, 0));
  EXPECT_NE(std::string(g_UpdateRequestString).find("manual=false"), std::string::npos);
  std::string huge(300, 'x');
  EXPECT_FALSE(UpdateCheckCreateRequestString(huge.c_str(), "1.0", false, 0, 0));
  // The query made by the successful call before must be gone too, not left for a later reader.
  EXPECT_EQ(g_UpdateRequestString, nullptr);
  UpdateCheckCleanup();
}

class UpdateAnswer : public ::testing::Test {
 protected:
  void SetUp() override {
    root = MakePrivateFolders();
    std::u16string v = u"7.0.1";
    std::copy(v.begin(), v.end(), g_UCLatestVersionChecked);
    // The copy above does not include the ending null.
    g_UCLatestVersionChecked[v.size()] = 0;
    g_UserCheck = false;
  }
  void TearDown() override {
    UpdateCheckCleanup();
    std::filesystem::remove_all(root);
  }
  void Answer(const std::u16string& text) {
    // The size is in bytes, two for each UTF-16 unit.
    UpdateCheckSetResponse(text.data(), text.size() * 2);
    UpdateCheckParseResponse();
  }
  std::u16string Latest() { return g_UCLatestVersionChecked; }
  std::string root;
};

TEST_F(UpdateAnswer, RemembersOnlyANewerVersionUnlessTheUserAsked) {
  Answer(u"TUCv2\n7.0.1\n\n");
  EXPECT_EQ(Latest(), u"7.0.1");
  Answer(u"TUCv2\n7.0.0\n\n");
  EXPECT_EQ(Latest(), u"7.0.1") << "an older version is not remembered";
  g_UserCheck = true;
  Answer(u"TUCv2\n7.0.0\n\n");
  EXPECT_EQ(Latest(), u"7.0.0") << "the user asked";
  g_UserCheck = false;
  // A two-part version counts as 7.2.0, newer than the 7.0.0 now held, yet it is remembered as the
  // text that came.
  Answer(u"TUCv2\n7.2\n\n");
  EXPECT_EQ(Latest(), u"7.2");
}

TEST_F(UpdateAnswer, MalformedAnswersAreIgnored) {
  // The 9.0.0 answers would be newer if accepted, so an unchanged 7.0.1 shows they were refused.
  // They fail on the protocol, a missing third line break, or having none at all; the last entry
  // is well formed but reports no update.
  for (const char16_t* bad :
       {u"XUCv2\n9.0.0\n\n", u"TUCv2\n9.0.0\n", u"TUCv2 9.0.0", u"TUC", u"", u"TUCv2\nnoup\n\n"}) {
    Answer(bad);
    EXPECT_EQ(Latest(), u"7.0.1");
  }
}

}  // namespace
