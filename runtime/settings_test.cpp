// Tests of the settings store and the preferences file under it.
#include "runtime/settings.h"

#include "platform/preferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Points the preferences at a fresh folder of this test's own.
class SettingsTest : public ::testing::Test {
 protected:
  // The process id and the test name together keep tests that run side by side out of each other's
  // folders. The environment variable has to be set before the reload, so that the store starts
  // from the new folder and not from what an earlier test left.
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    m_config =
        fs::path(tmp != nullptr ? tmp : "/tmp") / ("settings-" + std::to_string(::getpid()) + "-" +
                                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_config);
    fs::create_directories(m_config);
    setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
    prefs::ReloadForTesting();
    m_key = OpenOMKey(kRegGeneralSettings, 0);
  }
  void TearDown() override {
    prefs::ReloadForTesting();
    fs::remove_all(m_config);
  }
  fs::path domainFile() const { return m_config / "Tamberlyn" / "tunewright.conf"; }
  // Reads the file itself and not through the store, so that a test sees what has really been
  // written. A file that cannot be opened gives an empty text.
  std::string domainText() const {
    std::ifstream in(domainFile());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path m_config;
  OMKey m_key = 0;
};

TEST_F(SettingsTest, EveryKeyIsTheNameAndAFullStopWhateverTheSection) {
  EXPECT_EQ(m_key, 1);
  char16_t key[kRegKeyMax + 1];
  // Another section and another flag than in SetUp: the key below must come out the same all the
  // same.
  OpenOMKey(kRegGlobalSettings, 1);
  RegFormKey(u"Splash screen", key);
  EXPECT_EQ(std::u16string(key), u"Splash screen.");

  SetRegString(m_key, u"Splash screen", RegBoolText(false), true);
  // The two values are written under different sections, yet neither section name may turn up
  // anywhere in the file.
  SetRegInt(OpenOMKey(kRegGlobalSettings, 0), u"TQ Sensitivity", 120, true);
  const std::string text = domainText();
  EXPECT_NE(text.find("Splash screen.=False"), std::string::npos) << text;
  EXPECT_NE(text.find("TQ Sensitivity.=120"), std::string::npos) << text;
  EXPECT_EQ(text.find("General settings"), std::string::npos) << text;
  EXPECT_EQ(text.find("Global settings"), std::string::npos) << text;

  // A name too long for a key is cut at 255 units, full stop and all.
  const std::u16string longName(300, u'n');
  RegFormKey(longName.c_str(), key);
  EXPECT_EQ(std::u16string(key), std::u16string(255, u'n'));
}

TEST_F(SettingsTest, BooleansAreTheTextsTrueAndFalse) {
  EXPECT_EQ(std::u16string(RegBoolText(true)), u"True");
  EXPECT_EQ(std::u16string(RegBoolText(false)), u"False");
  SetRegString(m_key, u"Show toolbar", RegBoolText(true), true);
  EXPECT_TRUE(RegTextIsTrue(ReadRegString(m_key, u"Show toolbar", u"False", true)));
  // A missing value reads the caller's default text.
  EXPECT_FALSE(RegTextIsTrue(ReadRegString(m_key, u"Never written", u"False", true)));
  EXPECT_TRUE(RegTextIsTrue(ReadRegString(m_key, u"Never written", u"True", true)));

  struct Case {
    const char16_t* text;
    bool isTrue;
  };
  // "Tru" fails at its terminator, while "Truex" matches all four letters and is turned down by
  // the check of the fifth unit.
  const Case cases[] = {
      {u"True", true}, {u"TRUE", true},   {u"true", true}, {u"False", false},
      {u"Tru", false}, {u"Truex", false}, {u"", false},    {u"1", false},
  };
  // The message narrows unit by unit, which is enough for these ASCII texts.
  for (const Case& c : cases)
    EXPECT_EQ(RegTextIsTrue(c.text), c.isTrue) << std::string(c.text, c.text + std::u16string(c.text).size());
  EXPECT_FALSE(RegTextIsTrue(nullptr));
}

TEST_F(SettingsTest, MissingValuesGiveTheDefaultItself) {
  const char16_t* def = u"fallback";
  // Compares the pointers, not the texts: the caller's own default comes back and is not copied
  // into the shared buffer, so later reads leave it alone.
  EXPECT_EQ(ReadRegString(m_key, u"Nothing here", def, true), def);
  EXPECT_EQ(ReadRegInt(m_key, u"Nothing here", -77, true), -77);
}

