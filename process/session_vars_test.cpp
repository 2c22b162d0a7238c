// Session-variable entries and the schema script splitter.
#include <gtest/gtest.h>

#include "host/core/value.h"
#include "process/session.h"
#include "process/session_schema.h"

namespace process {
namespace {

// Pins down the text form of session variables and the splitting of SQL scripts. Variables live in
// one string, a run of tagged entries that each end with a carriage return; setSessionVarEntry
// returns the changed string and sessionVarValue reads one entry back, with names matched without
// regard to case. The first test carries one string through its steps, so its expectations depend
// on the assignments before them.
TEST(SessionVars, EntryFormatReplaceAndRemove) {
  std::string vars = setSessionVarEntry("", "Color", host::Value("red"));
  EXPECT_EQ(vars, "<color>red</color>\r");
  EXPECT_EQ(sessionVarValue(vars, "COLOR"), "red");
  vars = setSessionVarEntry(vars, "n", host::Value(5));
  EXPECT_EQ(vars, "<color>red</color>\r<n>5</n>\r");
  EXPECT_EQ(sessionVarValue(vars, "n"), "5");
  vars = setSessionVarEntry(vars, "COLOR", host::Value("blue"));
  EXPECT_EQ(vars, "<color>blue</color>\r<n>5</n>\r") << "replaced in place, order kept";
  // Empty values remove: empty text, 0, .F., the empty date.
  for (const host::Value& empty :
       {host::Value(""), host::Value(0), host::Value(false), host::Value(host::Date())}) {
    std::string v = setSessionVarEntry(vars, "count", host::Value(3));
    // v is rebuilt from vars on each round, so removing count must give back exactly the two
    // earlier entries.
    EXPECT_EQ(setSessionVarEntry(v, "count", empty), vars);
  }
  EXPECT_EQ(setSessionVarEntry(vars, "color", host::Value("")), "<n>5</n>\r");
  EXPECT_EQ(setSessionVarEntry(vars, "missing", host::Value("")), vars)
      << "nothing appended for no value";
  EXPECT_EQ(sessionVarValue(vars, "missing"), "");
  // A value that holds markup of another name does not confuse the lookup of its own.
  std::string tricky = setSessionVarEntry("", "a", host::Value("<b>x</b>"));
  EXPECT_EQ(sessionVarValue(tricky, "a"), "<b>x</b>");
}

TEST(SessionSchema, SplitsStatementsOutsideQuotesAndDollarBodies) {
  auto parts = splitSqlScript(
      "-- c; here\nCREATE TABLE t (a text DEFAULT ';');\n"
      "CREATE FUNCTION f() RETURNS int LANGUAGE sql AS $$ SELECT 1; $$;\n\n;");
  // The semicolons in the line comment, the quoted default and the dollar body split nothing, and
  // the blank statement before the last semicolon is dropped. The assertion stops the test before
  // parts is indexed.
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0], "CREATE TABLE t (a text DEFAULT ';')");
  EXPECT_EQ(parts[1], "CREATE FUNCTION f() RETURNS int LANGUAGE sql AS $$ SELECT 1; $$");
  auto schema = splitSqlScript(sessionSchemaScript());
  EXPECT_EQ(schema.size(), 5u);
}

}  // namespace
}  // namespace process
