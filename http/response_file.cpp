// qxResponseFile: the response over an output file.
#include "http/response_file.h"

#include <unistd.h>

#include "host/core/class_builder.h"
#include "host/sys/file_io.h"
#include "host/sys/path.h"
#include "http/response_hooks.h"

// Keeps a reply in the C stream hFile: Init or OpenFile opens it, writes append to it, and closing
// it brings the buffered text to disk. hFile is null whenever nothing is open, and writing,
// clearing and reading back then do nothing. openedPath_ keeps the resolved path, because
// GetOutput closes the stream, reads the file by path and opens the same path again.
qxResponseFile::~qxResponseFile() { CloseFile(); }

bool qxResponseFile::Init(const std::string& name) {
  if (name.empty()) {
    host::showStatusMessage("qxHTML Class Error: No Filename specified...", 5);
    return false;
  }
  // Only the prefix is tested, so "NOFILE.txt" opens nothing either; Init still succeeds, with
  // hFile left null.
  if (name.starts_with(kNoFile)) {
    lNoOutput = true;
    return true;
  }
  return OpenFile(name);
}

host::Ref<qxResponseFile> qxResponseFile::create(const std::string& name) {
  auto response = host::make<qxResponseFile>();
  if (!response->Init(name)) return {};
  return response;
}

bool qxResponseFile::OpenFile(const std::string& name) {
  // An open file is given up before the new one is tried, so a failed open leaves no stream;
  // cFileName and openedPath_ change only on success.
  CloseFile();
  std::string path = host::sys::resolvePath(name);
  std::FILE* f = std::fopen(path.c_str(), "w+b");
  if (!f) return false;
  hFile = f;
  cFileName = name;
  openedPath_ = std::move(path);
  return true;
}

void qxResponseFile::CloseFile() {
  if (!hFile) return;
  std::fclose(hFile);
  hFile = nullptr;
}

void qxResponseFile::append(std::string_view text) {
  if (hFile && !text.empty()) std::fwrite(text.data(), 1, text.size(), hFile);
}

std::string qxResponseFile::Write(std::string_view text, bool noOutput) {
  if (dropsWrite(noOutput)) return std::string(text);
  append(text);
  return {};
}

// Skips the dropsWrite test, so text is stored even in no-output mode as long as a file is open.
std::string qxResponseFile::FastWrite(std::string_view text) {
  append(text);
  return {};
}

void qxResponseFile::Clear() {
  if (!hFile) return;
  std::fflush(hFile);
  // The flush above must come first, or text still in the C library's buffer would land in the
  // file after the cut. ftruncate does not move the file position; the rewind makes the next write
  // start at offset 0.
  if (::ftruncate(::fileno(hFile), 0) == 0) std::rewind(hFile);
}

std::string qxResponseFile::GetOutput(bool noClear) {
  if (!hFile) return {};
  // Closing flushes the pending writes, so that the read by path sees the whole reply.
  CloseFile();
  std::string text = host::sys::readFile(openedPath_).value_or(std::string());
  // Reopen over the same path: at its end with noClear, else empty.
  hFile = std::fopen(openedPath_.c_str(), noClear ? "a+b" : "w+b");
  return text;
}

void qxResponseFile::Reset(const std::string& name) {
  qxResponse::Reset();
  if (!name.empty()) OpenFile(name);
}

HOST_DEFINE_CLASS(qxResponseFile, "qxResponseFile")
void qxResponseFile::describe(host::ClassBuilder<qxResponseFile>& c) {
  c.property("cFileName", &qxResponseFile::cFileName)
      .method("Init", &qxResponseFile::Init)
      .method("OpenFile", &qxResponseFile::OpenFile)
      .method("CloseFile", &qxResponseFile::CloseFile);
}
