// The access log: one line per answered request in the combined log format, which common log
// readers take as it is. Lines are gathered in memory and written by a thread of their own, so
// a request pays for formatting its line only, never for a write.
//
// Rotation: reopen() (the program calls it on SIGHUP) opens the path afresh, and the writer
// also opens it afresh by itself once the path no longer names the file it writes (moved or
// removed by a rotation), so a rotation needs no signal at all.
//
// Nothing secret is written: a request line shows the query string of GET requests only, with
// the values of parameters named like passwords, tokens and session ids masked; the referrer
// is masked the same way.
#pragma once

#include <condition_variable>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace connector {

struct AccessRecord {
  std::string_view address, user, method, target, protocol, referrer, userAgent;
  int status = 0;
  unsigned long long bytes = 0;
  std::time_t time = 0;
};

// The record's line (with its line end).
std::string combinedLogLine(const AccessRecord& record);
// A request target with the values of secret-looking query parameters masked; with
// keepQuery false the query string is dropped.
std::string loggedTarget(std::string_view target, bool keepQuery);

class AccessLog {
 public:
  // Opens path for appending (creating it, and a missing parent folder); false with a reason.
  bool open(const std::string& path, std::string* error);
  ~AccessLog();

  bool isOpen() const { return fd_ >= 0; }
  void write(const AccessRecord& record);
  // Opens the file again on the writer's thread soon (SIGHUP).
  void reopen();
  // Writes what is gathered; returns once it is in the file.
  void flush();

 private:
  void run();
  bool openFile(std::string* error);
  void reopenIfMoved();

  std::string path_;
  int fd_ = -1;
  std::mutex mutex_;
  std::condition_variable wake_, written_;
  std::string pending_;
  bool reopenWanted_ = false, flushWanted_ = false, stop_ = false;
  unsigned long long queued_ = 0, done_ = 0;
  std::thread thread_;
};

}  // namespace connector
