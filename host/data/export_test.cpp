// Spreadsheet export read back by a reader that is not ours (Debian's python3-xlrd), and XML.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <array>
#include <cstdio>
#include <memory>

#include "host/data/data_session.h"
#include "host/data/spreadsheet_export.h"
#include "host/data/xml_export.h"
#include "host/sys/test_dir.h"

namespace host::data {
namespace {

// Fills one cursor with six field types and two records, exports it as a spreadsheet and as XML,
// and checks what independent parsers make of each result. The set-up runs before each test, so
// both start from the same records: one with a value in each field but a null memo, and one that
// leaves the date, date-time and logical fields unset. The spreadsheet goes through a file to a
// Python script whose whole printed output is compared; the XML stays in memory and is parsed with
// pugixml.
class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s_.createCursor("c_export",
                                {{"name", Type::Character, 10, 0, false},
                                 {"amount", Type::Numeric, 8, 2, false},
                                 {"joined", Type::Date, 8, 0, false},
                                 {"seen", Type::DateTime, 8, 0, false},
                                 {"ok", Type::Logical, 1, 0, false},
                                 {"note", Type::Memo, 4, 0, true}},
                                err_))
        << err_.message;
    c_ = s_.current();
    // The name holds characters that XML must escape, and the null goes into the one nullable
    // field.
    ASSERT_TRUE(c_->append({{0, Value("Ann & <Bo>")},
                            {1, Value(12.5, 2)},
                            {2, Value(*Date::fromCivil(2026, 12, 22))},
                            {3, Value(*DateTime::fromParts(2026, 12, 22, 13, 30, 0))},
                            {4, Value(true)},
                            {5, Value::null()}},
                           err_));
    ASSERT_TRUE(c_->append({{0, Value("Cy")}, {1, Value(-3.0, 2)}, {5, Value("long note")}}, err_));
  }
  sys::TestDir dir_;
  Runtime rt_;
  // Initialised from rt_, so rt_ has to stay declared above it.
  DataSession& s_ = rt_.extension<DataSession>();
  Error err_;
  Cursor* c_ = nullptr;
};

// Returns the command's standard output, or an empty string when the pipe cannot be opened. The
// exit status is lost in the deleter, so callers judge by the text and add 2>&1 where they want
// errors too.
std::string run(const std::string& cmd) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(cmd.c_str(), "r"), ::pclose);
  std::array<char, 4096> buf;
  size_t n;
  while (p && (n = std::fread(buf.data(), 1, buf.size(), p.get())) > 0) out.append(buf.data(), n);
  return out;
}

TEST_F(ExportTest, SpreadsheetOpensInAnotherReader) {
  if (run("/usr/bin/python3 -c 'import xlrd' 2>&1 && echo yes").find("yes") == std::string::npos)
    GTEST_SKIP() << "Debian's python3-xlrd is not installed (scripts/install-deps.sh --test)";
  std::string path = dir_ / "out.xls";
  ASSERT_TRUE(c_->goTo(2, err_));
  ASSERT_TRUE(exportSpreadsheet(*c_, path, err_)) << err_.message;
  EXPECT_EQ(c_->recno(), 2) << "record pointer kept";
  // Prints format version, sheet name and size, then each cell as type:value. The xlrd cell types
  // are 0 empty, 1 text, 2 number, 3 date and 4 boolean.
  std::string script =
      "import xlrd, sys\n"
      "b = xlrd.open_workbook(sys.argv[1])\n"
      "s = b.sheet_by_index(0)\n"
      "print(b.biff_version, s.name, s.nrows, s.ncols)\n"
      "for r in range(s.nrows):\n"
      "  cells = []\n"
      "  for c in range(s.ncols):\n"
      "    x = s.cell(r, c)\n"
      "    v = xlrd.xldate_as_tuple(x.value, b.datemode) if x.ctype == xlrd.XL_CELL_DATE else "
      "x.value\n"
      "    cells.append('%d:%s' % (x.ctype, v))\n"
      "  print('|'.join(cells))\n";
  std::string scriptPath = dir_ / "read.py";
  FILE* f = std::fopen(scriptPath.c_str(), "w");
  std::fputs(script.c_str(), f);
  // Closing flushes the buffered script to disk before Python opens it.
  std::fclose(f);
  std::string out = run("/usr/bin/python3 " + scriptPath + " " + path + " 2>&1");
  // Three rows are the headings plus two records. The null memo and the unset dates come back as
  // empty cells, while the unset logical is a real false (4:0).
  EXPECT_EQ(out,
            "50 C_EXPORT 3 6\n"
            "1:NAME|1:AMOUNT|1:JOINED|1:SEEN|1:OK|1:NOTE\n"
            "1:Ann & <Bo>|2:12.5|3:(2026, 12, 22, 0, 0, 0)|3:(2026, 12, 22, 13, 30, 0)|4:1|0:\n"
            "1:Cy|2:-3.0|0:|0:|4:0|1:long note\n");
  EXPECT_FALSE(exportSpreadsheet(*c_, dir_ / "missing/dir/out.xls", err_));
  EXPECT_NE(err_.message.find("out.xls"), std::string::npos);
}

TEST_F(ExportTest, XmlHasInlineSchemaAndRows) {
  std::string xml;
  ASSERT_TRUE(cursorToXml(*c_, xml, err_)) << err_.message;
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
  pugi::xml_node root = doc.child("data");
  // An XPath that starts with // searches from the document root, whichever node it is called on.
  auto fields = root.child("xsd:schema").select_nodes("//xsd:sequence/xsd:element");
  ASSERT_EQ(fields.size(), 6u);
  EXPECT_STREQ(fields[0].node().attribute("name").value(), "name");
  EXPECT_STREQ(fields[0].node().select_node(".//xsd:maxLength").node().attribute("value").value(),
               "10");
  EXPECT_STREQ(fields[2].node().attribute("type").value(), "xsd:date");
  EXPECT_STREQ(fields[5].node().attribute("nillable").value(), "true");
  auto rows = root.select_nodes("c_export");
  ASSERT_EQ(rows.size(), 2u);
  pugi::xml_node first = rows[0].node();
  EXPECT_STREQ(first.child_value("name"), "Ann & <Bo>");
  EXPECT_STREQ(first.child_value("amount"), "12.50");
  EXPECT_STREQ(first.child_value("joined"), "2026-12-22");
  EXPECT_STREQ(first.child_value("seen"), "2026-12-22T13:30:00");
  EXPECT_STREQ(first.child_value("ok"), "true");
  // A null is expected as a left-out element, not as an empty one.
  EXPECT_FALSE(first.child("note"));
  EXPECT_STREQ(rows[1].node().child_value("note"), "long note");
}

}  // namespace
}  // namespace host::data
