// qxResponseString: the buffered in-memory response.
#include "http/response_string.h"

#include <cstdio>

#include "host/core/class_builder.h"
#include "host/sys/file_io.h"
#include "host/sys/system.h"
#include "host/sys/unique_name.h"

// Moves a reply between two modes told apart by lDumpToFile: in memory the text is in cOutput,
// after the move it is in a temporary file, with oHTMLFile and cHTMLFileName set. store, in the
// header, calls moveToFile once the buffer is full; takeFile and dropFile lead back to memory.
// Both close the stream before they remove the file and reset the three members together.
qxResponseString::~qxResponseString() { dropFile(); }

bool qxResponseString::moveToFile(std::string_view text) {
  std::string name = host::sys::tempDirectory() + "/" + host::sys::uniqueName() + ".tmp";
  auto file = qxResponseFile::create(name);
  // No member has changed yet, so store can go on in memory and append the text to cOutput.
  if (!file) return false;
  // Earlier text goes first, then the new one, which keeps the order of the reply.
  file->FastWrite(cOutput);
  file->FastWrite(text);
  oHTMLFile = file;
  cHTMLFileName = std::move(name);
  lDumpToFile = true;
  return true;
}

std::string qxResponseString::takeFile() {
  oHTMLFile->CloseFile();
  oHTMLFile.reset();
  std::string text = host::sys::readFile(cHTMLFileName).value_or(std::string());
  std::remove(cHTMLFileName.c_str());
  cHTMLFileName.clear();
  lDumpToFile = false;
  return text;
}

void qxResponseString::dropFile() {
  // In memory mode oHTMLFile is null, so the flag must be tested first; it also makes the
  // destructor's call do nothing after Destroy.
  if (!lDumpToFile) return;
  oHTMLFile->CloseFile();
  oHTMLFile.reset();
  std::remove(cHTMLFileName.c_str());
  cHTMLFileName.clear();
  lDumpToFile = false;
}

std::string qxResponseString::GetOutput(bool noClear) {
  if (!lDumpToFile) return cOutput;
  std::string text = takeFile();
  // The move left the earlier text in cOutput, so cOutput must be assigned in both cases, not just
  // with noClear.
  cOutput = noClear ? text : std::string();
  return text;
}

std::string qxResponseString::GetOutputNoClear() {
  if (lDumpToFile) cOutput = takeFile();
  return cOutput;
}

void qxResponseString::Clear() {
  dropFile();
  cOutput.clear();
}

HOST_DEFINE_CLASS(qxResponseString, "qxResponseString")
void qxResponseString::describe(host::ClassBuilder<qxResponseString>& c) {
  c.property("cOutput", &qxResponseString::cOutput)
      .property("nBufferSize", &qxResponseString::nBufferSize)
      .method("GetOutputNoClear", &qxResponseString::GetOutputNoClear);
}
