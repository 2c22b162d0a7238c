// Test support: a real SMTP server process (Debian's aiosmtpd) that keeps what it receives in a
// maildir, for tests of mail sending.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace varnex::testing {

class SmtpSink {
 public:
  // Starts the server on a free loopback port below dir; ok() tells whether it answers.
  explicit SmtpSink(const std::string& dir);
  bool ok() const { return ok_; }
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // The messages received so far, as the server stored them.
  std::vector<std::string> mails() const;
  // Waits up to timeoutMs for at least count messages.
  std::vector<std::string> waitForMails(size_t count, int timeoutMs) const;
  std::string log() const;

 private:
  std::string dir_;
  int port_ = 0;
  bool ok_ = false;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace varnex::testing
