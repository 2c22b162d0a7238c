// Tables in one process: creation, validation at open, navigation, fields, tags, pack.
#include "host/data/cursor.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/data/data_errors.h"
#include "host/data/data_session.h"
#include "host/sys/test_dir.h"

namespace host::data {
namespace {

// The tests address fields by position: 0 is pk, 1 lname, 2 amount, 3 joined, 4 active and 5
// notes. Only notes accepts null.
FieldList memberFields() {
  return {{"pk", Type::Integer, 4, 0, false},     {"lname", Type::Character, 10, 0, false},
          {"amount", Type::Numeric, 8, 2, false}, {"joined", Type::Date, 8, 0, false},
          {"active", Type::Logical, 1, 0, false}, {"notes", Type::Memo, 4, 0, true}};
}

// Each test starts with an empty member table, held exclusively because create returns an
// exclusive cursor. A test that opens the table again must therefore reset c_ first.
class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    c_ = Cursor::create(dir_ / "member", memberFields(), &rt_, err_);
    ASSERT_TRUE(c_) << err_.message;
  }
  // Fills only pk, lname and amount; the other three fields are left to append. The new record
  // becomes the current one.
  void add(int pk, const char* name, double amount) {
    ASSERT_TRUE(c_->append({{0, Value(pk)}, {1, Value(name)}, {2, Value(amount, 2)}}, err_))
        << err_.message;
  }
  // Walks the table from top to EOF and returns the pk values in the order met, so one call shows
  // the combined effect of the index order, the filter and the deleted setting. It leaves the
  // cursor at EOF, which some tests rely on.
  std::vector<int> order() {
    std::vector<int> pks;
    Error e;
    EXPECT_TRUE(c_->goTop(e));
    while (!c_->eof()) {
      pks.push_back(int(c_->field(0).number()));
      EXPECT_TRUE(c_->skip(1, e)) << e.message;
    }
    return pks;
  }
  // Members are destroyed in reverse order, so the cursor closes while its runtime and directory
  // still exist.
  sys::TestDir dir_;
  Runtime rt_;
  Error err_;
  std::unique_ptr<Cursor> c_;
};

TEST_F(TableTest, FieldsAndMetadataSurviveReopen) {
  // The exclusive lock goes with the cursor; with it still held, the open below would be refused.
  c_.reset();
  // The table was created as "member" and is opened as "member.dbf": both names must lead to the
  // same file.
  c_ = Cursor::open(dir_ / "member.dbf", {}, &rt_, err_);
  ASSERT_TRUE(c_) << err_.message;
  ASSERT_EQ(c_->fields().size(), 6u);
  EXPECT_EQ(c_->fields()[1].name, "LNAME");
  EXPECT_EQ(c_->fields()[2].type, Type::Numeric);
  EXPECT_EQ(c_->fields()[2].width, 8);
  EXPECT_EQ(c_->fields()[2].decimals, 2);
  EXPECT_TRUE(c_->fields()[5].nullable);
  // An empty table stands at EOF, whose record number is one past the last record: 0 + 1.
  EXPECT_TRUE(c_->eof());
  EXPECT_EQ(c_->recno(), 1);
  // Asks the cursor's own connection, since SQLite keeps this setting per connection and not in
  // the file. That is also why the table is opened again after fullSync changes.
  auto synchronous = [&] {
    sqlite3_stmt* st;
    sqlite3_prepare_v2(c_->db(), "PRAGMA synchronous", -1, &st, nullptr);
    sqlite3_step(st);
    int v = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return v;
  };
  EXPECT_EQ(synchronous(), 1) << "NORMAL";
  c_.reset();
  rt_.settings().fullSync = true;
  c_ = Cursor::open(dir_ / "member", {}, &rt_, err_);
  ASSERT_TRUE(c_);
  EXPECT_EQ(synchronous(), 2) << "FULL";
}

