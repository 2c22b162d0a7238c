// Parsing of a server's reply text.
#include "connector/reply.h"

#include <cstdlib>

#include "http/url_coding.h"

namespace connector {
namespace {

bool droppedHeader(std::string_view name) {
  std::string n = http::toLower(name);
  return n == "content-length" || n == "connection" || n == "transfer-encoding" || n == "keep-alive";
}

// The next line from pos (without its CR LF or LF); pos moves past the line end.
std::string_view nextLine(std::string_view text, size_t& pos) {
  size_t lf = text.find('\n', pos);
  size_t end = lf == std::string_view::npos ? text.size() : lf;
  std::string_view line = text.substr(pos, end - pos);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  pos = lf == std::string_view::npos ? text.size() : lf + 1;
  return line;
}

}  // namespace

Reply parseReply(std::string text) {
  Reply r;
  std::string_view t = text;
  if (t.substr(0, 5) != "HTTP/") {
    r.headers.emplace_back("Content-Type", "text/html");
    r.body = std::move(text);
    return r;
  }
  size_t pos = 0;
  std::string_view status = nextLine(t, pos);
  size_t sp = status.find(' ');
  if (sp != std::string_view::npos) {
    std::string_view rest = status.substr(sp + 1);
    int code = std::atoi(std::string(rest.substr(0, 3)).c_str());
    if (code >= 100 && code <= 999) r.status = code;
    r.reason = rest.size() > 4 ? std::string(rest.substr(4)) : std::string();
  }
  bool sawType = false;
  while (pos < t.size()) {
    std::string_view line = nextLine(t, pos);
    if (line.empty()) break;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;  // not a header line
    std::string name(http::trim(line.substr(0, colon)));
    std::string value(http::trim(line.substr(colon + 1)));
    if (droppedHeader(name)) continue;
    if (http::toLower(name) == "content-type") sawType = true;
    r.headers.emplace_back(std::move(name), std::move(value));
  }
  if (!sawType && r.status != 204 && r.status != 304) r.headers.emplace_back("Content-Type", "text/html");
  // The body stays in the reply's own buffer.
  text.erase(0, pos);
  r.body = std::move(text);
  return r;
}

const std::vector<std::pair<std::string, std::string>>& safetyHeaders() {
  static const std::vector<std::pair<std::string, std::string>> headers = {
      {"X-Content-Type-Options", "nosniff"},
      {"Content-Security-Policy", "frame-ancestors 'self'"},
      {"X-Frame-Options", "SAMEORIGIN"},
  };
  return headers;
}

void addSafetyHeaders(Reply& reply, bool secureTransport) {
  auto has = [&](std::string_view name) {
    for (const auto& [n, v] : reply.headers)
      if (http::toLower(n) == http::toLower(name)) return true;
    return false;
  };
  for (const auto& [name, value] : safetyHeaders())
    if (!has(name)) reply.headers.emplace_back(name, value);
  if (!secureTransport) return;
  for (auto& [name, value] : reply.headers) {
    if (http::toLower(name) != "set-cookie") continue;
    bool secure = false;
    for (size_t at = value.find(';'); at != std::string::npos && !secure;
         at = value.find(';', at + 1)) {
      std::string attribute = http::toLower(http::trim(std::string_view(value).substr(at + 1)));
      secure = attribute == "secure" || attribute.rfind("secure;", 0) == 0;
    }
    if (!secure) value += "; Secure";
  }
}

}  // namespace connector
