// qxResponseString: an in-memory response that moves a long reply to a temporary file.
//
// Buffering rule, per text stored: once moved, the text goes to the temporary file; otherwise,
// while cOutput holds fewer than nBufferSize characters, it is appended to cOutput (the test is
// made before appending, so cOutput may exceed the limit by the last text); otherwise cOutput
// and the text move into a new temporary file (a unique name with ".tmp" in the system's temp
// directory). The response owns that file: it is deleted when the text is read back, when the
// response is cleared and when it is destroyed. When no temporary file can be created the text
// stays in memory, so nothing is lost.
#pragma once

#include <string>
#include <string_view>

#include "host/core/ref.h"
#include "http/response.h"
#include "http/response_file.h"

class qxResponseString : public qxResponse {
  HOST_CLASS(qxResponseString, qxResponse)

 public:
  static constexpr int kDefaultBufferSize = 2500;

  std::string cOutput;
  int nBufferSize = kDefaultBufferSize;

  ~qxResponseString() override;

  std::string Write(std::string_view text, bool noOutput = false) override {
    if (dropsWrite(noOutput)) return std::string(text);
    store(text);
    return {};
  }
  std::string FastWrite(std::string_view text) override {
    store(text);
    return {};
  }
  // In memory: cOutput, which stays. Moved: the temporary file's text, after which the file is
  // deleted and the response is back in memory with cOutput empty (noClear: holding the text).
  std::string GetOutput(bool noClear = false) override;
  // Brings a moved reply back into cOutput; returns cOutput.
  std::string GetOutputNoClear();
  void Clear() override;
  void Destroy() override { dropFile(); }

  bool movedToFile() const { return lDumpToFile; }
  const std::string& temporaryFileName() const { return cHTMLFileName; }

 protected:
  bool lDumpToFile = false;
  host::Ref<qxResponseFile> oHTMLFile;
  std::string cHTMLFileName;

 private:
  void store(std::string_view text) {
    if (lDumpToFile) {
      oHTMLFile->FastWrite(text);
    } else if (cOutput.size() < size_t(nBufferSize < 0 ? 0 : nBufferSize) || !moveToFile(text)) {
      cOutput.append(text);
    }
  }
  bool moveToFile(std::string_view text);
  // Closes and reads the temporary file, deletes it and returns to memory mode.
  std::string takeFile();
  void dropFile();
};
