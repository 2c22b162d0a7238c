// http::Request: one HTTP request as the server is handed it — the server variables the
// connector collected (method, path, query, headers, client, settings), the body, and the parts
// handlers ask for, each taken apart once, on first use.
//
// The connector fills variables and body; in threads mode the value itself reaches the server,
// across a process or file boundary its text form (http/wire.h) does.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

using NameValue = std::pair<std::string, std::string>;

// A part of a multipart body that carries a file.
struct Upload {
  std::string field;     // the part's NAME
  std::string fileName;  // its FileName, reduced to the bare name
  std::string data;      // the bytes, unchanged
};

class Request {
 public:
  // The server variables in the order they were added (CGI names: QUERY_STRING, HTTP_COOKIE,
  // ...), values as they are (not URL-encoded).
  std::vector<NameValue> variables;
  std::string body;
  // A body was sent, or the method is POST: the form part exists (possibly empty).
  bool hasForm = false;

  void add(std::string_view name, std::string_view value) { variables.emplace_back(name, value); }
  // The first variable of that name, letters without regard to case ("+" in name reads as a
  // space, as in the text form); empty when absent.
  std::string_view variable(std::string_view name) const;

  std::string_view method() const { return variable("REQUEST_METHOD"); }
  std::string_view path() const { return variable("SCRIPT_NAME"); }
  std::string_view query() const { return variable("QUERY_STRING"); }
  // A request header by its HTTP name ("User-Agent"): the HTTP_ variable the connector made.
  std::string_view header(std::string_view name) const;

  // Query parameters separated by "~", "+" read as a space, not URL-decoded.
  const std::vector<std::string>& params() const;
  // name=value pairs of the query string, URL-decoded.
  const std::vector<NameValue>& named() const;
  // name=value pairs of a URL-encoded body, URL-decoded (none for a multipart body).
  const std::vector<NameValue>& form() const;
  // The cookies of the Cookie header, in order.
  const std::vector<NameValue>& cookies() const;
  // The files of a multipart body.
  const std::vector<Upload>& uploads() const;

  // The first value of that name in a list (name compared without regard to case); nullptr
  // when absent.
  static const std::string* find(const std::vector<NameValue>& list, std::string_view name);

 private:
  struct Parts {
    std::optional<std::vector<std::string>> params;
    std::optional<std::vector<NameValue>> named, form, cookies;
    std::optional<std::vector<Upload>> uploads;
  };
  mutable Parts parts_;
};

}  // namespace http
