// The test pages: a fixed page, the call stack, a page that waits, and a failing query.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "admin/qx_maint.h"
#include "host/core/date.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/lang/lang.h"
#include "http/url_coding.h"

namespace admin {
namespace {

using host::Value;

// SlowHit waits at most this long: a request may not hold its server for longer than a page
// may run anyway.
constexpr int kLongestWaitSeconds = 30;

std::string clock() {
  auto now = host::DateTime::now();
  char out[16];
  std::snprintf(out, sizeof out, "%02d:%02d:%02d", now.hour(), now.minute(), now.second());
  return out;
}

}  // namespace

void qxMaint::ProgLevel() {
  host::Runtime* rt = host::Runtime::current();
  const size_t depth = rt ? rt->depth() : 0;
  char head[64];
  std::snprintf(head, sizeof head, "Call Stack Levels: %10zu\r\n\r\n", depth);
  std::string text = head;
  for (size_t level = 1; rt && level <= std::min<size_t>(depth, 128); ++level) {
    const std::string& name = rt->frameAt(level).routine;
    if (name.empty()) break;
    text += http::toUpper(name) + "\r\n";
  }
  ErrorMsg("Varnex Call Stack - ServerID: " + host::htmlTextEncoded(oServer->cServerID),
           "<PRE>" + host::htmlTextEncoded(text) + "</PRE>");
}

void qxMaint::FastHit() { ErrorMsg("Hello World", "Testing..."); }

void qxMaint::SlowHit() {
  int seconds = std::atoi(oRequest->QueryString(Value(3)).c_str());
  if (seconds <= 0) seconds = 5;
  seconds = std::min(seconds, kLongestWaitSeconds);
  const std::string started = clock();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const std::string stopped = clock();
  const long thread = long(::syscall(SYS_gettid));
  StandardPage("Slowhit", "Started: " + started + "  Stopped: " + stopped + "<P>\r\nWaited for " +
                              std::to_string(seconds) +
                              " secs. ThreadId: " + std::to_string(thread));
}

void qxMaint::FileDialog() {
  host::Runtime* rt = host::Runtime::current();
  host::Error err;
  // The table does not exist: the failure goes to the server's error handling.
  if (!host::lang::runStatement(*rt, "SELECT * FROM asdasdsd INTO CURSOR c_maintnone", err)) {
    if (!rt->hasPending()) rt->raise(err);
    return;
  }
  ErrorMsg("Exit Stage Left", "");
}

}  // namespace admin
