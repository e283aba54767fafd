// Test helpers shared by the score writers' tests: colon paths of test
// files, the stave line counts the General MIDI kit look-ups ask for, and
// the check of an export cut short by a full disc.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "FileExporting/midi_programs_calls_null.h"
#include "platform/alerts.h"
#include "platform/whole_file_test_support.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_test_util.h"

namespace export_test {

inline std::u16string colonPath(const std::filesystem::path& p) {
  char16_t out[kPathMax] = {};
  EXPECT_EQ(Filename_PosixToSemiPosix(p.c_str(), out, kPathMax), 0);
  return out;
}

// Stave line counts and tablature flags for the kit look-ups.
class ScoreStaveLines : public NullMIDIProgramCalls {
 public:
  bool staveLines(int stave, int* lines, bool* tablature) override {
    if (stave < 0 || stave >= kPageTableColumns) return false;
    *lines = StaveNumLines[stave];
    *tablature = TabStave[stave] != 0;
    return true;
  }
};

// A new, empty folder of this test process under TMPDIR (or /tmp).
inline std::filesystem::path freshTestFolder(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path folder =
      std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / (name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// No channels, version 5 records, and every stave an unnamed five-line
// stave of normal size.
inline void resetStaves() {
  emptyAllChannels();
  CurrentScoreVersion = 5;
  for (int s = 0; s < kPageTableColumns; ++s) {
    StaveInstrument[s][0] = 0;
    StaveNumLines[s] = 5;
    TabStave[s] = 0;
    SmallStave[s] = 0;
  }
}

// Runs a shell command; its output, and its exit status in *status.
inline std::string runCommand(const std::string& command, int* status) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    *status = pclose(p);
  }
  return out;
}

// xmllint's verdict on a MusicXML file against the project's copy of the
// MusicXML 1.0 DTD (found through TW_SOURCE_DIR): empty when valid.
inline std::string validateMusicXML(const std::filesystem::path& file) {
  const char* source = std::getenv("TW_SOURCE_DIR");
  if (!source) return "TW_SOURCE_DIR not set";
  const std::filesystem::path dtd = std::filesystem::path(source) / "FileExporting/testdata/musicxml-1.0";
  int status = 0;
  const std::string out = runCommand("XML_CATALOG_FILES='" + (dtd / "catalog.xml").string() +
                                         "' xmllint --noout --nonet --dtdvalid '" + (dtd / "partwise.dtd").string() +
                                         "' '" + file.string() + "' 2>&1",
                                     &status);
  return status == 0 ? "" : out.empty() ? "xmllint failed" : out;
}

// An export cut short by a disc that fills up (a file-size limit, once
// nothing fits and once when half of the whole file fits): it fails, the
// older file at target stays, no temporary file is left, and the one
// message names target and the reason.
inline void expectCutShortExportKeepsTheOlderFile(const std::function<bool(const std::filesystem::path&)>& save,
                                                  const std::filesystem::path& target, uintmax_t wholeSize) {
  for (const rlim_t limit : {rlim_t{1}, rlim_t{wholeSize / 2}}) {
    std::ofstream(target) << "older";
    Alert_ClearHistory();
    bool saved = true;
    {
      ScopedFileSizeLimit cut(limit);
      saved = save(target);
    }
    EXPECT_FALSE(saved) << limit;
    EXPECT_EQ(FileText(target), "older") << limit;
    EXPECT_TRUE(HiddenFilesIn(target.parent_path()).empty()) << limit;
    const auto alerts = Alert_History();
    ASSERT_EQ(alerts.size(), 1u) << limit;
    EXPECT_NE(alerts[0].params[0].find(Uni_FromUTF8(target.string()) + u": File too large."), std::u16string::npos)
        << Uni_ToUTF8(alerts[0].params[0]);
  }
}

}  // namespace export_test
