/*
 * Turns a saved request message into text a person can read. The message is looked up in the temp
 * directory, split at the form separator, decoded half by half and written to a second file beside
 * it. Lookups ignore case, so a file already there is reused under its own spelling.
 */
#include "server/request_display.h"

#include <filesystem>

#include "host/sys/file_io.h"
#include "host/sys/path.h"
#include "http/url_coding.h"
#include "http/wire.h"

namespace server {
namespace {

bool sameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && http::findNoCase(a, b) == 0;
}

std::string readable(std::string_view part) {
  std::string lines;
  lines.reserve(part.size());
  for (char c : part) {
    if (c == '&')
      lines += "\r\n";
    else
      lines += c;
  }
  // Decoding follows the split, so an encoded %26 within a value becomes & without breaking the
  // line.
  return http::urlDecode(lines);
}

}  // namespace

std::string tempFileNamed(const std::string& dir, std::string_view name) {
  std::string folder = host::sys::addTrailingSeparator(dir);
  std::error_code ec;
  // A folder that cannot be opened sets ec and yields no entries.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::string file = entry.path().filename().string();
    if (sameNoCase(file, name)) return folder + file;
  }
  return folder + std::string(name);
}

std::string requestInfoText(std::string_view message) {
  std::string_view serverPart = message, formPart;
  // Without a separator the whole message counts as server variables.
  if (size_t at = message.find(http::kFormSeparator); at != std::string_view::npos) {
    serverPart = message.substr(0, at);
    formPart = message.substr(at + http::kFormSeparator.size());
  }
  return "********  Form Variables  ********\r\n" + readable(formPart) +
         "\r\n\r\n******** Server Variables ********\r\n" + readable(serverPart);
}

std::string writeRequestInfo(const std::string& tempDir) {
  auto message = host::sys::readFile(tempFileNamed(tempDir, "TEMP.INI"));
  if (!message) return {};
  std::string path = tempFileNamed(tempDir, "TEMP2.INI");
  return host::sys::writeFile(path, requestInfoText(*message)) ? path : std::string();
}

}  // namespace server