TEST_F(TableTest, ReplaceChecksFitAndWritesNothingOnError) {
  add(1, "Smith", 1.5);
  // Character values come back padded with blanks to the field's width of 10.
  EXPECT_EQ(c_->field(1).str(), "Smith     ");
  // The field has two decimals, so 12.345 is stored rounded, as 12.35.
  ASSERT_TRUE(c_->replace("amount", Value(12.345, 3), err_));
  EXPECT_DOUBLE_EQ(c_->field(2).number(), 12.35);

  // In each case the last value listed is the one refused, and the loop expects the message to
  // name that value's field.
  struct Case {
    std::vector<std::pair<int, Value>> values;
    int error;
  } cases[] = {
      {{{2, Value(100000.0, 2)}}, kErrNumericOverflow},    // 100000.00 needs 9 places
      {{{1, Value("Abcdefghijk")}}, kErrValueTooLong},     // 11 bytes in width 10
      {{{0, Value(7)}, {1, Value(3)}}, kErrTypeMismatch},  // first fits, second does not
      {{{3, Value("12/22/2026")}}, kErrTypeMismatch},
      {{{1, Value::null()}}, kErrFieldDefinition},  // not nullable
  };
  for (const auto& k : cases) {
    Error e;
    EXPECT_FALSE(c_->replace(k.values, e));
    EXPECT_EQ(e.number, k.error) << e.message;
    EXPECT_NE(e.message.find(c_->fields()[size_t(k.values.back().first)].name), std::string::npos)
        << e.message;
    // Reads the record again from the table, so the checks below see what was stored. In the third
    // case pk would have fitted as 7, yet it must still be 1.
    ASSERT_TRUE(c_->refresh(e));
    EXPECT_EQ(c_->field(0).number(), 1);
    EXPECT_EQ(c_->field(1).str(), "Smith     ");
    EXPECT_DOUBLE_EQ(c_->field(2).number(), 12.35);
  }
  EXPECT_TRUE(c_->replace("notes", Value::null(), err_));
  // The text is longer than 10 bytes, but only blanks go beyond the width, so it is accepted,
  // unlike the 11 letters above.
  EXPECT_TRUE(c_->replace("lname", Value("Jones        "), err_)) << "trailing blanks beyond width";
}

TEST_F(TableTest, UpdateIfAddsOnlyWhileItsTestsHold) {
  add(1, "Smith", 0);
  // A counter that stops at a limit: the addition and the test are one statement.
  using Test = FieldTest;
  struct Step {
    bool written;
    int value;
  };
  // pk starts at 1 and grows by 1 while it is below 3: 1 becomes 2, 2 becomes 3, and the third
  // call finds 3 and writes nothing. That call still returns true; only matched tells that the
  // test did not hold.
  for (Step step : {Step{true, 2}, Step{true, 3}, Step{false, 3}}) {
    bool matched = false;
    ASSERT_TRUE(
        c_->updateIf(1, {{0, Value(1), true}}, {{0, Test::Op::Less, Value(3)}}, matched, err_))
        << err_.message;
    EXPECT_EQ(matched, step.written);
    // updateIf is given a record number, so the test goes to record 1 to read the stored value.
    ASSERT_TRUE(c_->goTo(1, err_));
    EXPECT_EQ(c_->field(0).number(), step.value);
  }
}

// Writes past a file-size limit fail with an error and leave the record as it was, whichever
// statement makes them: a write whose changed row comes back (RETURNING) is committed only as the
// statement ends, and that commit's failure is the write's.
TEST_F(TableTest, WritesPastAFileSizeLimitFailAndChangeNothing) {
  add(1, "Smith", 0);
  const int notes = c_->fieldIndex("notes");
  ASSERT_GE(notes, 0);
  // One MiB, far more than the 8192 bytes of growth that the limit below leaves.
  const Value big = Value::memo(std::string(1 << 20, 'x'));
  // A file-size limit and a signal's handling apply to the whole process, and a lowered hard limit
  // cannot normally be raised again, so the writes are tried in a child.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default SIGXFSZ kills the process that writes past the limit. Ignored, it lets the write
    // fail with an error that SQLite can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // The limit holds for every file the process writes, so it starts from the largest in the
    // directory; small writes still go through.
    uintmax_t largest = 0;
    for (auto& e : std::filesystem::directory_iterator(dir_.path()))
      largest = std::max<uintmax_t>(largest, e.file_size());
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = rlim_t(largest + 8192);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(90);
    // Counts the writes that failed with a message. The count is the child's exit status, so the
    // parent expects 3, while 90 means that the limit could not be set.
    int refused = 0;
    Error err;
    bool matched = false;
    refused += !c_->updateIf(1, {{notes, big}}, {}, matched, err) && !err.message.empty();
    err = Error{};
    // replace works on the current record, so a failed goTo counts as a missing refusal.
    refused += c_->goTo(1, err) && !c_->replace({{notes, big}}, err) && !err.message.empty();
    err = Error{};
    refused += !c_->append({{notes, big}}, err) && !err.message.empty();
    ::_exit(refused);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3) << "writes refused of 3";
  // The parent reads the record again: notes is still empty, and the refused append has left no
  // second record.
  ASSERT_TRUE(c_->goTo(1, err_));
  EXPECT_EQ(c_->field(notes).str(), "");
  EXPECT_EQ(c_->recordCount(), 1);
}

