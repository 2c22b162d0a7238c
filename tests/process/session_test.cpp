// Sessions on both stores: the table variant in a temp directory and the SQL variant on a real
// PostgreSQL server started for the test.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "host/core/date.h"
#include "tests/process/session_backend.h"

namespace process {
namespace {

using host::DateTime;
using host::Value;

// Runs the same session tests against a table store and a PostgreSQL store, chosen by the test
// parameter, and adds tests for the schema command and for table-only behaviour. Tests act through
// session objects and then read the store back through the backend's rows and stored, so they see
// what was written and not what an object holds in memory. A session object saves when it is
// released unless lDontSaveSession is set, so the inner blocks matter: their closing brace is the
// moment of the save. Helper objects set the flag so that they leave no extra write behind.
class SessionTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    rt_.settings().deleted = true;  // as the server runs
    rt_.settings().reprocess = 2;
    if (GetParam() == "table") {
      backend_ = std::make_unique<testing::TableBackend>();
    } else {
      std::string why;
      if (!testing::PostgresBackend::available(why)) {
        // Only missing server binaries skip the test. A server that is installed but does not
        // start is a failure, so a broken setup cannot pass unnoticed.
        if (host::testing::PostgresServer::findBinaries().empty()) GTEST_SKIP() << why;
        FAIL() << why;
      }
      auto pg = std::make_unique<testing::PostgresBackend>();
      // The PostgreSQL server is shared by the whole test binary, so the table is dropped and
      // installed again for each test. The table store needs no such step, as each backend has its
      // own temporary directory.
      ASSERT_TRUE(pg->reset(why)) << why;
      backend_ = std::move(pg);
    }
  }
  bool isTable() const { return GetParam() == "table"; }
  host::Ref<qxSession> session() { return backend_->make(); }
  // Writes laston of the stored session id directly through a session object.
  void storeLaston(const std::string& id, DateTime laston) {
    auto s = session();
    // Only a session that is still valid can be found here, so a test can move laston again only
    // while the earlier value has not expired. The lookup adds no hit, which keeps the hit counts
    // in the tests simple.
    ASSERT_TRUE(s->LocateSession(Value(id))) << id;
    s->SetField("laston", Value(laston));
    ASSERT_TRUE(s->Save()) << s->lastError();
    // Save has already written the record; the flag prevents a second write at release.
    s->lDontSaveSession = true;
  }
  // NewSession writes the record itself, so the session exists even though the flag suppresses the
  // save at release.
  std::string newSession(const std::string& user = "ADMIN") {
    auto s = session();
    s->lDontSaveSession = true;
    return s->NewSession(Value(user));
  }

  // Members are destroyed in reverse order: the backend goes while the runtime and its scope still
  // exist, so this order must stay.
  host::Runtime rt_;
  host::RuntimeScope scope_{rt_};
  std::unique_ptr<testing::SessionBackend> backend_;
};

// Character fields can come back padded with blanks to their width; only trailing blanks are
// removed.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool isIdText(const std::string& id) {
  if (id.size() != 9) return false;
  // The cast is needed because isalnum is undefined for negative char values.
  for (char c : id)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

TEST_P(SessionTest, NewSessionWritesOneRecordWithFreshId) {
  auto s = session();
  std::string id = s->NewSession(Value("ADMIN"));
  EXPECT_TRUE(isIdText(id)) << id;
  EXPECT_EQ(s->GetSessionId(), id);
  EXPECT_EQ(backend_->rows(id), 1);
  EXPECT_EQ(backend_->stored(id, "hits").number(), 1);
  // A new session starts with equal first and last times and counts its creation as hit 1.
  Value first = backend_->stored(id, "firston"), last = backend_->stored(id, "laston");
  EXPECT_EQ(first.dateTime(), last.dateTime());
  EXPECT_NE(newSession(), id);
  // Long user ids are cut to the field's width.
  std::string other = newSession("a-user-name-longer-than-fifteen");
  auto check = session();
  check->lDontSaveSession = true;
  ASSERT_TRUE(check->LocateSession(Value(other)));
  EXPECT_EQ(check->GetUserId().substr(0, 15), "a-user-name-lon");
}