TEST_F(SettingsTest, NumbersRoundTripAsSigned32Bits) {
  // The two extremes and -1 would show a lost sign or a narrower type. The default, 12345, is not
  // among the values, so a failed read cannot pass for a good one.
  for (std::int32_t value : {0, -1, 1, INT32_MAX, INT32_MIN}) {
    SetRegInt(m_key, u"Window x", value, true);
    EXPECT_EQ(ReadRegInt(m_key, u"Window x", 12345, true), value);
  }
}

TEST_F(SettingsTest, AValueKeepsItsType) {
  SetRegInt(m_key, u"Device", 3, true);
  // A stored number is not turned into text: the text read treats it as missing and gives the
  // default.
  EXPECT_EQ(ReadRegString(m_key, u"Device", u"none", true), std::u16string_view(u"none"));
  // The text replaces the number under the same key, so from here on it is the number read that
  // falls back to its default.
  SetRegString(m_key, u"Device", u"USB Audio", true);
  EXPECT_EQ(ReadRegInt(m_key, u"Device", -5, true), -5);
  EXPECT_EQ(std::u16string(ReadRegString(m_key, u"Device", u"none", true)), u"USB Audio");
}

TEST_F(SettingsTest, TheNextReadOverwritesTheLastResult) {
  SetRegString(m_key, u"First", u"one", true);
  SetRegString(m_key, u"Second", u"two", true);
  const char16_t* first = ReadRegString(m_key, u"First", u"", true);
  EXPECT_EQ(std::u16string(first), u"one");
  const char16_t* second = ReadRegString(m_key, u"Second", u"", true);
  // Both results point at the one read buffer, which is why the text behind the first has changed
  // below.
  EXPECT_EQ(first, second);
  EXPECT_EQ(std::u16string(first), u"two");
}

TEST_F(SettingsTest, WritesReachTheDiscAtOnceAndSurviveARestart) {
  // The folder name has characters outside ASCII, so reading it back after the reload also covers
  // their way into the file and out again.
  SetRegString(m_key, u"Last folder", u":home:ann:Música ♪", true);
  SetRegInt(m_key, u"Tempo", 96, true);
  ASSERT_TRUE(fs::exists(domainFile()));
  // Only the domain file: the temporary file of the atomic write is gone.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(domainFile().parent_path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);

  prefs::ReloadForTesting();  // as a new run of the program would
  EXPECT_EQ(std::u16string(ReadRegString(m_key, u"Last folder", u"", true)), u":home:ann:Música ♪");
  EXPECT_EQ(ReadRegInt(m_key, u"Tempo", 0, true), 96);
}

TEST_F(SettingsTest, NamesAKeyFileCannotHoldRoundTrip) {
  // These names hold characters with a meaning of their own in a key file, such as the equals
  // sign, brackets, the hash and the line break, or spaces at the ends that a parser might drop.
  const char16_t* names[] = {u"a=b", u"[group]", u"#comment", u" padded ", u"50%", u"line\nbreak", u""};
  int i = 0;
  // Each name gets its own number, counted from 1, so two names that ended up under one key would
  // show as a wrong value.
  for (const char16_t* name : names) SetRegInt(m_key, name, ++i, true);
  // Forces the values to come from the file and not from memory.
  prefs::ReloadForTesting();
  i = 0;
  for (const char16_t* name : names) EXPECT_EQ(ReadRegInt(m_key, name, -1, true), ++i) << i;
}

TEST_F(SettingsTest, ADamagedFileIsKeptAsideNotOverwritten) {
  fs::create_directories(domainFile().parent_path());
  {
    // The inner block closes the stream, so that the text is in the file before the reload reads
    // it.
    std::ofstream out(domainFile());
    out << "this is not\n[a key file\n=== at all\n";
  }
  prefs::ReloadForTesting();
  // The unreadable file counts as holding no values, so the default comes back.
  EXPECT_EQ(ReadRegInt(m_key, u"Tempo", 7, true), 7);
  // After this write both must be there: the damaged text under its new name and the new value in
  // the store.
  SetRegInt(m_key, u"Tempo", 8, true);
  EXPECT_TRUE(fs::exists(domainFile().string() + ".damaged"));
  EXPECT_EQ(ReadRegInt(m_key, u"Tempo", 7, true), 8);
}

TEST_F(SettingsTest, BinaryValuesAreNotKept) {
  // The bytes start out other than zero, so a read that cleared the buffer would be noticed.
  unsigned char buffer[4] = {1, 2, 3, 4};
  SetRegBytes(m_key, u"Blob", buffer, 4, true);
  EXPECT_EQ(ReadRegBytes(m_key, u"Blob", buffer, 4, nullptr, true), 0);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(GetRegistryData(), nullptr);
  EXPECT_TRUE(MacOSIsLion());
}

}  // namespace
