// The table engine through the language's C++ API: a handler's private variables in SQL, a
// template listing rows, values that must not change a query, two runtimes side by side.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/core/runtime.h"
#include "host/lang/lang.h"
#include "host/lang/table_engine.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a directory of its own as the current directory, because the scripts name their
// tables without a path, as in CREATE TABLE people. The process id in the name keeps test
// processes that run at the same time apart. Tests within one process reuse the same name, so
// TearDown has to remove the tables before the next SetUp.
class TablesApi : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("lang_tables_api_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Step out before removing, so that the process is never left in a deleted directory. The
    // error_code overload keeps a failed removal from throwing.
    fs::current_path(saved_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path saved_, dir_;
};

// Runs a script that is expected to succeed. A failure is recorded with EXPECT rather than ASSERT,
// since the function returns a value, so the calling test carries on with whatever result holds.
host::Value run(host::Runtime& rt, std::string_view code) {
  host::Value result;
  host::Error err;
  EXPECT_TRUE(host::lang::runCode(rt, code, result, err))
      << err.number << ": " << err.message << " at " << err.line << ": " << err.code;
  return result;
}

// Two rows share a city, and Bob is the beginning of Bobby; the tests take their expected counts
// and order from these three rows.
constexpr const char* kPeople =
    "CREATE TABLE people (id I, name C(12), city C(8))\n"
    "INSERT INTO people VALUES (1, 'Bob', 'Oslo')\n"
    "INSERT INTO people VALUES (2, 'Ann', 'Rome')\n"
    "INSERT INTO people VALUES (3, 'Bobby', 'Oslo')\n";

TEST_F(TablesApi, HandlerPrivatesAreQueryParameters) {
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  host::lang::attachTableEngine(rt);
  run(rt, kPeople);
  host::PrivateFrame frame("handler");
  // Bob is in Oslo but his id 1 is not above 1, and Ann is in Rome, so Bobby alone remains and
  // _TALLY is 1.
  frame.declare("pcCity", host::Value("Oslo"));
  frame.declare("pnAbove", host::Value(1));
  host::Value n = run(
      rt,
      "SELECT name FROM people WHERE city = pcCity AND id > pnAbove INTO CURSOR q\nRETURN _TALLY");
  EXPECT_EQ(n.number(), 1);
  host::Value name;
  host::Error err;
  ASSERT_TRUE(host::lang::evaluate(rt, "ALLTRIM(q.name)", name, err)) << err.message;
  EXPECT_EQ(name.str(), "Bobby");

  // Values a request could carry: none changes the query; each is compared as a text.
  for (const char* bad : {"x' OR '1'='1", "Oslo\" OR 1=1 --", "%", "_slo",
                          "Oslo; DELETE FROM people", "'); DROP TABLE people; --"}) {
    frame.declare("pcCity", host::Value(bad));
    // Both operators are tried, == here and = below, because a value has to stay plain text under
    // either comparison.
    host::Value rows =
        run(rt, "SELECT * FROM people WHERE city == pcCity INTO CURSOR q\nRETURN _TALLY");
    EXPECT_EQ(rows.number(), 0) << bad;
    rows = run(rt, "SELECT * FROM people WHERE city = pcCity INTO CURSOR q\nRETURN _TALLY");
    EXPECT_EQ(rows.number(), 0) << bad;
  }
  // Still three rows: the DELETE and DROP texts were compared, not executed.
  host::Value count = run(rt, "SELECT COUNT(*) AS n FROM people INTO CURSOR q\nRETURN q.n");
  EXPECT_EQ(count.number(), 3);
}

TEST_F(TablesApi, TemplateListsRowsWithScan) {
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  host::lang::attachTableEngine(rt);
  run(rt, kPeople);
  host::PrivateFrame frame("page");
  frame.declare("pcCity", host::Value("Oslo"));
  // SCAN names no table: it walks the cursor that the SELECT before it left current. ORDER BY puts
  // Bob before Bobby, and _TALLY still holds the SELECT's count of 2 after the loop.
  const char* page =
      "<ul>\n"
      "<% SELECT id, name FROM people WHERE city = pcCity ORDER BY name INTO CURSOR rows %>"
      "<% SCAN %><li id=\"<%= id %>\"><%= ALLTRIM(name) %></li>\n<% ENDSCAN %>"
      "</ul><<_TALLY>> rows";
  std::string out;
  host::Error err;
  ASSERT_TRUE(host::lang::mergeTemplate(rt, page, out, err)) << err.message << " " << err.code;
  EXPECT_EQ(out, "<ul>\n<li id=\"1\">Bob</li>\n<li id=\"3\">Bobby</li>\n</ul>2 rows");

  // A field name that does not exist is a host error at its line, not a crash.
  ASSERT_FALSE(
      host::lang::mergeTemplate(rt, "<% SCAN %>\n<%= nosuchfield %>\n<% ENDSCAN %>", out, err));
  EXPECT_EQ(err.number, 12);
  EXPECT_EQ(err.line, 2);
  EXPECT_NE(err.message.find("NOSUCHFIELD"), std::string::npos) << err.message;
}

TEST_F(TablesApi, RecordLoopOfTheCodeBlockEngine) {
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  host::lang::attachTableEngine(rt);
  run(rt, kPeople);
  std::vector<std::string> seen;
  host::Error err;
  // The callback runs with the record pointer on a matching record, so a bare field name evaluates
  // to that row. Ann fails the FOR clause and is skipped.
  bool ok = host::lang::runRecordLoop(
      rt, "FOR city = 'Oslo'",
      [&] {
        host::Value v;
        // A separate error object keeps the evaluation from overwriting the one the loop reports
        // through.
        host::Error e;
        host::lang::evaluate(rt, "ALLTRIM(name)", v, e);
        seen.push_back(v.str());
        return host::lang::LoopControl::Next;
      },
      err);
  ASSERT_TRUE(ok) << err.message;
  EXPECT_EQ(seen, (std::vector<std::string>{"Bob", "Bobby"}));
}

TEST_F(TablesApi, RecordLocksOfTwoRuntimesOnOneSharedTable) {
  host::Runtime a, b;
  for (host::Runtime* rt : {&a, &b}) {
    host::RuntimeScope scope(*rt);
    host::lang::attachTableEngine(*rt);
  }
  {
    host::RuntimeScope scope(a);
    // The bare USE closes the table as CREATE TABLE left it open, so that it can be reopened
    // SHARED for the second runtime. GO 2 selects Ann's record, the one both runtimes compete for.
    run(a, std::string(kPeople) + "USE\nUSE people SHARED\nGO 2");
    EXPECT_TRUE(run(a, "RETURN RLOCK()").logical());
  }
  {
    host::RuntimeScope scope(b);
    run(b, "USE people SHARED\nGO 2");
    // Runtime a holds record 2, so b is refused there, yet b can lock record 1: the lock covers a
    // record, not the table.
    EXPECT_FALSE(run(b, "RETURN RLOCK()").logical());
    EXPECT_TRUE(run(b, "RETURN RLOCK('1', 'people')").logical());
    // Writing the record the other runtime holds is refused with 109 and changes nothing.
    host::Value v;
    host::Error err;
    EXPECT_FALSE(host::lang::runCode(b, "REPLACE name WITH 'Changed'", v, err));
    EXPECT_EQ(err.number, 109);
  }
  {
    // The lock has to go before b tries again; b is still on record 2, so the same REPLACE that
    // gave 109 then succeeds.
    host::RuntimeScope scope(a);
    run(a, "=UNLOCK()");
  }
  host::RuntimeScope scope(b);
  run(b, "REPLACE name WITH 'Changed'");
  EXPECT_EQ(run(b, "RETURN ALLTRIM(name)").str(), "Changed");
}

TEST_F(TablesApi, RuntimesHaveTheirOwnWorkAreas) {
  host::Runtime a, b;
  {
    host::RuntimeScope scope(a);
    host::lang::attachTableEngine(a);
    // The cursor stays open in a while b is asked about it, so USED can be false only because work
    // areas belong to a runtime.
    run(a, "CREATE CURSOR mine (n I)\nAPPEND BLANK");
  }
  host::RuntimeScope scope(b);
  host::lang::attachTableEngine(b);
  EXPECT_FALSE(run(b, "RETURN USED('mine')").logical());
  // Without the engine a table function ends in host error 1904.
  host::lang::detachTableEngine(b);
  host::Value v;
  host::Error err;
  EXPECT_FALSE(host::lang::runCode(b, "? RECNO()", v, err));
  EXPECT_EQ(err.number, 1904);
}

}  // namespace
