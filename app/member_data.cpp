// Member and phones business objects and the member queries.
#include "app/member_data.h"

#include <crypt.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/data/data_errors.h"
#include "host/data/sql_schema.h"
#include "host/sys/path.h"
#include "host/sys/system.h"
#include "host/sys/unique_name.h"

namespace app {
namespace {

using host::Type;
using host::Value;
using host::data::FieldDef;

// The five columns of the member search, as the query names them.
const char* const kResultColumns[] = {"PK", "M_FNAME", "M_LNAME", "M_JOINED", "M_LASTUPDATED"};

// The order clause from the caller's text: only result column names with ASC or DESC, in a
// comma list; anything else sorts by last name. Nothing of the text reaches the SQL but the
// whitelisted names and keywords. Rows equal in the order keep the order of their keys, so that
// every back end lists them alike.
std::string orderClause(std::string_view order);

std::string orderColumns(std::string_view order) {
  const std::string fallback = "M_LNAME";
  std::string out;
  size_t start = 0;
  if (host::trim(order).empty()) return fallback;
  while (start <= order.size()) {
    size_t comma = order.find(',', start);
    if (comma == std::string_view::npos) comma = order.size();
    std::string item = host::upper(host::trim(order.substr(start, comma - start)));
    start = comma + 1;
    std::string name = item, direction;
    if (size_t space = item.find(' '); space != std::string::npos) {
      name = item.substr(0, space);
      direction = std::string(host::trim(std::string_view(item).substr(space + 1)));
    }
    bool known = false;
    for (const char* c : kResultColumns) known = known || name == c;
    if (!known || (!direction.empty() && direction != "ASC" && direction != "DESC"))
      return fallback;
    out += (out.empty() ? "" : ", ") + name + (direction.empty() ? "" : " " + direction);
    if (comma == order.size()) break;
  }
  return out.empty() ? fallback : out;
}

std::string orderClause(std::string_view order) {
  std::string columns = orderColumns(order);
  bool byKey =
      columns == "PK" || columns.rfind("PK ", 0) == 0 || columns.find(", PK") != std::string::npos;
  return byKey ? columns : columns + ", PK";
}

// The least text above every text that begins with prefix, in byte order: empty when there is
// none.
std::string successor(std::string prefix) {
  while (!prefix.empty()) {
    unsigned char last = static_cast<unsigned char>(prefix.back());
    prefix.pop_back();
    if (last != 0xFF) return prefix + char(last + 1);
  }
  return prefix;
}

// Whether text is well-formed UTF-8.
bool wholeCharacters(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

std::string normalisedPassword(const std::string& password) {
  return host::upper(host::trim(password));
}

}  // namespace

std::string hashPassword(const std::string& password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt)) return {};
  struct crypt_data data;
  std::memset(&data, 0, sizeof data);
  const char* hash = crypt_r(normalisedPassword(password).c_str(), salt, &data);
  if (!hash || hash[0] == '*') return {};
  return hash;
}

namespace {

std::atomic<uint64_t> passwordChecks{0};

// The hash of a password nobody knows, made once: a log-in whose user id has no password to
// check against checks this one, so it takes as long as one with a wrong password and the
// answer's timing does not tell which user ids exist.
const std::string& standInHash() {
  static const std::string hash = hashPassword(host::sys::randomId(20));
  return hash;
}

bool sameHash(const std::string& password, const std::string& stored) {
  passwordChecks.fetch_add(1, std::memory_order_relaxed);
  struct crypt_data data;
  std::memset(&data, 0, sizeof data);
  const char* again = crypt_r(normalisedPassword(password).c_str(), stored.c_str(), &data);
  return again && again[0] != '*' && stored == again;
}

}  // namespace

bool verifyPassword(const std::string& password, const std::string& hash) {
  std::string stored(host::trim(hash));
  if (!isPasswordHash(stored)) {
    checkStandInPassword(password);
    return false;
  }
  return sameHash(password, stored);
}

void checkStandInPassword(const std::string& password) {
  const std::string& standIn = standInHash();
  if (!standIn.empty()) sameHash(password, standIn);
}

uint64_t passwordChecksMade() { return passwordChecks.load(std::memory_order_relaxed); }

bool isPasswordHash(const std::string& text) {
  std::string_view t = host::trim(text);
  return t.size() > 20 && t.substr(0, 3) == "$y$";
}

