// Queries into temporary cursors over tables and other cursors, with host functions.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "host/data/data_errors.h"
#include "host/data/data_session.h"
#include "host/sys/test_dir.h"

namespace host::data {
namespace {

// The tests send SELECT texts through runQuery, or through the update, delete and insert calls,
// and read the outcome from the cursors it leaves. The fixture builds a five-row member table for
// each test, and run() queries it under its alias. Runs within one test share a session, so later
// ones can meet views, attached files and statements kept from earlier ones. Settings such as
// exact and deleted are changed on the fixture's own runtime.
class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s_.createTable(dir_ / "member",
                               {{"pk", Type::Integer, 4, 0, false},
                                {"fname", Type::Character, 10, 0, false},
                                {"lname", Type::Character, 12, 0, false},
                                {"joined", Type::DateTime, 8, 0, false},
                                {"amount", Type::Numeric, 8, 2, false}},
                               "member", err_))
        << err_.message;
    // Expected counts rest on these values: pk 1, 2 and 5 start with smith in some case, pk 1, 3
    // and 5 share hour 9, and pk 4 holds a percent sign.
    struct Row {
      int pk;
      const char* f;
      const char* l;
      int hour;
      double amount;
    } rows[] = {{1, "Ann", "Smith", 9, 10.5},
                {2, "bob", "smithers", 14, 20},
                {3, "Cy", "Jones", 9, 1.25},
                {4, "Di", "50% Off", 23, 7},
                {5, "Ed", "Smith", 9, 3}};
    Cursor* c = s_.current();
    // Appending in pk order makes record numbers equal pk, which the record number test relies on.
    for (const auto& r : rows)
      ASSERT_TRUE(c->append({{0, Value(r.pk)},
                             {1, Value(r.f)},
                             {2, Value(r.l)},
                             {3, Value(*DateTime::fromParts(2026, 12, 22, r.hour, 5, 0))},
                             {4, Value(r.amount, 2)}},
                            err_));
  }
  // Gives the row count, or -1 with err_ set. Calls without a cursor name share c_result, so such
  // a run replaces the previous result.
  int64_t run(std::string sql, std::vector<Value> params, std::string cursor = "c_result") {
    Query q;
    q.sql = std::move(sql);
    q.params = std::move(params);
    // Name used in the SQL, then alias, then file; a filled alias means the file is not consulted.
    q.sources = {{"member", "member", ""}};
    q.cursor = std::move(cursor);
    return s_.runQuery(q, err_);
  }
  sys::TestDir dir_;
  Runtime rt_;
  // Must come after rt_, because members are initialised in declaration order and this reference
  // comes out of the runtime.
  DataSession& s_ = rt_.extension<DataSession>();
  Error err_;
};

TEST_F(QueryTest, ParametersStayValuesAndResultIsCurrentCursor) {
  ASSERT_EQ(run("SELECT pk, lname FROM member WHERE UPPER(lname) LIKE ? ESCAPE '\\' ORDER BY pk",
                {Value("SMITH%")}),
            3)
      << err_.message;
  Cursor* c = s_.current();
  ASSERT_TRUE(c->isTemporary());
  EXPECT_EQ(c->alias(), "C_RESULT");
  ASSERT_EQ(c->fields().size(), 2u);
  EXPECT_EQ(c->fields()[1].type, Type::Character);
  // A column taken straight from a field keeps its declared width, though the longest match,
  // smithers, has 8 bytes.
  EXPECT_EQ(c->fields()[1].width, 12);
  EXPECT_EQ(c->field(1).str(), "Smith       ");
  EXPECT_EQ(c->recordCount(), 3);
  // A literal percent sign, escaped by the caller, matches only itself.
  ASSERT_EQ(run("SELECT pk FROM member WHERE lname LIKE ? ESCAPE '\\'", {Value("50\\% %")}), 1);
  // A value that looks like SQL is just a value.
  ASSERT_EQ(run("SELECT pk FROM member WHERE lname = ?", {Value("x' OR '1'='1")}), 0);
  EXPECT_EQ(s_.current()->fields().size(), 1u) << "an empty result keeps its columns";
  // One placeholder and no values: the counts are compared before a row is read, so nothing runs
  // with an unbound parameter.
  EXPECT_FALSE(run("SELECT pk FROM member WHERE pk = ?", {}) >= 0);
  EXPECT_EQ(err_.number, kErrQuery);
  // Within the query member is a temporary view, which SQLite refuses to delete from, so this
  // fails while being prepared.
  EXPECT_FALSE(run("DELETE FROM member", {}) >= 0);
}