TEST_P(SessionTest, TimeoutBoundaryIsStrict) {
  std::string id = newSession();
  auto s = session();
  s->lDontSaveSession = true;
  // Five seconds inside the limit leave room for a slow run before the lookup.
  storeLaston(id, DateTime::now().addSeconds(-s->nSessionTimeout + 5));
  EXPECT_TRUE(s->LocateSession(Value(id)));
  // Time passing before the lookup only makes the session older, so this side of the boundary
  // needs no margin.
  storeLaston(id, DateTime::now().addSeconds(-s->nSessionTimeout));
  EXPECT_FALSE(s->LocateSession(Value(id))) << "exactly nSessionTimeout seconds old is not valid";
  EXPECT_EQ(s->GetSessionId(), "");
  // oData stays usable after the failure, so a caller can read fields without checking for a
  // record first.
  EXPECT_TRUE(s->oData);
  EXPECT_EQ(trimmed(s->GetUserId()), "") << "a failed lookup leaves a blank record";
}

TEST_P(SessionTest, ValidationCountsTheHitAndMovesLastonAtRelease) {
  std::string id = newSession();
  // Moving laston back 100 seconds makes the update at release visible: afterwards it must lie
  // within five seconds of now.
  storeLaston(id, DateTime::now().addSeconds(-100));
  {
    auto s = session();
    ASSERT_TRUE(s->IsValidSession(Value(id)));
  }  // released: saved
  EXPECT_EQ(backend_->stored(id, "hits").number(), 2);
  EXPECT_GE(backend_->stored(id, "laston").dateTime(), DateTime::now().addSeconds(-5));
  storeLaston(id, DateTime::now().addSeconds(-100));
  {
    auto s = session();
    ASSERT_TRUE(s->IsValidSession(Value(id)));
    // Setting the flag after validation is early enough, because the new hit and time are still
    // only in the object.
    s->lDontSaveSession = true;
  }
  EXPECT_EQ(backend_->stored(id, "hits").number(), 2) << "lDontSaveSession writes nothing";
  // The stored time is still about 100 seconds old; the limit of 90 leaves ten seconds for the run
  // itself.
  EXPECT_LT(backend_->stored(id, "laston").dateTime(), DateTime::now().addSeconds(-90));
  EXPECT_EQ(backend_->rows(id), 1);
}

TEST_P(SessionTest, AQueuedTouchNeitherRevivesAnEndedSessionNorHidesItsHit) {
  std::string id = newSession();
  {
    auto s = session();
    ASSERT_TRUE(s->IsValidSession(Value(id)));
  }  // released: its touch may be queued, not yet written
  {
    auto s = session();
    ASSERT_TRUE(s->IsValidSession(Value(id)));
    // Creation gave hit 1, the released object hit 2 and this validation hit 3. The third is never
    // saved, so the store shows 2 further down.
    EXPECT_EQ(s->GetField("hits").number(), 3) << "this process sees its own queued hit";
    s->lDontSaveSession = true;
  }
  {
    auto s = session();
    ASSERT_TRUE(s->EndSession(Value(id)));
  }  // released: the ended laston is written at once
  EXPECT_EQ(backend_->stored(id, "hits").number(), 2);  // written out before the table is read
  // This lookup has to follow the read of the store above. By then the queued touch has been
  // written and has had its chance to overwrite the ended laston.
  auto s = session();
  s->lDontSaveSession = true;
  EXPECT_FALSE(s->LocateSession(Value(id))) << "the touch did not bring the session back";
}

TEST_P(SessionTest, ForcedIdWithAndWithoutHeldSession) {
  {
    auto s = session();
    // No session is held here, so the forced id leads to a new record. It is used as given,
    // although shorter than a generated id.
    EXPECT_EQ(s->NewSession(Value("ADMIN"), Value("XYZ")), "XYZ");
  }
  EXPECT_EQ(backend_->rows("XYZ"), 1);
  EXPECT_EQ(backend_->stored("XYZ", "userid").str().substr(0, 5), "ADMIN");
  storeLaston("XYZ", DateTime::now().addSeconds(-100));
  {
    auto s = session();
    ASSERT_TRUE(s->IsValidSession(Value("XYZ")));
    // With XYZ already held, NewSession takes over the record in memory instead of adding one. The
    // new user reaches the store only when s is released.
    EXPECT_EQ(s->NewSession(Value("BOB"), Value("XYZ")), "XYZ");
    EXPECT_EQ(backend_->stored("XYZ", "userid").str().substr(0, 5), "ADMIN")
        << "nothing written before release";
  }
  EXPECT_EQ(backend_->rows("XYZ"), 1) << "taken over, not added";
  EXPECT_EQ(backend_->stored("XYZ", "userid").str().substr(0, 3), "BOB");
  EXPECT_GE(backend_->stored("XYZ", "laston").dateTime(), DateTime::now().addSeconds(-5));
  // A forced id longer than nine characters is cut for storage and lookup.
  {
    auto s = session();
    // Twelve characters are cut to nine, and the lookup below cuts its argument in the same way,
    // so the long form still finds the record.
    EXPECT_EQ(s->NewSession(Value(""), Value("ABCDEFGHIJKL")), "ABCDEFGHI");
  }
  auto s = session();
  s->lDontSaveSession = true;
  EXPECT_TRUE(s->LocateSession(Value("ABCDEFGHIJKL")));
}