void DRAV_Work::addMissingTags(const std::string& path,
                               const std::vector<std::pair<std::string, std::string>>& tags) {
  // Once a process: tables made before a tag was added to their definition get it the first
  // time they are used. Each tag is made in a transaction of its own, so processes doing it at
  // once only repeat each other's work; a failure leaves the table as it was (it is slower, not
  // wrong, without the index) and is tried again on the next use.
  static std::mutex mu;
  static std::set<std::string> checked;
  std::lock_guard lock(mu);
  if (tags.empty() || checked.count(path)) return;
  host::Error err;
  auto c = host::data::Cursor::open(path, {}, host::Runtime::current(), err);
  if (!c) return;
  for (const auto& [name, expression] : tags) {
    bool present = std::any_of(c->tags().begin(), c->tags().end(), [&](const auto& t) {
      return host::upper(t.name) == host::upper(name);
    });
    if (!present && !c->createTag(name, expression, err)) return;
  }
  checked.insert(path);
}

bool DRAV_Work::EnsureTable(const host::data::FieldList& fieldList, const std::string& keyTag,
                            const std::vector<std::pair<std::string, std::string>>& tags) {
  // Every query asks: while the table ensured last is open here, it exists, and the disk (a
  // path resolved without regard to case) need not be asked again.
  if (usesSql()) return true;
  if (!ensured_.empty() && ensured_ == cDataPath + cFileName && table()) return true;
  std::string path = host::data::Cursor::tableFileName(cDataPath + cFileName);
  if (host::sys::fileExists(path)) {
    addMissingTags(path, tags);
    ensured_ = cDataPath + cFileName;
    return true;
  }
  host::sys::makeDirectories(host::sys::justPath(path));
  host::Runtime* rt = host::Runtime::current();
  host::Error err;
  auto created = host::data::Cursor::create(cDataPath + cFileName, fieldList, rt, err);
  if (!created) return err.number == host::data::kErrFileExists || fail(err);
  if (!keyTag.empty() && !created->createTag(keyTag, keyTag, err)) return fail(err);
  for (const auto& [name, expression] : tags)
    if (!created->createTag(name, expression, err)) return fail(err);
  return true;
}

DRAV_Member::DRAV_Member() {
  cAlias = "member";
  cDataPath = "./data/";
  cFileName = "member";
}

const host::data::FieldList& DRAV_Member::fields() {
  static const host::data::FieldList list{
      FieldDef{"PK", Type::Numeric, 8, 0, false},
      FieldDef{"M_FNAME", Type::Character, 30, 0, false},
      FieldDef{"M_LNAME", Type::Character, 30, 0, false},
      FieldDef{"M_JOINED", Type::Date, 8, 0, false},
      FieldDef{"M_LASTUPDATED", Type::DateTime, 8, 0, false},
      FieldDef{"CUSERID", Type::Character, 20, 0, false},
      FieldDef{"CPASSWORD", Type::Character, 100, 0, false},
      FieldDef{"M_EMAIL", Type::Character, 60, 0, false},
      FieldDef{"M_PHONE", Type::Character, 25, 0, false},
      FieldDef{"M_STREET", Type::Character, 60, 0, false},
      FieldDef{"M_CITY", Type::Character, 40, 0, false},
      FieldDef{"M_POSTCODE", Type::Character, 12, 0, false},
      FieldDef{"M_NOTES", Type::Memo, 4, 0, false},
  };
  return list;
}