TEST_F(QueryTest, GroupingExpressionsAndHostFunctions) {
  // Hours 9, 14 and 23 make three groups. The first holds pk 1, 3 and 5, whose amounts 10.5, 1.25
  // and 3 add up to 14.75.
  ASSERT_EQ(run("SELECT HOUR(joined) AS hr, COUNT(*) AS cnt, SUM(amount) AS total FROM member "
                "GROUP BY 1 ORDER BY 1",
                {}),
            3)
      << err_.message;
  Cursor* c = s_.current();
  // Computed columns have no declared type, so the integers found in the rows make this one
  // numeric.
  EXPECT_EQ(c->fields()[0].type, Type::Numeric);
  EXPECT_EQ(c->field(0).number(), 9);
  EXPECT_EQ(c->field(1).number(), 3);
  EXPECT_DOUBLE_EQ(c->field(2).number(), 14.75);
  // LEFT is a keyword in SQLite's join syntax, hence the quotes around the function name. The bar
  // after TRIM makes removed blanks visible, while LOWER keeps the field's padding to 10.
  ASSERT_EQ(
      run("SELECT ALLTRIM(fname) AS f, \"LEFT\"(UPPER(lname), 3) AS l3, SUBSTR(lname, 2, 3) AS s,"
          " TTOC(joined) AS t, DTOC(joined) AS d, INT(amount) AS i, TRIM(lname) || '|' AS tr,"
          " LOWER(fname) AS lo FROM member WHERE pk = ?",
          {Value(2)}),
      1)
      << err_.message;
  c = s_.current();
  std::vector<std::string> got;
  for (size_t i = 0; i < c->fields().size(); ++i) got.push_back(c->field(int(i)).text());
  EXPECT_EQ(got, (std::vector<std::string>{"bob", "SMI", "mit", "12/22/2026 02:05:00 PM",
                                           "12/22/2026", "20", "smithers|", "bob       "}));
}

TEST_F(QueryTest, HostComparisonFollowsExactSetting) {
  // The comparison is by prefix and minds case: Smi finds both Smith rows but not smithers.
  ASSERT_EQ(run("SELECT pk FROM member WHERE HOSTEQ(lname, ?) ORDER BY pk", {Value("Smi")}), 2);
  rt_.settings().exact = true;
  // The text is unchanged on purpose: a statement kept from the run above must follow the new
  // setting too.
  ASSERT_EQ(run("SELECT pk FROM member WHERE HOSTEQ(lname, ?) ORDER BY pk", {Value("Smi")}), 0);
  ASSERT_EQ(run("SELECT pk FROM member WHERE HOSTEQ(lname, ?) ORDER BY pk", {Value("Smith")}), 2)
      << "trailing blanks of the field do not count";
  ASSERT_EQ(run("SELECT pk FROM member ORDER BY pk", {}, "c_all"), 5);
  Error e;
  ASSERT_TRUE(s_.copyToTable(*s_.current(), dir_ / "copy", "copy", e)) << e.message;
  // The copy has become the current cursor, as its path below shows.
  EXPECT_EQ(s_.current()->recordCount(), 5);
  EXPECT_EQ(s_.current()->path(), dir_ / "copy.db");
}

TEST_F(QueryTest, RecordNumbersForUpdates) {
  Query q;
  q.sql = "SELECT _recno, amount * 2 AS doubled FROM member WHERE amount > ? ORDER BY _recno";
  q.params = {Value(5)};
  // The fourth value adds _recno to the view's columns; without it the SELECT would name an
  // unknown column.
  q.sources = {{"member", "member", "", true}};
  q.cursor = "c_update";
  ASSERT_EQ(s_.runQuery(q, err_), 3) << err_.message;
  Cursor* c = s_.current();
  EXPECT_EQ(c->fields()[0].name, "RECNO");
  std::vector<int> recnos;
  for (Error e; !c->eof(); c->skip(1, e)) recnos.push_back(int(c->field(0).number()));
  // Amounts above 5 are 10.5, 20 and 7, in records 1, 2 and 4.
  EXPECT_EQ(recnos, (std::vector<int>{1, 2, 4}));
}

