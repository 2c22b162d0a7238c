// qxFileTimer: the file-mode poller. Every tick it claims at most one request file of its
// server's template in the temp directory, the longest waiting it can have, and runs the request
// cycle on it.
//
// The claim: open read-write and take an open-file-description write lock at once (F_OFD_SETLK,
// never waiting). A second process's claim of the same file fails instead of blocking; the
// winner reads the file in 16,484-byte blocks, truncates it so a late opener reads nothing,
// closes it and deletes it (access-denied failures retried up to 10 more times).
//
// Before the truncation the winner takes a claim marker, VX_{unique}.RUN, under a lock of its own
// that it holds until the reply is signalled; the kernel drops it if the process dies, which is
// how the connector tells a request in progress from one whose server was killed. No marker, no
// claim: the request file is left for another try.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/core/object.h"
#include "host/sys/claim_marker.h"
#include "host/sys/event_loop.h"

namespace server {

class qxServer;

class qxFileTimer : public host::Custom {
  HOST_CLASS(qxFileTimer, host::Custom)
 public:
  static constexpr size_t kBlockSize = 16484;
  static constexpr int kRetryInterval = 5;
  static constexpr int kDeleteRetries = 10;

  int Interval = 0;
  bool Enabled = false;

  // The owner; the server holds the timer and outlives it.
  void attach(qxServer* server, host::sys::EventLoop* loop);
  void detach();

  // The content of one claimed request file, or empty text.
  std::string CheckForMessageFile();
  void Timer();

  void setInterval(int ms);
  void setEnabled(bool on);

  // Deletes a file, returning 0 or the error code; replaceable so tests can make it fail.
  using Unlinker = std::function<int(const std::string&)>;
  void setUnlinker(Unlinker u) { unlink_ = std::move(u); }
  int lastDeleteAttempts() const { return deleteAttempts_; }

  void Destroy() override { detach(); }

 private:
  void sync();
  // The content of the request file at path once claimed (emptied and deleted), or nothing
  // when another server has it or had it.
  std::optional<std::string> claim(const std::string& path);

  qxServer* server_ = nullptr;
  host::sys::EventLoop* loop_ = nullptr;
  host::sys::EventLoop::TimerId timerId_ = 0;
  Unlinker unlink_;
  int deleteAttempts_ = 0;
  host::sys::ClaimMarker claim_;  // the request being served
};

}  // namespace server