TEST_F(TableTest, NavigationDeletedAndFilter) {
  for (int i = 1; i <= 5; ++i) add(i, "N", i);
  ASSERT_TRUE(c_->goTo(2, err_));
  ASSERT_TRUE(c_->deleteRecord(err_));
  // With the deleted setting off, a record marked as deleted is still visited.
  EXPECT_EQ(order(), (std::vector<int>{1, 2, 3, 4, 5}));
  rt_.settings().deleted = true;
  EXPECT_EQ(order(), (std::vector<int>{1, 3, 4, 5}));
  // recordCount takes in the deleted record, which order() has just skipped. The walk ended at
  // EOF, so recno is 5 + 1.
  EXPECT_EQ(c_->recordCount(), 5);
  EXPECT_EQ(c_->recno(), 6);
  // With record 2 hidden as deleted, the filter for odd pk leaves 1, 3 and 5. Navigation has to
  // respect both conditions at once.
  c_->setFilter([](Cursor& c) { return int(c.field(0).number()) % 2 == 1; });
  EXPECT_EQ(order(), (std::vector<int>{1, 3, 5}));
  ASSERT_TRUE(c_->goBottom(err_));
  EXPECT_EQ(c_->recno(), 5);
  ASSERT_TRUE(c_->skip(-1, err_));
  EXPECT_EQ(c_->recno(), 3);
  // Only record 1 lies before record 3, so five steps back stop there with bof set. The move
  // itself succeeds; a further step back from that state is the error.
  ASSERT_TRUE(c_->skip(-5, err_));
  EXPECT_TRUE(c_->bof());
  EXPECT_EQ(c_->recno(), 1);
  EXPECT_FALSE(c_->skip(-1, err_));
  c_->setFilter({});
  // goTo reaches a record by number even while the deleted setting hides it, which is how it can
  // be recalled.
  ASSERT_TRUE(c_->goTo(2, err_));
  ASSERT_TRUE(c_->recall(err_));
  EXPECT_EQ(order(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_FALSE(c_->goTo(9, err_));
  EXPECT_EQ(err_.number, kErrRecordOutOfRange);
  ASSERT_TRUE(c_->locate([](Cursor& c) { return c.field(0).number() == 4; }, err_));
  EXPECT_TRUE(c_->found());
  EXPECT_EQ(c_->recno(), 4);
}

TEST_F(TableTest, TagsOrderAndSeek) {
  add(1, "smith", 1);
  add(2, "Adams", 2);
  add(3, "Smithson", 3);
  add(4, "baker", 4);
  // The names differ in case, so the tag sorts their upper-case forms: ADAMS, BAKER, SMITH,
  // SMITHSON, which are records 2, 4, 1 and 3.
  ASSERT_TRUE(c_->createTag("lname", "UPPER(lname)", err_)) << err_.message;
  ASSERT_TRUE(c_->setOrder("LNAME", err_));
  EXPECT_EQ(order(), (std::vector<int>{2, 4, 1, 3}));
  // SMITH begins both SMITH and SMITHSON; the first in order is record 1, and the next step
  // follows the index to record 3.
  ASSERT_TRUE(c_->seek(Value("SMITH"), err_));
  EXPECT_TRUE(c_->found());
  EXPECT_EQ(c_->recno(), 1);
  ASSERT_TRUE(c_->skip(1, err_));
  EXPECT_EQ(c_->recno(), 3);
  // Without exact, SMITHS matches SMITHSON as a prefix. With exact on, the same search finds
  // nothing and ends at EOF, though seek still returns true.
  ASSERT_TRUE(c_->seek(Value("SMITHS"), err_));
  EXPECT_EQ(c_->recno(), 3);
  rt_.settings().exact = true;
  ASSERT_TRUE(c_->seek(Value("SMITHS"), err_));
  EXPECT_FALSE(c_->found());
  EXPECT_TRUE(c_->eof());
  // The stored key is padded to the field's width, so exact must ignore trailing blanks for this
  // to match.
  ASSERT_TRUE(c_->seek(Value("SMITH"), err_));
  EXPECT_TRUE(c_->found());
  // A replace moves the record within the order.
  ASSERT_TRUE(c_->replace("lname", Value("Aaron"), err_));
  EXPECT_EQ(order(), (std::vector<int>{1, 2, 4, 3}));
  ASSERT_TRUE(c_->createTag("pk", "pk", err_));
  c_.reset();
  // The tags come back from the file, but the test selects an order again before it seeks.
  c_ = Cursor::open(dir_ / "member", {}, &rt_, err_);
  ASSERT_TRUE(c_);
  EXPECT_EQ(c_->tags().size(), 2u);
  ASSERT_TRUE(c_->setOrder("pk", err_));
  ASSERT_TRUE(c_->seek(Value(3), err_));
  EXPECT_EQ(c_->recno(), 3);
  // One expression uses a function that tags do not support, the other a field that does not
  // exist. The second must be named in the message, in upper case.
  EXPECT_FALSE(c_->createTag("bad", "SOUNDEX(lname)", err_));
  EXPECT_FALSE(c_->createTag("bad", "nofield", err_));
  EXPECT_NE(err_.message.find("NOFIELD"), std::string::npos);
  // pk is the current order, so deleting its tag must also clear the order.
  ASSERT_TRUE(c_->deleteTag("pk", err_));
  EXPECT_EQ(c_->order(), "");
  ASSERT_TRUE(c_->reindex(err_));
}

TEST_F(TableTest, SeekOnDateAndCompoundTagsSkipsHiddenRecords) {
  for (int i = 1; i <= 4; ++i) {
    add(i, i % 2 ? "Odd" : "Even", i);
    // Records come in pairs by date: (i + 1) / 2 is 1, 1, 2, 2, so records 1 and 2 get the 21st,
    // and 3 and 4 the 22nd.
    ASSERT_TRUE(c_->replace("joined", Value(*Date::fromCivil(2026, 12, 20 + (i + 1) / 2)), err_));
  }
  ASSERT_TRUE(c_->createTag("joined", "joined", err_));
  ASSERT_TRUE(c_->createTag("combo", "UPPER(lname) + DTOS(joined)", err_));
  ASSERT_TRUE(c_->setOrder("joined", err_));
  // Records 3 and 4 share this date; equal keys are in record order, so 3 comes first. It is then
  // deleted, to show that the same search moves on to 4.
  ASSERT_TRUE(c_->seek(Value(*Date::fromCivil(2026, 12, 22)), err_));
  EXPECT_EQ(c_->recno(), 3);
  ASSERT_TRUE(c_->deleteRecord(err_));
  rt_.settings().deleted = true;
  ASSERT_TRUE(c_->seek(Value(*Date::fromCivil(2026, 12, 22)), err_));
  EXPECT_EQ(c_->recno(), 4) << "the deleted match is hidden";
  ASSERT_TRUE(c_->seek(Value(*Date::fromCivil(2026, 12, 23)), err_));
  EXPECT_FALSE(c_->found());
  EXPECT_TRUE(c_->eof());
  ASSERT_TRUE(c_->setOrder("combo", err_));
  // lname takes its full width of 10 in the compound key, so EVEN needs six blanks before the
  // date.
  ASSERT_TRUE(c_->seek(Value("EVEN      20261222"), err_));
  EXPECT_EQ(c_->recno(), 4);
  // As a prefix, EVEN matches records 2 and 4, and the earlier date puts 2 first. The filter set
  // next rejects 2, so seek must go on to 4.
  ASSERT_TRUE(c_->seek(Value("EVEN"), err_));
  EXPECT_EQ(c_->recno(), 2);
  c_->setFilter([](Cursor& c) { return c.field(0).number() != 2; });
  ASSERT_TRUE(c_->seek(Value("EVEN"), err_));
  EXPECT_EQ(c_->recno(), 4) << "the first match that passes the filter";
  // A failed setOrder leaves the previous order selected.
  EXPECT_FALSE(c_->setOrder("nosuch", err_));
  EXPECT_EQ(c_->order(), "COMBO");
}

TEST_F(TableTest, PackRenumbersAndDropsOnlyDeleted) {
  for (int i = 1; i <= 6; ++i) add(i, "N", i);
  ASSERT_TRUE(c_->createTag("pk", "pk", err_));
  for (int n : {2, 5}) {
    ASSERT_TRUE(c_->goTo(n, err_));
    ASSERT_TRUE(c_->deleteRecord(err_));
  }
  // Allowed because the cursor from create is exclusive.
  ASSERT_TRUE(c_->pack(err_)) << err_.message;
  EXPECT_EQ(c_->recordCount(), 4);
  EXPECT_EQ(order(), (std::vector<int>{1, 3, 4, 6}));
  // Records 1, 3, 4 and 6 have been renumbered 1 to 4, so record 4 now holds pk 6.
  ASSERT_TRUE(c_->goTo(4, err_));
  EXPECT_EQ(c_->field(0).number(), 6);
  // A seek through the tag shows that its index was rebuilt for the new numbers: pk 4 is now
  // record 3.
  ASSERT_TRUE(c_->setOrder("pk", err_));
  ASSERT_TRUE(c_->seek(Value(4), err_));
  EXPECT_EQ(c_->recno(), 3);
  add(7, "N", 7);
  EXPECT_EQ(c_->recno(), 5);
  ASSERT_TRUE(c_->zap(err_));
  EXPECT_EQ(c_->recordCount(), 0);

  c_.reset();
  // The default options open the table shared, and pack must then be refused.
  OpenOptions shared;
  c_ = Cursor::open(dir_ / "member", shared, &rt_, err_);
  ASSERT_TRUE(c_);
  EXPECT_FALSE(c_->pack(err_));
  EXPECT_EQ(err_.number, kErrExclusiveRequired);
}

// Each file fails a different check: text.db and empty.db lack the SQLite header, other.db has no
// _varnex_meta table, and broken.db has damaged pages. All must give the same error and keep their
// bytes.
TEST(TableOpen, RefusesForeignAndDamagedFilesWithoutWriting) {
  sys::TestDir dir;
  Runtime rt;
  Error err;
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  };
  write("text.db", "hello, this is not a table at all");
  write("empty.db", "");
  {
    sqlite3* db = nullptr;  // a SQLite file, but not one of ours
    ASSERT_EQ(sqlite3_open((dir / "other.db").c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  {
    // The cursor has to close at the end of this block: closing the last connection moves the log
    // into the main file, which is then large enough to be damaged in the middle.
    auto c = Cursor::create(dir / "broken", {{"name", Type::Character, 200, 0, false}}, &rt, err);
    ASSERT_TRUE(c);
    for (int i = 0; i < 300; ++i)
      ASSERT_TRUE(c->append({{0, Value(std::string(150, char('a' + i % 26)))}}, err));
  }
  {
    // Overwrite the middle of the file with garbage, as a failing disk might.
    std::fstream f(dir / "broken.db", std::ios::in | std::ios::out | std::ios::binary);
    // Overwrites bytes 12288 to 28671 and leaves the start of the file alone, so the header check
    // passes and the damage has to be found by the later ones.
    f.seekp(4096 * 3);
    f << std::string(4096 * 4, '\x5a');
  }
  for (const char* name : {"text.db", "empty.db", "other.db", "broken.db"}) {
    // The whole file is kept and compared after the refusal, as even a failed open must not change
    // a file that is not ours.
    std::ifstream in(dir / name, std::ios::binary);
    std::string before((std::istreambuf_iterator<char>(in)), {});
    Error e;
    auto c = Cursor::open(dir / name, {}, &rt, e);
    EXPECT_FALSE(c) << name;
    EXPECT_EQ(e.number, kErrNotTable) << name << ": " << e.message;
    EXPECT_NE(e.message.find(name), std::string::npos) << e.message;
    std::ifstream again(dir / name, std::ios::binary);
    std::string after((std::istreambuf_iterator<char>(again)), {});
    EXPECT_EQ(before, after) << name << " was written to";
  }
  Error e;
  EXPECT_FALSE(Cursor::open(dir / "missing", {}, &rt, e));
  EXPECT_EQ(e.number, kErrFileNotFound);
}

TEST(TableOpen, ReadOnlyRefusesWrites) {
  sys::TestDir dir;
  Runtime rt;
  Error err;
  // The returned cursor is destroyed at the end of this statement, which releases its exclusive
  // lock before the table is opened again.
  ASSERT_TRUE(Cursor::create(dir / "ro", {{"a", Type::Character, 3, 0, false}}, &rt, err));
  OpenOptions ro;
  ro.readOnly = true;
  auto c = Cursor::open(dir / "ro", ro, &rt, err);
  ASSERT_TRUE(c) << err.message;
  EXPECT_FALSE(c->appendBlank(err));
  EXPECT_EQ(err.number, 111);
  EXPECT_EQ(c->recordCount(), 0);
}

TEST(TableOpen, ExclusiveConflictsWithinOneProcess) {
  sys::TestDir dir;
  Runtime rt;
  Error err;
  auto& s = rt.extension<DataSession>();
  // The table stays open exclusively in its work area, so the shared open below must be refused
  // although it comes from the same process.
  ASSERT_TRUE(s.createTable(dir / "t", {{"a", Type::Character, 5, 0, false}}, "", err));
  int first = s.selected();
  EXPECT_FALSE(s.use(dir / "t", {}, "t2", err));
  EXPECT_EQ(err.number, kErrFileInUse);
  EXPECT_NE(err.message.find("t.db"), std::string::npos);
  s.closeArea(first);
  // Shared opens can stand side by side under different aliases, but while they last an exclusive
  // one is refused.
  ASSERT_TRUE(s.use(dir / "t", {}, "", err));
  ASSERT_TRUE(s.use(dir / "t", {}, "again", err));
  EXPECT_EQ(s.current()->alias(), "AGAIN");
  OpenOptions ex;
  ex.exclusive = true;
  EXPECT_FALSE(s.use(dir / "t", ex, "third", err));
  EXPECT_EQ(err.number, kErrFileInUse);
  EXPECT_FALSE(s.use(dir / "t", {}, "again", err));
  EXPECT_EQ(err.number, kErrAliasInUse);
  EXPECT_FALSE(s.use(dir / "t", {}, "a b<", err));
  EXPECT_EQ(err.number, kErrInvalidArgument);
}

// A table its creator still holds exclusively is opened once the creator lets go; one held
// throughout is refused after the wait, with the refusal.
TEST(TableOpen, SharedOpenWaitsForTheCreator) {
  sys::TestDir dir;
  Runtime rt;
  Error err;
  auto& s = rt.extension<DataSession>();
  for (bool heldThroughout : {false, true}) {
    SCOPED_TRACE(heldThroughout);
    std::string name = heldThroughout ? "held" : "brief";
    // The two threads take turns through these flags: created lets the main thread begin its open,
    // and opened lets the creator drop a table held throughout.
    std::atomic<bool> created{false}, opened{false};
    std::thread creator([&] {
      // The thread has its own runtime and error, so it shares only the flags, the directory and
      // the table name with the main thread.
      Runtime other;
      Error e;
      auto c = Cursor::create(dir / name, {{"a", Type::Character, 5, 0, false}}, &other, e);
      // Set even if create failed; otherwise the main thread would wait forever.
      created = true;
      // A creator that holds on until the open has given up, however slow the machine.
      if (heldThroughout)
        while (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    });
    while (!created) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int area = s.useShared(dir / name, name, err);
    // Set whether or not the open succeeded, and before the join: in the held case the creator
    // waits for this flag, and joining first would never return.
    opened = true;
    creator.join();
    if (heldThroughout) {
      EXPECT_EQ(area, 0);
      EXPECT_EQ(err.number, kErrFileInUse);
    } else {
      EXPECT_GT(area, 0) << err.message;
    }
  }
}

}  // namespace
}  // namespace host::data

namespace host::data {
namespace {

// Skipping forward reads ahead; a commit by another connection must still be seen at once.
TEST(TableShared, ReadAheadSeesOtherWritersCommits) {
  sys::TestDir dir;
  Runtime rt;
  Error err;
  {
    // The creating cursor is exclusive and must close before the two shared opens below.
    auto c = Cursor::create(dir / "t", {{"n", Type::Numeric, 5, 0, false}}, &rt, err);
    ASSERT_TRUE(c);
    std::vector<std::vector<Value>> rows;
    for (int i = 1; i <= 10; ++i) rows.push_back({Value(i)});
    ASSERT_TRUE(c->appendRows(rows, err));
  }
  auto reader = Cursor::open(dir / "t", {}, &rt, err);
  auto writer = Cursor::open(dir / "t", {}, &rt, err);
  ASSERT_TRUE(reader && writer);
  ASSERT_TRUE(reader->goTop(err));
  ASSERT_TRUE(reader->skip(1, err));  // fills the read-ahead buffer
  // The reader stands on record 2 and may already hold record 3 in its buffer. The writer changes
  // exactly that record, so the reader's next step shows whether it noticed the commit.
  ASSERT_TRUE(writer->goTo(3, err));
  ASSERT_TRUE(writer->replace("n", Value(33), err));
  ASSERT_TRUE(writer->appendBlank(err));
  ASSERT_TRUE(reader->skip(1, err));
  EXPECT_EQ(reader->field(0).number(), 33);
  while (!reader->eof()) ASSERT_TRUE(reader->skip(1, err));
  // The ten records and the one appended by the writer after the reader had started.
  EXPECT_EQ(reader->recordCount(), 11);
}

}  // namespace
}  // namespace host::data

namespace host::data {
namespace {

// Several processes creating the same table at once: one wins, the others are told it exists,
// and nobody's failure removes or damages the winner's file.
TEST(TableCreationTest, ConcurrentCreatorsNeverShareOrRemoveAFile) {
  sys::TestDir dir;
  const std::string path = dir / "shared";
  const int kProcesses = 8;
  // All children are started before any is waited for, so that their creations can overlap.
  for (int p = 0; p < kProcesses; ++p) {
    if (fork() == 0) {
      Runtime rt;
      RuntimeScope scope(rt);
      Error err;
      auto created = Cursor::create(path, {{"n", Type::Numeric, 5, 0, false}}, &rt, err);
      // Losing the race is a valid outcome only when reported as an existing file. The exit status
      // is 10 for the winner, 0 for such a loser and 1 for any other failure.
      bool ok = created || err.number == kErrFileExists;
      _exit(ok ? (created ? 10 : 0) : 1);
    }
  }
  int winners = 0;
  for (int p = 0; p < kProcesses; ++p) {
    int status = 0;
    wait(&status);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 1) << "a creator failed with something other than 'exists'";
    if (WEXITSTATUS(status) == 10) ++winners;
  }
  EXPECT_EQ(winners, 1);
  Runtime rt;
  RuntimeScope scope(rt);
  Error err;
  // Opens the winner's table through the full validation once every child has ended.
  auto table = Cursor::open(path, OpenOptions{}, &rt, err);
  ASSERT_TRUE(table) << err.message;
  EXPECT_EQ(table->fields().size(), 1u);
  // Each creator builds under a private name containing ".creating."; winner and losers alike must
  // have removed theirs.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().string().find(".creating."), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace host::data