TEST_F(QueryTest, UpdateDeleteInsertWriteRecordByRecord) {
  ASSERT_TRUE(s_.select("member", err_));
  Query q;
  q.sources = {{"member", "member", "", true}};
  q.cursor = "c_work";
  // _recno tells which record to write, and the other columns are matched to fields by name, hence
  // the AS amount and AS lname.
  q.sql = "SELECT _recno, amount + ? AS amount, UPPER(lname) AS lname FROM member WHERE pk <= ?";
  q.params = {Value(1), Value(2)};
  ASSERT_EQ(s_.updateRecords("member", q, err_), 2) << err_.message;
  EXPECT_EQ(s_.current()->alias(), "MEMBER") << "selection restored, work cursor closed";
  EXPECT_EQ(s_.openAreas().size(), 1u);
  Cursor* m = s_.current();
  ASSERT_TRUE(m->goTo(2, err_));
  EXPECT_DOUBLE_EQ(m->field(4).number(), 21);
  EXPECT_EQ(m->field(2).str(), "SMITHERS    ");
  // A value that does not fit stops the statement with the field's error.
  q.sql = "SELECT _recno, amount * 1000000 AS amount FROM member WHERE pk = ?";
  q.params = {Value(1)};
  // Record 1 now holds 11.5, so the product is 11500000, too wide for a field of 8 with 2
  // decimals.
  EXPECT_EQ(s_.updateRecords("member", q, err_), -1);
  EXPECT_EQ(err_.number, kErrNumericOverflow);

  q.sql = "SELECT _recno FROM member WHERE lname LIKE ?";
  q.params = {Value("SMITH%")};
  // SQLite's LIKE ignores ASCII case, so the untouched Smith of pk 5 counts beside SMITH and
  // SMITHERS.
  ASSERT_EQ(s_.deleteRecords("member", q, err_), 3) << err_.message;
  rt_.settings().deleted = true;
  q.sql = "SELECT pk + 100 AS pk, lname FROM member";
  q.params = {};
  // With deleted records hidden, only pk 3 and 4 are read, giving 103 and 104.
  ASSERT_EQ(s_.insertRecords("member", q, err_), 2) << err_.message;
  // Deleted records still count: 5 old ones and 2 new ones.
  EXPECT_EQ(m->recordCount(), 7);
  ASSERT_TRUE(m->goTo(7, err_));
  EXPECT_EQ(m->field(0).number(), 104);
}

TEST_F(QueryTest, CursorsAreSourcesAndDeletedRowsStayHidden) {
  ASSERT_EQ(run("SELECT * FROM member ORDER BY pk", {}, "c_all"), 5);
  Error e;
  ASSERT_TRUE(s_.current()->goTo(1, e));
  ASSERT_TRUE(s_.current()->deleteRecord(e));
  rt_.settings().deleted = true;
  Query q;
  q.sql = "SELECT pk FROM src ORDER BY pk";
  // The SQL name src differs from the alias c_all, so the view is named after the former and reads
  // the latter.
  q.sources = {{"src", "c_all", ""}};
  q.cursor = "c_all";  // replaces the cursor it reads
  ASSERT_EQ(s_.runQuery(q, err_), 4) << err_.message;
  EXPECT_EQ(s_.current()->field(0).number(), 2);
  // Just member and c_all: replacing a cursor adds no area.
  EXPECT_EQ(s_.openAreas().size(), 2u);
  // A table file as a source, by file name.
  q.sql = "SELECT COUNT(*) AS n FROM m";
  q.sources = {{"m", "", dir_ / "member"}};
  q.cursor = "c_count";
  ASSERT_EQ(s_.runQuery(q, err_), 1) << err_.message;
  // The deletion was made in the c_all copy, so the table still has its 5 records.
  EXPECT_EQ(s_.current()->field(0).number(), 5);
  ASSERT_TRUE(s_.select("c_all", e));
  EXPECT_TRUE(s_.close("c_all"));
  // Closing the current area selects no other one, although member and c_count are still open.
  EXPECT_EQ(s_.current(), nullptr);
}