TEST_P(SessionTest, EndSessionThenLookupFails) {
  std::string id = newSession();
  {
    auto s = session();
    EXPECT_TRUE(s->EndSession(Value(id)));
  }
  auto s = session();
  s->lDontSaveSession = true;
  // Ending a session makes it invalid but does not delete it, so the record is still counted
  // below.
  EXPECT_FALSE(s->IsValidSession(Value(id)));
  EXPECT_EQ(s->GetSessionId(), "");
  EXPECT_EQ(backend_->rows(id), 1) << "ending keeps the record";
  // Ending a session that does not exist holds a blank record and no id.
  auto t = session();
  t->EndSession(Value("nosuchid"));
  EXPECT_EQ(t->GetSessionId(), "");
}

TEST_P(SessionTest, SessionVariablesPersistInEntryFormat) {
  std::string id = newSession();
  {
    auto s = session();
    ASSERT_TRUE(s->IsValidSession(Value(id)));
    s->SetSessionVar("Color", Value("red"));
    s->SetSessionVar("n", Value(5));
    // Zero counts as empty, so no entry is written for count, while the 5 above is stored as text.
    s->SetSessionVar("count", Value(0));
  }
  EXPECT_EQ(backend_->stored(id, "vars").str(), "<color>red</color>\r<n>5</n>\r");
  auto s = session();
  ASSERT_TRUE(s->IsValidSession(Value(id)));
  // Names are stored in lower case and looked up without regard to case.
  EXPECT_EQ(s->GetSessionVar("COLOR"), "red");
  EXPECT_EQ(s->GetSessionVar("n"), "5");
  // Setting an empty value removes the entry, so the next save leaves only n.
  s->SetSessionVar("color", Value(""));
  EXPECT_EQ(s->GetSessionVar("color"), "");
  ASSERT_TRUE(s->Save());
  EXPECT_EQ(backend_->stored(id, "vars").str(), "<n>5</n>\r");
}

TEST_P(SessionTest, DeleteSessionAndTimeOutSessions) {
  std::string a = newSession(), b = newSession(), c = newSession();
  {
    auto s = session();
    s->DeleteSession();
  }
  EXPECT_EQ(backend_->rows(""), 3) << "an object holding no session deletes nothing";
  {
    auto s = session();
    s->DeleteSession(Value(c));
    EXPECT_EQ(trimmed(s->GetUserId()), "");
    EXPECT_FALSE(s->LocateSession(Value(c)));
  }
  EXPECT_EQ(backend_->rows(c), 0);
  storeLaston(a, DateTime::now().addSeconds(-61));
  storeLaston(b, DateTime::now().addSeconds(-30));
  auto s = session();
  // With two hours allowed by the object itself, both sessions would still be valid. The argument
  // of 60 seconds alone decides: 61 seconds idle is removed and 30 is kept, and the failed lookup
  // of a below means deleted, not merely expired.
  s->nSessionTimeout = 7200;
  EXPECT_TRUE(s->TimeOutSessions(Value(60)));
  EXPECT_EQ(backend_->rows(a), 0) << "idle for more than a minute";
  EXPECT_EQ(backend_->rows(b), 1);
  s->lDontSaveSession = true;
  EXPECT_FALSE(s->LocateSession(Value(a)));
  EXPECT_TRUE(s->LocateSession(Value(b)));
}

TEST_P(SessionTest, ValueThatDoesNotFitIsRefusedAndNothingIsLost) {
  std::string id = newSession();
  auto s = session();
  // Without the flag, release would try the refused save once more.
  s->lDontSaveSession = true;
  ASSERT_TRUE(s->LocateSession(Value(id)));
  // SetField takes the text without complaint; the mismatch with the numeric field shows only in
  // Save, which must leave the stored value at 1.
  s->SetField("hits", Value("many"));
  EXPECT_FALSE(s->Save());
  EXPECT_FALSE(s->lastError().empty());
  EXPECT_EQ(backend_->stored(id, "hits").number(), 1);
  EXPECT_EQ(backend_->rows(""), 1);
}

