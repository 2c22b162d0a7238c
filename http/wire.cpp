// The text forms of requests and replies.
#include "http/wire.h"

#include <cstdlib>

#include "http/url_coding.h"

namespace http {

// Converts requests and replies between their text form and the structures that stand for them. A
// request is a run of URL-encoded name=value pairs joined by "&", optionally followed by a
// separator and a body carried as it is. MessageBuilder writes that form, and splitMessage with
// decodeVariables reads it back. VariableIndex and lookupVariable instead pick single values out
// of the encoded block and decode only the one asked for. Replies are only read here, from text
// into status, headers and body.
MessageParts splitMessage(std::string_view message) {
  MessageParts parts;
  size_t at = message.find(kFormSeparator);
  if (at == std::string_view::npos) {
    parts.serverVars = message;
    return parts;
  }
  // The first separator decides, so a body that contains the same text again stays whole.
  parts.serverVars = message.substr(0, at);
  parts.formVars = message.substr(at + kFormSeparator.size());
  parts.hasForm = true;
  return parts;
}

std::vector<http::NameValue> decodeVariables(std::string_view block) {
  std::vector<http::NameValue> vars;
  vars.reserve(32);
  size_t pos = 0;
  while (pos < block.size()) {
    size_t end = block.find('&', pos);
    if (end == std::string_view::npos) end = block.size();
    std::string_view pair = block.substr(pos, end - pos);
    pos = end + 1;
    size_t eq = pair.find('=');
    // A piece without "=" is skipped, which also covers the empty piece in "a=1&&b=2". Repeated
    // names are kept in their order.
    if (eq == std::string_view::npos) continue;
    vars.emplace_back(http::urlDecode(pair.substr(0, eq)), http::urlDecode(pair.substr(eq + 1)));
  }
  return vars;
}

// Records offsets, not text, so find must be given the same block. "NAME=Jo+Ann&X=1" gives name 0
// with size 4 and value 5 with size 6, then 12 with 1 and 14 with 1. Offsets are held in 32 bits.
void VariableIndex::build(std::string_view block) {
  pairs_.clear();
  size_t pos = 0;
  while (pos < block.size()) {
    size_t end = block.find('&', pos);
    if (end == std::string_view::npos) end = block.size();
    size_t eq = block.find('=', pos);
    // The search for "=" may run past this pair or find nothing; both give a position not below
    // end, and the pair is left out.
    if (eq < end)
      pairs_.push_back(
          {uint32_t(pos), uint32_t(eq - pos), uint32_t(eq + 1), uint32_t(end - eq - 1)});
    pos = end + 1;
  }
}

std::optional<std::string> VariableIndex::find(std::string_view block,
                                               std::string_view name) const {
  for (const Pair& p : pairs_) {
    // The size test rejects most names cheaply, and the bounds test keeps substr within a block
    // shorter than the indexed one.
    if (p.nameSize != name.size() || size_t(p.value) + p.valueSize > block.size()) continue;
    std::string_view raw = block.substr(p.name, p.nameSize);
    bool same = true;
    for (size_t i = 0; i < raw.size() && same; ++i) {
      // Names are compared in encoded form, where a space is a plus, so "My Var" matches "MY+VAR"
      // without decoding. The first match wins.
      char a = name[i] == ' ' ? '+' : name[i];
      char b = raw[i];
      if (a >= 'a' && a <= 'z') a = char(a - 32);
      if (b >= 'a' && b <= 'z') b = char(b - 32);
      same = a == b;
    }
    if (same) return http::urlDecode(block.substr(p.value, p.valueSize));
  }
  return std::nullopt;
}

void MessageBuilder::add(std::string_view name, std::string_view value) {
  if (!block_.empty()) block_ += '&';
  http::appendUrlEncoded(block_, name);
  block_ += '=';
  http::appendUrlEncoded(block_, value);
}

// Can be called only on a builder that is being given up, because it moves the text out instead of
// copying it.
std::string MessageBuilder::finish(std::string_view body, bool withForm) && {
  if (withForm) {
    block_.reserve(block_.size() + kFormSeparator.size() + body.size());
    block_ += kFormSeparator;
    block_ += body;
  }
  return std::move(block_);
}

std::string encodeVariables(const std::vector<http::NameValue>& variables) {
  size_t estimate = 0;
  // The 8 covers "&" and "=" and leaves 6 bytes, enough for three escapes; a wrong estimate costs
  // only a reallocation.
  for (const auto& [name, value] : variables) estimate += name.size() + value.size() + 8;
  MessageBuilder b(estimate);
  for (const auto& [name, value] : variables) b.add(name, value);
  return std::move(b).finish({}, false);
}

std::string buildMessage(const std::vector<ServerVariable>& vars, std::string_view body,
                         bool withForm) {
  size_t estimate = 0;
  for (const auto& [name, value] : vars) estimate += name.size() + value.size() + 8;
  MessageBuilder b(estimate + (withForm ? kFormSeparator.size() + body.size() : 0));
  for (const auto& [name, value] : vars) b.add(name, value);
  return std::move(b).finish(body, withForm);
}

std::string encodeRequest(const http::Request& request) {
  return buildMessage(request.variables, request.body, request.hasForm);
}

http::Request decodeRequest(std::string_view message) {
  MessageParts parts = splitMessage(message);
  http::Request r;
  r.variables = decodeVariables(parts.serverVars);
  r.body = std::string(parts.formVars);
  r.hasForm = parts.hasForm;
  return r;
}

std::string lookupVariable(std::string_view block, std::string_view name) {
  // The "&" and "=" around the name make it match as a whole, so "ID" does not hit "&USERID=". A
  // pair at the very start of the block is therefore found only if an "&" precedes it.
  std::string key = "&";
  for (char c : name) key += (c == ' ') ? '+' : c;
  key += '=';
  size_t at = http::findNoCase(block, key);
  if (at == std::string_view::npos) return {};
  size_t start = at + key.size();
  size_t end = block.find('&', start);
  if (end == std::string_view::npos) end = block.size();
  return http::urlDecode(block.substr(start, end - start));
}

namespace {

// These headers describe how one connection carries the message, not the content, so they are not
// passed on with the decoded reply.
bool droppedHeader(std::string_view name) {
  std::string n = http::toLower(name);
  return n == "content-length" || n == "connection" || n == "transfer-encoding" ||
         n == "keep-alive";
}

// The next line from pos (without its CR LF or LF); pos moves past the line end.
std::string_view nextLine(std::string_view text, size_t& pos) {
  size_t lf = text.find('\n', pos);
  size_t end = lf == std::string_view::npos ? text.size() : lf;
  std::string_view line = text.substr(pos, end - pos);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Without a line feed pos lands on the end of the text, which ends the caller's loop.
  pos = lf == std::string_view::npos ? text.size() : lf + 1;
  return line;
}

}  // namespace

http::Reply decodeReply(std::string text) {
  http::Reply r;
  std::string_view t = text;
  // Text without a status line is taken whole as an HTML body.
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
    // For "HTTP/1.1 404 Not Found" the three digits give 404 and the reason starts after them and
    // one blank. A code outside the range leaves the status at its default.
    if (code >= 100 && code <= 999) r.status = code;
    r.reason = rest.size() > 4 ? std::string(rest.substr(4)) : std::string();
  }
  bool sawType = false;
  while (pos < t.size()) {
    std::string_view line = nextLine(t, pos);
    // The blank line ends the headers, and pos already stands behind it, at the first byte of the
    // body.
    if (line.empty()) break;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;  // not a header line
    std::string name(http::trim(line.substr(0, colon)));
    std::string value(http::trim(line.substr(colon + 1)));
    if (droppedHeader(name)) continue;
    if (http::toLower(name) == "content-type") sawType = true;
    r.headers.emplace_back(std::move(name), std::move(value));
  }
  // Replies with status 204 or 304 carry no body, so they get no default type.
  if (!sawType && r.status != 204 && r.status != 304)
    r.headers.emplace_back("Content-Type", "text/html");
  // The body stays in the reply's own buffer.
  text.erase(0, pos);
  r.body = std::move(text);
  return r;
}

}  // namespace http
