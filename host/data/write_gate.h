// The write gate of a table file: the writers of every process queue for it in the kernel.
//
// A table file takes one writer at a time, and SQLite lets the others find it busy and poll for
// it. With a dozen server processes counting into one table every request, polling was most of
// a write's time (a millisecond on average, and hundreds at worst, for a write of tens of
// microseconds). A writer that passes the gate first finds the file free, and the next in line
// is woken the moment the gate opens.
//
// The gate is a process-shared robust mutex in the first page of the table's side file of locks
// (whose bytes are otherwise only lock positions). It decides nothing: SQLite's own locking still
// keeps the file whole, so a writer that cannot have the gate (a holder stopped for seconds, a
// side file that cannot be mapped) writes without it, and a holder that dies leaves it open.
// Only a connection outside a transaction of its own passes the gate, and a writer at the gate
// holds nothing another writer inside could wait for: no gate waits for another.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace host::data {

class WriteGate {
 public:
  // How long a writer waits at the gate before it writes without it.
  static constexpr std::chrono::seconds kWait{10};

  // The gate of the side file at path (the same one for every path to the file in this
  // process); nullptr when it cannot be had.
  static WriteGate* of(const std::string& path);
  // The same for a side file whose identity the caller knows (device and inode of path).
  static WriteGate* of(const std::string& path, dev_t device, ino_t inode);

  // Additions to integer fields of records, queued at the gate by writers of any process and
  // written in rounds by whoever holds it: one transaction for every addition queued meanwhile.
  // A writer that finds another writing rounds (combining) leaves its addition to that one and
  // goes on; the combiner goes round again while additions arrive, up to a bound, and stops
  // combining before its last round so that later arrivals see to their own.
  struct Addition {
    int64_t recno;
    int field;
    int64_t amount;
  };
  // Queues amount for field of record recno; false when the gate has no room for another
  // record and field (the writer writes it itself then). ticket: what written() is asked.
  bool queue(int64_t recno, int field, int64_t amount, uint64_t& ticket);
  bool written(uint64_t ticket) const;
  // The ticket of the last addition queued; queuedAfter(upTo): one arrived after a take.
  uint64_t lastTicket() const;
  bool queuedAfter(uint64_t upTo) const { return lastTicket() > upTo; }
  // For a writer inside the gate: takes what is queued, and the ticket up to which it is all.
  std::vector<Addition> take(uint64_t& upTo);
  // Queues again an addition taken and not written.
  void putBack(const Addition& a);
  // Everything up to upTo is in the file.
  void markWritten(uint64_t upTo);
  // Forgets what is queued: for the table's exclusive holder, who renumbers records, after a
  // writer died with additions queued.
  void clear();

  // The gate without waiting: false when another holds it (or this thread does).
  bool tryEnter();
  void leave();
  // Whether the holder writes rounds that will take what arrives.
  void setCombining(bool on);
  bool combining() const;
  // Sleeps until the holder leaves (at most a millisecond, so that a holder that died is noticed);
  // false once the monotonic clock is past untilMicros.
  bool waitForLeave(int64_t untilMicros);
  static int64_t nowMicros();

  // Passes the gate for as long as it lives; holds nothing when there is no gate, when the wait
  // runs out, or when this thread is inside already.
  class Pass {
   public:
    explicit Pass(WriteGate* gate);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    bool held() const { return held_ != nullptr; }

   private:
    WriteGate* held_ = nullptr;
  };

 private:
  struct Area;
  explicit WriteGate(Area* area) : area_(area) {}
  bool enter();
  Area* area_;
};

}  // namespace host::data