TEST_P(SessionTest, IdsWithQuotesAreDataNotSql) {
  std::string id = newSession();
  auto s = session();
  s->lDontSaveSession = true;
  // The ids carry quotes, a comment mark and a backslash. The second is exactly nine characters
  // long, so it reaches the store uncut.
  for (const char* hostile : {"x' OR '1'='1", "'; DELETE", "x\\' --"}) {
    EXPECT_FALSE(s->LocateSession(Value(hostile))) << hostile;
    s->DeleteSession(Value(hostile));
  }
  // The one real session must survive the deletes, which would not hold if an id were read as part
  // of the statement.
  EXPECT_EQ(backend_->rows(""), 1);
  EXPECT_TRUE(s->LocateSession(Value(id)));
}

// The parameter doubles as the test name suffix, so a new store name may contain only characters
// that googletest accepts in names.
INSTANTIATE_TEST_SUITE_P(Stores, SessionTest, ::testing::Values("table", "postgres"),
                         [](const auto& info) { return info.param; });

// The installer command, run twice on a database that already has the schema.
TEST(SessionSchemaCommand, InstallsAndCanRunAgain) {
  std::string why;
  if (!testing::PostgresBackend::available(why)) {
    if (host::testing::PostgresServer::findBinaries().empty()) GTEST_SKIP() << why;
    FAIL() << why;
  }
  // The command goes through a shell, so the quotes keep a connection string with blanks together
  // as one argument.
  std::string command = std::string(SESSION_SQL_COMMAND) + " \"" +
                        testing::PostgresBackend::server()->connectString() + "\" >/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(std::system(command.c_str()), 0);
  // A connection that cannot be made has to show in the exit status, which is all that a calling
  // script sees.
  std::string bad =
      std::string(SESSION_SQL_COMMAND) + " \"host=127.0.0.1 port=1 dbname=x\" 2>/dev/null";
  EXPECT_NE(std::system(bad.c_str()), 0);
}

// Table variant only: creation on first use, reindexing, exclusive use.
class SessionTableTest : public ::testing::Test {
 protected:
  void SetUp() override { rt_.settings().deleted = true; }
  host::Runtime rt_;
  host::RuntimeScope scope_{rt_};
  testing::TableBackend backend_;
};

TEST_F(SessionTableTest, FirstUseCreatesTheTableWithItsTags) {
  std::string file = backend_.dir() + "/qxSession.db";
  ASSERT_FALSE(std::filesystem::exists(file));
  auto s = backend_.make();
  s->lDontSaveSession = true;
  // A lookup that finds nothing is enough to create the table; no session has to be stored first.
  EXPECT_FALSE(s->LocateSession(Value("abc")));
  ASSERT_TRUE(std::filesystem::exists(file));
  host::data::Cursor* c = backend_.table();
  ASSERT_TRUE(c);
  std::vector<std::string> tags;
  for (const auto& t : c->tags()) tags.push_back(t.name);
  EXPECT_EQ(tags, (std::vector<std::string>{"SESSIONID", "LASTON"}));
  sqlite3_stmt* st = nullptr;
  // The table is an SQLite file, so the index is checked in its catalogue. It is not among the
  // tags, which list only SESSIONID and LASTON.
  ASSERT_EQ(sqlite3_prepare_v2(c->db(), "SELECT sql FROM sqlite_master WHERE name = 'qx_deleted'",
                               -1, &st, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW) << "the index on the deleted mark";
  EXPECT_NE(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))).find("_deleted"),
            std::string::npos);
  sqlite3_finalize(st);
  EXPECT_FALSE(c->exclusive()) << "left open shared";
  EXPECT_EQ(c->fields().size(), 8u);
}