// The same query again (kept statement, attached file, emptied cursor) sees the table as it is
// now, keeps its order, pads texts another program stored short (by bytes, not characters), and
// starts a fresh cursor.
TEST_F(QueryTest, RepeatedQueriesSeeChangesKeepOrderAndPadTexts) {
  const std::string sql = "SELECT pk, lname FROM member WHERE pk > ? ORDER BY lname DESC, pk";
  // Walks the result in its stored order, so it shows whether the fill kept the ORDER BY. It also
  // honours a filter, if one is set.
  auto keys = [&] {
    std::string out;
    Error e;
    Cursor* c = s_.current();
    for (c->goTop(e); !c->eof(); c->skip(1, e))
      out += std::to_string(int(c->field(0).number())) + " ";
    return out;
  };
  ASSERT_EQ(run(sql, {Value(1)}), 4) << err_.message;
  EXPECT_EQ(keys(), "2 5 3 4 ");  // smithers, Smith, Jones, 50% Off
  Cursor* result = s_.current();
  // Were this filter to survive the next run, keys() would list pk 2 alone.
  result->setFilter([](Cursor& c) { return c.field(0).number() == 2; });

  // Writing through the table's own connection bypasses the cursor, so the text is stored without
  // padding.
  ASSERT_EQ(sqlite3_exec(s_.find("member")->db(), "UPDATE data SET lname = 'Zoé' WHERE pk = 3",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(run(sql, {Value(1)}), 4) << err_.message;
  EXPECT_FALSE(s_.current()->hasFilter()) << "a fresh cursor";
  // Texts sort by byte value: lower case smithers comes first in descending order, then Zoé before
  // Smith.
  EXPECT_EQ(keys(), "2 3 5 4 ");
  sqlite3_stmt* st = nullptr;
  // The cast makes length() count bytes: Zoé takes 4 in UTF-8 and gets 8 blanks. Padding by
  // characters would give 13.
  ASSERT_EQ(
      sqlite3_prepare_v2(s_.memoryDb(),
                         "SELECT length(CAST(lname AS BLOB)) FROM \"_cur_C_RESULT\" WHERE pk = 3",
                         -1, &st, nullptr),
      SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 12) << "stored padded to the width";
  sqlite3_finalize(st);
  ASSERT_EQ(run(sql, {Value(99)}), 0) << err_.message;
  EXPECT_TRUE(s_.current()->eof() && s_.current()->bof()) << "an emptied cursor is at its end";
  EXPECT_EQ(s_.current()->recno(), 1);

  // The semicolon is a syntax error inside the CTE's parentheses, so the rows are copied one by
  // one and must still arrive in order.
  ASSERT_EQ(run("SELECT pk FROM member ORDER BY pk DESC;", {}), 5)
      << "a text that cannot be nested: " << err_.message;
  EXPECT_EQ(keys(), "5 4 3 2 1 ");
}

// More distinct texts than statements are kept: each fill of a result cursor may drop the kept
// statements while its query's own statement is still out, and every run still answers right.
TEST_F(QueryTest, ManyDistinctQueriesPastTheKeptStatements) {
  // A computed column is copied row by row: one kept statement, where a direct fill keeps two.
  ASSERT_EQ(run("SELECT pk, UPPER(lname) AS big FROM member", {}), 5) << err_.message;
  // The odd start matters if the limit is even: the limit is then reached when the INSERT is lent,
  // while the SELECT is still out. The second round asks again for texts whose statements may have
  // been dropped.
  for (int round = 0; round < 2; ++round)
    for (int k = 0; k < 150; ++k) {
      // The added condition is true for each k, so the texts differ but the answers do not.
      const std::string sql =
          "SELECT pk, lname FROM member WHERE pk > ? AND " + std::to_string(k) + " >= 0";
      // For k = 3 the bound value is 3, which leaves pk 4 and 5.
      ASSERT_EQ(run(sql, {Value(k % 5)}), 5 - k % 5) << k << ": " << err_.message;
      EXPECT_EQ(s_.current()->recordCount(), 5 - k % 5);
    }
}

}  // namespace
}  // namespace host::data
