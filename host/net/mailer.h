// The asynchronous SMTP mailer: mails queue up and a worker thread sends them with libcurl.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "host/net/mail_message.h"

namespace host::net {

// The outcome of one send: empty error on success.
struct MailResult {
  std::string error;
  bool ok() const { return error.empty(); }
};

// Sends one mail now, on the calling thread (time-out 30 s).
MailResult sendMailNow(const MailMessage& m);

// A queue of mails with one worker thread. A failed send is reported to the log function with
// the recipients, subject and reason, never dropped silently. The destructor sends what is
// queued (up to its time-out) before it returns.
class Mailer {
 public:
  using Log = std::function<void(const std::string& line)>;

  explicit Mailer(Log log = {});
  ~Mailer();
  Mailer(const Mailer&) = delete;
  Mailer& operator=(const Mailer&) = delete;

  void send(MailMessage m);
  // Waits until the queue is empty and nothing is being sent; false on time-out.
  bool waitIdle(int timeoutMs);
  void setLog(Log log);

  // The mailer that the server's SendMail uses; created on first use.
  static Mailer& shared();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<MailMessage> queue_;
  bool busy_ = false, stop_ = false;
  Log log_;
  std::thread worker_;
};

}  // namespace host::net
