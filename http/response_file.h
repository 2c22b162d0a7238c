// qxResponseFile: a response that writes the reply straight into a file.
//
// The process uses it when requests arrive as message files: the file is the request's output
// file, handed back to the connector once the response is released. Writes are buffered by the
// C library and reach the file at latest when it is closed (GetOutput, CloseFile, destruction).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "host/core/ref.h"
#include "http/response.h"

class qxResponseFile : public qxResponse {
  HOST_CLASS(qxResponseFile, qxResponse)

 public:
  // The name that opens no file and puts the response in no-output mode.
  static constexpr std::string_view kNoFile = "NOFILE";

  std::string cFileName;

  qxResponseFile() = default;
  ~qxResponseFile() override;

  // Creation with a file name; false refuses the object. An empty name shows a status message;
  // a name beginning with "NOFILE" (case-sensitive) opens nothing; any other is OpenFile'd.
  bool Init(const std::string& name);
  // Creates a response over name, or null when Init refuses.
  static host::Ref<qxResponseFile> create(const std::string& name);

  // Closes an open file, then creates name (truncating it) for writing; false when it cannot
  // be created.
  bool OpenFile(const std::string& name);
  void CloseFile();
  bool isOpen() const { return hFile != nullptr; }

  std::string Write(std::string_view text, bool noOutput = false) override;
  std::string FastWrite(std::string_view text) override;
  // Truncates the file and writes from its start again.
  void Clear() override;
  // Closes the file and reads it whole. With noClear the file is reopened at its end, so that
  // later writes follow the text read; without, it is created anew, empty.
  std::string GetOutput(bool noClear = false) override;
  // The reset of every response, then OpenFile(name) when a name is given.
  void Reset(const std::string& name = {}) override;
  void Destroy() override { CloseFile(); }

 protected:
  std::FILE* hFile = nullptr;

 private:
  void append(std::string_view text);
  std::string openedPath_;  // cFileName as resolved on disk
};
