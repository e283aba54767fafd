// Test helper: one NIFF file of one page, system and staff written through
// the file layer (niff_api.h) to memory, with the test body writing the
// staff's chunks, then read back by the independent walker of
// niff_test_walker.h.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileExporting/Niff/niff_api.h"
#include "FileExporting/Niff/niff_test_walker.h"

namespace niff_test {

// The data section's one staff after the test body wrote its chunks into
// it; the whole form in `form`.
struct OneStaffFile {
  niff_test::MemoryStream out;
  Node form;
  Node staff;
  std::vector<uint8_t> bytes;

  template <class Body>
  explicit OneStaffFile(Body body) {
    NiffApi_WriteSetupSection(out.file);
    niffapiStringTable strings;
    NiffApi_WriteStringSection(strings);
    NiffApi_BeginNewPage();
    NiffApi_BeginNewSystem();
    NiffApi_BeginNewStaff(0, 5, false);
    body();
    NiffApi_EndStaff();
    NiffApi_EndSystem();
    NiffApi_EndPage();
    EXPECT_TRUE(NiffApi_EndNiffFile());
    bytes = out.bytes();
    std::string error;
    form = niff_test::readForm(bytes, error);
    EXPECT_EQ(error, "");
    if (form.children.size() == 2 && !form.children[1].children.empty())
      staff = form.children[1].children[0].children.at(1).children.at(1);
  }
  // The staff's chunks after its header.
  std::vector<Node> chunks() const {
    if (staff.children.empty()) return {};
    return std::vector<Node>(staff.children.begin() + 1, staff.children.end());
  }
};

}  // namespace niff_test