TEST_F(SessionTableTest, ReindexPurgesPacksAndNeedsExclusiveUse) {
  auto s = backend_.make();
  s->lDontSaveSession = true;
  std::string old = s->NewSession(Value("A"));
  std::string recent = s->NewSession(Value("B"));
  auto t = backend_.make();
  t->lDontSaveSession = true;
  ASSERT_TRUE(t->LocateSession(Value(old)));
  // Three days back puts this session before today's cutoff, while the other one, just made, stays
  // after it.
  t->SetField("laston", Value(DateTime::now().addSeconds(-3 * 86400)));
  ASSERT_TRUE(t->Save());
  EXPECT_TRUE(s->Reindex(Value(host::Date::today())));
  EXPECT_EQ(backend_.rows(""), 1);
  // rows skips records marked as deleted, so only the record count shows that the old one has left
  // the table.
  EXPECT_EQ(backend_.table()->recordCount(), 1) << "packed";
  EXPECT_TRUE(s->LocateSession(Value(recent)));

  // Another process (here: another runtime's handle) has the table open: refused, nothing purged.
  host::Runtime other;
  {
    host::RuntimeScope scope(other);
    auto peer = backend_.make();
    peer->lDontSaveSession = true;
    ASSERT_TRUE(peer->LocateSession(Value(recent)));
  }
  // The cutoff lies two days ahead and covers the recent session too. A purge that ran before
  // exclusive use was obtained would therefore leave no rows.
  EXPECT_FALSE(s->Reindex(Value(host::Date::today().addDays(2))));
  EXPECT_EQ(backend_.rows(""), 1);
  EXPECT_TRUE(s->LocateSession(Value(recent))) << "reopened shared after the refusal";
}

// A reindex whose writes stop part way (a file-size limit, as a nearly full disk) fails and
// leaves the sessions findable: the table keeps its tags whichever step was refused.
TEST_F(SessionTableTest, AReindexThatCannotWriteLeavesTheSessionsFindable) {
  auto s = backend_.make();
  s->lDontSaveSession = true;
  std::string last;
  // The many records make the table large enough for its pack to run into the child's file-size
  // limit.
  for (int i = 0; i < 2000; ++i) last = s->NewSession(Value("U" + std::to_string(i)));
  ASSERT_FALSE(last.empty());
  // Closed here, the table's log goes with the last connection: the child's log starts from
  // nothing, so the small writes of a reindex fit under the limit and the pack's do not.
  SessionTouches::forProcess().flush();
  host::data::dataSession(rt_).close("qxSession");
  ASSERT_FALSE(std::filesystem::exists(backend_.dir() + "/qxSession.db-wal"));
  // The table is closed before the fork because an SQLite connection must not be carried into a
  // child process. The limit is set in the child alone, so the parent can go on to check the table
  // normally.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal ends the process; ignored, it lets the write fail with an error that
    // Reindex has to handle.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = 256 * 1024;
    // Status 90 marks a limit that could not be set. Otherwise the result is turned round: 0 means
    // that Reindex failed as intended, 1 that it succeeded. _exit also skips the destructors and
    // exit handlers inherited from the parent.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(90);
    ::_exit(s->Reindex(Value(host::Date::today())) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the reindex was refused";
  auto after = backend_.make();
  after->lDontSaveSession = true;
  // The last session made stands for the rest: it must be found in the table that the failed
  // attempt left behind.
  EXPECT_TRUE(after->LocateSession(Value(last))) << after->lastError();
  std::vector<std::string> tags;
  for (const auto& t : backend_.table()->tags()) tags.push_back(t.name);
  EXPECT_EQ(tags, (std::vector<std::string>{"SESSIONID", "LASTON"}));
}

// The save goes first to the record its lookup found: after a pack has renumbered the records,
// that number belongs to another session, which must be left alone.
TEST_F(SessionTableTest, SaveAfterRecordsWereRenumberedWritesItsOwnSession) {
  auto maker = backend_.make();
  maker->lDontSaveSession = true;
  std::string first = maker->NewSession(Value("P"));
  std::string mine = maker->NewSession(Value("A"));
  std::string other = maker->NewSession(Value("B"));
  auto s = backend_.make();
  s->lDontSaveSession = true;
  // The sessions were added as records 1, 2 and 3, so s remembers record 2. Once the first is
  // deleted and packed away, mine is record 1 and record 2 belongs to other.
  ASSERT_TRUE(s->IsValidSession(Value(mine)));
  maker->DeleteSession(Value(first));
  ASSERT_TRUE(maker->Reindex());
  s->SetSessionVar("color", Value("red"));
  // Save has to notice that the remembered record now carries another id and find its own again.
  // The checks below look at both sessions, as writing to the old number would damage other.
  ASSERT_TRUE(s->Save()) << s->lastError();
  EXPECT_EQ(backend_.rows(mine), 1);
  EXPECT_EQ(backend_.rows(other), 1);
  EXPECT_EQ(backend_.stored(mine, "vars").str(), "<color>red</color>\r");
  EXPECT_EQ(backend_.stored(other, "vars").str(), "");
  EXPECT_EQ(backend_.stored(other, "userid").str().substr(0, 1), "B");
}

}  // namespace
}  // namespace process
