// qxAsyncWebRequest: a queue of events (units of work a page submits and a worker carries out
// later) in one free table that every server process and worker shares.
//
// An event waits while its STARTED and COMPLETED fields are empty; GetNextEvent takes the next
// waiting event of a type (highest PRIORITY first, then the earliest SUBMITTED) and marks it
// started in one conditional write, so of any number of takers in any number of processes
// exactly one gets it. Named properties live in the PROPERTIES memo as a qxXMLState block.
//
// Expiry: EXPIRE is in seconds from SUBMITTED (0: never). An expired waiting event is never
// taken; the taker that meets it marks it completed with status "expired".
//
// Takers hold a claim on each event they took (a lock on the record's byte of the side file
// NAME.claims) until they complete it or are closed. The claim goes with the process, so
// an event left started by a worker that died (SIGKILL, crash) has no claim: GetNextEvent offers
// it again, before any waiting event, and counts the take in CHKCOUNTER. A started event that was
// cancelled meanwhile is marked completed instead.
//
// Status texts: "waiting", "started", "completed", "failed", "cancelled", "expired".
#pragma once

#include <memory>
#include <set>
#include <string>

#include "host/core/date.h"
#include "host/core/object.h"
#include "host/core/ref.h"
#include "host/core/value.h"
#include "host/data/field.h"

namespace host::data {
class Cursor;
class LockFile;
}  // namespace host::data

namespace services {

// The fields of the event table, in table order.
const host::data::FieldList& asyncEventFields();

class qxAsyncWebRequest : public host::Custom {
  HOST_CLASS(qxAsyncWebRequest, host::Custom)
 public:
  qxAsyncWebRequest();
  ~qxAsyncWebRequest() override;

  std::string cFileName = "qxAsyncWebRequest";
  std::string cDataPath;
  std::string cAlias = "qxAsyncWebRequest";
  std::string cID;
  host::Ref<host::Object> oEvent;
  int nSQLMode = 1;
  bool lError = false;
  std::string cErrorMsg;
  int nDefaultExpire = 900;

  virtual bool Open();
  virtual void Close();
  // Rebuilds the index tags (deleted records stay: claims are by record number).
  virtual bool Reindex();
  virtual bool LoadEvent(const host::Value& id);
  virtual bool SaveEvent();
  virtual void DeleteEvent(const host::Value& id);
  virtual bool GetNextEvent(const host::Value& type = {});
  void SetProperty(const std::string& name, const host::Value& value);
  host::Value GetProperty(const std::string& name);

  // Adds a waiting event; its id, or empty text with the error set. expire omitted: the
  // default; priority omitted: 0. The event is also left in oEvent.
  std::string SubmitEvent(const host::Value& title, const host::Value& type,
                          const host::Value& input, const host::Value& priority = {},
                          const host::Value& expire = {}, const host::Value& userName = {});
  // The event's status text (loading it into oEvent, whose RETURNDATA holds the result once it
  // is done); empty text with the error set for an unknown id.
  std::string CheckForCompletion(const host::Value& id);
  // Completes the event in oEvent that this object took: RETURNDATA, STATUS ("completed" when
  // omitted; a cancelled event keeps "cancelled") and COMPLETED, once. False when the event is
  // no longer this taker's (completed, or offered again after its claim was lost).
  virtual bool CompleteEvent(const host::Value& result, const host::Value& status = {});
  // A waiting event is marked cancelled and completed (never taken); a started one is marked
  // cancelled for its worker to see. False for an unknown or completed event.
  virtual bool CancelEvent(const host::Value& id);

  void SetError(const std::string& message = {});

 protected:
  host::data::Cursor* table();
  // Whether the event (a record object) is past its expiry at now.
  static bool isExpired(const host::Object& event, host::DateTime now);

 private:
  std::string tablePath() const;
  bool findEvent(host::data::Cursor& c, const std::string& id);
  bool claim(int64_t recno);
  void releaseClaim(int64_t recno);
  void releaseClaims();
  // Takes record recno when its STARTED and CHKCOUNTER (the number of takes) are still as read
  // and COMPLETED is empty.
  bool takeRecord(host::data::Cursor& c, int64_t recno, const host::Value& startedBefore,
                  const host::Value& takesBefore, bool& taken);
  bool takeLost(host::data::Cursor& c, const std::string& type, bool& taken);
  bool takeWaiting(host::data::Cursor& c, const std::string& type, bool& taken);

  std::unique_ptr<host::data::LockFile> claims_;
  std::set<int64_t> claimed_;  // record numbers of the events this taker holds
};

void registerAsyncRequestClasses();

}  // namespace services
