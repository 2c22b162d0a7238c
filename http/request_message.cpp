// Building and splitting request messages, and the variable lookup on their blocks.
#include "http/request_message.h"

#include "http/url_coding.h"

namespace http {

MessageParts splitMessage(std::string_view message) {
  MessageParts parts;
  size_t at = message.find(kFormSeparator);
  if (at == std::string_view::npos) {
    parts.serverVars = message;
    return parts;
  }
  parts.serverVars = message.substr(0, at);
  parts.formVars = message.substr(at + kFormSeparator.size());
  parts.hasForm = true;
  return parts;
}

std::string buildMessage(const std::vector<ServerVariable>& vars, std::string_view body,
                         bool withForm) {
  std::string out;
  size_t estimate = body.size() + kFormSeparator.size();
  for (const auto& [name, value] : vars) estimate += name.size() + value.size() + 8;
  out.reserve(estimate);
  bool first = true;
  for (const auto& [name, value] : vars) {
    if (!first) out += '&';
    first = false;
    out += urlEncode(name);
    out += '=';
    out += urlEncode(value);
  }
  if (withForm) {
    out += kFormSeparator;
    out += body;
  }
  return out;
}

std::string lookupVariable(std::string_view block, std::string_view name) {
  std::string key = "&";
  for (char c : name) key += (c == ' ') ? '+' : c;
  key += '=';
  size_t at = findNoCase(block, key);
  if (at == std::string_view::npos) return {};
  size_t start = at + key.size();
  size_t end = block.find('&', start);
  if (end == std::string_view::npos) end = block.size();
  return urlDecode(block.substr(start, end - start));
}

}  // namespace http
