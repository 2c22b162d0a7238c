// qxScriptResponse: the response a script page writes through while its code runs.
//
// The page's literal text reaches the host's text-merge output from its text blocks; this
// response writes into the same output, so both keep the order in which the page produced them.
// Creation turns text merge on with its output directed to the response's own temporary file;
// GetOutput ends that output, hands back the file's text and deletes the file, and puts the
// runtime's text merge back as it was before (so a page may run inside another page).
//
// A script response always writes: the noOutput argument of the page-building operations and
// the no-output mode are ignored, and Write returns no text. An operation that asks Write for a
// piece back therefore gets that piece written into the page at the point where it asked.
#pragma once

#include <string>
#include <string_view>

#include "host/core/error.h"
#include "host/core/ref.h"
#include "host/core/runtime.h"
#include "http/response.h"

class qxScriptResponse : public qxResponse {
  HOST_CLASS(qxScriptResponse, qxResponse)

 public:
  std::string cFileName;  // the temporary output file

  ~qxScriptResponse() override;

  // Creation with the output file on the current runtime: text merge on, its output directed
  // to outputFile (created empty), not echoed. False refuses the object (no runtime is current,
  // the file cannot be created).
  bool Init(const std::string& outputFile);
  // A response over outputFile, or null with error set (the language's own error when it refused
  // the output, as at the nesting limit).
  static host::Ref<qxScriptResponse> create(const std::string& outputFile, host::Error* error);

  std::string Write(std::string_view text, bool noOutput = false) override;
  std::string FastWrite(std::string_view text) override;
  // Empties the output file; writing starts again at its beginning.
  void Clear() override;
  // Ends the text-merge output, reads the whole output file, deletes it and returns its text.
  // Meant to be called once; later calls return empty text.
  std::string GetOutput(bool noClear = false) override;
  // Discards the output and writes a 302 header to url in its place.
  std::string HTMLRedirect(const std::string& url = {});

  // Ends an output that GetOutput did not collect and removes its file.
  void Destroy() override;

  bool isOpen() const { return open_; }
  // The output's file could not be written whole (a full disk): what GetOutput returned is
  // incomplete, and the error says why.
  bool outputFailed() const { return outputError_.number != 0; }
  const host::Error& outputError() const { return outputError_; }

 private:
  bool setOutput(const std::string& file, bool additive, host::Error& error);
  void endOutput();

  host::Runtime* rt_ = nullptr;
  host::Error initError_;  // why Init refused, when the language said why
  host::Error outputError_;
  bool open_ = false;
  bool previousOn_ = false;
  std::string previousFile_;
};
