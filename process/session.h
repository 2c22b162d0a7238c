// qxSession: sessions kept in one free table that every server process of the application
// shares, and their session variables.
//
// A session is valid while a record with its id has a laston later than now minus
// nSessionTimeout seconds; ending a session only moves laston into the past. Changes made in
// memory (validation, take-over, variables, field setters) reach the table with Save, which the
// object runs by itself on its last release unless lDontSaveSession is set or it holds no id.
//
// Every lookup positions the table afresh, so it sees what other processes committed. A save
// takes the record lock for its read-modify-write only (never for the request); two requests
// saving the same session both write, and the later save wins.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/object.h"
#include "host/core/value.h"
#include "host/data/field.h"

namespace host::data {
class Cursor;
}

namespace process {

// The eight fields of a session record, in table order.
const host::data::FieldList& sessionFields();
// A record object with every session field blank.
host::Ref<host::Object> blankSessionRecord();

class qxSession : public host::Custom {
  HOST_CLASS(qxSession, host::Custom)
 public:
  static constexpr std::string_view kAlias = "qxSession";
  static constexpr int kIdWidth = 9;
  static constexpr int kUserIdWidth = 15;

  std::string cDataPath = "./";
  std::string cTableName = "qxSession";
  bool lNoFileCheck = false;
  int nSessionTimeout = 1800;
  host::Ref<host::Object> oRequest;
  std::string cSessionId;
  host::Ref<host::Object> oData;
  bool lDontSaveSession = false;

  // Loads the session and, when valid, moves its in-memory laston to now and counts the hit.
  bool IsValidSession(const host::Value& id);
  // Loads the valid session with id (not a text: cSessionId); otherwise a blank record, no id.
  virtual bool LocateSession(const host::Value& id = {});
  // Creates a session and saves it, or with a forced id takes over the valid session held.
  std::string NewSession(const host::Value& userId = {}, const host::Value& forcedId = {});
  virtual bool EndSession(const host::Value& id = {});
  virtual void DeleteSession(const host::Value& id = {});
  virtual bool Save();

  void SetSessionVar(const std::string& name, const host::Value& value);
  std::string GetSessionVar(const std::string& name) const;
  std::string GetSessionId() const { return cSessionId; }
  void SetSessionId(const std::string& id);
  std::string GetUserId() const;
  void SetUserId(const std::string& userId);
  host::Value GetField(const std::string& name) const;
  void SetField(const std::string& name, const host::Value& value);

  // The held session's form token (the session variable kFormTokenVar): drawn from the random
  // source the first time a page asks for it, so a session whose pages post nothing holds none.
  // Empty when no session is held.
  std::string FormToken();
  // Whether token is the held session's form token (compared in constant time).
  bool IsFormToken(std::string_view token) const;
  static constexpr std::string_view kFormTokenVar = "vxformtoken";
  static constexpr int kFormTokenLength = 22;  // about 131 bits of letters and digits

  // The sessions valid now (-1 when the table cannot be read).
  int64_t LiveSessions();
  // Deletes the sessions idle longer than seconds (not a number: nSessionTimeout).
  virtual bool TimeOutSessions(const host::Value& seconds = {});
  // Exclusive use: purge records older than purgeBefore (a date or date-time), pack, rebuild the
  // three tags, reopen shared. False when another process has the table open.
  virtual bool Reindex(const host::Value& purgeBefore = {});
  virtual void CreateTable();

  void Destroy() override;

  // The last table or SQL error, for callers that want to say why something returned false.
  const std::string& lastError() const { return lastError_; }
  // Forgets the last error, so that a caller can tell whether the next operation failed.
  void clearError() { lastError_.clear(); }

 protected:
  // Opens the table if needed (creating it with its tags when missing) and selects it.
  virtual bool OpenTable();
  // now minus nSessionTimeout seconds.
  host::DateTime cutoff() const;
  // The id cut and padded to the stored width.
  static std::string storedId(std::string_view id);
  // Positions the table on the valid record of id; false when there is none (or on error).
  bool seekValid(const std::string& paddedId);
  host::data::Cursor* table() const;
  // Whether any stored record, valid or not, has the (padded) id.
  virtual bool idInUse(const std::string& paddedId);
  void setError(const std::string& message) { lastError_ = message; }
  // Makes the record object the one held, converting record fields read from a cursor.
  void holdBlank();

  std::string cPreviousSessionId;

 private:
  // Whether the cursor's current record is the valid session of the (padded) id.
  bool holdsValidRecord(const std::string& paddedId);
  // Writes what this request changed since the held record was read, in one guarded statement;
  // false when the record is no longer the id's valid one (nothing written then).
  bool writeChanges(const std::string& paddedId,
                    const std::vector<std::pair<int, host::Value>>& values, bool& written,
                    host::Error& err);
  void holdStoredValues();
  // Overwrites the valid record of the id with the (fitted) values, or appends one.
  bool writeRecord(const std::string& paddedId,
                   const std::vector<std::pair<int, host::Value>>& values, host::Error& err);

  bool creating_ = false;
  // The record the last lookup or save found for heldStoredId_: where the next save looks first.
  int64_t heldRecno_ = 0;
  std::string heldStoredId_;
  // The held record's fields as they were stored when it was read or last written.
  std::vector<host::Value> heldValues_;
  std::string lastError_;
};

// The session-variable entries of vars: "<name>value</name>" + CR each, names lower case.
std::string sessionVarValue(std::string_view vars, std::string_view name);
std::string setSessionVarEntry(std::string_view vars, std::string_view name,
                               const host::Value& value);

}  // namespace process
