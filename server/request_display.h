// The request display of the status form: the files the server saves of the last request
// (TEMP.HTM, the output; TEMP.INI, the request message) and the readable form of the message.
#pragma once

#include <string>
#include <string_view>

namespace server {

// The menu's items, in order.
inline constexpr const char* kLastHtmlOutput = "Last HTML Output";
inline constexpr const char* kLastRequestInfo = "Last Request Info";
inline constexpr const char* kLastRawRequestInfo = "Last Raw Request Info";

// The file of the temp directory named name in any case (the server writes "Temp.ini", the
// display reads "TEMP.INI": both are one file); dir + name when there is none.
std::string tempFileNamed(const std::string& dir, std::string_view name);

// TEMP2.INI of a saved request message: the form variables, then the server variables, each
// part with every "&" a line break and URL-decoded.
std::string requestInfoText(std::string_view message);

// Writes TEMP2.INI beside TEMP.INI in the temp directory; the path written, or "" when there is
// no saved request or it cannot be written.
std::string writeRequestInfo(const std::string& tempDir);

}  // namespace server
