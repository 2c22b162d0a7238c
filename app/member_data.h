// RostaviaApp's member data: the business objects of the member and phones tables and the two
// member queries.
//
// Passwords are never stored in the clear: cPassword holds a yescrypt hash of the trimmed,
// upper-cased password, which keeps the comparison case-insensitive. Saving a member whose
// cPassword holds a plain value stores its hash.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/core/object.h"
#include "host/data/business_object.h"
#include "host/data/field.h"

namespace app {

class DRAVBusiness : public host::data::qxBusiness {
  HOST_CLASS(DRAVBusiness, host::data::qxBusiness)
};

class DRAV_Work : public DRAVBusiness {
  HOST_CLASS(DRAV_Work, DRAVBusiness)
 public:
  // Creates the table file with fields, the key's tag and further tags (name, expression)
  // when it does not exist yet; an existing one gets the further tags it lacks. On a database
  // (cSQLConnectString) the schema is installed apart (memberSqlSchema) and nothing is done.
  bool EnsureTable(const host::data::FieldList& fields, const std::string& keyTag,
                   const std::vector<std::pair<std::string, std::string>>& tags = {});

 private:
  static void addMissingTags(const std::string& path,
                             const std::vector<std::pair<std::string, std::string>>& tags);

  std::string ensured_;  // the table file last ensured (cDataPath + cFileName as given then)
};

// The SQL form of the member and phones tables (their schema on a database server) and the
// function alltrim that the member queries use there as on the table files.
std::vector<std::string> memberSqlSchema();

class DRAV_Member : public DRAV_Work {
  HOST_CLASS(DRAV_Member, DRAV_Work)
 public:
  DRAV_Member();
  static const host::data::FieldList& fields();  // made once: every query asks
  // Creates the member table below cDataPath when it does not exist, with tags on the
  // upper-cased names that the member search's ranges use.
  bool CreateTable() { return EnsureTable(fields(), "PK", nameTags()); }
  static const std::vector<std::pair<std::string, std::string>>& nameTags() {
    static const std::vector<std::pair<std::string, std::string>> tags{{"FNAME", "UPPER(M_FNAME)"},
                                                                       {"LNAME", "UPPER(M_LNAME)"}};
    return tags;
  }

  // The member search: PK, m_FName, m_LName, m_Joined, m_LastUpdated of members whose names
  // begin with the given ones (literal text, without regard to case); nobody when both are
  // blank. Order: a comma list of result columns with ASC/DESC, else the last name. Returns
  // the row count (-1 on failure); the cursor is left current. A city, when given, narrows the
  // search to the members of that city (trimmed, without regard to case) and counts as a
  // search on its own.
  int64_t QueryByParameters(const std::string& tcTargetCursor, const std::string& tcFName,
                            const std::string& tcLName, const std::string& tcOrder,
                            const std::string& tcCity = {});
  // The cities with members and how many each has: M_CITY, MEMBERS, by city (spellings that
  // differ only in case and blanks are one city); members without a city are left out. Returns the
  // row count (-1 on failure); the cursor is left current.
  int64_t QueryCities(const std::string& tcTargetCursor);
  // The log-in lookup: every column of the member whose trimmed user id equals the given one
  // (without regard to case) and whose password hash verifies the trimmed, upper-cased password.
  int64_t QueryUserByIdAndPassword(const std::string& tcTargetCursor, const std::string& tcUserID,
                                   const std::string& tcPwd);
  // Saves oData, first replacing a plain password by its hash.
  bool Save();
  // Sets the password of the member with that user id; false when there is none.
  bool SetPassword(const std::string& userId, const std::string& password);

 protected:
  const host::data::FieldList* recordFields() const override { return &fields(); }
};

class DRAV_Phones : public DRAV_Work {
  HOST_CLASS(DRAV_Phones, DRAV_Work)
 public:
  DRAV_Phones();
  static const host::data::FieldList& fields();  // made once: every query asks
  bool CreateTable() { return EnsureTable(fields(), "PK"); }

 protected:
  const host::data::FieldList* recordFields() const override { return &fields(); }
};

// A yescrypt hash of the trimmed, upper-cased password; empty if hashing fails.
std::string hashPassword(const std::string& password);
// A stored value that is no hash is checked against a stand-in hash and never matches.
bool verifyPassword(const std::string& password, const std::string& hash);
// Checks the password against a hash no password matches: the work of a wrong password, for
// a log-in whose user id has no password.
void checkStandInPassword(const std::string& password);
// Password hashes computed by this process so far.
uint64_t passwordChecksMade();
bool isPasswordHash(const std::string& text);

void registerMemberClasses();

}  // namespace app
