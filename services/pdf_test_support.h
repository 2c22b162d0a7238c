// Test helpers for the PDF classes: a runtime with the classes registered, a member table of
// the table engine to print, the member list definition, and checks of a printed member list.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/core/runtime.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/report/report_test_support.h"
#include "host/sys/file_io.h"

namespace services::testing {

using host::report::testing::kMemberListDefinition;
using host::report::testing::memberNumbers;
using host::report::testing::pdfInfo;
using host::report::testing::pdfText;
using host::report::testing::splitPages;

inline host::data::FieldList memberFields() {
  using host::Type;
  return {{"CNAME", Type::Character, 20, 0, false},
          {"CCITY", Type::Character, 12, 0, false},
          {"NAMOUNT", Type::Numeric, 10, 2, false},
          {"DJOINED", Type::Date, 8, 0, false}};
}

// Creates the table file with count members ("Member 0001", ...) and leaves it open and
// selected in rt's data session (exclusively).
inline bool createMemberTable(host::Runtime& rt, const std::string& path, int count,
                              host::Error& err) {
  auto& session = host::data::dataSession(rt);
  if (session.createTable(path, memberFields(), "members", err) == 0) return false;
  host::data::Cursor* c = session.current();
  static const char* kCities[] = {"Amsterdam", "Bergen", "Cordoba"};
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Member %04d", i);
    if (!c->append({{0, host::Value(name)},
                    {1, host::Value(kCities[((i - 1) / 10) % 3])},
                    {2, host::Value(1.5 * i, 2)},
                    {3, host::Value(host::Date::fromCivil(2026, 1, 1)->addDays(i))}},
                   err))
      return false;
  }
  return c->goTop(err) || !err.failed();
}

// The member list of the report engine (title, page header, detail, page footer with page sums
// and "Page n of m", summary), with a title of one's own.
inline std::string memberListDefinition(const std::string& title = "Member list") {
  std::string def = kMemberListDefinition;
  size_t at = def.find(">Member list</text>");
  if (at != std::string::npos) def.replace(at + 1, 11, title);
  return def;
}

// 500 members in that definition: 46 on the first page (below the title), 49 on the others.
inline int memberListPages(int count) { return count <= 46 ? 1 : 1 + (count - 46 + 48) / 49; }

// Every member 1..count in order, the page count, and "Page i of n" on every page i.
inline void expectMemberList(const std::string& pdf, int count) {
  ASSERT_TRUE(host::sys::readFile(pdf).has_value()) << pdf << " is missing";
  std::string text = pdfText(pdf);
  std::vector<int> numbers = memberNumbers(text);
  std::vector<int> expected;
  for (int i = 1; i <= count; ++i) expected.push_back(i);
  EXPECT_EQ(numbers, expected) << pdf;
  int pages = memberListPages(count);
  EXPECT_EQ(pdfInfo(pdf, "Pages"), std::to_string(pages)) << pdf;
  std::vector<std::string> pageTexts = splitPages(text);
  ASSERT_EQ(int(pageTexts.size()), pages) << pdf;
  for (int i = 0; i < pages; ++i)
    EXPECT_NE(
        pageTexts[size_t(i)].find("Page " + std::to_string(i + 1) + " of " + std::to_string(pages)),
        std::string::npos)
        << pdf << " page " << i + 1;
}

}  // namespace services::testing