int64_t DRAV_Member::QueryByParameters(const std::string& tcTargetCursor,
                                       const std::string& tcFName, const std::string& tcLName,
                                       const std::string& tcOrder, const std::string& tcCity) {
  if (!EnsureTable(fields(), "PK", nameTags())) return -1;
  std::string first = host::upper(host::trim(tcFName)), last = host::upper(host::trim(tcLName));
  const std::string city = host::upper(host::trim(tcCity));
  std::string where;
  std::vector<Value> params;
  if (first.empty() && last.empty() && city.empty()) {
    where = "1 = 0";  // a search without any name finds nobody, but keeps the columns
  } else {
    // Names beginning with the text without regard to case: the range [TEXT, next) of the
    // upper-cased names, which the name tags' indexes answer. A literal test (no wildcards)
    // with no plan that depends on the text, as a LIKE pattern would have.
    auto prefixTest = [&](const char* column, const std::string& text) {
      if (usesSql()) {
        // A database keeps only whole characters, so the byte after a prefix may not be one
        // (a bound past "п" ends in a stray byte): from the prefix on, as far as names begin
        // with it. Text that is no whole characters begins no name.
        if (!wholeCharacters(text))
          return void(where += (where.empty() ? "" : " AND ") + std::string("1 = 0"));
        params.emplace_back(text);
        std::string n = std::to_string(params.size());
        where += (where.empty() ? "" : " AND ") + std::string("upper(") + column + ") >= ?" + n +
                 " AND starts_with(upper(" + column + "), ?" + n + ")";
        return;
      }
      std::string to = successor(text);
      params.emplace_back(text);
      where += (where.empty() ? "" : " AND ") + std::string("upper(") + column + ") >= ?" +
               std::to_string(params.size());
      if (to.empty()) return;
      params.emplace_back(to);
      where += std::string(" AND upper(") + column + ") < ?" + std::to_string(params.size());
    };
    if (!first.empty()) prefixTest("M_FNAME", first);
    if (!last.empty()) prefixTest("M_LNAME", last);
    if (!city.empty() && usesSql() && !wholeCharacters(city)) {
      where += (where.empty() ? "" : " AND ") + std::string("1 = 0");
    } else if (!city.empty()) {
      params.emplace_back(city);
      where += (where.empty() ? "" : " AND ") + std::string("upper(alltrim(M_CITY)) = ?") +
               std::to_string(params.size());
    }
  }
  std::string sql = "SELECT PK, M_FNAME, M_LNAME, M_JOINED, M_LASTUPDATED FROM " + cAlias +
                    " WHERE " + where + " ORDER BY " + orderClause(tcOrder);
  return Query(sql, tcTargetCursor, params);
}

int64_t DRAV_Member::QueryCities(const std::string& tcTargetCursor) {
  if (!EnsureTable(fields(), "PK", nameTags())) return -1;
  // One row per city whatever its spelling's case and blanks; the first spelling names it.
  return Query("SELECT MIN(M_CITY) AS M_CITY, COUNT(*) AS MEMBERS FROM " + cAlias +
                   " WHERE alltrim(M_CITY) <> '' GROUP BY upper(alltrim(M_CITY))"
                   " ORDER BY upper(alltrim(M_CITY))",
               tcTargetCursor);
}

int64_t DRAV_Member::QueryUserByIdAndPassword(const std::string& tcTargetCursor,
                                              const std::string& tcUserID,
                                              const std::string& tcPwd) {
  if (!EnsureTable(fields(), "PK", nameTags())) return -1;
  std::string user = host::upper(host::trim(tcUserID));
  if (usesSql() && !wholeCharacters(user)) user.clear();  // no user id is such bytes
  // Candidates by user id (an exact comparison of bound values), then the hash decides.
  int64_t n = Query("SELECT PK, CPASSWORD FROM " + cAlias + " WHERE upper(alltrim(CUSERID)) = ?",
                    tcTargetCursor, {Value(user)});
  if (n < 0) return -1;
  std::vector<Value> verified;
  const bool withPassword = !host::trim(tcPwd).empty();
  bool checked = false;
  if (host::data::Cursor* c = session()->current()) {
    host::Error err;
    for (c->goTop(err); !c->eof(); c->skip(1, err)) {
      Value pk, hash;
      c->field("PK", pk, err);
      c->field("CPASSWORD", hash, err);
      if (!withPassword) continue;
      checked = true;
      if (verifyPassword(tcPwd, hash.isText() ? hash.str() : std::string())) verified.push_back(pk);
    }
  }
  // An unknown user id costs a hash as well.
  if (withPassword && !checked) checkStandInPassword(tcPwd);
  std::string in = verified.empty() ? "1 = 0" : "PK IN (";
  for (size_t i = 0; i < verified.size(); ++i) in += (i ? ", ?" : "?");
  if (!verified.empty()) in += ")";
  return Query("SELECT * FROM " + cAlias + " WHERE " + in, tcTargetCursor, verified);
}

bool DRAV_Member::Save() {
  if (host::Ref<host::Object> data = oData.object()) {
    Value pwd;
    if (data->getProperty("CPASSWORD", pwd) && pwd.isText() && !host::trim(pwd.str()).empty() &&
        !isPasswordHash(pwd.str())) {
      std::string hash = hashPassword(pwd.str());
      if (hash.empty())
        return fail(host::makeError(host::kErrInvalidArgument, "the password cannot be hashed"));
      data->setProperty("CPASSWORD", Value(hash));
    }
  }
  if (!EnsureTable(fields(), "PK", nameTags())) return false;
  return qxBusiness::Save();
}

