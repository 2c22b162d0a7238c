// Additions to records written in shared rounds through the table's write gate.
#include <sqlite3.h>

#include "host/data/cursor.h"
#include "host/data/cursor_internal.h"
#include "host/data/data_errors.h"
#include "host/data/write_gate.h"

namespace host::data {
namespace {

// Rounds a writer writes for others at most before it leaves the rest to them.
constexpr int kCombinedRounds = 16;

}  // namespace

bool Cursor::addToRecord(int64_t n, int field, int64_t amount, Error& err) {
  if (!checkWritable(err)) return false;
  if (field < 0 || size_t(field) >= fields_.size() ||
      fields_[size_t(field)].type != Type::Integer) {
    err = makeError(kErrInvalidArgument, "field index");
    return false;
  }
  WriteGate* gate = gateForWrite();
  uint64_t ticket = 0;
  // Written alone: without a gate, inside a transaction, or with no room at the gate.
  if (!gate || !gate->queue(n, field, amount, ticket)) {
    bool matched = false;
    // updateIf moves to the record it wrote; the pointer goes back.
    const bool atEnd = eof_;
    const int64_t at = recno_;
    if (!updateIf(n, {{field, Value::number(double(amount), 0), true}}, {}, matched, err))
      return false;
    if (matched && at != n) {
      Error ignored;
      if (atEnd)
        goPastEnd();
      else
        goTo(at, ignored);
    }
    return true;
  }
  const int64_t until = WriteGate::nowMicros() + int64_t(WriteGate::kWait.count()) * 1000000;
  int rounds = 0;
  for (;;) {
    if (gate->written(ticket)) return true;
    if (gate->tryEnter()) {
      gate->setCombining(true);
      int64_t held = 0;
      uint64_t upTo = 0;
      bool ok;
      for (;;) {
        const bool last = ++rounds >= kCombinedRounds;
        if (last) gate->setCombining(false);
        ok = writeQueuedAdditions(*gate, held, upTo, err);
        if (!ok || held || last || !gate->queuedAfter(upTo)) break;
      }
      gate->setCombining(false);
      gate->leave();
      if (!ok) return false;
      if (held) {
        // A record someone holds is waited for outside the gate, then it is tried again.
        if (!lockRecord(held, err)) return false;
        unlockRecord(held);
        continue;
      }
      // What arrived after the last take while this writer was combining is its to write.
      if (rounds < kCombinedRounds && gate->queuedAfter(upTo)) {
        ticket = gate->lastTicket();
        continue;
      }
      return true;
    }
    // The holder's rounds take this addition.
    if (gate->combining()) return true;
    // A writer of its own holds the gate; a gate that cannot be had for seconds leaves the
    // addition to the next writer.
    if (!gate->waitForLeave(until)) return true;
  }
}

bool Cursor::writeQueuedAdditions(WriteGate& gate, int64_t& heldRecno, uint64_t& upTo, Error& err) {
  std::vector<WriteGate::Addition> taken = gate.take(upTo);
  std::vector<WriteGate::Addition> writing;
  std::vector<int64_t> locked;
  heldRecno = 0;
  for (const auto& a : taken) {
    Error busy;
    // A record this cursor holds already stays held; one locked here (once, for all its
    // fields) is let go after the round.
    const bool mine = locked_.count(a.recno) > 0;
    if (mine || lockRecord(a.recno, 0, busy)) {
      if (!mine) locked.push_back(a.recno);
      writing.push_back(a);
    } else {
      gate.putBack(a);
      if (!heldRecno) heldRecno = a.recno;
    }
  }
  bool ok = true;
  if (!writing.empty()) {
    ok = execute("BEGIN IMMEDIATE", err);
    for (size_t i = 0; ok && i < writing.size(); ++i) {
      const auto& a = writing[i];
      const std::string col = quoteName(fields_[size_t(a.field)].name);
      sqlite3_stmt* st = prepare("UPDATE " + table_ + " SET " + col +
                                     " = MAX(-2147483648, MIN(2147483647, COALESCE(" + col +
                                     ", 0) + ?2)) WHERE _recno = ?1 AND _deleted = 0",
                                 err);
      if (!st) {
        ok = false;
        break;
      }
      sqlite3_bind_int64(st, 1, a.recno);
      sqlite3_bind_int64(st, 2, a.amount);
      ok = sqlite3_step(st) == SQLITE_DONE || sqlFailed(err, "writing");
      sqlite3_reset(st);
    }
    if (ok) ok = execute("COMMIT", err);
    if (!ok) {
      rollbackIfOpen();
      // Nothing of the round is in the file: it is queued again for the next writer.
      for (const auto& a : writing) gate.putBack(a);
    }
  }
  for (int64_t n : locked) unlockRecord(n);
  if (ok && !heldRecno) gate.markWritten(upTo);
  return ok;
}

void Cursor::settleQueuedAdditions() {
  WriteGate* gate = lock_.writeGate();
  if (!gate) return;
  {
    WriteGate::Pass pass(gate);
    int64_t held = 0;
    uint64_t upTo = 0;
    Error ignored;
    if (pass.held()) writeQueuedAdditions(*gate, held, upTo, ignored);
  }
  gate->clear();
}

}  // namespace host::data
