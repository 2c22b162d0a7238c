// SMTP sending through libcurl.
#include "host/net/mailer.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>

#include "host/sys/diagnostics.h"
#include "host/sys/file_io.h"

namespace host::net {
namespace {

// Sends mail through libcurl, either on the calling thread or from a queue served by one worker.
// sendMailNow checks the required fields, renders the whole message into memory and lets curl pull
// it out through readUpload. Mailer::send queues a mail under mutex_ and wakes work(), which sends
// in queue order with the mutex released. waitIdle watches queue_ and busy_ under that same mutex,
// and the destructor calls it before asking the worker to stop.
struct Upload {
  const std::string* data;
  size_t pos = 0;
};

// Curl calls this until it returns 0, which ends the upload. With 2500 bytes and room for 1000,
// the calls return 1000, 1000, 500 and 0.
size_t readUpload(char* buf, size_t size, size_t n, void* userp) {
  auto* up = static_cast<Upload*>(userp);
  size_t room = size * n;
  size_t left = up->data->size() - up->pos;
  size_t count = left < room ? left : room;
  std::memcpy(buf, up->data->data() + up->pos, count);
  up->pos += count;
  return count;
}

std::string recipientsText(const MailMessage& m) {
  std::string out;
  for (const auto* list : {&m.to, &m.cc, &m.bcc})
    for (const auto& a : *list) out += (out.empty() ? "" : ", ") + a;
  return out;
}

void initCurlOnce() {
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)done;
}

}  // namespace

MailResult sendMailNow(const MailMessage& m) {
  if (m.server.empty()) return {"no mail server given"};
  if (m.senderAddress.empty()) return {"no sender address given"};
  if (m.to.empty() && m.cc.empty() && m.bcc.empty()) return {"no recipients given"};
  std::string attachment;
  if (!m.attachmentPath.empty()) {
    auto data = sys::readFile(m.attachmentPath);
    if (!data) return {"cannot read attachment " + m.attachmentPath};
    attachment = std::move(*data);
  }
  // The path decides, not the data, so an empty file is still passed as an attachment.
  std::string message = renderMessage(m, m.attachmentPath.empty() ? nullptr : &attachment);

  initCurlOnce();
  CURL* curl = curl_easy_init();
  if (!curl) return {"cannot start a mail transfer"};
  std::string url = "smtp://" + m.server;
  char errbuf[CURL_ERROR_SIZE] = {};
  curl_slist* rcpt = nullptr;
  // Bcc addresses enter the transfer here, as envelope recipients. The list copies each string,
  // but curl uses the list itself, so it is freed after the transfer.
  for (const auto* list : {&m.to, &m.cc, &m.bcc})
    for (const auto& a : *list) rcpt = curl_slist_append(rcpt, ("<" + a + ">").c_str());
  std::string from = "<" + m.senderAddress + ">";
  Upload up{&message};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &up);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
  // Keeps curl from using signals for time-outs, which matters because transfers run on a worker
  // thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  CURLcode rc = curl_easy_perform(curl);
  curl_slist_free_all(rcpt);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) return {std::string(errbuf[0] ? errbuf : curl_easy_strerror(rc))};
  return {};
}

Mailer::Mailer(Log log) : log_(std::move(log)) {
  worker_ = std::thread([this] { work(); });
}

Mailer::~Mailer() {
  waitIdle(60000);
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void Mailer::send(MailMessage m) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(m));
  }
  wake_.notify_all();
}

bool Mailer::waitIdle(int timeoutMs) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [this] { return queue_.empty() && !busy_; });
}

void Mailer::setLog(Log log) {
  std::lock_guard lock(mutex_);
  log_ = std::move(log);
}

void Mailer::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // The predicate also covers a wake-up that came before the wait. A stop takes effect once the
    // queue is empty.
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) {
      if (stop_) return;
      continue;
    }
    MailMessage m = std::move(queue_.front());
    queue_.pop_front();
    // Set before the mutex is released, so waitIdle cannot take an empty queue for idle while this
    // mail is in flight.
    busy_ = true;
    lock.unlock();
    MailResult r = sendMailNow(m);
    lock.lock();
    // The log function runs with mutex_ held, so it must not call back into this mailer.
    if (!r.ok()) {
      std::string line = "mail to " + recipientsText(m) + " (\"" + m.subject + "\") via " +
                         m.server + " failed: " + r.error;
      if (log_)
        log_(line);
      else
        sys::logDiagnostic("", line);
    }
    busy_ = false;
    idle_.notify_all();
  }
}

Mailer& Mailer::shared() {
  static Mailer mailer;
  return mailer;
}

}  // namespace host::net