bool DRAV_Member::SetPassword(const std::string& userId, const std::string& password) {
  if (!EnsureTable(fields(), "PK", nameTags()) || !Open()) return false;
  if (usesSql()) {
    // The first member by key with that user id, as on the table.
    std::string user = host::upper(host::trim(userId));
    if (Query("SELECT PK FROM " + cAlias + " WHERE upper(alltrim(CUSERID)) = ? ORDER BY PK",
              "c_passwd", {Value(user)}) < 0)
      return false;
    host::data::Cursor* found = session()->find("c_passwd");
    host::Error err;
    if (found && found->goTop(err) && !found->eof()) {
      Value pk = found->field(0);
      session()->close("c_passwd");
      std::string hash = hashPassword(password);
      if (hash.empty())
        return fail(host::makeError(host::kErrInvalidArgument, "the password cannot be hashed"));
      return sqlRun("UPDATE " + sqlTable() + " SET cpassword = ? WHERE pk = ?", "",
                    {Value(hash), pk});
    }
    session()->close("c_passwd");
    cErrorMsg = "No member has the user id " + userId + ".";
    lError = true;
    return false;
  }
  host::data::Cursor* c = table();
  host::Error err;
  std::string user = host::upper(host::trim(userId));
  for (c->goTop(err); !c->eof(); c->skip(1, err)) {
    Value id;
    c->field("CUSERID", id, err);
    if (!id.isText() || host::upper(host::trim(id.str())) != user) continue;
    std::string hash = hashPassword(password);
    if (hash.empty())
      return fail(host::makeError(host::kErrInvalidArgument, "the password cannot be hashed"));
    return c->replace("CPASSWORD", Value(hash), err) || fail(err);
  }
  cErrorMsg = "No member has the user id " + userId + ".";
  lError = true;
  return false;
}

DRAV_Phones::DRAV_Phones() {
  cAlias = "phones";
  cDataPath = "./data/";
  cFileName = "phones";
}

const host::data::FieldList& DRAV_Phones::fields() {
  static const host::data::FieldList list{
      FieldDef{"PK", Type::Numeric, 8, 0, false},
      FieldDef{"MEMBER_PK", Type::Numeric, 8, 0, false},
      FieldDef{"P_TYPE", Type::Character, 10, 0, false},
      FieldDef{"P_NUMBER", Type::Character, 25, 0, false},
  };
  return list;
}

std::vector<std::string> memberSqlSchema() {
  std::vector<std::string> out =
      host::data::sqlTableSchema("member", DRAV_Member::fields(), "PK", DRAV_Member::nameTags());
  for (auto& s : host::data::sqlTableSchema("phones", DRAV_Phones::fields(), "PK"))
    out.push_back(std::move(s));
  // The table engine's ALLTRIM: blanks off both ends.
  out.push_back(
      "CREATE OR REPLACE FUNCTION alltrim(text) RETURNS text LANGUAGE sql IMMUTABLE STRICT"
      " AS 'SELECT btrim($1)'");
  return out;
}

HOST_DEFINE_CLASS(DRAVBusiness, "DRAVBusiness")
void DRAVBusiness::describe(host::ClassBuilder<DRAVBusiness>&) {}

HOST_DEFINE_CLASS(DRAV_Work, "DRAV_Work")
void DRAV_Work::describe(host::ClassBuilder<DRAV_Work>&) {}

HOST_DEFINE_CLASS(DRAV_Member, "DRAV_Member")
void DRAV_Member::describe(host::ClassBuilder<DRAV_Member>& c) {
  c.method("QueryByParameters", &DRAV_Member::QueryByParameters)
      .method("QueryUserByIdAndPassword", &DRAV_Member::QueryUserByIdAndPassword)
      .method("QueryCities", &DRAV_Member::QueryCities)
      .method("Save", &DRAV_Member::Save)
      .method("SetPassword", &DRAV_Member::SetPassword)
      .method("CreateTable", &DRAV_Member::CreateTable);
}

HOST_DEFINE_CLASS(DRAV_Phones, "DRAV_Phones")
void DRAV_Phones::describe(host::ClassBuilder<DRAV_Phones>& c) {
  c.method("CreateTable", &DRAV_Phones::CreateTable);
}

void registerMemberClasses() {
  auto& t = host::ClassTable::global();
  t.add<DRAVBusiness>();
  t.add<DRAV_Work>();
  t.add<DRAV_Member>();
  t.add<DRAV_Phones>();
}

}  // namespace app
