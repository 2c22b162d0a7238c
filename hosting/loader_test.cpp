// The loaded components meet: templates expand through the host language in the handler's scope.
#include "hosting/loader.h"

#include <gtest/gtest.h>

#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "host/lang/lang.h"
#include "host/lang/table_engine.h"
#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"
#include "http/response_string_no_buffer.h"
#include "script/code_block.h"

namespace varnex {
namespace {

// Nothing is passed to ExpandTemplate but the text; the two variables are found by name because
// the frame is open on the current runtime. That takes both the scope and the hook set by
// loadComponents.
TEST(LoaderTest, TemplatesSeeTheHandlersPrivateVariables) {
  loadComponents();
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  auto response = host::make<qxResponseStringNoBuffer>();
  host::PrivateFrame frame("Login");
  frame.declare("pcTitle", host::Value("RostaviaApp"));
  frame.declare("lcFocus", host::Value("txtpwd"));
  std::string merged = response->ExpandTemplate(
      "<title><%= pcTitle %></title><% IF lcFocus == \"txtpwd\" %>focus<% ENDIF %>",
      host::Value(""),
      /*isText=*/true, /*noOutput=*/true);
  // lcFocus equals txtpwd, so the IF branch is kept and its tags leave nothing behind, not even a
  // space.
  EXPECT_EQ(merged, "<title>RostaviaApp</title>focus");
  EXPECT_EQ(response->cOutput, "") << "noOutput returns the text instead of writing it";
}

TEST(LoaderTest, TemplateFilesAndFailures) {
  loadComponents();
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  host::sys::TestDir dir;
  ASSERT_TRUE(host::sys::writeFile(dir / "page.htm", "Hello <<UPPER(lcName)>>"));
  auto response = host::make<qxResponseStringNoBuffer>();
  host::PrivateFrame frame("Page");
  frame.declare("lcName", host::Value("member"));
  // The file was written as page.htm but is asked for with a backslash and in capitals, so the
  // lookup has to accept either separator and ignore case. With isText false the first argument is
  // a file name, and the double angle brackets are evaluated like the percent tags.
  EXPECT_EQ(response->ExpandTemplate(dir.path() + "\\PAGE.HTM", host::Value(""), false, true),
            "Hello MEMBER");

  // An undefined name is a host error, reported and not a crash.
  std::string failed = response->ExpandTemplate("<%= lcNoSuchName %>", host::Value(""), true, true);
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the text and leaves the rest of the message free.
  EXPECT_EQ(failed.rfind("<h2>Error in template text: ", 0), 0u) << failed;
  ASSERT_TRUE(rt.hasPending());
  // Taking the pending error yields its number, which tells an unknown variable from other
  // failures of the merge.
  EXPECT_EQ(rt.takePending().number, host::kErrVariableNotFound);
  EXPECT_TRUE(host::ClassTable::global().find("qxResponseString"));
}

}  // namespace
}  // namespace varnex

namespace varnex {
namespace {

// The condition needs the frame's lnLevel, which the code block can see only through the language
// host that loadComponents installs.
TEST(LoaderTest, CodeBlockConditionsAskTheHostLanguage) {
  loadComponents();
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  host::PrivateFrame frame("test");
  frame.declare("lnLevel", host::Value(3));
  auto block = CusCodeBlock::create();
  ASSERT_TRUE(block);
  block->SetCodeBlock(
      host::Value("#IF lnLevel > 2\r\nx = \"high\"\r\n#ELSE\r\nx = \"low\"\r\n#ENDIF\r\n"));
  // Preprocessing has to run before the result is fetched. With lnLevel at 3 the test for more
  // than 2 holds, so the first assignment stays and the one under ELSE is dropped.
  ASSERT_TRUE(block->PreProcessCode());
  std::string code = block->GetPreProcessedCodeBlock();
  EXPECT_NE(code.find("x = \"high\""), std::string::npos) << code;
  EXPECT_EQ(code.find("x = \"low\""), std::string::npos) << code;
}

}  // namespace
}  // namespace varnex

namespace varnex {
namespace {

// The response's select list reads the current table and evaluates its display expression
// through the language, which sees the record's fields.
TEST(LoaderTest, DataWidgetsReadTheCurrentTableThroughTheLanguage) {
  loadComponents();
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  // The table engine must be attached to this runtime before the code below creates and fills a
  // table.
  host::lang::attachTableEngine(rt);
  host::sys::TestDir dir;
  host::Error err;
  // The table is created by its full path in the temporary directory, but the inserts name it
  // simply as people. It is left as the current table, which the select list then reads without
  // being told its name.
  std::string code = "CREATE TABLE '" + dir.path() +
                     "/people' (pk N(4), lname C(10))\n"
                     "INSERT INTO people (pk, lname) VALUES (1, 'Cedar')\n"
                     "INSERT INTO people (pk, lname) VALUES (2, 'Birch')\n";
  host::Value ignored;
  ASSERT_TRUE(host::lang::runCode(rt, code, ignored, err)) << err.message;
  auto response = host::make<qxResponseStringNoBuffer>();
  // UPPER(lname) gives the text shown and TRANSFORM(pk) the value of each option; both are
  // expressions evaluated for each record.
  std::string html =
      response->DBFPopup("lstPeople", host::Value("UPPER(lname)"), host::Value(), host::Value(),
                         host::Value(), /*noOutput=*/true, false, "TRANSFORM(pk)");
  EXPECT_NE(html.find("CEDAR"), std::string::npos) << html;
  EXPECT_NE(html.find("BIRCH"), std::string::npos) << html;
  // Checks value and text together: Birch has pk 2, so a list that paired one record's key with
  // another's name would fail here although both names were found above.
  EXPECT_NE(html.find("Value =\"2\" >BIRCH"), std::string::npos) << html;
}

}  // namespace
}  // namespace varnex
