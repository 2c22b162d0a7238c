// File mode: the message goes into the shared temp directory as VX_{unique}.TMP (written under a
// hidden name first, then renamed, so no server opens it half-written); the connector waits with
// inotify for VX_{unique}.RET, reads the output file VX_{unique}.OUT and removes both.
//
// A request that times out while its server still works on it is answered 504 at once; what that
// server writes later (output and signal) is removed by the backend's watcher of late replies.
#pragma once

#include <memory>
#include <string>

#include "connector/backend.h"
#include "connector/error_log.h"

namespace connector {

class LateReplies;

class FileBackend : public Backend {
 public:
  // The directory is created private (0700) when missing; ok() is false when it cannot be.
  FileBackend(std::string tempDirectory, std::string fileTemplate, int timeoutMs, ErrorLog* log);
  ~FileBackend() override;
  bool ok() const { return ok_; }
  BackendResult handle(http::Request request) override;
  // A body in a file is copied into the message file by the kernel, never through memory.
  BackendResult handleBody(http::Request request, const RequestBody& body) override;

 private:
  BackendResult exchange(http::Request request, std::string_view body, const RequestBody* bodyFile);

  std::string dir_;
  std::string template_;
  int timeoutMs_;
  ErrorLog* log_;
  bool ok_ = false;
  std::unique_ptr<LateReplies> late_;
};

// Creates a directory (and parents) and makes sure it is private to this account (0700).
bool makePrivateDirectory(const std::string& dir);

}  // namespace connector
