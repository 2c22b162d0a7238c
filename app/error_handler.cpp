// Uncaught request errors: log record, closed tables, error page.
#include "app/error_handler.h"

#include "app/error_page.h"
#include "host/core/text.h"
#include "host/data/data_session.h"
#include "host/sys/path.h"

namespace app {
namespace {

std::string rightAligned(int n, size_t width) {
  std::string s = std::to_string(n);
  return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

std::string errorBlock(const host::Error& e) {
  return "Error: " + rightAligned(e.number, 10) + "\r\nMessage: " + e.message +
         "\r\nCode: " + e.code + "\r\nProgram: " + e.routine +
         "\r\nLine No: " + rightAligned(e.line, 10) + "\r\n";
}

}  // namespace

std::string errorLogText(const server::qxServer& server, const host::Error& error) {
  std::string text = "Processing Error<br>\r\n";
  if (server.oRequest) text += "\r\n" + server.oRequest->cQueryString + "\r\n\r\n";
  text += "\r\n<PRE>\r\n" + errorBlock(error) + "</PRE>";
  return text;
}

void ErrorHandler(server::qxServer& server, const host::Error& error) {
  server.LogRequest(errorLogText(server, error), "Local", 0, true);
  if (host::Runtime* rt = host::Runtime::current()) host::data::dataSession(*rt).closeAll();
  // The log has the whole record; the page only says what failed, escaped (its text may quote
  // the request), without the directories of files it names and without the program's place.
  server.deliverOutput(
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" +
      messagePageHtml("Processing Error",
                      "<p>The request could not be completed. Please try again; if it fails "
                      "again, tell the site's administrator the time it happened.</p>\r\n"
                      "<p class=\"detail\">Message: " +
                          host::htmlTextEncoded(host::sys::withoutDirectories(error.message)) +
                          "</p>"));
}

}  // namespace app
