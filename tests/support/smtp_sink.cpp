// The SMTP sink of the tests.
#include "tests/support/smtp_sink.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace varnex::testing {
namespace {

std::string fileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

// The port must be set before address() builds the server's listen argument. The process is held
// by process_, so it ends with the sink. If nothing accepts connections within 10 seconds, ok_
// stays false.
SmtpSink::SmtpSink(const std::string& dir) : dir_(dir) {
  port_ = freeLoopbackPort();
  process_ = std::make_unique<ChildProcess>(
      systemPython(),
      std::vector<std::string>{"-m", "aiosmtpd", "-n", "-l", address(), "-c",
                               "aiosmtpd.handlers.Mailbox", dir_ + "/mail"},
      dir_ + "/smtp.log");
  ok_ = waitForPort(port_, 10000);
}

std::vector<std::string> SmtpSink::mails() const {
  std::vector<std::string> out;
  // With the error code, a missing mail directory gives an empty list instead of an exception.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir_ + "/mail/new", ec))
    out.push_back(fileText(e.path()));
  return out;
}

// Reads the whole mailbox again every 25 ms. On timeout it returns what has arrived, so callers
// must check the size; it may also exceed count.
std::vector<std::string> SmtpSink::waitForMails(size_t count, int timeoutMs) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::vector<std::string> got = mails();
  while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    got = mails();
  }
  return got;
}

std::string SmtpSink::log() const { return fileText(dir_ + "/smtp.log"); }

}  // namespace varnex::testing
